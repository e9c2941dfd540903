// The assistant message body: the order of its blocks, which blocks a model
// shows, the heavy blocks of a large stored answer two frames late, and the
// streaming form that rebuilds only the blocks whose fingerprint changed.

#include "message_view_fixture.h"

#include "widgets/project_editor_view/ai_assistant/cards/ai_status_steps_widget.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_markdown_summary_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_activity_feed_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_turn_progress_strip.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_click_row.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_message_actions.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_message_body.h"

namespace {

// Builds inputs for the body under test. The tests hand them over with `setInputs`, read the
// result back through `shownBlocks`, and pump the fixture's frames by hand, so deferred work runs
// only when a test asks for it.
class AssistantMessageBody : public MessageViewTest {
protected:
    // Gives the stored form of a turn. `content` and the display are independent: a test can pass
    // 9000 characters or blanks as the message text while the summary stays short. Both streaming
    // flags are left alone, so a test for the streaming form sets them on the result.
    AiAssistantMessageBodyInputs completed(const ParsedAiChatDisplay& model, const QString& content = "The answer")
    {
        AiAssistantMessageBodyInputs inputs;
        inputs.message = message("m1", MessageRole::assistant, content);
        inputs.display = model;
        inputs.showCompletedActions = true;
        inputs.onToggleContext = [] {};
        return inputs;
    }

    // Holds something for each block that depends on the display, so one model can prove the whole
    // order. Its texts and lists are far below the deferral limits, so a body given this model
    // shows its blocks without pumping frames.
    static ParsedAiChatDisplay richModel()
    {
        ParsedAiChatDisplay d;
        // "Edit" has its first flag set and so is unfinished. That keeps the status block in a
        // stored answer, where a list of finished steps would be hidden.
        d.statusSteps = {{"Plan", false, true, false}, {"Edit", true, false, false}};
        d.activities = {read("lib/main.dart")};
        d.thinkingBlocks = {"Looking around"};
        d.visibleSummary = "Done. The login works.";
        d.designBrief = AiDesignBrief{{{"goal", "A calm login"}}};
        AiReport report;
        report.title = "Audit";
        report.summary = "Fine";
        d.report = report;
        AiQuestionPrompt question;
        question.id = "q1";
        question.prompt = "Which colour?";
        question.options = {{"a", "Blue", std::nullopt, true}};
        d.questions = {question};
        return d;
    }
};

} // namespace

// Compares whole lists, so a missing, extra or swapped block fails, not only a wrong neighbour.
TEST_F(AssistantMessageBody, BlocksStandInTheirFixedOrder)
{
    AiAssistantMessageBody body(services);
    AiAssistantMessageBodyInputs inputs = completed(richModel());
    // The critic block comes from the inputs and not from the display model. One default issue is
    // enough to bring it up.
    AiTurnCriticResult critic;
    critic.status = AiTurnCriticStatus::issues;
    critic.issues = {AiTurnCriticIssue{}};
    inputs.criticResult = critic;
    body.setInputs(inputs);
    EXPECT_EQ(body.shownBlocks(), QStringList({"status", "worklog", "summary", "designBrief", "report", "critic",
                                               "question", "plan", "actions", "feedback"}));

    // The same body goes from stored to streaming. The copy still carries the critic result, brief
    // and report, yet their blocks must give way, and "artifacts" and "progress" come in.
    AiAssistantMessageBodyInputs streaming = inputs;
    streaming.isStreaming = true;
    streaming.display.isStreaming = true;
    body.setInputs(streaming);
    EXPECT_EQ(body.shownBlocks(), QStringList({"status", "worklog", "summary", "artifacts", "question", "progress"}));
}

