// Mutated and truncated assistant messages through the whole display
// pipeline (parse in every variant, the seal merge, the cache and the
// fingerprint): nothing throws, and the results keep their invariants.

#include "utils/helper/ai/ai_chat_display_helper.h"
#include "utils/helper/ai/ai_message_display_cache.h"
#include "utils/helper/ai/ai_stream_activity_seal_helper.h"

#include "app/utils/helper/ai/ai_message_fixtures.h"
#include "display_blocks.h"
#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace displayblocks;

// Sound blocks stand beside broken ones: a fence inside a thought, a count that is a word, stray
// fences and cut-off JSON. Joining them in any order makes blocks run into each other.
QStringList pieces()
{
    return {
        aiMessageFixture("finished_turn.md"),
        aiMessageFixture("streaming_turn.md"),
        aiMessageFixture("streaming_thinking.md"),
        thinking("Weigh it\n```\ncode", 1500),
        status({"pending: Update lib/a.dart", "[x] done thing", "**[In progress]** Verify"}),
        explore({"explore: lib/a.dart:1-9", "grep: x in lib", "web_search: flutter"}),
        command("c1", true, false, {"out 1", "out 2"}),
        file("lib/a.dart", 3, 1, true),
        "\n```orvane-question\n{\"id\":\"q\",\"prompt\":\"Go?\",\"options\":[\"Y\"]}\n```\n",
        "\n```orvane-report\ntitle: R\nscore: 7/10\nscores:\n- a: 1 — b\n```\n",
        "## Design brief\ngoal: calm\nlayout: grid\n",
        "\n```mermaid\nsequenceDiagram\n  A->>B: hi\n```\n",
        "\n```orvane-file path=\"x\"\n<!-- orvane-cursor-file-diff -->\n{\"additions\": \"many\"\n```\n",
        "Plain prose with ``` stray fences and {\"id\": \"json\"",
        "### User-facing summary\nAll set.",
    };
}

// Joins one to eight pieces, then makes up to five random edits, each at a position inside the
// current text.
QString mutated(std::mt19937& rng)
{
    const QStringList parts = pieces();
    QString text;
    const int count = 1 + int(rng() % 8);
    for (int i = 0; i < count; ++i)
        text += parts.at(int(rng() % parts.size()));
    const int edits = int(rng() % 6);
    // A truncation at 0 empties the text; the loop must stop then, because the next draw would
    // take a remainder by zero.
    for (int i = 0; i < edits && !text.isEmpty(); ++i) {
        const int at = int(rng() % text.size());
        switch (rng() % 5) {
        case 0: text.truncate(at); break;
        case 1: text.remove(at, int(rng() % 40)); break;
        case 2: text.insert(at, QStringLiteral("```")); break;
        // A run of up to 2999 equal characters, either backticks, "a" or "b", gives very long
        // fences and very long words.
        case 3: text.insert(at, QString(int(rng() % 3000), QChar(u'`' + char16_t(rng() % 3)))); break;
        // Any code unit from 0 to 0xFFFE can go in, including half of a surrogate pair, so the
        // text need not be valid Unicode.
        default: text.insert(at, QChar(char16_t(rng() % 0xFFFF))); break;
        }
    }
    return text;
}

TEST(AiDisplayRandomTest, MutatedMessagesThroughThePipeline)
{
    const testsupport::RandomSeed seed;
    // Shared by all rounds: 800 stores fall on at most 120 ids, so ids come back with other text
    // and the size limit is tested under reuse.
    AiMessageDisplayCache cache;
    // Holds the last full streaming display, even from an earlier round, so the merge also meets a
    // seal from an unrelated message. The first three merges of round 0 have none.
    std::optional<ParsedAiChatDisplay> sealed;
    for (unsigned round = 0; round < 200; ++round) {
        // A generator per round lets the text of a failing round be rebuilt from the seed and the
        // traced round number.
        std::mt19937 rng(seed.derived(round));
        SCOPED_TRACE(round);
        const QString text = mutated(rng);
        // The four parses of one text share this cache, so later variants run with whatever the
        // earlier ones left in it.
        AiFileDiffCache fileCache;
        AiChatDisplayHelper::ParseOptions options;
        options.fileDiffCache = &fileCache;
        options.fileBaselines = {{"lib/a.dart", "old\n"}};
        for (const bool streaming : {false, true}) {
            for (const bool logOnly : {false, true}) {
                options.isStreaming = streaming;
                options.processLogOnly = logOnly;
                ParsedAiChatDisplay display;
                ASSERT_NO_THROW(display = AiChatDisplayHelper::parse(text, options));
                EXPECT_EQ(display.isStreaming, streaming);
                // An open thinking block is a streaming state; a finished message must not report
                // one, even if its fence was never closed.
                EXPECT_FALSE(!streaming && display.isThinkingBlockOpen);
                EXPECT_EQ(display.hasFileChanges, display.fileChangeCount > 0);
                // Status items are turned into steps and must not appear again among the
                // activities.
                for (const AiActivityItem& item : display.activities)
                    EXPECT_NE(item.kind(), AiActivityKind::status);
                if (logOnly) {
                    EXPECT_TRUE(display.visibleSummary.isEmpty());
                    EXPECT_TRUE(display.questions.isEmpty());
                }
                const ParsedAiChatDisplay merged = AiStreamActivitySealHelper::mergeDisplay(display, sealed);
                EXPECT_FALSE(AiStreamDisplayFastPath::fingerprint(merged).isEmpty());
                cache.store(display, options.fileBaselines, QStringLiteral("m%1").arg(rng() % 120), text,
                            rng() % 4 == 0);
                // Stored after the merge, so a display is never merged with itself as the seal.
                if (streaming && !logOnly)
                    sealed = display;
            }
        }
        EXPECT_LE(cache.size(), AiMessageDisplayCache::kMaxEntries);
    }
}

} // namespace
