// The application's neighbours of the message rows: the chat shown and the
// selected project come from the assistant controller of the container.

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "infra/crash/guarded_scope.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_question_answers_from_controller.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_host.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_view_services.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_response_feedback_host.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_streaming_turn_source.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_plan_canvas_host.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_work_log_workspace.h"

namespace {

class AssistantDisplaySource final : public AiChatMessageDisplaySource {
public:
    AssistantDisplaySource()
    {
        connect(&controller(), &ControllerAiAssistant::changed, this, &AiChatMessageDisplaySource::changed);
    }

    QList<MessageModel> selectedChatMessages() const override { return controller().messages(); }
    std::optional<QString> selectedProjectTypeId() const override
    {
        const std::optional<ProjectModel> project = controller().selectedProject();
        return project ? std::optional<QString>(project->typeId) : std::nullopt;
    }
    FileBaselines fileBaselinesForDisplayCache(const MessageModel& message) const override
    {
        return message.fileBaselines;
    }
    bool isSelectedChatTurnBusy() const override { return controller().isSelectedChatTurnBusy(); }

private:
    static ControllerAiAssistant& controller() { return appContainer().read(aiAssistantController); }
};

} // namespace

AiChatMessageDisplaySource& AiChatMessageDisplaySource::application()
{
    static AssistantDisplaySource* source = new AssistantDisplaySource;
    return *source;
}

namespace {

// The delivery state and the message actions are the assistant's.
class AssistantMessageActions final : public AiChatMessageActionsHost {
public:
    AssistantMessageActions()
    {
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
    static ControllerAiAssistant& controller() { return appContainer().read(aiAssistantController); }
};

} // namespace

AiChatMessageActionsHost& AiChatMessageActionsHost::application()
{
    static AssistantMessageActions* host = new AssistantMessageActions;
    return *host;
}

namespace {

// The selected chat's plan keeping and building are the assistant's.
class AssistantPlanCanvasHost final : public AiPlanCanvasHost {
public:
    AssistantPlanCanvasHost()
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
        controller().updatePlanBodyForMessage(text, id);
    }
    void togglePlanChecklistItem(const QString& id, int lineIndex) override
    {
        controller().togglePlanChecklistItem(lineIndex, id);
    }
    bool isSelectedChatTurnBusy() const override { return controller().isSelectedChatTurnBusy(); }
    QCoro::Task<std::optional<QString>> buildPlanFromMessage(QString id, bool parallel) override
    {
        return controller().buildPlanFromMessage(std::move(id), parallel);
    }

private:
    static ControllerAiAssistant& controller() { return appContainer().read(aiAssistantController); }
};

AiPlanCanvasHost& applicationPlanCanvas()
{
    static AssistantPlanCanvasHost* host = new AssistantPlanCanvasHost;
    return *host;
}

// The feedback gate and the feedback store are the assistant's.
class AssistantResponseFeedback final : public AiResponseFeedbackHost {
public:
    AssistantResponseFeedback()
    {
        connect(&controller(), &ControllerAiAssistant::changed, this, &AiResponseFeedbackHost::changed);
    }
    bool shouldShowResponseFeedback(const QString& id) const override
    {
        return controller().shouldShowResponseFeedback(id);
    }
    void prefetchResponseFeedbackStatus(const QString& id) override
    {
        GuardedScope::start(controller().prefetchResponseFeedbackStatus(id));
    }
    QCoro::Task<std::optional<QString>> submitResponseFeedback(QString id, QString comment, bool liked) override
    {
        return controller().submitResponseFeedback(
            std::move(id), std::move(comment), liked ? AiResponseFeedbackRating::like : AiResponseFeedbackRating::dislike);
    }

private:
    static ControllerAiAssistant& controller() { return appContainer().read(aiAssistantController); }
};

AiResponseFeedbackHost& applicationResponseFeedback()
{
    static AssistantResponseFeedback* host = new AssistantResponseFeedback;
    return *host;
}

AiQuestionAnswers& applicationQuestionAnswers()
{
    static AiQuestionAnswersFromController* answers =
        new AiQuestionAnswersFromController(appContainer().read(aiAssistantController));
    return *answers;
}

} // namespace

AiMessageViewServices AiMessageViewServices::application()
{
    return {AiChatMessageDisplaySource::application(), AiChatMessageActionsHost::application(),
            AiMessageDisplayCache::instance(), AiWorkLogWorkspace::application(), applicationPlanCanvas(),
            applicationQuestionAnswers(), &applicationResponseFeedback()};
}
