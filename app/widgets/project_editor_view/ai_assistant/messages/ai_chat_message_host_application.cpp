// The message rows' neighbours over the assistant controller: the chat shown
// and the selected project are the assistant's.

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/crash/guarded_scope.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_question_answers_from_controller.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_opener.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_host.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_positions.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_view_services_of_assistant.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_response_feedback_host.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_streaming_turn_source.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_plan_canvas_host.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_work_log_workspace.h"

#include <utility>

namespace {

// Answers from the assistant's current state and keeps nothing of its own but the remembered
// message positions. The assistant is held by reference and must outlive this object.
class AssistantDisplaySource final : public AiChatMessageDisplaySource {
public:
    explicit AssistantDisplaySource(ControllerAiAssistant& assistant) : m_assistant(assistant)
    {
        // This connection must come before the next one. Slots run in the order they were
        // connected, so the positions are dropped before the rows hear of the change; the other
        // way round, a row asking for its index from its slot could get the place it had in the
        // old list.
        connect(&controller(), &ControllerAiAssistant::changed, this, [this] { m_positions.invalidate(); });
        connect(&controller(), &ControllerAiAssistant::changed, this, &AiChatMessageDisplaySource::changed);
    }

    QList<MessageModel> selectedChatMessages() const override { return controller().messages(); }
    // Replaces the scan of the base class. The index holds for the controller's list as it is now,
    // so a caller should not keep it past the next change.
    qsizetype selectedChatMessageIndex(const QString& uid) const override
    {
        // Every stored answer asks once it is made: a scan each cost a
        // scroll through a long chat its length per row.
        return m_positions.indexOf(controller().messages(), uid);
    }
    std::optional<QString> selectedProjectTypeId() const override
    {
        // The project is kept in a local while its type id is copied out; without a selected
        // project the answer is empty, not an empty string.
        const std::optional<ProjectModel> project = controller().selectedProject();
        return project ? std::optional<QString>(project->typeId) : std::nullopt;
    }
    // The baselines come from the message passed in, not from the stored chat, so a message that
    // is not in the selected chat gets an answer too.
    FileBaselines fileBaselinesForDisplayCache(const MessageModel& message) const override
    {
        return message.fileBaselines;
    }
    bool isSelectedChatTurnBusy() const override { return controller().isSelectedChatTurnBusy(); }

private:
    // A const method can still hand out a non-const controller, because constness does not reach
    // through a reference member. The const queries above rely on that.
    ControllerAiAssistant& controller() const { return m_assistant; }
    ControllerAiAssistant& m_assistant;
    // Mutable so that the const index lookup can refresh it between two changes.
    mutable AiChatMessagePositions m_positions;
};

// The delivery state and the message actions are the assistant's.
class AssistantMessageActions final : public AiChatMessageActionsHost {
public:
    explicit AssistantMessageActions(ControllerAiAssistant& assistant) : m_assistant(assistant)
    {
        // The signal carries no message id, so each change of the assistant reaches every
        // listening row, which has to read its own values again.
        connect(&controller(), &ControllerAiAssistant::changed, this, &AiChatMessageActionsHost::changed);
    }

