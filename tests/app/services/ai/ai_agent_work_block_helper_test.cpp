/*
 * Checks how work blocks fenced by "```" are found and read in an assistant's message, and how
 * status lines and answer messages are taken apart. A literal text, or a fixture in some of the
 * thinking cases, goes to a static method of the helper, and the strings or flags that come back
 * are compared. Whether a block without a closer counts depends on the method and, for status
 * blocks, on the streaming flag, so one text is sometimes read both ways. The tests share no state
 * and can run in any order.
 */
#include "ai_message_fixtures.h"

#include "services/ai/turn/ai_agent_work_block_helper.h"
#include "services/ai/core/ai_message_blocks.h"

#include <gtest/gtest.h>

namespace {

using Helper = AiAgentWorkBlockHelper;
using State = AiAgentWorkBlockHelper::StatusState;

TEST(AiAgentWorkBlockHelperTest, OpenersAnywhereAndTheShortestBody)
{
    // An opener in the middle of a line counts; "```" inside a body ends it.
    const QString text = QStringLiteral("Plan: ```orvane-status\ndone: A\n```dart\nx\n``` ```orvane-status\n\npending: B\n```");
    // The first body stops at the fence of "```dart", which leaves the "x" out of both bodies. The
    // second opener follows a closing fence on the same line, and the empty line after it is not
    // part of its body.
    const QStringList bodies = Helper::statusBodies(text, false);
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_EQ(bodies[0], QStringLiteral("done: A\n"));
    EXPECT_EQ(bodies[1], QStringLiteral("pending: B\n"));
}

TEST(AiAgentWorkBlockHelperTest, ThinkingBlocksClosedOpenAndJustOpened)
{
    const auto closed = [](const QString& text) { return Helper::closedThinkingBlocks(AiMessageBlocks(text)); };
    const auto open = [](const QString& text) { return Helper::openThinking(AiMessageBlocks(text)); };
    const QString finished = aiMessageFixture("finished_turn.md");
    const auto blocks = closed(finished);
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_TRUE(blocks[0].body.endsWith(QStringLiteral("duration_ms: 1840")));
    // No "\n```" follows the opener of the thinking block: while streaming it
    // still counts as open although its closer stands behind the digits.
    const QString single = QStringLiteral("```orvane-thinking\nIdea\nduration_ms: 5```");
    EXPECT_TRUE(open(single).isOpen);
    // The closed reading accepts the "```" right behind the 5 as an end, so this one text has an
    // open and a closed thinking block at once.
    EXPECT_EQ(closed(single).size(), 1);

    const QString streaming = aiMessageFixture("streaming_thinking.md");
    const auto still = open(streaming);
    EXPECT_TRUE(still.isOpen);
    // The position counts from the start of the whole message and is that of its last thinking
    // opener.
    EXPECT_EQ(still.openerStart, streaming.lastIndexOf(QStringLiteral("```orvane-thinking")));
    EXPECT_TRUE(still.body.startsWith(QStringLiteral("Still thinking")));

    // A fence on a line of its own ends the block, so the text that was open above no longer is.
    EXPECT_FALSE(open(streaming + QStringLiteral("\n```\nDone.")).isOpen);
    const auto bare = open(QStringLiteral("Answer\n```thinking  \n"));
    EXPECT_TRUE(bare.isOpen); // trailing white space removed, the text ends in an opener
    EXPECT_TRUE(bare.body.isEmpty());
    EXPECT_TRUE(open(QStringLiteral("x ```thinking")).isOpen);
    EXPECT_FALSE(open(QStringLiteral("no blocks")).isOpen);
}

TEST(AiAgentWorkBlockHelperTest, OpenBlocksAreReadOnlyWhileStreaming)
{
    // Both blocks are closed, the second by "```dart", which gives "done: A\n" and "active: B\n".
    // While streaming, the first body comes again as a third entry, this time without its line
    // feed.
    const QString text = QStringLiteral("```orvane-status\ndone: A\n```\ntext\n```orvane-status\nactive: B\n```dart\n");
    // Streaming adds the body after the first opener, cut at "\n```".
    EXPECT_EQ(Helper::statusBodies(text, true).size(), 3);
    EXPECT_EQ(Helper::statusBodies(text, true).last(), QStringLiteral("done: A"));
    const QString open = QStringLiteral("Intro\n```orvane-status\nactive: B\n");
    EXPECT_TRUE(Helper::statusBodies(open, false).isEmpty());
    // With no fence to cut at, the body runs to the end of the text and keeps its last line feed.
    EXPECT_EQ(Helper::statusBodies(open, true), QStringList{QStringLiteral("active: B\n")});

    const QString report = QStringLiteral("```orvane-report\n# Title\nbody\n```json\n{}\n");
    EXPECT_EQ(Helper::closedReportBodies(report).size(), 1); // the "```json" closes it
    EXPECT_EQ(Helper::openReportBody(QStringLiteral("x\n```orvane-report\n# T\nline\n```")), QStringLiteral("# T\nline"));
    // A missing opener gives no value, not an empty string.
    EXPECT_FALSE(Helper::openDesignBriefBody(QStringLiteral("no brief")).has_value());
    // A question block still open is never read.
    EXPECT_TRUE(Helper::questionBodies(QStringLiteral("```orvane-question\n{\"id\":\"q\"")).isEmpty());
    EXPECT_EQ(Helper::questionBodies(QStringLiteral("```orvane-question\n{}\n```")), QStringList{"{}\n"});
}

TEST(AiAgentWorkBlockHelperTest, StatusLineForms)
{
    struct Row {
        const char16_t* line;
        std::optional<State> state; // none: no step
        const char16_t* label;
    };
    // A state word counts before ":" or "|" and inside brackets, in any of the letter cases used
    // here. A bullet without a state is a pending step, while plain words without a bullet are no
    // step. "[working]" has a state but no label, so it gives nothing.
    const Row rows[] = {
        {u"done: Read lib/a.dart", State::done, u"Read lib/a.dart"},
        {u"ACTIVE | Build", State::active, u"Build"},
        {u"skipped:  Deploy ", State::skipped, u"Deploy"},
        {u"- [ ] Write tests", State::pending, u"Write tests"},
        {u"* [X] Ship", State::done, u"Ship"},
        {u"**[In progress]** Wire the form", State::active, u"Wire the form"},
        {u"2) [todo] Later", State::pending, u"Later"},
        {u"[working]", std::nullopt, u""},
        {u"\u2022 Review", State::pending, u"Review"},
        {u"just some words", std::nullopt, u""},
        {u"<!-- orvane-cursor-todos -->", std::nullopt, u""},
        {u"   ", std::nullopt, u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.line).toStdString());
        const auto line = Helper::readStatusLine(QString::fromUtf16(row.line));
        // Fatal on a mismatch, because the checks below dereference both optionals. Rows that
        // expect no step end at the test after it.
        ASSERT_EQ(line.has_value(), row.state.has_value());
        if (!line)
            continue;
        EXPECT_EQ(line->state, *row.state);
        EXPECT_EQ(line->label, QString::fromUtf16(row.label));
    }
}

