#include "controller/ai_assistant_controller/controller_ai_assistant.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/ai_assistant_composer_neighbours.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/project_controller/controller_project.h"
#include "controller/ai_assistant_controller/ai_agent_run_transport.h"
#include "controller/ai_assistant_controller/ai_assistant_agent_run.h"
#include "controller/ai_assistant_controller/ai_assistant_run_billing_queue.h"
#include "controller/ai_assistant_controller/ai_assistant_stream_events.h"
#include "controller/ai_assistant_controller/ai_chat_composer_draft_side.h"
#include "controller/ai_assistant_controller/ai_chat_transcript_loader_side.h"
#include "controller/ai_assistant_controller/ai_assistant_context_window.h"
#include "controller/ai_assistant_controller/ai_context_window_sources.h"
#include "controller/ai_assistant_controller/ai_conversation_summary_least.h"
#include "controller/ai_assistant_controller/ai_project_git_share_least.h"
#include "controller/ai_assistant_controller/ai_save_coordinator.h"
#include "controller/ai_assistant_controller/ai_stream_event_least_neighbours.h"
#include "infra/async/event_loop_yield.h"

namespace {

class TurnsWorkState final : public AiTurnWorkState {
public:
    explicit TurnsWorkState(const AiAssistantTurns& turns) : m_turns(turns) {}
    bool hasPendingChatTurnWork() const override { return m_turns.hasPendingChatTurnWork(); }

private:
    const AiAssistantTurns& m_turns;
};

} // namespace

ControllerAiAssistant::ControllerAiAssistant()
    : m_selectedProject([] { return appContainer().read(projectController).selectedProject(); }),
      m_userRole([]() -> std::optional<UserRole> {
          const auto& user = appContainer().read(controllerAccount).userModel();
          return user ? std::optional(user->userRole) : std::nullopt;
      }),
      m_streamSurface(new AiSurfaceNotifier(this)),
      m_editorSurface(new AiSurfaceNotifier(this)),
      m_usageChipSurface(new AiSurfaceNotifier(this)),
      m_chats(*this),
      m_composer(*this),
      m_turns(m_chats),
      m_delivery(*this, m_chats, m_turns),
      m_chatList(*this, m_chats, m_turns, m_composer),
      m_composerDraftNeighbours(std::make_unique<AssistantComposerDraftNeighbours>(*this)),
      m_composerDraft(std::make_unique<AiAssistantComposerDraft>(*m_composerDraftNeighbours)),
      m_composerSettingsNeighbours(std::make_unique<AssistantComposerSettingsNeighbours>(*this)),
      m_billing(*this, m_chats, m_turns, m_composer, m_delivery, applicationBillingNeighbours(m_turns, *this)),
      m_runBilling(std::make_unique<AiAssistantRunBillingQueue>(m_billing)),
      m_streamDisplay(std::make_unique<AiLeastStreamDisplayRefresh>(*this)),
      m_streamContext(std::make_unique<AiLeastStreamTurnContextSink>()),
      m_runTransport(std::make_unique<ApplicationAgentRunTransport>()),
      m_streamEvents(std::make_unique<AiAssistantStreamEvents>(*this, m_chats, m_turns, *m_runBilling, *m_streamDisplay,
                                                               *m_streamContext)),
      m_agentRun(std::make_unique<AiAssistantAgentRun>(*this, m_turns, *m_streamEvents, *m_streamDisplay, *m_runTransport)),
      m_transcript(*this, m_chats, m_chatList, m_turns, m_delivery, m_turnContextLeast),
      m_liveDraft(*this, m_chats, m_turns, *m_composerDraft),
      m_session({*this, m_chats, m_turns, m_delivery, m_transcript, m_liveDraft}, m_chatList, m_toolsSendLeast,
                m_worktreeLeast),
      m_chatComposerSide(std::make_unique<AiChatComposerDraftSide>(*m_composerDraft, m_liveDraft, m_composer)),
      m_chatTranscriptSide(std::make_unique<AiChatTranscriptLoaderSide>(*this, m_chats, m_transcript)),
      m_contextSources(std::make_unique<AiAssistantContextSources>(*this)),
      m_conversationSummarizer(std::make_unique<AiConversationSummaryLeast>()),
      m_contextWindow(std::make_unique<AiAssistantContextWindow>(
          AiAssistantContextWindow::Sources{*m_contextSources, *m_contextSources, *m_contextSources,
                                            *m_conversationSummarizer},
          [this] { notifyUsageChip(); })),
      m_turnWorkState(std::make_unique<TurnsWorkState>(m_turns)),
      m_projectShare(std::make_unique<AiProjectGitShareLeast>()),
      m_saveCoordinator(std::make_unique<AiSaveCoordinator>(*this, *m_turnWorkState, *m_projectShare))
{
    m_chatList.setNeighbours(m_chatComposerSide.get(), m_contextWindow.get(), m_chatTranscriptSide.get(), nullptr);
    m_composer.setSettingsNeighbours(m_composerSettingsNeighbours.get());
    m_composer.loadSettings();
    // A stopped turn's settlement works from the snapshot its session holds.
    m_delivery.setTurnBillingSettlementRunner([this](QString chatId, QVariantMap) {
        return m_billing.runTurnBillingSettlement(std::move(chatId), std::nullopt);
    });
}

ControllerAiAssistant::~ControllerAiAssistant() = default;

AiAssistantComposerDraft& ControllerAiAssistant::composerDraft()
{
    return *m_composerDraft;
}

std::optional<ProjectModel> ControllerAiAssistant::selectedProject() const
{
    return m_selectedProject ? m_selectedProject() : std::nullopt;
}

std::optional<UserRole> ControllerAiAssistant::userRole() const
{
    return m_userRole ? m_userRole() : std::nullopt;
}

void ControllerAiAssistant::notifyUi()
{
    if (m_notifyScheduled)
        return;
    m_notifyScheduled = true;
    runAfterCurrentWork(this, [this] {
        m_notifyScheduled = false;
        Q_EMIT changed();
    });
}

void ControllerAiAssistant::notifyUiImmediate()
{
    m_notifyScheduled = false;
    Q_EMIT changed();
}

void ControllerAiAssistant::resetSessionState()
{
    m_session.resetSessionState();
    m_contextWindow->resetForSession();
}

AiAgentMode ControllerAiAssistant::effectiveAgentModeForTurn()
{
    return m_turns.turn().effectiveAgentModeForTurn.value_or(m_composer.effectiveAgentMode());
}

bool ControllerAiAssistant::appliesProjectArtifacts()
{
    const AiAgentMode mode = effectiveAgentModeForTurn();
    return mode == AiAgentMode::agent || mode == AiAgentMode::debug || mode == AiAgentMode::multitask;
}
