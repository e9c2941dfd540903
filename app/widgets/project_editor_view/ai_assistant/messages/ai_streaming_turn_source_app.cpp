// The running turn's face to the streaming row: the assistant controller's
// busy and finishing flags, its live display (throttled by the stream
// display), status label, start time, live command sessions, internal phase
// and plan; the row redraws on the stream surface. No critic pass runs in
// this build, so there is no critic result.

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_view_services_of_assistant.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_streaming_turn_source.h"

namespace {

class AssistantTurnSource final : public AiStreamingTurnSource {
public:
    explicit AssistantTurnSource(ControllerAiAssistant& assistant) : m_assistant(assistant)
    {
        connect(&controller(), &ControllerAiAssistant::changed, this, &AiStreamingTurnSource::changed);
        connect(&controller().streamSurface(), &AiSurfaceNotifier::changed, this,
                &AiStreamingTurnSource::surfaceChanged);
    }

    bool isSelectedChatTurnBusy() const override { return controller().isSelectedChatTurnBusy(); }
    bool isSelectedChatTurnFinishing() const override { return controller().isSelectedChatTurnFinishing(); }
    std::optional<ParsedAiChatDisplay> streamDisplay() const override { return controller().liveStreamDisplay(); }
    std::optional<QString> streamingStatusLabel() const override
    {
        return controller().streamingStatusLabel();
    }
    // A design-polish continuation would show as an internal phase too; the
    // assistant starts none by itself.
    bool isInternalTurnPhase() const override { return controller().isInternalTurnPhase(); }
    std::optional<QDateTime> streamStartedAt() const override { return controller().streamStartedAt(); }
    QHash<QString, AiLiveCommandSession> liveCommandSessions() const override
    {
        return controller().liveCommandSessions();
    }
    std::optional<AiTurnPlan> activeTurnPlan() const override { return controller().activeTurnPlan(); }
    std::optional<AiTurnCriticResult> activeTurnCriticResult() const override { return std::nullopt; }

private:
    ControllerAiAssistant& controller() const { return m_assistant; }
    ControllerAiAssistant& m_assistant;
};

} // namespace

std::unique_ptr<AiStreamingTurnSource> assistantStreamingTurn(ControllerAiAssistant& assistant)
{
    return std::make_unique<AssistantTurnSource>(assistant);
}
