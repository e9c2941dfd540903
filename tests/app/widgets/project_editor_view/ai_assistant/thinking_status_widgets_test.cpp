// The small views of what the agent does: the thinking block's header
// texts, its frozen text and measured time after it stops streaming and its
// cap; the to-do card's header, its folded current step and its marks; the
// status line's marks.

#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_icon_button.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_status_line_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_status_step_icon.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_status_steps_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_thinking_block_widget.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace {

// Takes the three flags as given and does not check that they agree; the tests below set at most
// one of them per step.
AiStatusStep step(const QString& label, bool active, bool done, bool skipped)
{
    AiStatusStep s;
    s.label = label;
    s.active = active;
    s.done = done;
    s.skipped = skipped;
    return s;
}

} // namespace

// A given duration is rounded and a measured one is cut: 1500 given reads 2s, while 2999 measured
// also stays at 2s. Whatever comes to one second reads "Thought briefly": 1400 rounds to 1, and
// 1900 measured beside a given 0 reads the same. While streaming, the header ignores even a given
// 5000.
TEST(AiThinkingBlockWidget, HeaderRoundsAGivenDurationAndCutsAMeasuredOne)
{
    // The first four fields stand in the order of headerLabel's parameters. sinceStart counts when
    // neither of the other durations is there, and is cut too: 7400 gives 7s.
    struct Case {
        bool streaming;
        std::optional<qint64> given;
        std::optional<qint64> measured;
        std::optional<qint64> sinceStart;
        QString expected;
    };
    const Case cases[] = {
        {true, 5000, std::nullopt, std::nullopt, "Thinking"},
        {false, 1400, std::nullopt, std::nullopt, "Thought briefly"},
        {false, 1500, std::nullopt, std::nullopt, "Thought for 2s"},
        {false, 0, 1900, std::nullopt, "Thought briefly"},
        {false, std::nullopt, 2999, std::nullopt, "Thought for 2s"},
        {false, std::nullopt, std::nullopt, 7400, "Thought for 7s"},
        {false, std::nullopt, std::nullopt, std::nullopt, "Thought briefly"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AiThinkingBlockWidget::headerLabel(c.streaming, c.given, c.measured, c.sinceStart), c.expected)
            << c.expected.toStdString();
}

TEST(AiThinkingBlockWidget, StoppingMeasuresTheTimeAndFreezesTheTextUntilItStreamsAgain)
{
    FakeClock clock;
    // The scope has to be in place before the block starts to stream, because the block's time is
    // taken from this clock: 3400 ms later the header reads 3s.
    FakeClockScope scope(clock);
    AiThinkingBlockWidget block;
    block.setInputs("Reading the routes", true, std::nullopt, std::nullopt);
    EXPECT_EQ(block.headerText(), "Thinking");
    clock.advance(std::chrono::milliseconds(3400));
    // The update that ends the streaming still delivers its own text; the block takes it and
    // freezes from then on.
    block.setInputs("Reading the routes and the models", false, std::nullopt, std::nullopt);
    EXPECT_EQ(block.headerText(), "Thought for 3s");
    EXPECT_EQ(block.prose(), "Reading the routes and the models");

    // A further minute and a different text reach a block that has already stopped, so neither the
    // measured 3s nor the prose may change.
    clock.advance(std::chrono::milliseconds(60000));
    block.setInputs("Something else entirely", false, std::nullopt, std::nullopt);
    EXPECT_EQ(block.prose(), "Reading the routes and the models");
    EXPECT_EQ(block.headerText(), "Thought for 3s");

    // Streaming again lifts the freeze: the old time goes and the new text is taken.
    block.setInputs("A second thought", true, std::nullopt, std::nullopt);
    EXPECT_EQ(block.headerText(), "Thinking");
    EXPECT_EQ(block.prose(), "A second thought");
}

TEST(AiThinkingBlockWidget, OnlyABlockWithProseFolds)
{
    AiThinkingBlockWidget empty;
    // Three spaces count as no prose, so there is no chevron and a tap on the header leaves the
    // block folded, although a duration is known.
    empty.setInputs("   ", false, std::nullopt, 1000);
    EXPECT_FALSE(empty.hasChevron());
    empty.tapHeader();
    EXPECT_FALSE(empty.isExpanded());
    EXPECT_FALSE(empty.isProseShown());

    AiThinkingBlockWidget block;
    // The lines between the two sentences, one of them holding only spaces, shrink to a single
    // blank line in prose().
    block.setInputs("First I read.\n\n\n   \nThen I wrote.", false, std::nullopt, 1000);
    EXPECT_TRUE(block.hasChevron());
    EXPECT_FALSE(block.isProseShown());
    block.tapHeader();
    EXPECT_TRUE(block.isProseShown());
    EXPECT_EQ(block.prose(), "First I read.\n\nThen I wrote.");
    block.tapHeader();
    EXPECT_FALSE(block.isProseShown());
}

TEST(AiThinkingBlockWidget, LongThinkingIsCutTo32000Characters)
{
    // 40000 characters become the first 32000 and one ellipsis, 32001 in all. A text of exactly
    // 32000 is at the limit and gets no ellipsis.
    const QString prose = AiThinkingBlockWidget::displayProse(QString(40000, QLatin1Char('a')));
    EXPECT_EQ(prose, QString(32000, QLatin1Char('a')) + QChar(0x2026));
    EXPECT_EQ(AiThinkingBlockWidget::displayProse(QString(32000, QLatin1Char('b'))), QString(32000, QLatin1Char('b')));
}

TEST(AiStatusStepsWidget, HeaderCountsFinishedStepsAndFoldingShowsTheLastActiveStep)
{
    // Without a finished step the header gives the total alone. A skipped step counts as finished,
    // so one done and one skipped of three read 2/3.
    EXPECT_EQ(AiStatusStepsWidget::headerTextFor({step("a", false, false, false), step("b", true, false, false),
                                                  step("c", false, false, false)}),
              QString("To-do \u00B7 3"));
    EXPECT_EQ(AiStatusStepsWidget::headerTextFor({step("a", false, true, false), step("b", false, false, true),
                                                  step("c", true, false, false)}),
              QString("To-do \u00B7 2/3"));

    AiStatusStepsWidget card;
    // Two steps are active, "Edit the login" and "Verify": the folded card shows the later one.
    // Unfolded, it has no current step text, since the rows show every step.
    card.setInputs({step("Plan", false, true, false), step("Edit the login", true, false, false),
                    step("Verify", true, false, false), step("Deploy", false, false, true)},
                   true);
    EXPECT_TRUE(card.isExpanded());
    EXPECT_EQ(card.rows().size(), 4);
    EXPECT_EQ(card.currentStepText(), "");
    card.tapHeader();
    EXPECT_TRUE(card.rows().isEmpty());
    EXPECT_EQ(card.currentStepText(), "Verify");

    // The folded state survives new steps; with no active step only the header shows.
    card.setInputs({step("Plan", false, true, false)}, false);
    EXPECT_FALSE(card.isExpanded());
    EXPECT_EQ(card.currentStepText(), "");
}

TEST(AiStatusStepsWidget, StepMarksAndLabels)
{
    AiStatusStepsWidget card;
    // One step for each case: done, active, skipped and no flag at all, so that each mark below
    // can be traced to a single flag.
    const QList<AiStatusStep> steps{step("Plan", false, true, false), step("Edit", true, false, false),
                                    step("Deploy", false, false, true), step("Verify", false, false, false)};
    card.setInputs(steps, true);
    QList<AiStatusStepRow*> rows = card.rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0]->mark()->mark(), AiStatusMark::done);
    EXPECT_EQ(rows[1]->mark()->mark(), AiStatusMark::spinner);
    EXPECT_EQ(rows[2]->mark()->mark(), AiStatusMark::skipped);
    EXPECT_EQ(rows[2]->labelText(), "Deploy (skipped)");
    EXPECT_TRUE(rows[2]->isStruckThrough());
    EXPECT_EQ(rows[3]->mark()->mark(), AiStatusMark::emptyCircle);

    // An active step of an answer that no longer streams has an empty circle.
    card.setInputs(steps, false);
    // The rows are asked for again, so the test does not depend on setInputs keeping the earlier
    // row widgets.
    rows = card.rows();
    EXPECT_EQ(rows[1]->mark()->mark(), AiStatusMark::emptyCircle);

    // An empty list hides the whole card, header included, even while the answer streams.
    card.setInputs({}, true);
    EXPECT_TRUE(card.isHidden());
}

