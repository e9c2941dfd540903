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
#include "controller/ai_assistant_controller/ai_assistant_edit_baselines.h"
#include "controller/ai_assistant_controller/ai_assistant_stream_display.h"
#include "controller/ai_assistant_controller/ai_edit_baseline_sources_app.h"
#include "controller/ai_assistant_controller/ai_live_file_diff_cards.h"
#include "controller/ai_assistant_controller/ai_stream_display_controller_side.h"
#include "controller/ai_assistant_controller/ai_stream_event_least_neighbours.h"
#include "controller/ai_assistant_controller/ai_assistant_context_budget.h"
#include "controller/ai_assistant_controller/ai_assistant_stream_stop_standin.h"
#include "controller/ai_assistant_controller/ai_assistant_turn_start.h"
#include "controller/ai_assistant_controller/ai_context_usage_least.h"
#include "controller/ai_assistant_controller/ai_turn_conversation_least.h"
#include "controller/ai_assistant_controller/ai_turn_critic_pass_least.h"
#include "controller/ai_assistant_controller/ai_turn_start_application.h"
#include "controller/ai_assistant_controller/ai_turn_stop_path_least.h"
#include "controller/ai_assistant_controller/ai_turn_workspace_least.h"
#include "controller/ai_assistant_controller/ai_assistant_file_revert.h"
#include "controller/ai_assistant_controller/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/ai_assistant_turn_finish.h"
#include "controller/ai_assistant_controller/ai_deferred_share_least.h"
#include "controller/ai_assistant_controller/ai_project_files_app_neighbours.h"
#include "controller/ai_assistant_controller/ai_prompt_queue_drain_least.h"
#include "controller/ai_assistant_controller/ai_turn_context_after_least.h"
#include "controller/ai_assistant_controller/ai_turn_finish_app_neighbours.h"
#include "infra/async/event_loop_yield.h"
#include "infra/crash/guarded_scope.h"

#include <QDebug>

#include <exception>

// The turn start and its neighbours (least forms where their pieces have not landed).
struct ControllerAiAssistant::TurnStartParts {
    TurnStartParts(ControllerAiAssistant& c, AiTurnFinishSteps& finish)
        : stopper(c.m_turns), stop(c.m_turns, c, c.m_billing, stopper),
          workspace(*c.m_composerDraft), conversation(*c.m_agentRun), runner(*c.m_agentRun), usage(c), documents(c),
          budget({c, c.m_chats, c.m_turns, c.m_composer}, usage, documents), usageSide(budget),
          start({c, c.m_chats, c.m_turns, c.m_composer, c.m_billing, finish},
                {agent, runner, stop, workspace, conversation, budget, critic})
    {
    }

