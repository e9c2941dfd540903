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
#include "controller/ai_assistant_controller/ai_stream_event_least_neighbours.h"
#include "controller/ai_assistant_controller/ai_assistant_context_budget.h"
#include "controller/ai_assistant_controller/ai_assistant_agent_questions.h"
#include "controller/ai_assistant_controller/ai_assistant_stop_path.h"
#include "controller/ai_assistant_controller/ai_foreground_side_application.h"
#include "controller/ai_assistant_controller/ai_prompt_queue_drain_least.h"
#include "controller/ai_assistant_controller/ai_region_question_side_least.h"
#include "controller/ai_assistant_controller/ai_questions_stream_sink.h"
#include "controller/ai_assistant_controller/ai_stop_path_application.h"
#include "controller/ai_assistant_controller/ai_assistant_turn_start.h"
#include "controller/ai_assistant_controller/ai_context_usage_least.h"
#include "controller/ai_assistant_controller/ai_turn_conversation_least.h"
#include "controller/ai_assistant_controller/ai_turn_critic_pass_least.h"
#include "controller/ai_assistant_controller/ai_turn_finish_steps_least.h"
#include "controller/ai_assistant_controller/ai_turn_start_application.h"
#include "controller/ai_assistant_controller/ai_turn_workspace_least.h"
#include "infra/async/event_loop_yield.h"

// The turn start and its neighbours (least forms where their pieces have not landed).
struct ControllerAiAssistant::TurnStartParts {
    explicit TurnStartParts(ControllerAiAssistant& c)
        : finish(c.m_turns, c), workspace(*c.m_composerDraft), conversation(*c.m_agentRun),
          stopBilling(c.m_billing, c.m_delivery), stopSidecar(*c.m_runTransport, *c.m_agentRun),
          stopMessages(c.m_chats, c.m_transcript), stopComposer(c.m_chats, *c.m_composerDraft), stopSteps(conversation),
          answerSender(c), questions({c, c.m_chats, c.m_turns, *c.m_streamDisplay, queueDrain}, answerSender, region),
          toolsSend(questions), stop({c, c.m_chats, c.m_turns, c.m_delivery, finish, workspace},
                                     {stopBilling, stopSidecar, stopMessages, questions, stopComposer, stopSteps, marks}),
          foregroundSide(c), foreground(c, c.m_chats, c.m_turns, foregroundSide, marks), runner(*c.m_agentRun), usage(c), documents(c),
          budget({c, c.m_chats, c.m_turns, c.m_composer}, usage, documents), usageSide(budget),
          start({c, c.m_chats, c.m_turns, c.m_composer, c.m_billing, finish},
                {agent, runner, stop, workspace, conversation, budget, critic})
    {
        stopSteps.setTurnStart(&start);
    }

