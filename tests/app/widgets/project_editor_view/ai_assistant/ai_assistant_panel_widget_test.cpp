// The assistant panel: the transcript pane's four states and their views, the
// send decision (each refusal puts the text back), Ctrl+I, the composer's
// visibility and drafts on a chat switch, the message list following a
// streamed answer until the user scrolls up (wheel and scrollbar drag), a
// chat that opens at its end from its first layout and builds the rows ahead
// of it nearest the view first, each answer built ahead of a scroll made with
// its body once the parse asked for it ahead of time is done.

#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_widget.h"

#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "services/ai/display/ai_work_log_expansion_store.h"
#include "services/scrivel/frame_scheduler.h"
#include "support/ai/plan_canvas_fakes.h"
#include "support/ai/assistant_panel_fakes.h"
#include "support/ai/manual_display_parse_runner.h"
#include "support/ai/message_row_fakes.h"
#include "support/ai/question_answers_fake.h"
#include "support/ai/work_log_fakes.h"
#include "support/fake_clock.h"
#include "support/start_task.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_transcript_views.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_list_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_user_layout_change.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_content_views.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_row_factory_app.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_view_services.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The panel with its own header, composer bar and message rows over fakes.
struct PanelRig {
    FakeClock clock;
    FakeClockScope clockScope{clock};
    ManualFrameScheduler frames;
    FakePanelAssistant assistant;
    FakePanelParts parts{assistant};
    FakeChatMessageDisplaySource display;
    FakeChatMessageActionsHost actions;
    AiMessageDisplayCache cache;
    ManualDisplayParseRunner runner;
    ScopedDisplayParseRunner runnerScope{cache, runner};
    FakeWorkLogWorkspace workspace;
    AiWorkLogExpansionStore workLogExpansions;
    FakeNoPlanCanvasHost planHost;
    FakeQuestionAnswers answers;
    FakeAiFileDiffWorld fileDiffs;
    FakeDiagramOpener diagrams;
    FakeStreamingTurnSource turn;
    AiMessageRowFactoryOfApplication rows{
        {display, actions, cache, workspace, workLogExpansions, planHost, answers, fileDiffs.cards(), diagrams}, turn};
    std::unique_ptr<AiAssistantPanelWidget> panel;

    void open(QSize size = {420, 600})
    {
        panel = std::make_unique<AiAssistantPanelWidget>(assistant, assistant, assistant, rows, parts);
        panel->messageList()->setInstantAnimations(true);
        panel->resize(size);
        panel->show();
        settle();
    }
    void changed()
    {
        panel->onAssistantChanged();
        settle();
    }
    // Frames end and queued layout work runs until the view is still.
    void settle(int rounds = 12)
    {
        for (int i = 0; i < rounds; ++i) {
            drainEvents();
            while (runner.pending() > 0)
                runner.finish();
            frames.pumpFrames(1);
            clock.advance(70ms);
        }
    }
    QPlainTextEdit& field() { return *panel->composerBar()->promptEditor(); }
    // A chunk of the running turn's answer, as the turn and the stream surface tell it.
    void streamChunk(const QString& chunk)
    {
        AiChatDisplayHelper::ParseOptions options;
        options.isStreaming = true;
        turn.busy = true;
        turn.display = AiChatDisplayHelper::parse(assistant.streamText + chunk, options);
        turn.refreshSurface();
        assistant.streamChunk(*panel, chunk);
    }
    QScrollBar& bar() { return *panel->messageList()->verticalScrollBar(); }
    int distanceToEnd() { return bar().maximum() - bar().value(); }
};

// Notches of the mouse wheel towards earlier content.
void wheelUp(QWidget& viewport, int notches = 1)
{
    const QPointF at = QRectF(viewport.rect()).center();
    QWheelEvent wheel(at, viewport.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&viewport, &wheel);
}

} // namespace

