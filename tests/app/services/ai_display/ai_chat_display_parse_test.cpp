/*
 * Feeds hand-written assistant replies to the display parser and checks the model it returns:
 * thinking state, summary, questions, file changes, report, design brief, diagrams and timeline.
 * The same text is often parsed twice with different options, so that what streaming or the
 * process-log variant changes stands out against the plain result. The tests share no state; each
 * starts from its own string, and the options come either from the defaults or from one small
 * helper.
 */
#include "services/ai/context/ai_chat_display_helper.h"

#include "app/services/ai/ai_message_fixtures.h"
#include "display_blocks.h"

#include <gtest/gtest.h>

namespace {

using namespace displayblocks;
using Options = AiChatDisplayHelper::ParseOptions;

// The two flags are tied: the delivery fallback is on exactly when the process-log variant is off.
// A test that asks for the log therefore never gets a fallback summary mixed in.
Options streaming(bool processLogOnly = false)
{
    Options options;
    options.isStreaming = true;
    options.processLogOnly = processLogOnly;
    options.includeDeliveryFallback = !processLogOnly;
    return options;
}

TEST(AiChatDisplayParseTest, BlankAndThinkingStates)
{
    // Text of nothing but blanks and line ends counts as empty. The empty model still carries the
    // streaming flag it was asked for, so the two results here are not interchangeable.
    EXPECT_EQ(AiChatDisplayHelper::parse("  \n ", streaming()), ParsedAiChatDisplay::empty(true));
    EXPECT_EQ(AiChatDisplayHelper::parse(" "), ParsedAiChatDisplay::empty(false));

    // The fence is never closed. While streaming that means the model is still thinking and the
    // text so far is live; in a finished message the same text must leave no open block behind.
    const QString open = "Intro\n```orvane-thinking\nWeighing the two layouts";
    const auto live = AiChatDisplayHelper::parse(open, streaming());
    EXPECT_TRUE(live.isThinkingBlockOpen);
    EXPECT_EQ(live.liveThinking, "Weighing the two layouts");
    const auto done = AiChatDisplayHelper::parse(open);
    EXPECT_FALSE(done.isThinkingBlockOpen);
    EXPECT_TRUE(done.liveThinking.isEmpty());

    // The text stops right after the opener, without even a line end. The block already counts as
    // open, with empty live text, so a caller must not take empty live thinking for "not
    // thinking".
    const auto bare = AiChatDisplayHelper::parse("Intro\n```orvane-thinking", streaming());
    EXPECT_TRUE(bare.isThinkingBlockOpen);
    EXPECT_TRUE(bare.liveThinking.isEmpty());
}

TEST(AiChatDisplayParseTest, FullAndProcessLogOnlyOfOneTurn)
{
    // The question is appended here with its own closing fence, so the one question counted below
    // is this one.
    const QString text = aiMessageFixture("finished_turn.md") + "\n```orvane-question\n"
                         "{\"id\":\"q1\",\"prompt\":\"Keep the old colour?\",\"options\":[\"Yes\",\"No\"]}\n```\n";
    const auto full = AiChatDisplayHelper::parse(text);
    EXPECT_FALSE(full.isStreaming);
    EXPECT_EQ(full.questions.size(), 1);
    EXPECT_FALSE(full.visibleSummary.isEmpty());
    EXPECT_FALSE(full.thinkingBlocks.isEmpty());
    EXPECT_FALSE(full.timeline.isEmpty());
    // File changes come from the file cards in both variants.
    EXPECT_TRUE(full.hasFileChanges);
    EXPECT_EQ(full.fileChangeCount, 1);

    // Parses the same text again as a process log. The parts that belong to the answer (questions,
    // summary, report, brief, diagrams) must be gone, while activity rows and file changes stay as
    // they were in the full parse.
    const auto log = AiChatDisplayHelper::parse(text, streaming(true));
    EXPECT_TRUE(log.questions.isEmpty());
    EXPECT_TRUE(log.visibleSummary.isEmpty());
    EXPECT_EQ(log.report, std::nullopt);
    EXPECT_EQ(log.designBrief, std::nullopt);
    EXPECT_TRUE(log.mermaidDiagrams.isEmpty());
    EXPECT_EQ(log.activities.size(), full.activities.size());
    EXPECT_FALSE(log.statusSteps.isEmpty());
    EXPECT_TRUE(log.hasFileChanges);
    EXPECT_EQ(log.fileChangeCount, 1);

    // Explore rows are activities but not file changes, so the flag stays false and the count is 0
    // even though there is something to log.
    const auto noCards = AiChatDisplayHelper::parse(explore({"explore: a.dart"}), streaming(true));
    EXPECT_FALSE(noCards.hasFileChanges);
    EXPECT_EQ(noCards.fileChangeCount, 0);
}

TEST(AiChatDisplayParseTest, ReportsBriefsAndDiagrams)
{
    // The second report block holds just a blank line. It must not replace the first, so the title
    // is still the one from the block that has content.
    const QString reports = "Audit\n```orvane-report\ntitle: Security\nverdict: ok\n```\n"
                            "```orvane-report\n\n```\nmore";
    const auto parsed = AiChatDisplayHelper::parse(reports);
    ASSERT_TRUE(parsed.report);
    EXPECT_EQ(parsed.report->title, "Security");

    const QString unclosed = "Audit\n```orvane-report\ntitle: Growing";
    // The second argument is the streaming flag: a report without its closing fence is accepted
    // while it may still grow and refused once the message is finished.
    EXPECT_TRUE(AiChatDisplayHelper::parseReport(unclosed, true).has_value());
    EXPECT_FALSE(AiChatDisplayHelper::parseReport(unclosed, false).has_value());

    // A section that yields nothing falls back to the block.
    const QString briefs = "## Design brief\nnothing useful here\n\n```orvane-design-brief\ngoal: calm\n```\n";
    const auto brief = AiChatDisplayHelper::parseDesignBrief(briefs, false);
    ASSERT_TRUE(brief);
    EXPECT_EQ(brief->entries.first().value, "calm");

    // A diagram shown by the timeline is not listed again.
    const QString diagram = "Flow:\n```mermaid\ngraph TD\n  A-->B\n```\nDone.";
    const auto withDiagram = AiChatDisplayHelper::parse(diagram);
    EXPECT_TRUE(withDiagram.mermaidDiagrams.isEmpty());
    // The one timeline entry is the diagram itself; the prose before and after it adds none. Were
    // the diagram listed in both places, a reader would see it twice.
    EXPECT_EQ(withDiagram.timeline.size(), 1);

    EXPECT_TRUE(AiChatDisplayHelper::parse("```orvane-design\nCalm and airy.\n```\nok").hasDesign);
    EXPECT_FALSE(AiChatDisplayHelper::parse("```orvane-design\nCalm.\n```\nok", streaming(true)).hasDesign);
}

} // namespace