// Tests each limit from both sides. Each row raises one measure and keeps the others small, so a
// failing name points at one condition.
TEST_F(AssistantMessageBody, LargeStoredAnswersDeferTheirHeavyBlocksByTwoFrames)
{
    struct Case {
        const char* name;
        int contentChars;
        int summaryChars;
        int activities;
        int timeline;
        bool mermaid;
        bool defers;
    };
    // The text limits are inclusive (8000 and 1200 defer), while the lists must exceed 8. The row
    // with 8 and 8 also shows that activities and timeline entries are not added together, as 16
    // would be over the limit.
    const Case cases[] = {
        {"7999 characters", 7999, 10, 0, 0, false, false},
        {"8000 characters", 8000, 10, 0, 0, false, true},
        {"summary of 1199", 10, 1199, 0, 0, false, false},
        {"summary of 1200", 10, 1200, 0, 0, false, true},
        {"8 activities and 8 entries", 10, 10, 8, 8, false, false},
        {"9 activities", 10, 10, 9, 0, false, true},
        {"9 timeline entries", 10, 10, 0, 9, false, true},
        {"a diagram", 10, 10, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        ParsedAiChatDisplay model = summaryOnly(QString(c.summaryChars, QLatin1Char('s')));
        for (int i = 0; i < c.activities; ++i)
            model.activities << read(QString("lib/f%1.dart").arg(i));
        for (int i = 0; i < c.timeline; ++i)
            model.timeline << AiChatTimelineItem(AiChatTimelineThinking{QString("t%1").arg(i), 0, false});
        if (c.mermaid)
            model.mermaidDiagrams = {"graph TD\n  A --> B"};
        AiAssistantMessageBodyInputs inputs = completed(model, QString(c.contentChars, QLatin1Char('c')));
        // The static rule is checked on the inputs alone first, then the body must act in line
        // with it.
        EXPECT_EQ(AiAssistantMessageBody::defersHeavyChrome(inputs), c.defers) << c.name;

        // Each case needs a new body: all of them use the uid "m1", and a body that is already
        // ready for a message does not defer it again.
        AiAssistantMessageBody body(services);
        body.setInputs(inputs);
        EXPECT_EQ(body.isHeavyChromeReady(), !c.defers) << c.name;
        EXPECT_EQ(body.shownBlocks().contains("actions"), !c.defers) << c.name;
        // The summary is not a heavy block, so the reader sees the answer in the first frame
        // either way.
        EXPECT_TRUE(body.shownBlocks().contains("summary")) << c.name;
        // One frame must change nothing: a deferring body is still waiting and the others were
        // ready from the start, so the same expectation fits both.
        frames.pumpFrames(1);
        EXPECT_EQ(body.isHeavyChromeReady(), !c.defers) << c.name;
        frames.pumpFrames(1);
        EXPECT_TRUE(body.isHeavyChromeReady()) << c.name;
        EXPECT_TRUE(body.shownBlocks().contains("actions")) << c.name;
    }
}

TEST_F(AssistantMessageBody, AnotherMessageDefersAgainButTheSameOneDoesNot)
{
    AiAssistantMessageBody body(services);
    // 9000 characters pass the limit of 8000, so the content alone causes the deferral.
    AiAssistantMessageBodyInputs inputs = completed(summaryOnly("Short"), QString(9000, QLatin1Char('c')));
    body.setInputs(inputs);
    frames.pumpFrames(2);
    ASSERT_TRUE(body.isHeavyChromeReady());

    inputs.excludedFromContext = true; // same body: new flags only
    body.setInputs(inputs);
    EXPECT_TRUE(body.isHeavyChromeReady());

    // Only the uid changes. The long content is the same, which shows that readiness belongs to
    // the message and not to its text.
    inputs.message.uid = "m2";
    body.setInputs(inputs);
    EXPECT_FALSE(body.isHeavyChromeReady());
    frames.pumpFrames(2);
    EXPECT_TRUE(body.isHeavyChromeReady());

    // A frame callback that runs after the body went away does nothing.
    auto* gone = new AiAssistantMessageBody(services);
    // The inputs still hold the long content, so this call leaves a frame callback waiting when
    // the body is deleted.
    gone->setInputs(inputs);
    delete gone;
    // No expectation follows: the test passes if pumping the two frames gets through without
    // touching the deleted body.
    frames.pumpFrames(2);
}

// One body takes all the inputs in turn, so each step also checks that blocks from the step before
// do not linger.
TEST_F(AssistantMessageBody, WhichBlocksAModelShows)
{
    AiAssistantMessageBody body(services);

    // Finished steps are hidden once the answer is stored, shown while it streams.
    ParsedAiChatDisplay finished = summaryOnly("All set");
    // Neither step has the first flag set, unlike "Edit" in the rich model, so the list counts as
    // finished.
    finished.statusSteps = {{"Plan", false, true, false}, {"Deploy", false, false, true}};
    body.setInputs(completed(finished));
    EXPECT_FALSE(body.shownBlocks().contains("status"));
    AiAssistantMessageBodyInputs streaming = completed(finished);
    // Only the flag on the inputs is set here; the display's own flag stays as it was, and the
    // status block must still appear.
    streaming.isStreaming = true;
    body.setInputs(streaming);
    EXPECT_TRUE(body.shownBlocks().contains("status"));

    // A streaming model without steps takes them from the turn's plan.
    AiAssistantMessageBodyInputs planned = completed(ParsedAiChatDisplay::empty(true));
    planned.isStreaming = true;
    AiTurnPlan plan;
    plan.todo = {"Read the routes", "Add the page", "Run the tests"};
    planned.activeTurnPlan = plan;
    body.setInputs(planned);
    ASSERT_TRUE(body.shownBlocks().contains("status"));
    EXPECT_EQ(body.statusStepsView()->headerText(), QString("To-do \u00B7 3"));

    // A summary alone stands on its own; with thinking it trails the work log.
    body.setInputs(completed(summaryOnly("Only prose")));
    // Only the start of the list is compared, because other blocks may follow the summary of a
    // stored answer.
    EXPECT_EQ(body.shownBlocks().mid(0, 1), QStringList{"summary"});
    ParsedAiChatDisplay thought = summaryOnly("Only prose");
    thought.thinkingBlocks = {"Hmm"};
    body.setInputs(completed(thought));
    EXPECT_EQ(body.shownBlocks().mid(0, 2), QStringList({"worklog", "summary"}));
    EXPECT_NE(body.summaryView(), nullptr);

    // Blank content: no plan card, actions or feedback, unless there are recovery choices.
    body.setInputs(completed(summaryOnly("Prose"), "  "));
    EXPECT_FALSE(body.shownBlocks().contains("plan"));
    EXPECT_FALSE(body.shownBlocks().contains("actions"));
    EXPECT_FALSE(body.shownBlocks().contains("feedback"));
    AiAssistantMessageBodyInputs failed = completed(summaryOnly("Prose"), "  ");
    // The content is still two spaces, so the recovery alone brings the actions back. Feedback
    // stays hidden, as there is no answer to rate.
    AiInterruptedTurnRecovery recovery;
    recovery.failureText = "The agent stopped";
    failed.interruptedRecovery = recovery;
    body.setInputs(failed);
    EXPECT_TRUE(body.shownBlocks().contains("actions"));
    EXPECT_FALSE(body.shownBlocks().contains("feedback"));
    // An assertion, because the next line dereferences the pointer.
    ASSERT_NE(body.actionsView(), nullptr);
    EXPECT_NE(body.actionsView()->recoveryRow(), nullptr);
}

TEST_F(AssistantMessageBody, StreamingRefreshRebuildsOnlyChangedBlocks)
{
    AiAssistantMessageBody body(services);
    ParsedAiChatDisplay model = richModel();
    model.isStreaming = true;
    AiAssistantMessageBodyInputs inputs = completed(model);
    inputs.isStreaming = true;
    body.setInputs(inputs);
    // The counts are taken as a baseline after the first build, so the test does not depend on how
    // many rebuilds that build needs.
    const int status = body.rebuildCount("status");
    const int log = body.rebuildCount("worklog");
    const int summary = body.rebuildCount("summary");

    // Equal inputs give equal fingerprints, so no count may move.
    body.setInputs(inputs);
    EXPECT_EQ(body.rebuildCount("status"), status);
    EXPECT_EQ(body.rebuildCount("worklog"), log);
    EXPECT_EQ(body.rebuildCount("summary"), summary);

    inputs.display.visibleSummary = "Done. The login works, and the tests pass.";
    body.setInputs(inputs);
    EXPECT_EQ(body.rebuildCount("status"), status);
    // Asks for more rebuilds than before, not for exactly one more.
    EXPECT_GT(body.rebuildCount("summary"), summary);
    // The last activity of the rich model is an exploration.
    EXPECT_EQ(body.progressStrip()->label(), QString("Exploring\u2026"));
}

// The work log's line starts where the message's text does, and its chevron
// ends as far from the right edge, folded or not.
TEST_F(AssistantMessageBody, TheWorkLogLineStandsAtTheMessageInset)
{
    for (const bool streaming : {false, true}) {
        SCOPED_TRACE(streaming ? "streaming, unfolded" : "stored, folded");
        AiAssistantMessageBody body(services);
        ParsedAiChatDisplay model = summaryOnly("Done. The login works.");
        model.thinkingBlocks = {"Looking around"};
        model.activities = {read("lib/main.dart")};
        AiAssistantMessageBodyInputs inputs = completed(model);
        inputs.isStreaming = streaming;
        inputs.display.isStreaming = streaming;
        body.setInputs(inputs);
        // Positions are only meaningful after layout, so the body gets a size, is shown, and has
        // its events processed before anything is measured.
        body.resize(360, 400);
        body.show();
        QCoreApplication::processEvents();
        ASSERT_NE(body.workLogView(), nullptr);
        ASSERT_NE(body.summaryView(), nullptr);

        const QWidget& header = body.workLogView()->header();
        const auto* line = header.findChild<AiWorkLogText*>();
        const auto* chevron = header.findChild<AiChevronWidget*>();
        ASSERT_TRUE(line && chevron);
        // Both positions are mapped into the body, since the two widgets have different parents
        // and their own `x()` values could not be compared.
        EXPECT_EQ(line->mapTo(&body, QPoint()).x(), body.summaryView()->mapTo(&body, QPoint()).x());
        // Equality alone would also hold with both texts at the very edge, so the inset is checked
        // as a lower bound.
        EXPECT_GE(line->mapTo(&body, QPoint()).x(), AiAssistantMessageBody::inset);
        // Mapping the point at the chevron's width gives its right edge, which must stay within
        // 360 minus the inset.
        EXPECT_LE(chevron->mapTo(&body, QPoint(chevron->width(), 0)).x(), body.width() - AiAssistantMessageBody::inset);
    }
}
