/*
 * Builds the assistant out of its many pieces and forwards the public calls to the piece that does
 * the work. The pieces hold references to one another, so construction order matters, and circular
 * needs are met by setters, relays or a forwarder filled in near the end of the constructor.
 * Prompts go through the prompt send to the turn start; the turn finish then hands the chat back
 * to the prompt queue. Change notices are gathered into one signal after the current work, unless
 * an immediate one is asked for. Disposal stops the running work before it cuts the signal
 * connections.
 */
#include "controller/ai_assistant_controller/controller_ai_assistant.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/ai_assistant_composer_neighbours.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/project_controller/controller_project.h"
#include "controller/ai_assistant_controller/turn/ai_agent_run_transport.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_agent_run.h"
#include "controller/ai_assistant_controller/billing/ai_assistant_run_billing_queue.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_stream_events.h"
#include "controller/ai_assistant_controller/composer/ai_chat_composer_draft_side.h"
#include "controller/ai_assistant_controller/context/ai_chat_transcript_loader_side.h"
#include "controller/ai_assistant_controller/context/ai_assistant_edit_baselines.h"
#include "controller/ai_assistant_controller/context/ai_assistant_stream_display.h"
#include "controller/ai_assistant_controller/context/ai_edit_baseline_sources_app.h"
#include "controller/ai_assistant_controller/context/ai_live_file_diff_cards.h"
#include "controller/ai_assistant_controller/context/ai_assistant_context_window.h"
#include "controller/ai_assistant_controller/road/ai_context_window_sources.h"
#include "controller/ai_assistant_controller/context/ai_conversation_summarizer_of_helpers.h"
#include "controller/ai_assistant_controller/project/ai_project_git_share.h"
#include "controller/ai_assistant_controller/project/ai_save_coordinator.h"
#include "controller/ai_assistant_controller/context/ai_assistant_context_budget.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_agent_questions.h"
#include "controller/ai_assistant_controller/stop/ai_assistant_stop_path.h"
#include "controller/ai_assistant_controller/turn/ai_questions_stream_sink.h"
#include "controller/ai_assistant_controller/stop/ai_stop_path_application.h"
#include "controller/ai_assistant_controller/start/ai_assistant_turn_start.h"
#include "controller/ai_assistant_controller/start/ai_chat_documents_of_session.h"
#include "controller/ai_assistant_controller/road/ai_context_window_adapters.h"
#include "controller/ai_assistant_controller/context/ai_turn_conversation_of_context.h"
#include "controller/ai_assistant_controller/turn/ai_turn_start_application.h"
#include "controller/ai_assistant_controller/project/ai_turn_workspace_application.h"
#include "controller/ai_assistant_controller/start/ai_bridge_handlers_of_assistant.h"
#include "controller/ai_assistant_controller/turn/ai_turn_stack_infrastructure.h"
#include "controller/cursor_workspace_controller/cursor_workspace_links.h"
#include "infra/logging/log_categories.h"
#include "infra/error/error_text.h"
#include "services/orvane/orvane_verify_bridge_server.h"
#include "controller/ai_assistant_controller/context/ai_assistant_file_revert.h"
#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/context/ai_assistant_turn_finish.h"
#include "controller/ai_assistant_controller/project/ai_project_files_app_neighbours.h"
#include "controller/ai_assistant_controller/context/ai_turn_context_after_app.h"
#include "controller/ai_assistant_controller/start/ai_turn_finish_app_neighbours.h"
#include "controller/ai_assistant_controller/queue/ai_agent_media_staging_app.h"
#include "controller/ai_assistant_controller/management/ai_chat_worktrees_app_side.h"
#include "controller/ai_assistant_controller/context/ai_assistant_conversation_context.h"
#include "controller/ai_assistant_controller/context/ai_assistant_outgoing_context.h"
#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_queue.h"
#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_send.h"
#include "controller/ai_assistant_controller/project/ai_chat_transcript_restore_side.h"
#include "controller/ai_assistant_controller/management/ai_chat_turn_work_queue_side.h"
#include "controller/ai_assistant_controller/context/ai_codebase_index_probe.h"
#include "controller/ai_assistant_controller/skills/ai_prompt_optimization.h"
#include "controller/ai_assistant_controller/skills/ai_prompt_optimization_app.h"
#include "controller/ai_assistant_controller/skills/ai_project_skills.h"
#include "controller/cursor_workspace_controller/controller_cursor_workspace.h"
#include "controller/ai_assistant_controller/road/ai_instant_composer_replies.h"
#include "controller/ai_assistant_controller/management/ai_prompt_queue_side_of_assistant.h"
#include "controller/ai_assistant_controller/project/ai_assistant_project_load.h"
#include "controller/ai_assistant_controller/recovery/ai_project_load_app_side.h"
#include "controller/ai_assistant_controller/recovery/ai_turn_restore_from_run_log.h"
#include "controller/ai_assistant_controller/project/ai_project_load_chat_list_neighbour.h"
#include "controller/ai_assistant_controller/road/ai_prompt_send_app_neighbours.h"
#include "controller/ai_assistant_controller/management/ai_chat_management.h"
#include "controller/ai_assistant_controller/management/ai_chat_message_edits.h"
#include "controller/ai_assistant_controller/management/ai_chat_message_state.h"
#include "controller/ai_assistant_controller/recovery/ai_failed_turn_recovery.h"
#include "controller/ai_assistant_controller/artifacts/ai_generated_artifacts.h"
#include "infra/async/event_loop_yield.h"
#include "infra/crash/guarded_scope.h"
#include "services/ai/display/ai_work_log_expansion_store.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "services/ai/context/orvane_skill_runtime.h"
#include "services/ai/tools/ai_runtime_launch_helper.h"
#include "services/git/git_workflow_helper.h"
#include "services/message/ai_chat_local_transcript_store.h"
#include "infra/locale/get_storage_helper.h"

