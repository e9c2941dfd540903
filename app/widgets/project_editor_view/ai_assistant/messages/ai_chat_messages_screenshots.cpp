/*
 * Builds four sample chat pages for screenshots out of the real message widgets, fed by canned
 * hosts instead of a running chat. The hosts answer by message id, so the id given to a sample
 * message decides whether it appears failed, resumable, left out of the context or open to
 * feedback. One shared Samples object holds the hosts, the display cache and the services that the
 * rows read. The entry function stores the file-change side first and returns named view
 * functions; that side must be in place before a view first asks for the shared samples.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_messages_screenshots.h"

#include "widgets/project_editor_view/ai_assistant/cards/ai_question_answers.h"

#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "services/ai/display/ai_work_log_expansion_store.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_page_screenshots.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_host.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_row_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_content_views.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_response_feedback_host.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_response_feedback_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_streaming_turn_source.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_plan_canvas_host.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_work_log_workspace.h"

#include <QVBoxLayout>

namespace {

// Has no project folder, and opening a path does nothing, so the work log views can be drawn
// without a project on disk.
class ChatSampleWorkspace final : public AiWorkLogWorkspace {
public:
    std::optional<QString> projectFolder() const override { return std::nullopt; }
    void revealAndOpen(const QString&) override {}
};

class SampleChat final : public AiChatMessageDisplaySource {
public:
    QList<MessageModel> selectedChatMessages() const override { return {}; }
    std::optional<QString> selectedProjectTypeId() const override { return QStringLiteral("flutter_app"); }
    FileBaselines fileBaselinesForDisplayCache(const MessageModel& message) const override
    {
        return message.fileBaselines;
    }
    // Must stay false: a row leaves out the recovery choices of an interrupted answer while the
    // chat is busy. The streaming widget takes its busy state from SampleTurn instead, so both
    // states can appear on one page.
    bool isSelectedChatTurnBusy() const override { return false; }
};

// The user message "u-failed" failed beyond repair; "u-interrupted" was cut
// off and can be resumed from its answer "a-interrupted". The answers whose
// id starts with "a-left-out" are left out of the agent's context.
class SampleDelivery final : public AiChatMessageActionsHost {
public:
    AiUserMessageDeliveryUi userMessageDeliveryUi(const QString& id) const override
    {
        AiUserMessageDeliveryUi delivery;
        if (id == QStringLiteral("u-failed")) {
            delivery.visible = true;
            delivery.errorText = QStringLiteral("The model endpoint refused the request (invalid key).");
            // canResume is not set here, so the row labels its button "Retry"; with no reply
            // reported after this message, the failure appears on the user row itself.
            delivery.canRetry = delivery.canEdit = delivery.canDelete = true;
        } else if (id == QStringLiteral("u-interrupted")) {
            delivery.visible = true;
            delivery.errorText = QStringLiteral("The connection to the agent was lost.");
            // canResume makes the row recoverable whatever the error text says, and turns the
            // button label into "Resume".
            delivery.canRetry = delivery.canResume = delivery.canEdit = delivery.canDelete = true;
        }
        return delivery;
    }
    bool hasAssistantReplyAfterUserMessage(const QString& id) const override
    {
        // Reporting a reply moves the failure off the user row "u-interrupted" and leaves it to
        // the answer, which finds it through userMessageIdPrecedingAssistant.
        return id == QStringLiteral("u-interrupted");
    }
    std::optional<QString> userMessageIdPrecedingAssistant(const QString& id) const override
    {
        // Other answers get no user id, and the row then uses AiUserMessageDeliveryUi::none() and
        // shows no recovery.
        if (id == QStringLiteral("a-interrupted"))
            return QStringLiteral("u-interrupted");
        return std::nullopt;
    }
    bool isMessageExcludedFromContext(const QString& id) const override
    {
        // Matches by prefix, so "a-left-out-1" and "a-left-out-2" are both excluded while "a-kept"
        // stays in.
        return id.startsWith(QStringLiteral("a-left-out"));
    }
    bool isSupersededAssistantDuringActiveTurn(const QString&) const override { return false; }
    bool shouldShowCompletedAssistantActions(const QString&) const override { return true; }
    void toggleMessageInContext(const QString&) override {}
    // This task and the three after it finish at once without a value and change nothing, so
    // pressing a button on a sample leaves the page as it was.
    QCoro::Task<std::optional<QString>> forkChatFromMessage(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> retryAssistantResponse(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> editFailedUserMessage(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> deleteFailedUserMessage(QString) override { co_return std::nullopt; }
};

// A turn caught in the middle of its work: busy, not finishing, with a fixed display. It returns
// the same content on every call, so the streaming row does not depend on when it is captured.
class SampleTurn final : public AiStreamingTurnSource {
public:
    bool isSelectedChatTurnBusy() const override { return true; }
    bool isSelectedChatTurnFinishing() const override { return false; }
    std::optional<ParsedAiChatDisplay> streamDisplay() const override
    {
        ParsedAiChatDisplay display = ParsedAiChatDisplay::empty(true);
        display.statusSteps = {{QStringLiteral("Read the login screen"), false, true, false},
                               {QStringLiteral("Add the password reset link"), true, false, false},
                               {QStringLiteral("Run the widget tests"), false, false, false}};
        display.thinkingBlocks = {QStringLiteral(
            "The login screen keeps its form in one column. A reset link fits under the password field, "
            "and the route table already has a page for it.")};
        display.liveThinking = QStringLiteral("Now the link needs a tap handler that pushes the reset route.");
        display.isThinkingBlockOpen = true;
        // The timeline repeats the texts set above, so the finished block and the live one must be
        // filled in first; first() on an empty list is not allowed.
        display.timeline = {AiChatTimelineThinking{display.thinkingBlocks.first(), 2600, false},
                            AiChatTimelineThinking{display.liveThinking, std::nullopt, true}};
        display.visibleSummary = QStringLiteral("Adding the **reset link** under the password field.");
        return display;
    }
    std::optional<QString> streamingStatusLabel() const override { return QStringLiteral("Editing lib/login.dart\u2026"); }
    bool isInternalTurnPhase() const override { return false; }
    std::optional<QDateTime> streamStartedAt() const override { return std::nullopt; }
    QHash<QString, AiLiveCommandSession> liveCommandSessions() const override { return {}; }
    std::optional<AiTurnPlan> activeTurnPlan() const override { return std::nullopt; }
    std::optional<AiTurnCriticResult> activeTurnCriticResult() const override { return std::nullopt; }
};

// No question of the samples is answered yet.
class MessagesSampleAnswers final : public AiQuestionAnswers {
public:
    // Without a stored answer a question card has nothing chosen to show, and submitting one ends
    // without a value.
    std::optional<QString> questionAnswerFor(const QString&, const QString&) const override { return std::nullopt; }
    QCoro::Task<std::optional<QString>> submitQuestionAnswer(QString, std::optional<QString>, AiQuestionPrompt,
                                                             QStringList) override
    {
        co_return std::nullopt;
    }
};

// No message of the samples is a plan.
class MessagesSampleNoPlan final : public AiPlanCanvasHost {
public:
    // Refusing every message keeps plan handling out of the samples; the remaining members are
    // here because the interface requires them.
    bool canBuildPlanForMessage(const QString&) const override { return false; }
    std::optional<QString> planBodyForMessage(const QString&) const override { return std::nullopt; }
    void updatePlanBodyForMessage(const QString&, const QString&) override {}
    void togglePlanChecklistItem(const QString&, int) override {}
    bool isSelectedChatTurnBusy() const override { return false; }
    QCoro::Task<std::optional<QString>> buildPlanFromMessage(QString, bool) override { co_return std::nullopt; }
};

// Feedback is asked on the answers "a-markdown" and "a-feedback".
class SampleFeedback final : public AiResponseFeedbackHost {
public:
    bool shouldShowResponseFeedback(const QString& id) const override
    {
        return id == QStringLiteral("a-markdown") || id == QStringLiteral("a-feedback");
    }
    void prefetchResponseFeedbackStatus(const QString&) override {}
    QCoro::Task<std::optional<QString>> submitResponseFeedback(QString, QString, bool) override
    {
        co_return std::nullopt;
    }
};

// The file-change cards' side the views were registered with.
std::shared_ptr<AiFileDiffCardSide>& sampleFileDiffs()
{
    // Empty until aiChatMessagesScreenshotViews() fills it. Holding a shared pointer here keeps
    // the side alive for as long as the views may use its cards.
    static std::shared_ptr<AiFileDiffCardSide> side;
    return side;
}

// Owns what the sample rows read. Members are constructed in the order they are declared, so
// services has to stay last: its initializer uses the hosts, cache and stores above it.
struct Samples {
    ChatSampleWorkspace workspace;
    SampleChat chat;
    SampleDelivery delivery;
    SampleTurn turn;
    SampleFeedback feedback;
    MessagesSampleAnswers answers;
    MessagesSampleNoPlan plans;
    AiMessageDisplayCache cache;
    AiWorkLogExpansionStore expansions;
    // Calls cards() through the stored pointer, so constructing Samples before the side has been
    // set would dereference null.
    AiMessageViewServices services{chat, delivery, cache, workspace, expansions, plans, answers,
                                   sampleFileDiffs()->cards(), aiScreenshotDiagrams(), &feedback};
};

Samples& samples()
{
    // Made on the first call, not at program start, which leaves time for the file-change side to
    // be set. It is never deleted, so rows still alive at exit do not lose their hosts.
    static Samples* shared = new Samples;
    return *shared;
}

MessageModel sampleMessage(const QString& uid, MessageRole role, const QString& content)
{
    MessageModel m;
    m.uid = uid;
    m.role = role;
    m.content = content;
    // The time of day is fixed at 14:05, but the date is today's, so a label that depends on the
    // message's age does not drift as the samples grow old.
    m.createdAt = QDateTime(QDate::currentDate(), QTime(14, 5));
    return m;
}

// A stored answer, its display parsed here (with the whole text as its
// prose) and handed to the cache.
QWidget* storedAnswer(const MessageModel& answer)
{
    ParsedAiChatDisplay display = AiChatDisplayHelper::parse(answer.content);
    // Replaces whatever summary the parser chose, so the prose shown is the full answer text.
    display.visibleSummary = answer.content;
    // Has to come before the row is made: the row's constructor refreshes at once and passes its
    // inputs to the cached content widget. The uid and content stored here are those of the
    // message given to the row.
    samples().cache.store(display, {}, answer.uid, answer.content);
    return new AiChatMessageRowWidget(samples().services, answer);
}

// One page with a user message holding answers, a markdown answer that also asks for feedback, and
// a failed user message with its retry, edit and delete choices.
QWidget* messagesView(QMainWindow*)
{
    const AiScreenshotPage page = aiScreenshotPage();
    page.column->addWidget(new AiChatMessageRowWidget(
        samples().services,
        sampleMessage(QStringLiteral("u-answer"), MessageRole::user,
                QStringLiteral("[Answer] Which sign-in methods should the app offer?\n\u2192 E-mail and Google\n"
                               "[Answer] Should the reset link open a new page?\n\u2192 Yes, a page of its own"))));
    page.column->addWidget(storedAnswer(sampleMessage(
        QStringLiteral("a-markdown"), MessageRole::assistant,
        QStringLiteral("I added **password reset** to the login screen:\n\n"
                       "1. A *Forgot password?* link under the password field.\n"
                       "2. A reset page at `lib/reset_page.dart` that sends the e-mail.\n\n"
                       "| File | Change |\n|---|---|\n| `lib/login.dart` | the link |\n"
                       "| `lib/reset_page.dart` | new page |\n\n"
                       "Run the app and tap the link to try it."))));
    page.column->addWidget(new AiChatMessageRowWidget(
        samples().services,
        sampleMessage(QStringLiteral("u-failed"), MessageRole::user, QStringLiteral("Add dark mode to every screen"))));
    // The stretch takes up the spare height, so the rows stay together at the top instead of being
    // spread over the page.
    page.column->addStretch();
    return page.page;
}

// Puts an interrupted turn above a running one. The user row "u-interrupted" shows no failure, its
// answer "a-interrupted" offers "Resume", and after the next prompt comes the streaming row fed by
// SampleTurn.
QWidget* streamingView(QMainWindow*)
{
    const AiScreenshotPage page = aiScreenshotPage();
    page.column->addWidget(new AiChatMessageRowWidget(
        samples().services,
        sampleMessage(QStringLiteral("u-interrupted"), MessageRole::user, QStringLiteral("Make the header sticky"))));
    page.column->addWidget(storedAnswer(sampleMessage(QStringLiteral("a-interrupted"), MessageRole::assistant,
                                                QStringLiteral("I started on the sticky header in "
                                                               "`lib/home_page.dart` when the run stopped."))));
    page.column->addWidget(new AiChatMessageRowWidget(
        samples().services, sampleMessage(QStringLiteral("u-next"), MessageRole::user,
                                    QStringLiteral("Add a password reset link to @lib/view/login_view.dart"))));
    // Takes its content from the turn source and not from a MessageModel, so nothing is stored in
    // the cache for it.
    auto* streaming = new AiStreamingMessageContentWidget(samples().services, samples().turn);
    page.column->addWidget(streaming);
    page.column->addStretch();
    return page.page;
}

// An answer whose feedback row has its like chosen: the comment line shows.
QWidget* feedbackView(QMainWindow*)
{
    const AiScreenshotPage page = aiScreenshotPage();
    page.column->addWidget(new AiChatMessageRowWidget(
        samples().services,
        sampleMessage(QStringLiteral("u-feedback"), MessageRole::user, QStringLiteral("Why does the build fail?"))));
    // Kept in a variable because the feedback row is looked up inside it below. The id matters:
    // SampleFeedback asks for feedback on "a-feedback" but not on an id it does not list.
    QWidget* answer = storedAnswer(sampleMessage(
        QStringLiteral("a-feedback"), MessageRole::assistant,
        QStringLiteral("The build failed because `pubspec.yaml` named a package version that does not exist. "
                       "I pinned it to the last published one and the build passes now.")));
    page.column->addWidget(answer);
    // findChild() returns null when the answer holds no feedback row; the page is then still
    // built, just without a choice made.
    if (auto* row = answer->findChild<AiResponseFeedbackWidget*>())
        row->choose(true);
    page.column->addStretch();
    return page.page;
}

// Two earlier turns left out of the context, dimmed, above the last one.
QWidget* leftOutView(QMainWindow*)
{
    const AiScreenshotPage page = aiScreenshotPage();
    // Adds a prompt and its answer under one shared id: "left-out-1" gives "u-left-out-1" and
    // "a-left-out-1", and only the second matches the prefix SampleDelivery tests. The captured
    // page is used only while this function runs.
    const auto turn = [&](const QString& id, const QString& prompt, const QString& answer) {
        page.column->addWidget(new AiChatMessageRowWidget(
            samples().services, sampleMessage(QStringLiteral("u-") + id, MessageRole::user, prompt)));
        page.column->addWidget(storedAnswer(sampleMessage(QStringLiteral("a-") + id, MessageRole::assistant, answer)));
    };
    turn(QStringLiteral("left-out-1"), QStringLiteral("Make the header sticky"),
         QStringLiteral("The header in `lib/home_page.dart` now stays on top:\n\n"
                        "- a `SliverAppBar` with `pinned: true`\n- the search field moved into it\n\n"
                        "```dart\nSliverAppBar(pinned: true, title: SearchField())\n```"));
    turn(QStringLiteral("left-out-2"), QStringLiteral("Give the header a shadow"),
         QStringLiteral("The header casts a **soft shadow** once the page scrolls under it."));
    // Becomes "a-kept", which lacks the left-out prefix, so this answer is drawn normally beneath
    // the two dimmed ones.
    turn(QStringLiteral("kept"), QStringLiteral("Now add a password reset link"),
         QStringLiteral("I added a *Forgot password?* link under the password field."));
    page.column->addStretch();
    return page.page;
}

} // namespace

// Call this before building any of the views. The side is stored first, and since the list holds
// functions rather than widgets, Samples is not constructed until one of them runs.
ScreenshotViews aiChatMessagesScreenshotViews(std::shared_ptr<AiFileDiffCardSide> fileDiffs)
{
    sampleFileDiffs() = std::move(fileDiffs);
    ScreenshotViews views;
    // Pairs the screenshot's name with the function that builds its page; a new page needs an
    // entry here to be part of the returned list.
    views.emplaceBack(QStringLiteral("ai-chat-messages"), messagesView);
    views.emplaceBack(QStringLiteral("ai-chat-streaming"), streamingView);
    views.emplaceBack(QStringLiteral("ai-chat-feedback"), feedbackView);
    views.emplaceBack(QStringLiteral("ai-chat-left-out"), leftOutView);
    return views;
}