TEST(AiAgentWorkBlockHelperTest, HiddenKindsArePrefixes)
{
    // Only the blocks themselves go: the line feeds on both sides of the brief remain and form the
    // empty line before "Middle", and "End" survives although it touches the critic's closer. The
    // unclosed report is removed up to the end of the text.
    const QString text = QStringLiteral(
        "Intro\n```orvane-design-brief\ngoal: x\n```\nMiddle\n```dart\nvoid main() {}\n```\n"
        "```orvane-critic\nno\n```End\n```orvane-report\n# Never closed");
    EXPECT_EQ(Helper::removeHiddenBlocks(text),
              QStringLiteral("Intro\n\nMiddle\n```dart\nvoid main() {}\n```\nEnd\n"));
    EXPECT_EQ(Helper::removeHiddenBlocks(QStringLiteral("a ```thinking\nidea")), QStringLiteral("a "));
}

TEST(AiAgentWorkBlockHelperTest, EditedPaths)
{
    // The leading slash is dropped, the backslash becomes a slash, and a path of white space alone
    // adds no entry.
    const QString text = QStringLiteral(
        "```orvane-write path=\"/lib/a.dart\" language=\"dart\"\nx\n```\n"
        "```orvane-str-replace path=\"lib\\b.dart\" replace_all=\"true\"\ny\n```\n"
        "```orvane-file path=\" \"\nz\n```");
    EXPECT_EQ(Helper::editedPaths(text), (QStringList{"lib/a.dart", "lib/b.dart"}));
}

TEST(AiAgentWorkBlockHelperTest, AnswerMessages)
{
    // White space may precede the first "[Answer]", but other text may not.
    const QString two = QStringLiteral("  [Answer] Which colour?\n\u2192 Blue\n\n[Answer] Dark   mode?\n\u2192 Yes");
    EXPECT_TRUE(Helper::isAnswerMessage(two));
    EXPECT_FALSE(Helper::isAnswerMessage(QStringLiteral("Hi [Answer]")));
    const auto pairs = Helper::answerPairs(two);
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs[0], qMakePair(QStringLiteral("Which colour?"), QStringLiteral("Blue")));
    EXPECT_EQ(pairs[1], qMakePair(QStringLiteral("Dark   mode?"), QStringLiteral("Yes")));
    // The key folds each run of white space into one space and trims the ends, whereas the pair
    // above keeps the three spaces of its prompt.
    EXPECT_EQ(Helper::questionMatchKey(u" Dark \n  mode? "), QStringLiteral("Dark mode?"));
    // Without an arrow line the first line is both prompt and answer.
    EXPECT_EQ(Helper::answerPairs(QStringLiteral("[Answer] Go ahead")).value(0),
              qMakePair(QStringLiteral("Go ahead"), QStringLiteral("Go ahead")));
    EXPECT_TRUE(Helper::answerPairs(QStringLiteral("Plain message")).isEmpty());
}

} // namespace