#include <QDebug>

#include <exception>

// The finish starts a chat's next queued prompt, and the queue sends through
// the road that ends in the finish: the finish reaches the queue through this
// forwarder, set once the queue exists.
struct ControllerAiAssistant::QueueDrainForward final : AiPromptQueueDrain {
    // Not owned. It stays null until the constructor has made the prompt queue.
    AiPromptQueueDrain* target = nullptr;
    void processNextQueuedPrompt(const QString& chatId) override
    {
        // A finish that comes before the queue is set starts nothing, and the request is not
        // remembered.
        if (target)
            target->processNextQueuedPrompt(chatId);
    }
};

// The turn start and the neighbours it works with.
struct ControllerAiAssistant::TurnStartParts {
    // Members are built in the order of their declarations below, whatever the order written here.
    // The question side receives a reference to questions before that member is constructed, so
    // its constructor may keep the reference but must not use the object. The controller's own
    // pieces dereferenced here must already exist.
    TurnStartParts(ControllerAiAssistant& c, AiTurnFinishSteps& finish)
        : conversation(*c.m_conversation, *c.m_streamEvents, *c.m_agentRun),
          stopSides({c.m_billing, c.m_delivery, *c.m_runTransport, *c.m_agentRun, c.m_chats, c.m_transcript,
                     conversation}),
          stopComposer(c.m_chats, *c.m_composerDraft, c.turnContext()),
          questionSides({c, c.m_chats, c.m_turns, *c.m_projectFiles}, questions, *c.m_turnFinish),
          questions({c, c.m_chats, c.m_turns, *c.m_streamDisplay, *c.m_queueDrain}, questionSides,
                    questionSides.firebase()),
          stackInfrastructure(appContainer().read(verifyBridgeServer), questionSides),
          workspace(*c.m_composerDraft, *c.m_projectFiles, *c.m_conversation, stackInfrastructure, *c.m_chatWorktrees),
          stop({c, c.m_chats, c.m_turns, c.m_delivery, finish, workspace},
               {stopSides, stopSides, stopSides, questionSides, stopComposer, stopSides, marks}),
          foreground(c, c.m_chats, c.m_turns, c.foregroundSide(), marks), agent(*c.m_agentRun), documents(c.m_session),
          budget({c, c.m_chats, c.m_turns, c.m_composer}, *c.m_contextSides, documents),
          start({c, c.m_chats, c.m_turns, c.m_composer, c.m_billing, finish},
                {agent, agent, stop, workspace, conversation, budget, agent})
    {
        // The stop side is needed to build the stop path, and the stop path to build the turn
        // start, so the start can be given back to the stop side only now.
        stopSides.setTurnStart(&start);
    }

    // First because the stop side and the turn start both take a reference to it; moving it below
    // them would hand out a reference to an object not yet built.
    AiTurnConversationOfContext conversation;
    // Shared by the stop path and the foreground resync, so both work on the same marks.
    AiMessageListMarks marks;
    AiStopPathOfAssistant stopSides;
    AiStopComposerOfDraft stopComposer;
    AiQuestionsOfAssistant questionSides;
    // Stands after the question side that refers to it and before the stop path's other users; the
    // two refer to each other.
    AiAssistantAgentQuestions questions;
    AiTurnStackInfrastructure stackInfrastructure;
    AiTurnWorkspaceOfApplication workspace;
    // Built after the workspace and the side objects it refers to, and before the turn start,
    // which takes it as a neighbour.
    AiAssistantStopPath stop;
    AiAssistantForegroundResync foreground;
    AiTurnAgentOfApplication agent;
    AiChatDocumentsOfSession documents;
    AiAssistantContextBudget budget;
    // Last, because it refers to the agent, stop path, workspace, conversation and budget above.
    // It is therefore also destroyed first, while those still exist.
    AiAssistantTurnStart start;
};