TEST(AiStatusLineWidget, MarkByDoneAndActiveWhileStreaming)
{
    AiStatusLineWidget line;
    // The braces hold the label, then active, then done; the last argument says whether the
    // message still streams.
    line.setInputs({"Checked", false, true}, true);
    EXPECT_EQ(line.mark()->mark(), AiStatusMark::check);
    line.setInputs({"Building", true, false}, true);
    EXPECT_EQ(line.mark()->mark(), AiStatusMark::spinner);
    // The same active line loses its spinner when the streaming ends. It falls back to a dot,
    // where a step of the to-do card falls back to an empty circle.
    line.setInputs({"Building", true, false}, false);
    EXPECT_EQ(line.mark()->mark(), AiStatusMark::dot);
    EXPECT_EQ(line.labelText(), "Building");
}

TEST(AiChatHeaderIconButton, ABusyButtonHasNoAction)
{
    int runs = 0;
    AiChatHeaderIconButton button("New chat", "add", [&runs] { ++runs; });
    EXPECT_TRUE(button.isButtonEnabled());
    button.setBusy(true);
    EXPECT_FALSE(button.isButtonEnabled());
    button.setBusy(false);
    EXPECT_TRUE(button.isButtonEnabled());
    // An empty callback leaves the button disabled from the start, without it ever being busy.
    AiChatHeaderIconButton idle("Later", "add", {});
    EXPECT_FALSE(idle.isButtonEnabled());
}
