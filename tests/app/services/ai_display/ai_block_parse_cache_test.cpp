// The block cache kept across the parses of a message: a parse with it gives
// the display a parse without it gives, it reuses the readings of unchanged
// blocks only, and nothing read from one message or one set of files shows up
// in the display of another.

#include "services/ai/core/ai_block_parse_cache.h"
#include "services/ai/context/ai_chat_display_helper.h"

#include "display_blocks.h"

#include <gtest/gtest.h>

namespace {

using namespace displayblocks;

AiChatDisplayHelper::ParseOptions optionsFor(bool streaming, bool logOnly)
{
    AiChatDisplayHelper::ParseOptions options;
    options.isStreaming = streaming;
    options.processLogOnly = logOnly;
    options.fileBaselines = {{"lib/a.dart", "old\n"}};
    options.projectTypeId = QStringLiteral("flutter");
    return options;
}

ParsedAiChatDisplay parseWith(AiBlockParseCache& cache, const QString& text, AiChatDisplayHelper::ParseOptions options)
{
    options.blockCache = &cache;
    return AiChatDisplayHelper::parse(text, options);
}

TEST(AiBlockParseCacheTest, StreamedReplyParsesAsWithoutTheCache)
{
    const QString reply = replyPieces().join(QString());
    for (const bool logOnly : {false, true}) {
        AiBlockParseCache cache;
        int reused = 0;
        for (qsizetype end = 0; end < reply.size() + 97; end += 97) {
            const QString text = reply.left(end);
            const auto options = optionsFor(end < reply.size(), logOnly);
            ASSERT_EQ(parseWith(cache, text, options), AiChatDisplayHelper::parse(text, options))
                << "log only " << logOnly << ", length " << end;
            reused += cache.reusedCount();
        }
        EXPECT_GT(reused, 0) << logOnly;
    }
}

TEST(AiBlockParseCacheTest, EditedBlockIsReadAgainAndUnchangedOnesAreReused)
{
    const QString opening = thinking("Weigh the grid first.", 2400) + explore({"explore: lib/a.dart:1-9"});
    const QString before = opening + explore({"grep: Card in lib"});
    const QString after = opening + explore({"grep: Tile in lib"});
    const auto options = optionsFor(false, true);
    AiBlockParseCache cache;

    parseWith(cache, before, options);
    EXPECT_EQ(cache.reusedCount(), 0);
    const ParsedAiChatDisplay edited = parseWith(cache, after, options);
    EXPECT_EQ(edited, AiChatDisplayHelper::parse(after, options));
    ASSERT_EQ(edited.activities.size(), 2);
    EXPECT_EQ(edited.activities.at(1).explore()->query, QStringLiteral("Tile"));
    // The thinking body (read by the display and by the timeline) and the
    // first explore block.
    EXPECT_EQ(cache.reusedCount(), 3);
}

TEST(AiBlockParseCacheTest, NothingCarriesOverToAnotherMessageOrOtherFiles)
{
    // A card without contents: the parse takes them from the files it is given.
    const QString card = "```orvane-file path=\"lib/a.dart\"\n<!-- orvane-cursor-file-diff -->\n"
                         "{\"additions\":1,\"deletions\":1,\"hunkCount\":1}\n```\n";
    const QString first = card + explore({"grep: Card in lib"}) + status({"done: Read lib/a.dart"});
    const QString second = card + explore({"grep: Tile in lib"}) + status({"active: Read lib/a.dart"});
    auto firstOptions = optionsFor(false, false);
    firstOptions.existingFiles = {{"lib/a.dart", "final x = 1;\n"}};
    auto secondOptions = firstOptions;
    secondOptions.fileBaselines = {{"lib/a.dart", "final x = 2;\n"}};
    secondOptions.projectTypeId = QStringLiteral("web");

    AiBlockParseCache cache;
    parseWith(cache, first, firstOptions);
    EXPECT_EQ(parseWith(cache, second, secondOptions), AiChatDisplayHelper::parse(second, secondOptions));
    EXPECT_EQ(parseWith(cache, first, secondOptions), AiChatDisplayHelper::parse(first, secondOptions));

    // A parse drops what the one before it did not use: the cache then holds
    // one message's readings.
    AiBlockParseCache fresh;
    parseWith(fresh, second, secondOptions);
    parseWith(cache, second, secondOptions);
    parseWith(cache, second, secondOptions);
    EXPECT_EQ(cache.size(), fresh.size());
}

} // namespace