namespace {

// The open project's codebase index, as the chat panel reads it too.
class ApplicationCodebaseIndexProbe final : public AiCodebaseIndexProbe {
public:
    std::optional<QString> sendBlockReason() const override
    {
        // The workspace controller is read anew on each call, so the answer follows the project
        // that is open at that moment.
        return appContainer().read(cursorWorkspaceController).aiChatSendBlockReason();
    }
    std::optional<QString> workspaceFolder() const override
    {
        return appContainer().read(cursorWorkspaceController).projectRoot();
    }
};

// Gives the save coordinator a read-only view of the turns, limited to the question whether chat
// work is pending.
class TurnsWorkState final : public AiTurnWorkState {
public:
    explicit TurnsWorkState(const AiAssistantTurns& turns) : m_turns(turns) {}
    bool hasPendingChatTurnWork() const override { return m_turns.hasPendingChatTurnWork(); }

private:
    // A reference, so the turns must outlive this object.
    const AiAssistantTurns& m_turns;
};

} // namespace

// The initializer list makes the pieces that can be built from one another directly; the body
// makes the rest and then closes the circles. Project and user role are stored as functions that
// read the container when called, so a later change of project or account is seen without telling
// this class. The stop relay goes to billing before a stop path exists and gets its target at the
// end.
ControllerAiAssistant::ControllerAiAssistant()
    : m_selectedProject([] { return appContainer().read(projectController).selectedProject(); }),
      m_userRole([]() -> std::optional<UserRole> {
          // Without a user model the role is none rather than some default role.
          const auto& user = appContainer().read(controllerAccount).userModel();
          return user ? std::optional(user->userRole) : std::nullopt;
      }),
      m_streamSurface(new AiSurfaceNotifier(this)),
      m_editorSurface(new AiSurfaceNotifier(this)),
      m_usageChipSurface(new AiSurfaceNotifier(this)),
      m_chats(*this),
      m_composer(*this, appContainer().read(orvaneSkillRuntime).tokens()),
      m_turns(m_chats),
      m_delivery(*this, m_chats, m_turns),
      m_chatList(*this, m_chats, m_turns),
      m_composerDraftNeighbours(std::make_unique<AssistantComposerDraftNeighbours>(chatParts(), contextParts())),
      m_composerDraft(std::make_unique<AiAssistantComposerDraft>(*m_composerDraftNeighbours)),
      m_composerSettingsNeighbours(std::make_unique<AssistantComposerSettingsNeighbours>(chatParts(), contextParts())),
      m_stopRelay(std::make_shared<AiTurnStreamStopperRelay>()),
      m_billing(*this, m_chats, m_turns, m_composer, m_delivery, applicationBillingNeighbours(m_stopRelay, contextParts())),
      m_runBilling(std::make_unique<AiAssistantRunBillingQueue>(m_billing)),
      m_editBaselineSources(std::make_unique<ApplicationEditBaselineSources>()),
      m_editBaselines(std::make_unique<AiAssistantEditBaselines>(m_chats, *m_editBaselineSources)),
      m_streamDisplay(std::make_unique<AiAssistantStreamDisplay>(
          *this, m_chats, m_turns, *m_editBaselines,
          AiAssistantStreamDisplay::Surfaces{*m_streamSurface, *m_editorSurface}, streamDisplaySide())),
      m_liveCards(std::make_unique<AiLiveFileDiffCards>(m_turns, *m_editBaselines, *m_streamDisplay)),
      m_streamContext(std::make_unique<AiStreamContextSinkWithQuestions>(std::make_unique<AiStreamContextOfBudget>(contextParts()))),
      m_runTransport(std::make_unique<ApplicationAgentRunTransport>()),
      m_streamEvents(std::make_unique<AiAssistantStreamEvents>(*this, m_chats, m_turns, *m_runBilling, *m_streamDisplay,
                                                               *m_streamContext)),
      m_agentRun(std::make_unique<AiAssistantAgentRun>(*this, m_turns, *m_streamEvents, *m_streamDisplay, *m_runTransport)),
      m_transcript(*this, m_chats, m_chatList, m_turns, m_delivery, turnContext()),
      m_liveDraft(*this, m_chats, m_turns, *m_composerDraft),
      m_worktreesSide(std::make_unique<ApplicationChatWorktreesSide>(contextParts())),
      m_worktreeHelper(std::make_unique<AiAgentWorktreeHelper>(appContainer().read(gitWorkflow),
                                                               appContainer().read(localKeyValueStore))),
      m_chatWorktrees(std::make_unique<AiChatWorktrees>(*this, m_chats, m_turns, m_composer, *m_worktreesSide,
                                                        *m_worktreeHelper)),
      m_session({*this, m_chats, m_turns, m_delivery, m_transcript, m_liveDraft}, m_chatList, m_toolsSend,
                *m_chatWorktrees),
      m_chatComposerSide(std::make_unique<AiChatComposerDraftSide>(*m_composerDraft, m_liveDraft, m_composer)),

      m_contextSources(std::make_unique<AiAssistantContextSources>(chatParts(), contextParts())),
      m_conversationSummarizer(std::make_unique<AiConversationSummarizerOfHelpers>()),
      m_contextWindow(std::make_unique<AiAssistantContextWindow>(
          AiAssistantContextWindow::Sources{*m_contextSources, *m_contextSources, *m_contextSources,
                                            *m_conversationSummarizer, m_composer.contextTokens()},
          *m_usageChipSurface)),
      m_turnWorkState(std::make_unique<TurnsWorkState>(m_turns)),
      m_projectShare(std::make_unique<AiProjectGitShare>()),
      m_saveCoordinator(std::make_unique<AiSaveCoordinator>(*this, *m_turnWorkState, *m_projectShare))
{
    // The turns exist before the live cards, so they reach them through this function instead of a
    // reference. It captures the controller and reads the member at the time of the call.
    m_turns.setLiveFileDiffCardHandler([this](const AiTurnContext& context, const QString& path) {
        m_liveCards->ensureLiveFileDiffCardForPath(context, path);
    });
    // A stopped turn's settlement works from the snapshot its session holds.
    m_delivery.setTurnBillingSettlementRunner([this](QString chatId, QVariantMap) {
        // The map passed by the delivery is ignored and nullopt goes on in its place.
        return m_billing.runTurnBillingSettlement(std::move(chatId), std::nullopt);
    });
    // Made first because the project files, the finish workspace and the generated artifacts below
    // all refer to this one object.
    m_projectFilesWorkspace = std::make_unique<AppProjectFilesWorkspace>();
    m_projectFiles = std::make_unique<AiAssistantProjectFiles>(
        AiAssistantProjectFiles::Pieces{*this, m_chats, m_turns, m_composer}, turnContext(),
        *m_projectFilesWorkspace);
    m_fileRevert = std::make_unique<AiAssistantFileRevert>(*m_projectFiles, turnContext());
    // Wraps the same workspace as the project files, so the finish and the files see one disk
    // state.
    m_finishWorkspace = std::make_unique<AppTurnFinishWorkspace>(*m_projectFilesWorkspace);
    m_finishBilling = std::make_unique<AppTurnFinishBilling>(m_billing);
    m_contextAfterTurn = std::make_unique<AiTurnContextAfterTurnOfWindow>(*m_contextWindow, *m_editBaselines,
                                                                          *m_composerDraft);
    // The finish and the instant replies take a reference to the forwarder, so it must exist
    // before them although its target does not.
    m_queueDrain = std::make_unique<QueueDrainForward>();
    // Takes the pieces made just above by reference. A new neighbour of the finish has to be
    // created before this statement.
    m_turnFinish = std::make_unique<AiAssistantTurnFinish>(
        AiAssistantTurnFinish::Pieces{*this, m_chats, m_turns, m_composer, m_delivery, m_session, *m_projectFiles,
                                      *m_fileRevert, *m_streamSurface},
        AiAssistantTurnFinish::Neighbours{turnContext(), *m_contextAfterTurn, *m_finishWorkspace,
                                          *m_finishBilling, *m_queueDrain, *m_saveCoordinator, *m_streamDisplay});
    // The baseline sources were made in the initializer list without files. Until this line they
    // report no paths and empty content, so it must follow the creation of the project files.
    m_editBaselineSources->setProjectFiles(m_projectFiles.get());
    // Edited paths noticed by the turns are recorded per chat in the project files, again through
    // a function because the turns are built earlier.
    m_turns.setChatEditedFileRecorder([this](const QString& chatId, const QString& path) {
        m_projectFiles->recordConversationEditedFile(chatId, path);
    });
    m_chatTranscriptSide =
        std::make_unique<AiChatTranscriptLoaderSide>(m_chats, m_transcript, *m_contextWindow, *m_projectFiles);
    // The prompt road refers to the probe, so the probe comes first.
    m_indexProbe = std::make_unique<ApplicationCodebaseIndexProbe>();
    m_promptRoad = std::make_unique<ApplicationPromptRoad>(
        ApplicationPromptRoad::Pieces{m_chatList, m_chats, m_session, m_turns, m_billing, *m_contextWindow,
                                      *m_projectFiles, *m_chatWorktrees, *m_indexProbe});
    // The conversation context takes the prompt road at construction but gets the project files by
    // a separate call, which must come before anything asks it for edited files.
    m_conversation = std::make_unique<AiAssistantConversationContext>(*this, m_chats, m_turns, *m_promptRoad);
    m_conversation->useProjectFiles(*m_projectFiles);
    // The turn start parts dereference the context sides for their budget, so this line cannot
    // move below the next one.
    m_contextSides = std::make_unique<AiContextWindowOfAssistant>(chatParts(), contextParts());
    // Needs the conversation, project files, turn finish, forwarder, worktrees and context sides.
    // Building it earlier would dereference empty pointers.
    m_turnStartParts = std::make_unique<TurnStartParts>(*this, *m_turnFinish);
    // Uses the same context sides as the budget in the turn start parts, and the prompt road as
    // its second neighbour.
    m_outgoing = std::make_unique<AiAssistantOutgoingContext>(
        AiAssistantOutgoingContext::Pieces{*this, m_chats, m_turns, m_composer, *m_composerDraft, *m_conversation},
        *m_contextSides, *m_promptRoad, *m_chatWorktrees);
    // Receives the forwarder and not the queue itself, which is created further down.
    m_instantReplies = std::make_unique<AiInstantComposerRepliesOfAssistant>(AiInstantComposerRepliesOfAssistant::Pieces{
        *this, m_chats, m_turns, m_delivery, m_billing, *m_queueDrain, *m_contextWindow, *m_streamSurface});
    m_agentMedia = std::make_unique<AiAgentMediaStagingOfHelper>();
    // The prompt road fills four neighbour roles with one object. The last neighbour is the turn
    // start, where a prompt that passes the send goes on.
    m_promptSend = std::make_unique<AiAssistantPromptSend>(
        AiAssistantPromptSend::Pieces{*this, m_chats, m_turns, m_composer, *m_composerDraft, *m_outgoing},
        AiAssistantPromptSend::Neighbours{*m_promptRoad, *m_promptRoad, *m_promptRoad, *m_promptRoad,
                                          *m_instantReplies, *m_agentMedia, m_turnStartParts->start});
    // The outgoing context and the prompt send need each other. The send got its reference at
    // construction, so the other direction is tied here.
    m_outgoing->setAbortedPipelineFinisher(*m_promptSend);
    // The question side was built with the turn start parts, before a prompt send existed, and
    // gets it now.
    m_turnStartParts->questionSides.usePromptSend(*m_promptSend);
    // The application side is made before the optimization that holds a reference to it.
    m_promptOptimizationApp = std::make_unique<AiPromptOptimizationApp>(AiPromptOptimizationApp::Pieces{
        *this, m_chatList, m_composer, *m_composerDraft, m_turns, m_billing, *m_projectFiles});
    m_promptOptimization = std::make_unique<AiPromptOptimization>(*m_promptOptimizationApp);
    // Refers to the questions inside the turn start parts and to the optimization, so both must be
    // there already.
    m_messageState = std::make_unique<AiChatMessageState>(
        AiChatMessageState::Pieces{*this, m_chats, m_turns, m_delivery, m_turnStartParts->questions, *m_turnFinish,
                                   *m_promptOptimization},
        AiMessageActionsSide::application());
    // Shares the context budget with the turn start and builds on the message state made just
    // before.
    m_messageEdits = std::make_unique<AiChatMessageEdits>(AiChatMessageEdits::Pieces{
        *this, m_chats, m_chatList, m_composer, m_delivery, m_turnStartParts->budget, m_transcript, m_session,
        *m_contextWindow, *m_messageState});
    m_projectSkills = std::make_unique<AiProjectSkills>(AiProjectSkills::Pieces{*this, m_composer, *m_conversation});
    // Stands after the send, message state and message edits because it takes all three by
    // reference.
    m_failedTurnRecovery = std::make_unique<AiFailedTurnRecovery>(AiFailedTurnRecovery::Pieces{
        *this, m_chats, m_chatList, m_composer, *m_composerDraft, m_turns, m_delivery, *m_outgoing, *m_promptSend,
        *m_messageState, *m_messageEdits});
    // Uses the workspace object of the project files, not one of its own.
    m_generatedArtifacts = std::make_unique<AiGeneratedArtifacts>(
        AiGeneratedArtifacts::Pieces{*this, m_chats, m_chatList, m_turns, m_composer, *m_projectFiles},
        *m_projectFilesWorkspace);
    m_promptQueueStore = std::make_unique<AiPromptQueueStore>(appContainer().read(localKeyValueStore));
    m_workLogExpansions = std::make_unique<AiWorkLogExpansionStore>();
    // Gives the queue its access to message state, delivery and stop path, so the queue needs no
    // reference to them itself.
    m_promptQueueSide =
        std::make_unique<AiPromptQueueSideOfAssistant>(*m_messageState, m_delivery, m_turnStartParts->stop);
    // Built late, since it sends through the prompt send. The pieces above that need a drain hold
    // the forwarder instead.
    m_promptQueue = std::make_unique<AiAssistantPromptQueue>(
        AiAssistantPromptQueue::Pieces{*this, m_chats, m_turns, *m_composerDraft, m_liveDraft, *m_promptSend},
        *m_promptQueueStore, *m_promptQueueSide, *m_saveCoordinator);
    // The send was made before the queue, so the way back from send to queue is closed here.
    m_promptSend->useQueue(*m_promptQueue);
    // Takes the queue and the message state by reference and so follows both. Disposal cancels the
    // running stream through this piece.
    m_chatManagement = std::make_unique<AiChatManagement>(AiChatManagement::Pieces{
        *this, m_chats, m_chatList, m_composer, *m_composerDraft, m_turns, *m_streamEvents, m_turnStartParts->stop,
        m_transcript, m_session, *m_conversation, *m_promptQueue, *m_contextWindow, *m_saveCoordinator,
        *m_messageState});
    m_chatTurnWorkSide = std::make_unique<AiChatTurnWorkQueueSide>(*m_promptQueue, *m_generatedArtifacts, *m_chatWorktrees);
    // Each emission of changed also wakes the queue. The connection is made only after the queue
    // exists, because the function dereferences it without a check.
    connect(this, &ControllerAiAssistant::changed, this, [this] { m_promptQueue->onAssistantChanged(); });
    // Restored turns end through the same turn finish as live ones, which is why the finish is
    // passed in.
    m_turnRestore = std::make_unique<AiTurnRestoreFromRunLog>(AiTurnRestoreFromRunLog::Pieces{
        *this, m_chats, m_turns, m_delivery, *m_streamEvents, *m_projectFiles, *m_turnFinish});
    // Bundles what loading a project needs from recovery, restore and worktrees; the load below
    // refers to it, so it must be made first.
    m_projectLoadSide = std::make_unique<ApplicationProjectLoadSide>(ApplicationProjectLoadSide::Pieces{
        m_billing, *m_runTransport, m_toolsSend, *m_failedTurnRecovery, *m_messageState, *m_projectFiles,
        *m_turnRestore, *m_chatWorktrees});
    // Takes the queue directly, which places it after the queue's creation.
    m_projectLoad = std::make_unique<AiAssistantProjectLoad>(
        AiAssistantProjectLoad::Pieces{*this, m_chats, m_turns, m_chatList, m_delivery, m_transcript, *m_agentRun,
                                       *m_promptQueue},
        *m_promptRoad, *m_projectLoadSide);
    // Puts the project load beside the chat list for the session, which receives this object below
    // instead of the plain chat list.
    m_sessionChatList = std::make_unique<AiProjectLoadChatListNeighbour>(m_chatList, *m_projectLoad);
    // Takes the transcript side made earlier together with the queue and project load. The chat
    // list is given this object, not the earlier one.
    m_chatTranscriptRestoreSide = std::make_unique<AiChatTranscriptRestoreSide>(*m_chatTranscriptSide, *this, m_chats,
                                                                                *m_promptQueue, *m_projectLoad);
    // From here on a finished turn can start the chat's next queued prompt.
    m_queueDrain->target = m_promptQueue.get();
    // The chat list gets plain pointers; the objects remain owned by this controller.
    m_chatList.setNeighbours(m_chatComposerSide.get(), m_contextSides.get(), m_chatTranscriptRestoreSide.get(),
                             m_chatTurnWorkSide.get());
    // The tools send was handed to the session in the initializer list and learns only now where
    // its calls go.
    m_toolsSend.setTarget(&m_turnStartParts->questionSides);
    m_session.useNeighbours(*m_sessionChatList, m_toolsSend);
    // Billing and this class share the relay. Setting its target makes the stop path reachable
    // from billing, which was built long before it.
    m_stopRelay->setTarget(&m_turnStartParts->stop);
    // The cast is unchecked and holds because the initializer list creates exactly this type.
    // Creating another sink there would make this line undefined behaviour.
    static_cast<AiStreamContextSinkWithQuestions&>(*m_streamContext).setQuestions(&m_turnStartParts->questions);
    // The neighbours are set before the settings are loaded, so they are in place should loading
    // need them.
    m_composer.setSettingsNeighbours(m_composerSettingsNeighbours.get());
    m_composer.loadSettings();
}