TEST(AiChatTranscriptPane, FourStatesFromTabsTurnAndLoading)
{
    struct Case {
        const char* name;
        AiChatTranscriptPaneInputs in;
        AiChatTranscriptPane expected;
    };
    const auto with = [](auto set) {
        AiChatTranscriptPaneInputs in;
        set(in);
        return in;
    };
    using P = AiChatTranscriptPane;
    const Case cases[] = {
        {"no tab, idle", with([](auto&) {}), P::noOpenConversation},
        {"no tab, chats loading", with([](auto& i) { i.chatsLoading = true; }), P::loading},
        {"no tab, files loading", with([](auto& i) { i.loadingFiles = true; }), P::loading},
        {"no tab, messages loading only", with([](auto& i) { i.loadingMessages = true; }), P::noOpenConversation},
        {"tab with messages", with([](auto& i) { i.hasOpenChatTab = true; i.displayMessageCount = 2; }), P::ready},
        {"tab, blank but streaming", with([](auto& i) { i.hasOpenChatTab = true; i.streaming = true; }), P::ready},
        {"tab, blank but finishing", with([](auto& i) { i.hasOpenChatTab = true; i.finishing = true; }), P::ready},
        {"tab, blank, nothing loading", with([](auto& i) { i.hasOpenChatTab = true; }), P::empty},
        {"tab, blank, messages loading",
         with([](auto& i) { i.hasOpenChatTab = true; i.loadingMessages = true; }), P::loading},
        {"tab, blank, restore pending",
         with([](auto& i) { i.hasOpenChatTab = true; i.restorePending = true; }), P::loading},
        {"tab, blank draft while loading",
         with([](auto& i) { i.hasOpenChatTab = true; i.loadingMessages = true; i.selectedChatDraft = true; }), P::empty},
    };
    for (const Case& c : cases)
        EXPECT_EQ(aiChatTranscriptPane(c.in), c.expected) << c.name;
}

TEST(AiAssistantPanelWidget, ShowsTheViewOfEachPane)
{
    PanelRig rig;
    rig.assistant.openTab = false;
    rig.assistant.chatId.reset();
    rig.assistant.chatsLoading = true;
    rig.open();
    EXPECT_EQ(rig.panel->pane(), AiChatTranscriptPane::loading);
    auto* hydrating = rig.panel->findChild<QLabel*>("hydrating_text");
    ASSERT_NE(hydrating, nullptr);
    EXPECT_TRUE(hydrating->isVisible());
    EXPECT_EQ(hydrating->text(), "Loading conversation…");
    EXPECT_FALSE(rig.panel->isComposerShown());

    rig.assistant.chatsLoading = false;
    rig.changed();
    EXPECT_EQ(rig.panel->emptyState()->title(), "No open conversations");
    EXPECT_EQ(rig.panel->emptyState()->hint(), "Start a new conversation with + to begin chatting.");

    rig.assistant.openTab = true;
    rig.assistant.chatId = "chat-1";
    rig.assistant.mode = AiAgentMode::plan;
    rig.panel->onAssistantChanged();
    // The composer comes one frame after the first tab opened.
    EXPECT_FALSE(rig.panel->isComposerShown());
    rig.frames.pumpFrames(1);
    EXPECT_TRUE(rig.panel->isComposerShown());
    EXPECT_EQ(rig.panel->emptyState()->title(), "What should we build?");
    EXPECT_EQ(rig.panel->emptyState()->hint(), "Get a step-by-step plan, then click Build when ready.");

    rig.assistant.addMessages(2);
    rig.changed();
    EXPECT_EQ(rig.panel->pane(), AiChatTranscriptPane::ready);
    EXPECT_TRUE(rig.panel->messageList()->isVisible());
    EXPECT_FALSE(rig.panel->emptyState()->isVisible());

    // Closing the last tab hides the composer at once.
    rig.assistant.openTab = false;
    rig.panel->onAssistantChanged();
    EXPECT_FALSE(rig.panel->isComposerShown());
}