    AiUserMessageDeliveryUi userMessageDeliveryUi(const QString& id) const override
    {
        return controller().userMessageDeliveryUi(id);
    }
    bool hasAssistantReplyAfterUserMessage(const QString& id) const override
    {
        return controller().hasAssistantReplyAfterUserMessage(id);
    }
    std::optional<QString> userMessageIdPrecedingAssistant(const QString& id) const override
    {
        return controller().userMessageIdPrecedingAssistant(id);
    }
    bool isMessageExcludedFromContext(const QString& id) const override
    {
        return controller().isMessageExcludedFromContext(id);
    }
    bool isSupersededAssistantDuringActiveTurn(const QString& id) const override
    {
        return controller().isSupersededAssistantDuringActiveTurn(id);
    }
    bool shouldShowCompletedAssistantActions(const QString& id) const override
    {
        return controller().shouldShowCompletedAssistantActions(id);
    }
    void toggleMessageInContext(const QString& id) override { controller().toggleMessageInContext(id); }
    // Not a coroutine itself: it returns the controller's task as it is. The id comes by value and
    // is moved on, so the running task does not hang on a string of the caller. The three recovery
    // operations below work the same way.
    QCoro::Task<std::optional<QString>> forkChatFromMessage(QString id) override
    {
        return controller().forkChatFromMessage(std::move(id));
    }
    QCoro::Task<std::optional<QString>> retryAssistantResponse(QString id) override
    {
        return controller().retryAssistantResponse(std::move(id));
    }
    QCoro::Task<std::optional<QString>> editFailedUserMessage(QString id) override
    {
        return controller().editFailedUserMessage(std::move(id));
    }
    QCoro::Task<std::optional<QString>> deleteFailedUserMessage(QString id) override
    {
        return controller().deleteFailedUserMessage(std::move(id));
    }

private:
    ControllerAiAssistant& controller() const { return m_assistant; }
    ControllerAiAssistant& m_assistant;
};

// The selected chat's plan keeping and building are the assistant's.
class AssistantPlanCanvasHost final : public AiPlanCanvasHost {
public:
    // Plan edits go to the controller, and the cards learn of the outcome through this relayed
    // signal, not from a return value.
    explicit AssistantPlanCanvasHost(ControllerAiAssistant& assistant) : m_assistant(assistant)
    {
        connect(&controller(), &ControllerAiAssistant::changed, this, &AiPlanCanvasHost::changed);
    }
    bool canBuildPlanForMessage(const QString& id) const override
    {
        return controller().canBuildPlanForMessage(id);
    }
    std::optional<QString> planBodyForMessage(const QString& id) const override
    {
        return controller().planBodyForMessage(id);
    }
    void updatePlanBodyForMessage(const QString& id, const QString& text) override
    {
        // The controller takes the text first and the id second, the reverse of this interface.
        // Both are strings, so a mix-up would compile and store the id as the plan.
        controller().updatePlanBodyForMessage(text, id);
    }
    void togglePlanChecklistItem(const QString& id, int lineIndex) override
    {
        // Swapped here as well: a call with ("m1", 3) reaches the controller as (3, "m1").
        controller().togglePlanChecklistItem(lineIndex, id);
    }
    bool isSelectedChatTurnBusy() const override { return controller().isSelectedChatTurnBusy(); }
    QCoro::Task<std::optional<QString>> buildPlanFromMessage(QString id, bool parallel) override
    {
        return controller().buildPlanFromMessage(std::move(id), parallel);
    }

private:
    ControllerAiAssistant& controller() const { return m_assistant; }
    ControllerAiAssistant& m_assistant;
};

// The feedback gate and the feedback store are the assistant's.
class AssistantResponseFeedback final : public AiResponseFeedbackHost {
public:
    explicit AssistantResponseFeedback(ControllerAiAssistant& assistant) : m_assistant(assistant)
    {
        connect(&controller(), &ControllerAiAssistant::changed, this, &AiResponseFeedbackHost::changed);
    }
    bool shouldShowResponseFeedback(const QString& id) const override
    {
        return controller().shouldShowResponseFeedback(id);
    }
    void prefetchResponseFeedbackStatus(const QString& id) override
    {
        // The interface returns nothing to await, so the task is handed to GuardedScope to run by
        // itself. The call may return before the status is there.
        GuardedScope::start(controller().prefetchResponseFeedbackStatus(id));
    }
    QCoro::Task<std::optional<QString>> submitResponseFeedback(QString id, QString comment, bool liked) override
    {
        // The interface speaks of a plain bool so that its users need not know the controller's
        // rating type; true becomes like and false becomes dislike.
        return controller().submitResponseFeedback(
            std::move(id), std::move(comment), liked ? AiResponseFeedbackRating::like : AiResponseFeedbackRating::dislike);
    }

private:
    ControllerAiAssistant& controller() const { return m_assistant; }
    ControllerAiAssistant& m_assistant;
};

// Passes the diagram's source text on to the session, which must outlive the opener.
class SessionDiagramOpener final : public AiMermaidDiagramOpener {
public:
    explicit SessionDiagramOpener(ControllerIdeSession& session) : m_session(session) {}
    void openDiagram(const QString& source) override { m_session.openChatMermaidPreview(source); }

private:
    ControllerIdeSession& m_session;
};

} // namespace

// The only way to get this opener from outside, as its class is local to this file. The caller
// owns the result.
std::unique_ptr<AiMermaidDiagramOpener> sessionDiagramOpener(ControllerIdeSession& session)
{
    return std::make_unique<SessionDiagramOpener>(session);
}

// Makes one adapter for each interface the message widgets use and owns them, while the display
// cache and the work log expansions are taken from the assistant. The adapters keep references to
// the assistant or the session, so both must outlive this object.
AiMessageViewServicesOfAssistant::AiMessageViewServicesOfAssistant(ControllerAiAssistant& assistant,
                                                                   ControllerIdeSession& session,
                                                                   AiFileDiffCards fileDiffs)
    : m_cache(assistant.messageDisplays())
    , m_workLogExpansions(assistant.workLogExpansions())
    , m_display(std::make_unique<AssistantDisplaySource>(assistant))
    , m_actions(std::make_unique<AssistantMessageActions>(assistant))
    , m_workspace(ideSessionWorkLogWorkspace(session))
    , m_planHost(std::make_unique<AssistantPlanCanvasHost>(assistant))
    , m_answers(std::make_unique<AiQuestionAnswersFromController>(assistant))
    , m_feedback(std::make_unique<AssistantResponseFeedback>(assistant))
    , m_diagrams(sessionDiagramOpener(session))
    , m_fileDiffs(fileDiffs)
    , m_turn(assistantStreamingTurn(assistant))
{
}

// Defined here, where the types behind the owned pointers are known in full, as deleting them
// requires.
AiMessageViewServicesOfAssistant::~AiMessageViewServicesOfAssistant() = default;

// A bundle of borrowed parts, valid only as long as this object lives. The values are matched by
// position, so their order must follow the fields of AiMessageViewServices. The feedback host goes
// in as a pointer, unlike the other adapters, and the streaming turn is not part of the bundle.
AiMessageViewServices AiMessageViewServicesOfAssistant::services() const
{
    return {*m_display, *m_actions, m_cache, *m_workspace, m_workLogExpansions, *m_planHost, *m_answers,
            m_fileDiffs, *m_diagrams, m_feedback.get()};
}