bool ControllerAiAssistant::isOptimizingPrompt() const
{
    // The null test lets this be asked while the constructor is still running; the answer is then
    // false.
    return m_promptOptimization && m_promptOptimization->isOptimizing();
}

void ControllerAiAssistant::resetSessionState()
{
    // The pieces are used without null tests, so a reset needs a fully built controller. The
    // optimizing state is cleared before the session, the files and the context window.
    m_promptOptimization->clearOptimizing();
    m_session.resetSessionState();
    m_projectFiles->clearForSessionReset();
    m_contextWindow->resetForSession();
}

void ControllerAiAssistant::reloadDiskFileModels()
{
    m_projectFiles->reloadDiskFileModelsInBackground();
}

// Defined here because the nested structs are complete only in this file, and deleting them
// through their owning pointers needs the full types.
ControllerAiAssistant::~ControllerAiAssistant() = default;

void ControllerAiAssistant::dispose()
{
    // The timer and the stream are stopped while the turns still exist, and then the turns are
    // disposed. Disconnecting comes last, so notices raised by the stop still reach their
    // listeners.
    m_composer.cancelModeNoticeTimer();
    m_chatManagement->cancelStream();
    m_turns.dispose();
    for (AiSurfaceNotifier* surface : {m_streamSurface, m_editorSurface, m_usageChipSurface})
        surface->disconnect();
    // Also removes the queue's connection to changed, so a later notice no longer reaches the
    // queue. The pieces themselves live on until the destructor.
    disconnect();
}