    AiAssistantStreamStopStandin stopper;
    AiTurnStopPathLeast stop;
    AiTurnWorkspaceLeast workspace;
    AiTurnConversationLeast conversation;
    AiTurnCriticPassLeast critic;
    AiTurnAgentAccessOfSidecar agent;
    AiTurnRunnerOfAgentRun runner;
    AiContextUsageLeast usage;
    AiChatDocumentsOfSession documents;
    AiAssistantContextBudget budget;
    AiChatUsageSideOfBudget usageSide;
    AiAssistantTurnStart start;
};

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
      m_billing(*this, m_chats, m_turns, m_composer, m_delivery, applicationBillingNeighbours(m_turns)),
      m_runBilling(std::make_unique<AiAssistantRunBillingQueue>(m_billing)),
      m_editBaselineSources(std::make_unique<ApplicationEditBaselineSources>()),
      m_editBaselines(std::make_unique<AiAssistantEditBaselines>(m_chats, *m_editBaselineSources)),
      m_streamDisplaySide(std::make_unique<AiStreamDisplayControllerSide>(*this, m_toolsSendLeast)),
      m_streamDisplay(std::make_unique<AiAssistantStreamDisplay>(
          *this, m_chats, m_turns, *m_editBaselines,
          AiAssistantStreamDisplay::Surfaces{*m_streamSurface, *m_editorSurface}, *m_streamDisplaySide)),
      m_liveCards(std::make_unique<AiLiveFileDiffCards>(m_turns, *m_editBaselines, *m_streamDisplay)),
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
      m_chatTranscriptSide(std::make_unique<AiChatTranscriptLoaderSide>(*this, m_chats, m_transcript))
{
    m_turns.setLiveFileDiffCardHandler([this](const AiTurnContext& context, const QString& path) {
        m_liveCards->ensureLiveFileDiffCardForPath(context, path);
    });
    // A stopped turn's settlement works from the snapshot its session holds.
    m_delivery.setTurnBillingSettlementRunner([this](QString chatId, QVariantMap) {
        return m_billing.runTurnBillingSettlement(std::move(chatId), std::nullopt);
    });
    m_projectFilesWorkspace = std::make_unique<AppProjectFilesWorkspace>();
    m_projectFiles = std::make_unique<AiAssistantProjectFiles>(
        AiAssistantProjectFiles::Pieces{*this, m_chats, m_turns, m_composer}, m_turnContextLeast,
        *m_projectFilesWorkspace);
    m_fileRevert = std::make_unique<AiAssistantFileRevert>(*m_projectFiles, m_turnContextLeast);
    m_finishWorkspace = std::make_unique<AppTurnFinishWorkspace>(*m_projectFilesWorkspace);
    m_finishBilling = std::make_unique<AppTurnFinishBilling>(m_billing);
    m_contextAfterTurn = std::make_unique<AiTurnContextAfterTurnLeast>();
    m_queueDrain = std::make_unique<AiPromptQueueDrainLeast>();
    m_deferredShare = std::make_unique<AiDeferredShareLeast>();
    m_turnFinish = std::make_unique<AiAssistantTurnFinish>(
        AiAssistantTurnFinish::Pieces{*this, m_chats, m_turns, m_composer, m_delivery, m_session, *m_projectFiles,
                                      *m_fileRevert, *m_streamSurface},
        AiAssistantTurnFinish::Neighbours{m_turnContextLeast, *m_contextAfterTurn, *m_finishWorkspace,
                                          *m_finishBilling, *m_queueDrain, *m_deferredShare});
    m_editBaselineSources->setProjectFiles(m_projectFiles.get());
    m_turnStartParts = std::make_unique<TurnStartParts>(*this, *m_turnFinish);
    m_chatList.setNeighbours(m_chatComposerSide.get(), &m_turnStartParts->usageSide, m_chatTranscriptSide.get(), nullptr);
    m_composer.setSettingsNeighbours(m_composerSettingsNeighbours.get());
    m_composer.loadSettings();
}

void ControllerAiAssistant::resetSessionState()
{
    m_session.resetSessionState();
    m_projectFiles->clearForSessionReset();
}

void ControllerAiAssistant::reloadDiskFileModels()
{
    GuardedScope::start([](AiAssistantProjectFiles& files) -> QCoro::Task<void> {
        try {
            auto reloading = files.reloadDiskFileModels();
            co_await reloading;
        } catch (const std::exception& error) {
            qWarning().noquote() << "ControllerAiAssistant.reloadDiskFileModels: " << error.what();
        }
    }(*m_projectFiles));
}

ControllerAiAssistant::~ControllerAiAssistant() = default;

AiAssistantComposerDraft& ControllerAiAssistant::composerDraft()
{
    return *m_composerDraft;
}

AiAssistantTurnStart& ControllerAiAssistant::turnStart()
{
    return m_turnStartParts->start;
}

AiAssistantContextBudget& ControllerAiAssistant::contextBudget()
{
    return m_turnStartParts->budget;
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

AiAgentMode ControllerAiAssistant::effectiveAgentModeForTurn()
{
    return m_turns.turn().effectiveAgentModeForTurn.value_or(m_composer.effectiveAgentMode());
}

bool ControllerAiAssistant::appliesProjectArtifacts()
{
    return AiAgentModeX::appliesProjectArtifacts(effectiveAgentModeForTurn());
}
