// Stand-in for the running turn's face to the streaming row until the stream
// display lands: busy, the internal phase and the plan come from the
// assistant controller and the row redraws on its stream surface; no turn is
// reported finishing, and there is no live display model yet (the row shows
// an empty streaming model with its phase label), no start time, no live
// command session and no critic result.

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_streaming_turn_source.h"

namespace {

class AssistantTurnSource final : public AiStreamingTurnSource {
public:
    AssistantTurnSource()
    {
        connect(&controller(), &ControllerAiAssistant::changed, this, &AiStreamingTurnSource::changed);
        connect(&controller().streamSurface(), &AiSurfaceNotifier::changed, this,
                &AiStreamingTurnSource::surfaceChanged);
    }

    bool isSelectedChatTurnBusy() const override { return controller().isSelectedChatTurnBusy(); }
    bool isSelectedChatTurnFinishing() const override { return false; }
    std::optional<ParsedAiChatDisplay> streamDisplay() const override { return std::nullopt; }
    std::optional<QString> streamingStatusLabel() const override { return std::nullopt; }
    bool isInternalTurnPhase() const override
    {
        return controller().isInternalTurnPhase() || controller().isDesignPolishContinuation();
    }
    std::optional<QDateTime> streamStartedAt() const override { return std::nullopt; }
    QHash<QString, AiLiveCommandSession> liveCommandSessions() const override { return {}; }
    std::optional<AiTurnPlan> activeTurnPlan() const override { return controller().activeTurnPlan(); }
    std::optional<AiTurnCriticResult> activeTurnCriticResult() const override { return std::nullopt; }

private:
    static ControllerAiAssistant& controller() { return appContainer().read(aiAssistantController); }
};

} // namespace

AiStreamingTurnSource& AiStreamingTurnSource::application()
{
    static AssistantTurnSource* source = new AssistantTurnSource;
    return *source;
}