AiAssistantComposerDraft& ControllerAiAssistant::composerDraft()
{
    return *m_composerDraft;
}

AiAssistantTurnStart& ControllerAiAssistant::turnStart()
{
    // The reference points into the turn start parts and is valid as long as this controller.
    return m_turnStartParts->start;
}

AiAssistantContextBudget& ControllerAiAssistant::contextBudget()
{
    return m_turnStartParts->budget;
}

AiPromptQueueDrain& ControllerAiAssistant::promptQueueDrain()
{
    // Hands out the queue itself, not the forwarder used during construction.
    return *m_promptQueue;
}

// The open project's folder gets the bridge and its stack files before any
// turn, so the agent finds them from its first step; a failure is logged.
void ControllerAiAssistant::ensureOrvaneStackInfrastructureForOpenProject()
{
    // value(0) gives an empty string for an empty list, so no length test is needed. With no roots
    // and a local path of " /work/app " the folder becomes "/work/app".
    QString folder = codebaseIndexRoots().value(0).trimmed();
    const std::optional<ProjectModel> project = selectedProject();
    if (folder.isEmpty() && project)
        folder = project->localDiskPath.value_or(QString()).trimmed();
    // Neither the index nor the project names a folder, so there is nothing to prepare.
    if (folder.isEmpty())
        return;
    try {
        // A folder may be known without a selected project; the type id is then empty.
        m_turnStartParts->stackInfrastructure.prepare(folder, project ? project->typeId : QString());
    } catch (const std::exception& error) {
        qCWarning(lcAgent).noquote() << QStringLiteral("ensureOrvaneStackInfrastructureForOpenProject: ") + ErrorText::of(error);
    }
}