TEST(AiAssistantPanelWidget, SendDecisionTable)
{
    enum class Outcome { nothing, sent, queued };
    struct Case {
        const char* name;
        std::function<void(FakePanelAssistant&)> state;
        QString typed;
        Outcome outcome;
        QStringList notices;
        QStringList composerNotices;
        QString fieldAfter;
    };
    const QString indexing = "Codebase indexing is still 40%. Please wait.";
    const Case cases[] = {
        {"idle, empty field", [](auto&) {}, "  ", Outcome::nothing, {}, {}, "  "},
        {"idle, text", [](auto&) {}, " fix it ", Outcome::sent, {}, {}, ""},
        {"idle, only an attachment", [](auto& a) { a.attachments = true; }, "", Outcome::sent, {}, {}, ""},
        {"indexing blocks, text", [&](auto& a) { a.blockReason = indexing; }, "fix it", Outcome::nothing, {},
         {indexing}, "fix it"},
        {"indexing blocks, empty", [&](auto& a) { a.blockReason = indexing; }, "", Outcome::nothing, {}, {}, ""},
        {"queue waits, idle turn", [](auto& a) { a.queuePending = true; }, "next", Outcome::nothing,
         {AiAssistantPanelWidget::waitForQueueText}, {}, "next"},
        {"queue waits, empty", [](auto& a) { a.queuePending = true; }, "", Outcome::nothing, {}, {}, ""},
        {"editing a queued prompt", [](auto& a) { a.queuePending = true; a.editingQueued = true; }, "edited",
         Outcome::sent, {}, {}, ""},
        {"busy turn queues", [](auto& a) { a.busy = true; }, "then this", Outcome::queued, {}, {}, ""},
        {"busy turn, empty", [](auto& a) { a.busy = true; }, "", Outcome::nothing, {}, {}, ""},
        {"queue refused", [](auto& a) { a.busy = true; a.enqueueAnswer = false; }, "then this", Outcome::queued,
         {AiAssistantPanelWidget::couldNotQueueText}, {}, "then this"},
        {"optimising", [](auto& a) { a.optimizing = true; }, "fix it", Outcome::nothing, {}, {}, "fix it"},
        {"no chat selected", [](auto& a) { a.chatId = QString(); }, "fix it", Outcome::nothing, {}, {}, "fix it"},
    };
    for (const Case& c : cases) {
        PanelRig rig;
        rig.assistant.addMessages(1);
        c.state(rig.assistant);
        rig.open();
        rig.field().setPlainText(c.typed);
        rig.assistant.prompt = c.typed;
        auto done = startTask(rig.panel->sendPrompt());
        rig.assistant.send.complete(std::nullopt);
        drainEvents();
        EXPECT_TRUE(*done) << c.name;
        EXPECT_EQ(rig.assistant.sent, c.outcome == Outcome::sent ? QStringList{c.typed.trimmed()} : QStringList{})
            << c.name;
        EXPECT_EQ(rig.assistant.queued, c.outcome == Outcome::queued ? QStringList{c.typed.trimmed()} : QStringList{})
            << c.name;
        EXPECT_EQ(rig.assistant.notices, c.notices) << c.name;
        EXPECT_EQ(rig.assistant.composerNotices, c.composerNotices) << c.name;
        EXPECT_EQ(rig.field().toPlainText(), c.fieldAfter) << c.name;
        if (c.outcome == Outcome::queued) {
            EXPECT_EQ(rig.assistant.prompt, c.fieldAfter) << c.name;
        }
    }
}

TEST(AiAssistantPanelWidget, RefusedSendPutsTheTextBackAndASecondPressWaits)
{
    PanelRig rig;
    rig.assistant.addMessages(1);
    rig.open();
    rig.field().setPlainText("make it blue");
    auto first = startTask(rig.panel->sendPrompt());
    EXPECT_EQ(rig.field().toPlainText(), "");
    // The turn counts as busy but does not queue: a second press does nothing.
    rig.assistant.busy = true;
    rig.assistant.canQueue = false;
    rig.field().setPlainText("again");
    auto second = startTask(rig.panel->sendPrompt());
    EXPECT_TRUE(*second);
    EXPECT_EQ(rig.assistant.sent, QStringList{"make it blue"});

    rig.assistant.send.complete(QString("This project is view-only."));
    drainEvents();
    EXPECT_TRUE(*first);
    EXPECT_EQ(rig.assistant.notices, QStringList{"This project is view-only."});
    EXPECT_EQ(rig.field().toPlainText(), "make it blue");
    EXPECT_EQ(rig.assistant.prompt, "make it blue");
}

TEST(AiAssistantPanelWidget, OptimiseAsksBeforeACharge)
{
    PanelRig rig;
    rig.assistant.addMessages(1);
    rig.open();
    // An empty draft: a notice, nothing asked.
    rig.field().setPlainText("   ");
    EXPECT_TRUE(*startTask(rig.panel->regeneratePrompt()));
    EXPECT_EQ(rig.assistant.notices, QStringList{AiAssistantPanelWidget::emptyDraftToOptimizeText});
    EXPECT_TRUE(rig.assistant.preflighted.isEmpty());
    // While streaming: nothing at all.
    rig.field().setPlainText(" make it nicer ");
    rig.assistant.streaming = true;
    EXPECT_TRUE(*startTask(rig.panel->regeneratePrompt()));
    EXPECT_TRUE(rig.assistant.preflighted.isEmpty());
    rig.assistant.streaming = false;
    // A charge to confirm: the dialog, then the rewrite.
    rig.assistant.preflightAnswer.warning = "Costs 2 credits";
    EXPECT_TRUE(*startTask(rig.panel->regeneratePrompt()));
    EXPECT_EQ(rig.assistant.prompt, "make it nicer");
    EXPECT_EQ(rig.assistant.confirmations, QStringList{"Costs 2 credits"});
    EXPECT_EQ(rig.assistant.rewrites, 1);
    // Declined: no rewrite. A preflight error: its text, no dialog.
    rig.assistant.confirmAnswer = false;
    EXPECT_TRUE(*startTask(rig.panel->regeneratePrompt()));
    EXPECT_EQ(rig.assistant.rewrites, 1);
    rig.assistant.preflightAnswer = {QString("Not enough credits"), std::nullopt};
    EXPECT_TRUE(*startTask(rig.panel->regeneratePrompt()));
    EXPECT_EQ(rig.assistant.notices.last(), "Not enough credits");
    EXPECT_EQ(rig.assistant.confirmations.size(), 2);
}

