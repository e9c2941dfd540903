// The application's neighbours of the message rows: the chat shown and the
// selected project come from the assistant controller of the container.

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "services/ai/ai_message_display_cache.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_question_answers_from_controller.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_host.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_view_services.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_streaming_turn_source.h"
#include "widgets/project_editor_view/ai_assistant/plan/ai_plan_canvas_no_plan.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_work_log_workspace.h"

namespace {

class AssistantDisplaySource final : public AiChatMessageDisplaySource {
public:
    AssistantDisplaySource()
    {
        connect(&controller(), &ControllerAiAssistant::changed, this, &AiChatMessageDisplaySource::changed);
    }

    QList<MessageModel> selectedChatMessages() const override { return controller().chats().messages(); }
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
            AiMessageDisplayCache::instance(), AiWorkLogWorkspace::application(), AiPlanCanvasNoPlan::application(),
            &applicationQuestionAnswers()};
}