void ControllerAiAssistant::loadForProject()
{
    m_projectLoad->loadForProject();
    // The skills are synced once the load call has returned.
    m_projectSkills->syncSkillsForProject();
}

QCoro::Task<std::optional<QString>> ControllerAiAssistant::sendPrompt(QString prompt, bool fromPromptQueue)
{
    // Not a coroutine itself: it returns the send's own task, so awaiting it awaits the send
    // directly.
    return m_promptSend->sendPrompt(std::move(prompt), fromPromptQueue);
}

AiTurnWorkspace& ControllerAiAssistant::Testing::turnWorkspace()
{
    return m_assistant.m_turnStartParts->workspace;
}

AiOutgoingWorkspaceSide& ControllerAiAssistant::Testing::outgoingWorkspace()
{
    // Same object as the send gate below, seen through another interface; state set through one
    // shows in the other.
    return *m_assistant.m_promptRoad;
}

AiSendGate& ControllerAiAssistant::Testing::sendGate()
{
    return *m_assistant.m_promptRoad;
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
    // The stop path has to finish first. Resetting before that would clear session, files and
    // context while the old turn is still being wound up. If the stop throws, the await passes the
    // exception on and the reset does not run.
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
    // The flag goes through unchanged; the stop path decides which chats it covers.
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
    // A provider that is not set means no project, instead of a call to an empty function.
    return m_selectedProject ? m_selectedProject() : std::nullopt;
}