TEST(AiAssistantPanelWidget, AttachingFocusesTheComposerOrShowsWhyNot)
{
    PanelRig rig;
    rig.assistant.addMessages(1);
    rig.open();
    rig.assistant.prompt = "see @lib/a.dart";
    EXPECT_TRUE(*startTask(rig.panel->dropFiles({"/p/a.png", "/p/docs"})));
    EXPECT_EQ(rig.assistant.dropped, (QStringList{"/p/a.png", "/p/docs"}));
    EXPECT_EQ(rig.field().toPlainText(), "see @lib/a.dart");
    rig.frames.pumpFrames(1);
    EXPECT_TRUE(rig.field().hasFocus());

    rig.field().clearFocus();
    rig.assistant.attachAnswer = QString("That file is too large.");
    EXPECT_TRUE(*startTask(rig.panel->attachFiles()));
    rig.frames.pumpFrames(1);
    EXPECT_EQ(rig.assistant.notices, QStringList{"That file is too large."});
    EXPECT_FALSE(rig.field().hasFocus());
}

TEST(AiAssistantPanelWidget, EnterInTheComposerRunsTheSendDecision)
{
    PanelRig rig;
    rig.assistant.addMessages(1);
    rig.open();
    rig.field().setFocus();
    QApplication::processEvents();
    QTest::keyClicks(&rig.field(), "hello");
    EXPECT_EQ(rig.assistant.prompt, "hello");
    QTest::keyClick(&rig.field(), Qt::Key_Return);
    EXPECT_EQ(rig.assistant.sent, QStringList{"hello"});
    rig.assistant.send.complete(std::nullopt);
    drainEvents();
}

