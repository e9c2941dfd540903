// Command and file-change cards whose contents hold backtick runs: the block
// that carries a card in the message text must come back whole through every
// reader, leave the prose after it alone and be replaced without leftovers.

#include "services/ai/turn/ai_activity_helper.h"
#include "services/ai/turn/ai_agent_work_block_helper.h"
#include "services/ai/tools/ai_cursor_file_diff_helper.h"
#include "services/ai/tools/ai_cursor_shell_helper.h"
#include "services/ai/core/ai_message_blocks.h"

#include <gtest/gtest.h>

namespace {

// Texts a shell may print or a Markdown file may hold.
const QStringList contents = {
    "plain output",
    "```",
    "```dart\nvoid main() {}\n```",
    "````\nnested ``` fence\n````",
    "`````orvane-status\ndone: x\n`````",
    "inline `code` and `` two ``",
    "ends with a run ``````",
    "\\u0060 written out",
};

const AiCommandActivity* onlyCommand(const QList<AiActivityItem>& items)
{
    return items.size() == 1 ? items.first().command() : nullptr;
}

const AiFileDiffActivity* onlyFileDiff(const QList<AiActivityItem>& items)
{
    return items.size() == 1 ? items.first().fileDiff() : nullptr;
}

QList<AiActivityItem> blockItemsOf(const QList<AiActivityPositionedMatch>& matches)
{
    QList<AiActivityItem> items;
    for (const AiActivityPositionedMatch& match : matches)
        items.append(match.item);
    return items;
}

TEST(WorkBlockContents, CommandOutputWithBacktickRunsRoundTrips)
{
    for (const QString& content : contents) {
        SCOPED_TRACE(content.toStdString());
        AiCommandActivity card;
        card.blockId = "cursor:c1";
        card.title = "Print the file";
        card.commands = {"cat notes.md"};
        card.outputLines = content.split(u'\n');
        card.isSuccess = true;
        const QString block = *AiCursorShellHelper::commandFenceFromActivity(card);
        const QString text = "Before\n" + block + "After prose";

        const AiMessageBlocks blocks(text);
        for (const auto& items : {AiActivityHelper::parse(text, {}, {}, nullptr, false),
                                  blockItemsOf(AiActivityHelper::parsePositioned(blocks, {}, {}, nullptr, false))}) {
            const AiCommandActivity* read = onlyCommand(items);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->outputLines, card.outputLines);
            EXPECT_EQ(read->commands, card.commands);
        }
        // The prose after the card is not swallowed, and nothing of the card shows.
        EXPECT_EQ(AiAgentWorkBlockHelper::removeHiddenBlocks(text), "Before\n\n\nAfter prose");
        EXPECT_EQ(AiAgentWorkBlockHelper::removeHiddenBlocks(blocks), "Before\n\n\nAfter prose");

        // A later upsert of the same call leaves no fragment of the earlier block.
        AiCommandActivity later = card;
        later.outputLines.append("exit code: 0");
        const QString next = *AiCursorShellHelper::commandFenceFromActivity(later);
        EXPECT_EQ(AiCursorShellHelper::upsertSynthesizedFence(card.blockId, text, next), "Before\n\nAfter prose" + next);
    }
}

TEST(WorkBlockContents, FileDiffPayloadWithBacktickRunsRoundTrips)
{
    for (const QString& content : contents) {
        SCOPED_TRACE(content.toStdString());
        AiFileDiffActivity card;
        card.path = "lib/notes.dart";
        card.additions = 1;
        card.previewLines = {{AiDiffLineType::add, content, std::nullopt, 1}};
        card.hunkCount = 1;
        card.diffString = "@@ -0,0 +1 @@\n+" + content;
        const QString block = *AiCursorFileDiffHelper::fileDiffFenceFromActivity(card);
        EXPECT_EQ(block.count("```"), 2) << "only the opener and the closer";
        const QString text = "Before" + block + "After prose";

        const AiMessageBlocks blocks(text);
        for (const auto& items : {AiActivityHelper::parse(text, {}, {}, nullptr, false),
                                  blockItemsOf(AiActivityHelper::parsePositioned(blocks, {}, {}, nullptr, false))}) {
            const AiFileDiffActivity* read = onlyFileDiff(items);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->previewLines, card.previewLines);
            EXPECT_EQ(read->diffString, card.diffString);
        }
        EXPECT_EQ(AiAgentWorkBlockHelper::removeHiddenBlocks(text), "Before\n\nAfter prose");
    }
}

} // namespace