// A finished turn that edited a file and asked a question ends with its
// summary section: the Markdown under it is shown, its heading and list
// included, without the raw code the chat never shows.
TEST(AiChatDisplayParseTest, TheSummarySectionAfterEditsAndAQuestionIsShown)
{
    // This is the exact expected summary. It leaves out the section's own heading and the trailing
    // shell block, which are added around it in the next line, but keeps the inner heading and
    // list.
    const QString shown = "## Done\n\nThe road is now 2.\n\n- edited app/page.tsx\n- checked it";
    const QString answer = "### User-facing summary\n\n" + shown + "\n\n```sh\necho checked-42\n```";
    // The doubled backslashes put a literal \n inside the JSON string, so the diff's line ends are
    // decoded by the JSON reader and do not break the one-line payload of the card.
    const QString text =
        "```orvane-file path=\"app/page.tsx\"\n<!-- orvane-cursor-file-diff -->\n"
        "{\"additions\":1,\"deletions\":1,\"isNewFile\":false,\"isStreaming\":false,\"remainingLineCount\":0,"
        "\"hunkCount\":1,\"previewLines\":[],\"diffString\":\"--- a/app/page.tsx\\n+++ b/app/page.tsx\\n@@ -1 +1 @@\\n"
        "-// const road = 1;\\n+// const road = 2;\"}\n```\n\n"
        "```orvane-question\n{\"id\": \"accent\", \"prompt\": \"Which accent colour?\", \"options\": "
        "[{\"id\": \"teal\", \"label\": \"Teal\"}], \"allowCustom\": false, \"multiSelect\": false}\n```\n" +
        answer + "\n";
    const ParsedAiChatDisplay display = AiChatDisplayHelper::parse(text);
    EXPECT_EQ(display.questions.size(), 1);
    EXPECT_TRUE(display.hasFileChanges);
    EXPECT_EQ(display.visibleSummary, shown);
}