    AiTurnFinishStepsLeast finish;
    AiTurnWorkspaceLeast workspace;
    AiTurnConversationLeast conversation;
    AiMessageListMarks marks;
    AiStopBillingOfAssistant stopBilling;
    AiStopSidecarOfApplication stopSidecar;
    AiStopMessageStoreOfChats stopMessages;
    AiStopComposerOfDraft stopComposer;
    AiStopTurnStepsOfStart stopSteps;
    AiPromptQueueDrainLeast queueDrain;
    AiRegionQuestionSideLeast region;
    AiAnswerPromptSenderOfController answerSender;
    AiAssistantAgentQuestions questions;
    AiToolsSendOfQuestions toolsSend;
    AiAssistantStopPath stop;
    AiForegroundSideOfController foregroundSide;
    AiAssistantForegroundResync foreground;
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
      m_stopRelay(std::make_shared<AiTurnStreamStopperRelay>()),
      m_billing(*this, m_chats, m_turns, m_composer, m_delivery, applicationBillingNeighbours(m_stopRelay)),
      m_runBilling(std::make_unique<AiAssistantRunBillingQueue>(m_billing)),
      m_streamDisplay(std::make_unique<AiLeastStreamDisplayRefresh>(*this)),
      m_streamContext(std::make_unique<AiStreamContextSinkWithQuestions>(std::make_unique<AiLeastStreamTurnContextSink>())),
      m_runTransport(std::make_unique<ApplicationAgentRunTransport>()),
      m_streamEvents(std::make_unique<AiAssistantStreamEvents>(*this, m_chats, m_turns, *m_runBilling, *m_streamDisplay,
                                                               *m_streamContext)),
      m_agentRun(std::make_unique<AiAssistantAgentRun>(*this, m_turns, *m_streamEvents, *m_streamDisplay, *m_runTransport)),
      m_turnStartParts(std::make_unique<TurnStartParts>(*this)),
      m_transcript(*this, m_chats, m_chatList, m_turns, m_delivery, m_turnContextLeast),
      m_liveDraft(*this, m_chats, m_turns, *m_composerDraft),
      m_session({*this, m_chats, m_turns, m_delivery, m_transcript, m_liveDraft}, m_chatList, m_turnStartParts->toolsSend,
                m_worktreeLeast),
      m_chatComposerSide(std::make_unique<AiChatComposerDraftSide>(*m_composerDraft, m_liveDraft, m_composer)),
      m_chatTranscriptSide(std::make_unique<AiChatTranscriptLoaderSide>(*this, m_chats, m_transcript))
{
    m_chatList.setNeighbours(m_chatComposerSide.get(), &m_turnStartParts->usageSide, m_chatTranscriptSide.get(), nullptr);
    m_composer.setSettingsNeighbours(m_composerSettingsNeighbours.get());
    m_stopRelay->setTarget(&m_turnStartParts->stop);
    static_cast<AiStreamContextSinkWithQuestions&>(*m_streamContext).setQuestions(&m_turnStartParts->questions);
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

AiAssistantTurnStart& ControllerAiAssistant::turnStart()
{
    return m_turnStartParts->start;
}

AiAssistantContextBudget& ControllerAiAssistant::contextBudget()
{
    return m_turnStartParts->budget;
}

AiAssistantStopPath& ControllerAiAssistant::stopPath()
{
    return m_turnStartParts->stop;
}

AiAssistantAgentQuestions& ControllerAiAssistant::agentQuestions()
{
    return m_turnStartParts->questions;
}

QCoro::Task<void> ControllerAiAssistant::abortActiveTurnForWorkspaceLeave()
{
    return m_turnStartParts->stop.abortActiveTurnForWorkspaceLeave();
}

QCoro::Task<void> ControllerAiAssistant::prepareForProjectSwitch()
{
    auto preparing = m_turnStartParts->stop.prepareForProjectSwitch();
    co_await preparing;
    resetSessionState();
}

void ControllerAiAssistant::onAppLifecycleResumed()
{
    m_turnStartParts->foreground.onAppLifecycleResumed();
}

void ControllerAiAssistant::onAppLifecyclePaused()
{
    m_turnStartParts->foreground.onAppLifecyclePaused();
}

void ControllerAiAssistant::onWindowFocusGained()
{
    m_turnStartParts->foreground.onWindowFocusGained();
}

QCoro::Task<void> ControllerAiAssistant::stopStreaming(bool allChats)
{
    return m_turnStartParts->stop.stopByUser(allChats);
}

QCoro::Task<std::optional<QString>> ControllerAiAssistant::submitQuestionAnswer(QString messageId,
                                                                               std::optional<QString> typedText,
                                                                               AiQuestionPrompt question,
                                                                               QStringList selectedOptionIds)
{
    return m_turnStartParts->questions.submitQuestionAnswer(std::move(messageId), std::move(typedText),
                                                            std::move(question), std::move(selectedOptionIds));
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
    const AiAgentMode mode = effectiveAgentModeForTurn();
    return mode == AiAgentMode::agent || mode == AiAgentMode::debug || mode == AiAgentMode::multitask;
}