std::optional<UserRole> ControllerAiAssistant::userRole() const
{
    return m_userRole ? m_userRole() : std::nullopt;
}

void ControllerAiAssistant::notifyUi()
{
    // One notice is enough for many changes: three calls within the same piece of work give a
    // single changed signal.
    if (m_notifyScheduled)
        return;
    m_notifyScheduled = true;
    runAfterCurrentWork(this, [this] {
        // Cleared before the signal, so a listener that calls notifyUi again schedules a further
        // notice instead of having it swallowed.
        m_notifyScheduled = false;
        Q_EMIT changed();
    });
}

void ControllerAiAssistant::notifyUiImmediate()
{
    // A notice already scheduled is not withdrawn. notifyUi followed by this call emits changed
    // now and once more after the current work.
    m_notifyScheduled = false;
    Q_EMIT changed();
}

AiAgentMode ControllerAiAssistant::effectiveAgentModeForTurn()
{
    // The mode is derived from the current turn together with the composer, so it can differ from
    // what the composer alone would say.
    return m_composer.modeForTurn(m_turns.turn());
}

bool ControllerAiAssistant::appliesProjectArtifacts()
{
    // Goes through the effective mode of the turn, so the artifact rule and the turn's mode cannot
    // disagree.
    return AiAgentModeX::appliesProjectArtifacts(effectiveAgentModeForTurn());
}

