// Mutated and truncated assistant messages through the whole display
// pipeline (parse in every variant, the seal merge, the cache and the
// fingerprint): nothing throws, and the results keep their invariants.

#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "services/ai/turn/ai_stream_activity_seal_helper.h"
#include "services/ai/display/ai_stream_display_fast_path.h"

#include "display_blocks.h"
#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace displayblocks;

// Adds two kinds of damage to the shared reply pieces: a stray fence, which can open or close a
// block at the wrong place, and a run of up to 2999 equal characters, either backticks, "a" or
// "b".
QString mutated(std::mt19937& rng)
{
    return mutatedReply(rng, replyPieces(),
                        {[](std::mt19937&) { return QStringLiteral("```"); },
                         [](std::mt19937& r) { return QString(int(r() % 3000), QChar(u'`' + char16_t(r() % 3))); }});
}

TEST(AiDisplayRandomTest, MutatedMessagesThroughThePipeline)
{
    const testsupport::RandomSeed seed;
    // Lives through all rounds: 200 rounds with four variants make 800 stores, so the size limit
    // is tested on a cache that keeps being filled.
    AiMessageDisplayCache cache;
    // Empty until the first full streaming parse. After that, the non-streaming variants of a
    // round are merged with a display sealed from an earlier round's text, so the merge also meets
    // models that do not belong together.
    std::optional<ParsedAiChatDisplay> sealed;
    for (unsigned round = 0; round < 200; ++round) {
        // The generator is made anew from the seed and the round number, so a failing round's text
        // does not depend on how many numbers earlier rounds drew.
        std::mt19937 rng(seed.derived(round));
        SCOPED_TRACE(round);
        const QString text = mutated(rng);
        // New for each round but shared by its four variants, so later parses run with whatever
        // the earlier ones left in it.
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
                // An open thinking block may exist only while streaming.
                EXPECT_FALSE(!streaming && display.isThinkingBlockOpen);
                EXPECT_EQ(display.hasFileChanges, display.fileChangeCount > 0);
                for (const AiActivityItem& item : display.activities)
                    EXPECT_NE(item.kind(), AiActivityKind::status);
                if (logOnly) {
                    EXPECT_TRUE(display.visibleSummary.isEmpty());
                    EXPECT_TRUE(display.questions.isEmpty());
                }
                const ParsedAiChatDisplay merged = AiStreamActivitySealHelper::mergeDisplay(display, sealed);
                EXPECT_FALSE(AiStreamDisplayFastPath::activityLogFingerprint(merged, {}).isEmpty());
                // Up to 120 ids over many rounds make the cache replace entries as well as add
                // them, and about one store in four is provisional.
                cache.store(display, options.fileBaselines, QStringLiteral("m%1").arg(rng() % 120), text,
                            rng() % 4 == 0);
                if (streaming && !logOnly)
                    sealed = display;
            }
        }
        EXPECT_LE(cache.size(), AiMessageDisplayCache::maxEntries);
    }
}

} // namespace