TEST(AiAssistantPanelWidget, CtrlIFocusesTheComposerOnlyWithATabOpen)
{
    PanelRig rig;
    rig.assistant.openTab = false;
    rig.open();
    QApplication::setActiveWindow(rig.panel.get());
    QTest::keyClick(rig.panel.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_FALSE(rig.field().hasFocus());

    rig.assistant.openTab = true;
    rig.changed();
    rig.field().setPlainText("half typed");
    rig.panel->setFocus();
    QTest::keyClick(rig.panel.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(rig.field().hasFocus());
}

// The assistant keeps each chat's draft (every keystroke reaches it): a
// switch shows the new chat's text and writes nothing of it into the draft of
// the chat left.
TEST(AiAssistantPanelWidget, SwitchingChatsShowsTheNewChatsPromptAndLeavesTheDraftLeft)
{
    PanelRig rig;
    rig.assistant.addMessages(2);
    rig.open();
    QTest::keyClicks(&rig.field(), "half a thought");
    EXPECT_EQ(rig.assistant.prompt, "half a thought");
    rig.assistant.chatId = "chat-2";
    rig.assistant.prompt = "chat two's draft";
    rig.changed();
    EXPECT_EQ(rig.field().toPlainText(), "chat two's draft");
    EXPECT_EQ(rig.assistant.prompt, "chat two's draft");
}

TEST(AiAssistantPanelWidget, ListFollowsTheStreamUntilTheUserScrollsUp)
{
    PanelRig rig;
    rig.assistant.addMessages(40);
    rig.assistant.messages.append(
        FakePanelAssistant::message("m40", MessageRole::assistant, "Error: the gateway timed out"));
    rig.open();
    AiChatMessageListWidget& list = *rig.panel->messageList();
    // The chat opens at its end; rows far above are not built.
    EXPECT_GT(rig.bar().maximum(), 0);
    EXPECT_EQ(rig.distanceToEnd(), 0);
    EXPECT_EQ(list.builtRow("m0"), nullptr);
    // The delivery-error message takes no space under its own key.
    QWidget* hidden = list.builtRow("m40");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->objectName(), "hidden-delivery-error-m40");
    EXPECT_EQ(hidden->height(), 0);

    // The answer streams: the view stays at the end.
    rig.assistant.busy = true;
    rig.assistant.streaming = true;
    rig.changed();
    for (int i = 0; i < 6; ++i) {
        rig.streamChunk("another line of the answer\n");
        rig.settle(2);
    }
    rig.clock.advance(400ms);
    rig.settle(3);
    EXPECT_EQ(rig.distanceToEnd(), 0);
    EXPECT_FALSE(rig.panel->scrollToLatestButton()->isShown());

    // A wheel step up unsticks; the stream no longer moves the view and
    // "Scroll to latest" shows once 64 px away.
    wheelUp(*list.viewport());
    rig.settle(2);
    const int kept = rig.bar().value();
    EXPECT_FALSE(rig.panel->scrollFollow().isStuck());
    EXPECT_GE(rig.distanceToEnd(), 64);
    for (int i = 0; i < 4; ++i) {
        rig.streamChunk("more\n");
        rig.settle(2);
    }
    rig.clock.advance(1s);
    rig.settle(2);
    EXPECT_EQ(rig.bar().value(), kept);
    EXPECT_TRUE(rig.panel->scrollToLatestButton()->isShown());

    // "Scroll to latest" brings it back and sticks.
    rig.panel->scrollToLatestButton()->click();
    rig.settle(4);
    EXPECT_TRUE(rig.panel->scrollFollow().isStuck());
    EXPECT_EQ(rig.distanceToEnd(), 0);

    // A row the user unfolds stops the follow where it is.
    AiChatUserLayoutChange::notify(list.builtRow("m39"));
    EXPECT_FALSE(rig.panel->scrollFollow().isStuck());
    rig.panel->scrollToLatestButton()->click();
    rig.settle(4);
    ASSERT_TRUE(rig.panel->scrollFollow().isStuck());

    // Dragging the scrollbar's handle up unsticks too.
    QScrollBar& bar = rig.bar();
    bar.setSliderDown(true);
    bar.setSliderPosition(bar.value() - 300);
    bar.setSliderDown(false);
    rig.settle(2);
    EXPECT_FALSE(rig.panel->scrollFollow().isStuck());
}

// A change of the assistant that leaves its messages as they were reads none
// of them again; a changed message is read and shown as it is now.
TEST(AiAssistantPanelWidget, AChangeThatLeavesTheMessagesAsTheyWereReadsNoneOfThemAgain)
{
    PanelRig rig;
    rig.assistant.addMessages(40);
    rig.open();
    AiChatMessageListWidget& list = *rig.panel->messageList();
    ASSERT_GT(rig.assistant.hiddenChecks, 0);
    const int afterOpen = rig.assistant.hiddenChecks;
    rig.assistant.prompt = QStringLiteral("a draft");
    rig.changed();
    rig.changed();
    EXPECT_EQ(rig.assistant.hiddenChecks, afterOpen);

    const MessageModel& last = rig.assistant.messages.last();
    ASSERT_EQ(last.role, MessageRole::assistant);
    const QString lastId = last.uid;
    rig.assistant.messages.last() = FakePanelAssistant::message(lastId, MessageRole::assistant, "Error: timed out");
    rig.changed();
    EXPECT_GT(rig.assistant.hiddenChecks, afterOpen);
    ASSERT_NE(list.builtRow(lastId), nullptr);
    EXPECT_EQ(list.builtRow(lastId)->objectName(), "hidden-delivery-error-" + lastId);
}

TEST(AiAssistantPanelWidget, TheTranscriptsBarShowsWhileItsRowsOverflowTheView)
{
    PanelRig rig;
    rig.assistant.addMessages(1);
    rig.open();
    AiChatMessageListWidget& list = *rig.panel->messageList();
    rig.settle(2);
    ASSERT_EQ(rig.bar().maximum(), 0);
    EXPECT_FALSE(rig.bar().isVisible());

    // Rows come in past the view's height: the bar shows, and stays put
    // while the range grows on.
    rig.assistant.messages.clear();
    rig.assistant.addMessages(40);
    rig.changed();
    rig.settle(3);
    ASSERT_GT(rig.bar().maximum(), 0);
    EXPECT_TRUE(rig.bar().isVisible());
    const QRect shown = rig.bar().geometry();
    const int viewportWidth = list.viewport()->width();
    rig.assistant.addMessages(40);
    rig.changed();
    rig.settle(3);
    EXPECT_TRUE(rig.bar().isVisible());
    EXPECT_EQ(rig.bar().geometry(), shown);
    EXPECT_EQ(list.viewport()->width(), viewportWidth);

    // Back to one row: no range, no bar.
    rig.assistant.messages = rig.assistant.messages.mid(0, 1);
    rig.changed();
    rig.settle(3);
    EXPECT_EQ(rig.bar().maximum(), 0);
    EXPECT_FALSE(rig.bar().isVisible());
}

TEST(AiAssistantPanelWidget, ALongChatKeepsTheReadRowAsOlderMessagesComeInAndReachesItsFirst)
{
    PanelRig rig;
    FakePanelAssistant whole;
    whole.addMessages(600);
    // The newest page first, then older messages above it: the view stays
    // at the end.
    rig.assistant.messages = whole.messages.mid(550);
    rig.open();
    AiChatMessageListWidget& list = *rig.panel->messageList();
    ASSERT_EQ(rig.distanceToEnd(), 0);
    rig.assistant.messages = whole.messages.mid(300);
    rig.changed();
    ASSERT_EQ(rig.distanceToEnd(), 0);
    ASSERT_NE(list.builtRow("m599"), nullptr);

    // The user scrolls up a little and reads a row.
    for (int i = 0; i < 4; ++i)
        wheelUp(*list.viewport());
    rig.settle(2);
    ASSERT_FALSE(rig.panel->scrollFollow().isStuck());
    QWidget* read = nullptr;
    for (const QString& key : list.builtKeys()) {
        QWidget* row = list.builtRow(key);
        if (row->geometry().top() >= 0) {
            read = row;
            break;
        }
    }
    ASSERT_NE(read, nullptr);
    const QString readKey = read->objectName();
    const int readTop = read->geometry().top();

    // The older messages come in above it: the row read stays where it was.
    rig.assistant.messages = whole.messages;
    rig.changed();
    ASSERT_NE(list.builtRow(readKey), nullptr);
    EXPECT_EQ(list.builtRow(readKey)->geometry().top(), readTop);
    EXPECT_EQ(list.childCount(), 600);
    EXPECT_EQ(list.keyForIndex(0), "m0");

    // The wheel, a few pages a turn, reaches the first message at the top.
    for (int guard = 0; guard < 200 && !(rig.bar().value() == 0 && list.builtRow("m0")); ++guard) {
        wheelUp(*list.viewport(), 40);
        rig.settle(1);
    }
    EXPECT_EQ(rig.bar().value(), 0);
    ASSERT_NE(list.builtRow("m0"), nullptr);
    EXPECT_EQ(list.builtRow("m0")->geometry().top(), AiChatMessageListWidget::topPadding);
    EXPECT_EQ(list.builtRow("m599"), nullptr) << "rows far below are let go";
}

TEST(AiAssistantPanelWidget, EachBuiltRowStandsAtTheSumOfTheHeightsAboveItWhereverTheListScrolls)
{
    // The list keeps its rows' heights and tops from one layout to the next
    // and sums them anew only from the first that changed: wherever the
    // wheel takes it, up or down, by a notch or by pages, building rows and
    // letting others go, each built row stands where the heights above it
    // (the built rows' own, the cache's or the estimate for the others) put it.
    PanelRig rig;
    for (int i = 0; i < 300; ++i)
        rig.assistant.addMessages(1, 1 + (i * 7) % 11);
    rig.open();
    AiChatMessageListWidget& list = *rig.panel->messageList();
    ASSERT_EQ(rig.distanceToEnd(), 0);
    const auto expectRowsAtTheirSums = [&](int step) {
        // One more layout of the list as it stands, in which no row comes or goes.
        QResizeEvent same(list.size(), list.size());
        QApplication::sendEvent(&list, &same);
        const double unmeasured = list.extentCache().unmeasuredExtent();
        double top = AiChatMessageListWidget::topPadding;
        int built = 0;
        for (int i = 0; i < list.childCount(); ++i) {
            const QString key = list.keyForIndex(i);
            if (QWidget* row = list.builtRow(key)) {
                ++built;
                EXPECT_EQ(row->geometry().top(), int(std::lround(top - rig.bar().value())))
                    << "step " << step << ", row " << key.toStdString();
                top += row->height();
            } else {
                top += list.extentCache().extentOf(key).value_or(unmeasured);
            }
        }
        EXPECT_GT(built, 0) << "step " << step;
    };
    const int notches[] = {1, 3, 15, 40, 2, -5, -40, 40, 40, -1, 40, 40, 40, -40};
    int step = 0;
    for (int by : notches) {
        wheelUp(*list.viewport(), by);
        rig.settle(by % 2 ? 1 : 3);
        expectRowsAtTheirSums(step++);
    }
}

TEST(AiAssistantPanelWidget, RowsLetGoAndScrolledBackToAreShownOnceAndCurrent)
{
    // Rows the list lets go are hidden at once and deleted when the frame
    // ends. Scrolled back to before that (or after), the view shows each
    // row once, the one the list holds for its key, at the place it had.
    for (const bool frameEndsBetween : {false, true}) {
        SCOPED_TRACE(frameEndsBetween ? "the frame ends before the way back" : "straight back");
        PanelRig rig;
        for (int i = 0; i < 300; ++i)
            rig.assistant.addMessages(1, 1 + (i * 5) % 9);
        rig.open();
        AiChatMessageListWidget& list = *rig.panel->messageList();
        ASSERT_EQ(rig.distanceToEnd(), 0);
        QWidget& viewport = *list.viewport();
        // Each row widget that shows in the view, by key and top; every one
        // of them must be the row the list holds for that key.
        const auto shownRows = [&] {
            QList<std::pair<QString, int>> shown;
            for (QWidget* child : viewport.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!child->layout() || !child->isVisibleTo(&viewport) || !child->geometry().intersects(viewport.rect()))
                    continue;
                EXPECT_EQ(list.builtRow(child->objectName()), child)
                    << "a row shown that the list does not hold: " << child->objectName().toStdString();
                shown.append({child->objectName(), child->geometry().top()});
            }
            std::sort(shown.begin(), shown.end());
            return shown;
        };
        const auto atTheEnd = shownRows();
        ASSERT_FALSE(atTheEnd.isEmpty());
        QStringList endKeys;
        for (const auto& row : atTheEnd)
            endKeys.append(row.first);

        const int endValue = rig.bar().value();
        // A page a turn (the wheel scrolls no more than that at once).
        for (int page = 0; page < 10; ++page) {
            wheelUp(viewport, 40);
            drainEvents();
        }
        ASSERT_LT(rig.bar().value(), endValue - 3000) << "from " << endValue;
        for (const QString& key : endKeys)
            EXPECT_EQ(list.builtRow(key), nullptr) << "rows far below are let go: " << key.toStdString();
        const auto upThere = shownRows();
        ASSERT_FALSE(upThere.isEmpty());
        for (const auto& row : upThere)
            EXPECT_FALSE(endKeys.contains(row.first)) << row.first.toStdString();
        if (frameEndsBetween)
            rig.frames.pumpFrames(1);

        for (int guard = 0; guard < 20 && rig.distanceToEnd() > 0; ++guard) {
            wheelUp(viewport, -40);
            drainEvents();
        }
        ASSERT_EQ(rig.distanceToEnd(), 0);
        EXPECT_EQ(shownRows(), atTheEnd);
        // The frame ends: the rows let go are deleted, the ones shown stay.
        rig.settle();
        EXPECT_EQ(shownRows(), atTheEnd);
        int rowWidgets = 0;
        for (QWidget* child : viewport.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            rowWidgets += child->layout() ? 1 : 0;
        EXPECT_EQ(rowWidgets, list.builtKeys().size()) << "no row let go is left behind";
    }
}

TEST(AiAssistantPanelWidget, AChatThatOpensShowsItsNewestRowFromItsFirstLayout)
{
    PanelRig rig;
    rig.open();
    AiChatMessageListWidget& list = *rig.panel->messageList();
    // The chat's messages come into the empty list; only queued events run,
    // no frame ends, so the follow has not yet moved the view.
    rig.assistant.addMessages(200);
    rig.panel->onAssistantChanged();
    drainEvents();
    QWidget* newest = list.builtRow("m199");
    ASSERT_NE(newest, nullptr);
    const QRect inViewport(newest->mapTo(list.viewport(), QPoint(0, 0)), newest->size());
    EXPECT_TRUE(inViewport.intersects(list.viewport()->rect())) << "the rows built are the rows shown";
    EXPECT_EQ(list.builtRow("m0"), nullptr);

    rig.settle();
    EXPECT_EQ(rig.distanceToEnd(), 0);
    ASSERT_NE(list.builtRow("m199"), nullptr);
    EXPECT_LE(list.builtRow("m199")->geometry().bottom(), list.viewport()->height());
}

TEST(AiAssistantPanelWidget, TheRowsAheadOfAChatThatOpensComeNearestTheViewFirst)
{
    // A chat that opens shows the rows in view at once; those within the
    // build-ahead above it come a few each frame after, the nearest first:
    // at every frame the built rows are one unbroken run of positions, and
    // in the end they reach the build-ahead's edge.
    PanelRig rig;
    rig.open();
    AiChatMessageListWidget& list = *rig.panel->messageList();
    for (int i = 0; i < 300; ++i)
        rig.assistant.addMessages(1, 1 + (i * 7) % 11);
    rig.panel->onAssistantChanged();
    const auto builtIndices = [&] {
        QList<int> indices;
        const QStringList keys = list.builtKeys();
        for (int i = 0; i < list.childCount(); ++i)
            if (keys.contains(list.keyForIndex(i)))
                indices.append(i);
        return indices;
    };
    for (int frame = 0; frame < 40; ++frame) {
        drainEvents(1);
        const QList<int> built = builtIndices();
        ASSERT_FALSE(built.isEmpty());
        for (int k = 1; k < built.size(); ++k)
            ASSERT_EQ(built[k], built[k - 1] + 1) << "frame " << frame << ": a row is built before a nearer one";
        rig.frames.pumpFrames(1);
        rig.clock.advance(70ms);
    }
    rig.settle();
    ASSERT_EQ(rig.distanceToEnd(), 0);
    const QList<int> built = builtIndices();
    ASSERT_FALSE(built.isEmpty());
    EXPECT_EQ(built.last(), list.childCount() - 1);
    EXPECT_LE(list.builtRow(list.keyForIndex(built.first()))->geometry().top(), -AiChatMessageListWidget::buildAhead);
}

TEST(AiAssistantPanelWidget, AnswersBuiltAheadOfAScrollComeWithTheirBodyOnceTheirParseIsDone)
{
    // A scroll asks for the parses of the answers beyond the rows it has
    // built, the way it moves; an answer built ahead after its parse is done
    // is made once, with its body, not as the loading stand-in. Rows in view
    // never wait for a parse: a jump shows stand-ins until theirs are done.
    PanelRig rig;
    rig.assistant.addMessages(400);
    rig.open();
    AiChatMessageListWidget& list = *rig.panel->messageList();
    ASSERT_EQ(rig.distanceToEnd(), 0);
    const auto answerOf = [&](const QString& key) {
        QWidget* row = list.builtRow(key);
        return row ? row->findChild<AiCachedMessageContentWidget*>() : nullptr;
    };
    const auto finishParses = [&] {
        while (rig.runner.pending() > 0)
            rig.runner.finish();
    };
    const QStringList builtAtTheEnd = list.builtKeys();
    QSet<QString> built(builtAtTheEnd.cbegin(), builtAtTheEnd.cend());
    int answersBuiltAhead = 0;
    for (int step = 0; step < 25; ++step) {
        wheelUp(*list.viewport(), 4);
        // The background parses keep up: each is done before the next event.
        for (int round = 0; round < 20; ++round) {
            finishParses();
            drainEvents(1);
        }
        for (const QString& key : list.builtKeys()) {
            if (built.contains(key))
                continue;
            built.insert(key);
            AiCachedMessageContentWidget* answer = answerOf(key);
            QWidget* row = list.builtRow(key);
            if (!answer || QRect(row->mapTo(list.viewport(), QPoint()), row->size()).intersects(list.viewport()->rect()))
                continue;
            ++answersBuiltAhead;
            EXPECT_EQ(answer->placeholder(), nullptr) << "step " << step << ": " << key.toStdString();
            EXPECT_EQ(answer->buildCount(), 1) << "step " << step << ": " << key.toStdString();
        }
        finishParses();
        rig.frames.pumpFrames(1);
        rig.clock.advance(70ms);
    }
    EXPECT_GE(answersBuiltAhead, 20);
    ASSERT_GT(rig.bar().value(), 0) << "the scroll has not reached the top";

    // A jump far down, no parse done: the answers in view show the stand-in.
    rig.bar().setValue(rig.bar().maximum() / 2);
    drainEvents();
    rig.frames.pumpFrames(1);
    QList<AiCachedMessageContentWidget*> inView;
    for (const QString& key : list.builtKeys()) {
        QWidget* row = list.builtRow(key);
        if (answerOf(key) && QRect(row->mapTo(list.viewport(), QPoint()), row->size()).intersects(list.viewport()->rect())
            && !built.contains(key))
            inView.append(answerOf(key));
    }
    ASSERT_FALSE(inView.isEmpty());
    for (AiCachedMessageContentWidget* answer : std::as_const(inView))
        EXPECT_NE(answer->placeholder(), nullptr);
    rig.settle();
    for (const QString& key : list.builtKeys()) {
        if (AiCachedMessageContentWidget* answer = answerOf(key)) {
            EXPECT_EQ(answer->placeholder(), nullptr) << key.toStdString();
        }
    }
}

TEST(AiAssistantPanelWidget, AFailedCloudShareIsToldOnceUntilItClears)
{
    PanelRig rig;
    rig.open();
    rig.assistant.shareNotice = QString("Cloud copy not updated");
    rig.changed();
    rig.changed();
    EXPECT_EQ(rig.assistant.notices, QStringList{"Cloud copy not updated"});
    rig.assistant.shareNotice.reset();
    rig.changed();
    rig.assistant.shareNotice = QString("Cloud copy not updated");
    rig.changed();
    EXPECT_EQ(rig.assistant.notices.size(), 2) << "a new failure after a good share is told again";
}