void ControllerAiAssistant::removeLocalTranscriptsOfProject(const QString& projectId)
{
    m_chats.localTranscripts().removeProject(projectId);
}

void ControllerAiAssistant::scheduleUsageChipRefresh()
{
    m_contextWindow->scheduleUsageChipRefresh();
}

void ControllerAiAssistant::cancelPendingToolsTimer()
{
    m_toolsSend.cancelPendingToolsTimer();
}

QCoro::Task<void> ControllerAiAssistant::catchUpDurableEventsForTurn(QString chatId, QString projectId)
{
    // Ids are taken by value and moved on, so the caller's strings need not last until the
    // catch-up ends.
    auto catchUp = m_agentRun->catchUpDurableEventsForTurn(std::move(chatId), std::move(projectId));
    co_await catchUp;
}

void ControllerAiAssistant::invalidateContextCaches()
{
    m_contextWindow->invalidateContextCaches();
}

void ControllerAiAssistant::maybeBackfillArtifactsFromHistory()
{
    // Started and not awaited: the caller goes on at once and learns nothing of the outcome.
    GuardedScope::start(m_generatedArtifacts->maybeBackfillArtifactsFromHistory());
}

void ControllerAiAssistant::endTranscriptHydrate()
{
    m_contextWindow->endTranscriptHydrate();
}

void ControllerAiAssistant::checkSidecarAfterTimeAway(std::chrono::milliseconds away)
{
    qInfo().noquote() << QStringLiteral("ControllerAiAssistant.onAppLifecycleResumed: away %1 ms").arg(away.count());
    // A healthy sidecar is left alone, and so is one serving a protected turn.
    GuardedScope::start(AiRuntimeLaunchHelper::ensureHealthyAfterForeground(away, appContainer().read(cursorAgentRuntime).sidecar()));
}

void ControllerAiAssistant::tryAutomaticDurableResume(const QString& chatId)
{
    // Runs on its own like the backfill above; the caller cannot tell from the return whether a
    // resume took place.
    GuardedScope::start(m_projectLoad->tryAutoResumeDurableCheckpoint(chatId));
}

bool ControllerAiAssistant::selectedChatHasOrphanUserTurn()
{
    return m_delivery.selectedChatHasOrphanUserTurn();
}

void ControllerAiAssistant::restoreRicherTranscript(const QString& chatId)
{
    m_turnFinish->restoreRicherTranscriptFromSnapshot(chatId);
}

void ControllerAiAssistant::loadMessagesForSelectedChat()
{
    m_transcript.loadMessagesForSelectedChat();
}

void ControllerAiAssistant::catchUpVisibleStreamSurface(const QString& chatId)
{
    m_streamDisplay->catchUpVisibleStreamSurface(chatId);
}

void ControllerAiAssistant::reconcileDeliveryStatuses()
{
    m_delivery.reconcileAssistantDeliveryStatuses();
}

void ControllerAiAssistant::requestFrame(std::function<void()> afterFrame)
{
    // An empty function is ignored, so callers may pass none. A given one runs after the current
    // work, not inside this call.
    if (afterFrame)
        runAfterCurrentWork(this, std::move(afterFrame));
}

void ControllerAiAssistant::ensureMinimumStreamingChrome(const QString& chatId)
{
    // A chat without a turn has no streaming chrome to keep, so the call then does nothing.
    if (AiActiveTurnSession* session = m_turns.turnOrNull(chatId))
        m_streamDisplay->ensureMinimumStreamingChrome(*session);
}

void ControllerAiAssistant::patchLiveProcessLog(const QString& chatId)
{
    // The patch runs bound to the given chat's turn, which need not be the selected chat, and
    // receives that turn's context.
    m_turns.runWithTurnSync(chatId, [this](const AiTurnContext& context) {
        m_streamDisplay->patchLiveProcessLog(context, true);
    });
}

void ControllerAiAssistant::notifyStreamSurface()
{
    // Reaches only the stream surface's listeners and does not emit changed, so the rest of the
    // interface is not refreshed by it.
    m_streamSurface->notify();
}
