#pragma once
// The assistant hub of the editor screen. It composes the assistant's pieces,
// each with one duty, and offers the screens and the other controllers one
// change-notifying object. Its pieces:
//
//   chats()     the chat list and selection, the visible transcript and its
//               local layers, question answers, last-message times
//               (ai_assistant_chats.h);
//   chatList()  loading, merging and selecting the chats: the live query,
//               tabs, drafts and the first-entry rule (ai_assistant_chat_list.h);
//   composer()  the composer's stored choices, what a turn derives from them,
//               the effective skills (ai_assistant_composer.h);
//   composerDraft()  the live composer of the selected chat: text, context
//               chips, attachments and per-chat drafts (ai_assistant_composer_draft.h);
//   turns()     running turns: the per-chat turn sessions, binding work to its
//               chat, streaming and busy state (ai_assistant_turns.h);
//   delivery()  applying a finished turn's results: delivery statuses and
//               errors, reconciliation, resume eligibility, billing
//               settlements (ai_assistant_delivery.h);
//   billing()   the money side of turns: prices, begin, debits, settlement
//               and the durable billing intents (ai_assistant_billing.h);
//   streamEvents()  applying an agent run's events to its chat's turn
//               (ai_assistant_stream_events.h);
//   streamDisplay()  the live display of running turns: throttled refresh,
//               background parses, patches, status line (ai_assistant_stream_display.h);
//   editBaselines()  the texts files had before a turn changed them
//               (ai_assistant_edit_baselines.h); liveFileDiffCards() the live
//               card of a file changed during a turn (ai_live_file_diff_cards.h);
//   agentRun()  one agent turn's run: send or resume, follow, watchdog, run
//               cap, durable checkpoint (ai_assistant_agent_run.h);
//   transcript() loading the selected chat's transcript in layers and
//               merging the cloud copy in (ai_assistant_transcript_loader.h);
//   liveDraft() the live composer draft and the per-chat drafts
//               (ai_assistant_live_draft.h);
//   session()   the project's chat session: reset, ensure, chat document
//               writes (ai_assistant_session_reset.h).
//
// The public methods are the assistant's face, one interface per role that
// uses it (ai_assistant_faces.h): callers take the face of their role. A
// method of the face forwards to its piece (controller_ai_assistant_face.cpp).
// The pieces are private: the sub-folders' files are handed the pieces they
// use, and those made before their pieces take the parts interfaces
// (chats/ai_assistant_parts.h), which the controller implements privately;
// tests reach the pieces through Testing. The small neighbour roles that only
// forward from one piece to another (the stream display's side, the turn
// context) the controller implements itself (controller_ai_assistant.cpp).

#include "controller/ai_assistant_controller/ai_assistant_faces.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_parts.h"
#include "controller/ai_assistant_controller/turn/ai_stream_display_side.h"
#include "controller/ai_assistant_controller/project/ai_assistant_foreground_resync.h"
#include "controller/ai_assistant_controller/billing/ai_assistant_billing.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chat_list.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_delivery.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_parts.h"
#include "controller/ai_assistant_controller/turn/ai_stream_display_side.h"
#include "controller/ai_assistant_controller/project/ai_assistant_foreground_resync.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_live_draft.h"
#include "controller/ai_assistant_controller/project/ai_chat_worktrees.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_session_neighbours.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_session_reset.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_transcript_loader.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/turn/ai_surface_notifier.h"
#include "controller/ai_assistant_controller/chats/ai_turn_binding.h"
#include "model/account/user_role.h"
#include "model/ai/ai_agent_mode.h"
#include "model/ai/ai_question_prompt.h"
#include "model/ai/ai_response_feedback_rating.h"
#include "model/project/project_model.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AiAgentMediaStaging;
class AiAgentWorktreeHelper;
struct AiBillingSettings;
struct AiContextUsageChip;
struct AiContextUsageReport;
class AiAgentTurnStarter;
class AiAssistantComposerDraft;
class AiAssistantConversationContext;
class AiAssistantOutgoingContext;
class AiAssistantProjectLoad;
class AiAssistantPromptQueue;
class AiChatListNeighbour;
class AiChatTranscriptSide;
class AiProjectLoadSide;
class AiAssistantPromptSend;
class AiChatTurnWorkSide;
class AiCodebaseIndexProbe;
class AiDeferredShare;
class AiInstantComposerReplies;
class AiContextWindowOfAssistant;
class AiOutgoingWorkspaceSide;
class AiPromptQueueDrain;
class AiPromptQueueSide;
class AiPromptQueueStore;
class AiSendGate;
class ApplicationPromptRoad;
class AiAssistantContextSources;
class AiAssistantContextWindow;
class AiConversationSummarizer;
class AiProjectShare;
class AiSaveCoordinator;
class AiTurnWorkState;
class AiChatComposerDraftSide;
class AiChatTranscriptLoaderSide;
class AssistantComposerDraftNeighbours;
class AssistantComposerSettingsNeighbours;
class AiAgentRunTransport;
class AiAssistantFileRevert;
class AiGeneratedArtifacts;
class AiAssistantProjectFiles;
class AiAssistantTurnFinish;
class AiProjectFilesWorkspace;
class AiTurnContextAfterTurn;
class AiTurnFinishBilling;
class AiTurnFinishWorkspace;
class AiAssistantAgentRun;
class AiAssistantContextBudget;
class AiAssistantTurnStart;
class AiAssistantStopPath;
class AiAssistantAgentQuestions;
class AiTurnStreamStopperRelay;
class AiAssistantStreamEvents;
class AiRunBillingQueue;
struct AiComposerSlashItem;
struct AiComposerContextChip;
struct AiLiveCommandSession;
struct AiPromptQueueItem;
struct AiUserMessageDeliveryUi;
struct ChatPendingAttachmentModel;
struct FileModel;
struct ParsedAiChatDisplay;
enum class ProjectExplorerTargetKind;
class AiAssistantEditBaselines;
class AiAssistantStreamDisplay;
class ApplicationEditBaselineSources;
class AiLiveFileDiffCards;
class AiStreamTurnContextSink;
class AiChatMessageState;
class AiChatMessageEdits;
class AiPromptOptimization;
class AiProjectSkills;
class AiPromptOptimizationNeighbours;
class AiChatManagement;
class AiFailedTurnRecovery;
class AiTurnRestoreFromRunLog;

class ControllerAiAssistant : public QObject,
                              public AiAssistantChatsFace,
                              public AiAssistantComposerFace,
                              public AiAssistantToolbarFace,
                              public AiAssistantSkillsFace,
                              public AiAssistantTurnFace,
                              public AiAssistantMessagesFace,
                              public AiAssistantEditorFace,
                              public AiAssistantWiringFace,
                              public AiAssistantHost,
                              private AiAssistantChatParts,
                              private AiAssistantContextParts,
                              private AiStreamDisplaySide,
                              private AiTurnContextNeighbour,
                              private AiForegroundSide {
    Q_OBJECT
public:
    ControllerAiAssistant();
    ~ControllerAiAssistant() override;

    static constexpr std::chrono::seconds autoScrollSuppression = AiAssistantChats::autoScrollSuppression;
    static constexpr int maxRecentModels = AiAssistantComposer::maxRecentModels;

    // --- Neighbours -----------------------------------------------------------
    // Where the open project comes from (the project controller; tests set their own).
    void setSelectedProjectSource(std::function<std::optional<ProjectModel>()> source) override
    {
        m_selectedProject = std::move(source);
    }
    // Where the signed-in user's role comes from (the account controller; tests set their own).
    void setUserRoleSource(std::function<std::optional<UserRole>()> source) override { m_userRole = std::move(source); }
    std::optional<ProjectModel> selectedProject() const override;
    std::optional<UserRole> userRole() const override;

    // --- Notification ---------------------------------------------------------
    // At most one notification per pass of the event loop.
    void notifyUi() override;
    void notifyUiImmediate() override;
    AiSurfaceNotifier& streamSurface() override { return *m_streamSurface; }
    AiSurfaceNotifier& editorSurface() override { return *m_editorSurface; }
    AiSurfaceNotifier& usageChipSurface() override { return *m_usageChipSurface; }
    void notifyUsageChip() override { m_usageChipSurface->notify(); }

    // --- Chats and transcript -------------------------------------------------
    // A new draft chat with `title` (a numbered default when none), selected;
    // answers its id, or none while the chat list is still loading or no
    // project is open.
    QCoro::Task<std::optional<QString>> createChat(std::optional<QString> title = std::nullopt) override
    {
        co_return m_chatList.createChat(std::move(title));
    }
    void selectChat(const QString& chatId) override { m_chatList.selectChat(chatId); }
    void closeChatTab(const QString& chatId) override { m_chatList.closeChatTab(chatId); }
    // Right after the dashboard created a project: its first entry opens a draft chat.
    void armOpenDefaultChatOnFirstEntry(const QString& projectId) override
    {
        m_chatList.armOpenDefaultChatOnFirstEntry(projectId);
    }
    void suppressTranscriptAutoScroll() override { m_chats.suppressTranscriptAutoScroll(); }
    bool isTranscriptAutoScrollSuppressed() const override { return m_chats.isTranscriptAutoScrollSuppressed(); }

    // --- Turns ----------------------------------------------------------------
    bool hasPendingChatTurnWork() const override { return m_turns.hasPendingChatTurnWork(); }
    bool isOptimizingPrompt() const override;
    // The composer's prompt rewrite (ai_prompt_optimization.h).
    AiPromptOptimization& promptOptimization() override { return *m_promptOptimization; }
    // Sends `prompt` as a user message in the selected chat; answers none on
    // success, else a text for the user.
    // `fromPromptQueue`: a queued prompt, whose chips are in its text already.
    QCoro::Task<std::optional<QString>> sendPrompt(QString prompt, bool fromPromptQueue = false) override;
    QCoro::Task<void> abortActiveTurnForWorkspaceLeave() override;
    QCoro::Task<void> prepareForProjectSwitch() override;
    // The user's Stop: the selected chat's turn, or every busy chat's when `allChats`.
    QCoro::Task<void> stopStreaming(bool allChats = false) override;
    // A question card's answer; none, or the text the card shows.
    QCoro::Task<std::optional<QString>> submitQuestionAnswer(QString messageId, std::optional<QString> typedText,
                                                             AiQuestionPrompt question, QStringList selectedOptionIds) override;
    bool isStreaming() override { return m_turns.isStreaming(); }
    bool isStreamingInSelectedChat() override { return m_turns.isStreamingInSelectedChat(); }
    bool anyTurnBusy() const override { return m_turns.anyTurnBusy(); }
    bool isSelectedChatTurnBusy() override { return m_turns.isSelectedChatTurnBusy(); }
    // The selected chat shows its orchestration phases, or its status line is
    // an internal phase by the turn-phase or the delivery rules.
    bool isInternalTurnPhase() override { return m_turns.isInternalTurnPhase(); }
    // The plan of the selected chat's turn, for the streaming message view.
    std::optional<AiTurnPlan> activeTurnPlan() override { return m_turns.activeTurnPlan(); }
    // Who keeps the live diff card of a path changed during a turn (the
    // controller sets its own; tests set theirs).
    void setLiveFileDiffCardHandler(std::function<void(const AiTurnContext&, const QString&)> handler) override
    {
        m_turns.setLiveFileDiffCardHandler(std::move(handler));
    }
    // A file changed on disk while the selected chat's turn is busy: its live
    // diff card is refreshed, bound to that chat.
    void noteDiskEditDuringActiveTurn(const QString& path) override { m_turns.noteDiskEditDuringActiveTurn(path); }
    // The bound turn's own mode, else the composer's.
    AiAgentMode effectiveAgentModeForTurn() override;
    // The turn's mode writes into the project (agent, debug, multitask).
    bool appliesProjectArtifacts() override;
    void removeLocalTranscriptsOfProject(const QString& projectId) override;
    // The settlement of a stopped turn (the billing's; tests set their own).
    void setTurnBillingSettlementRunner(std::function<QCoro::Task<void>(QString, QVariantMap)> runner) override
    {
        m_delivery.setTurnBillingSettlementRunner(std::move(runner));
    }
    // Ends the controller: every turn, stream and timer stops; not used again.
    void dispose() override;

    // --- Composer -------------------------------------------------------------
    bool usesFullAiModelCatalog() const override { return m_composer.usesFullAiModelCatalog(); }
    AiModelSettingsCapabilities modelSettingsCapabilities() const override { return m_composer.modelSettingsCapabilities(); }
    bool thinkingEnabled() const override { return m_composer.thinkingEnabled(); }
    AiModelEffort modelEffort() const override { return m_composer.modelEffort(); }
    bool canOpenSkillMenu() const override { return m_composer.canOpenSkillMenu(); }
    void refreshEffectiveSkill(bool notify = true) override { m_composer.refreshEffectiveSkill(notify); }
    QStringList effectiveSkillIds() const override { return m_composer.effectiveSkillIds(); }
    // The toolbar's model and guidance choices.
    QString modelDisplayLabel() const override { return m_composer.modelDisplayLabel(); }
    QString skillDisplayLabel() const override { return m_composer.skillDisplayLabel(); }
    AiMemberModelTier memberModelTier() const override { return m_composer.memberModelTier(); }
    bool autoModel() const override { return m_composer.autoModel(); }
    bool maxMode() const override { return m_composer.maxMode(); }
    bool fastMode() const override { return m_composer.fastMode(); }
    const QString& selectedModelId() const override { return m_composer.selectedModelId(); }
    int contextTokenBudget() const override { return m_composer.contextTokenBudget(); }
    void setAgentMode(AiAgentMode mode) override { m_composer.setAgentMode(mode); }
    void setAutoModel(bool on) override { m_composer.setAutoModel(on); }
    void setMaxMode(bool on) override { m_composer.setMaxMode(on); }
    void setSelectedModelId(const QString& modelId) override { m_composer.setSelectedModelId(modelId); }
    void setMemberModelTier(AiMemberModelTier tier) override { m_composer.setMemberModelTier(tier); }
    void setFastMode(bool on) override { m_composer.setFastMode(on); }
    void setThinkingEnabled(bool on) override { m_composer.setThinkingEnabled(on); }
    void setModelEffort(AiModelEffort effort) override { m_composer.setModelEffort(effort); }
    void refreshDiscoveredCustomSkills(const QString& projectRoot, bool notify = true) override
    {
        m_composer.refreshDiscoveredCustomSkills(projectRoot, notify);
    }
    AiBillingSettings billingSettings() const override;
    QList<AiCustomSkill> discoveredCustomSkills() const override { return m_composer.discoveredCustomSkills(); }
    QStringList enabledCustomSkillFolderIds() const override { return m_composer.enabledCustomSkillFolderIds(); }
    std::optional<QString> selectedContextBudgetTierId() override;
    void setContextBudgetTier(const QString& tierId) override;
    bool mayEditProjectSkills() const override;
    // The context window's usage, as the header's chip and panel show it.
    AiContextUsageChip usageChip() const override;
    std::optional<AiContextUsageReport> usageReport() const override;
    // Zero while nothing runs; else a fresh snapshot, in the background.
    void ensureUsageChipFresh() override;
    // The report the usage panel shows before the chip's first snapshot.
    AiContextUsageReport usagePanelFallbackReport() override;
    void clearContextExclusions() override;
    // The project's built-in standards apply.
    bool projectSkillsEnabled() const override { return m_composer.orvaneSkillEnabled(); }
    // After every change of the signed-in user.
    void reconcileSkillForAccount() override { m_composer.refreshEffectiveSkill(true); }
    // The open project's skill choices and custom skills (ai_project_skills.h).
    AiProjectSkills& projectSkills() override { return *m_projectSkills; }
    // After staff changed the signed-in user's personal agent key.
    void onPersonalCursorApiKeyUpdated() override { m_billing.onPersonalCursorApiKeyUpdated(); }
    // Where the composer's short notices (the worktree set-up notice) show.
    void setComposerNoticeSink(std::function<void(const QString&)> sink) override
    {
        m_composer.setNoticeSink(std::move(sink));
    }

    // --- The editor's lifecycle -----------------------------------------------
    // Some chat of the open project has agent edits waiting in its worktree.
    bool hasPendingWorktreeApply() const override { return m_chatWorktrees->hasPendingWorktreeApply(); }
    // The chats' isolated worktrees (project/ai_chat_worktrees.h).
    AiChatWorktrees& chatWorktrees() override { return *m_chatWorktrees; }
    // When the user leaves the project's workspace.
    QCoro::Task<void> discardAllWorktreesForProject() override { return m_session.discardAllWorktreesForProject(); }
    // After the editor closed its project, before a project switch and when
    // the open project is deleted.
    void resetSessionState() override;
    // At the editor's boot, on return to the foreground and on window focus.
    void ensureSessionForOpenProject() override { m_session.ensureSessionForOpenProject(); }
    // Reads the project's files from disk again (a failure is logged).
    void reloadDiskFileModels() override;
    void loadForProject() override;
    // The editor opens a project whose chats are loaded later in its start.
    void beginProjectOpen() override { m_chatList.markLoadingUntilProjectLoad(); }
    // The editor's lifecycle calls; each may be called repeatedly.
    void ensureOrvaneStackInfrastructureForOpenProject() override;
    void onAppLifecycleResumed() override;
    void onAppLifecyclePaused() override;
    void onWindowFocusGained() override;


    // --- The panel's face -----------------------------------------------------
    // What the assistant panel and the editor read of the assistant and ask of
    // it, each method an override of its role's face (ai_assistant_faces.h).

    // The chats and their tabs.
    bool isChatsLoading() const override;
    bool isChatSwitchInProgress() const override;
    bool hasOpenConversation() const override;
    bool isSelectedChatDraft() const override;
    std::optional<QString> selectedChatId() const override;
    const ChatSessionModel* chatSessionById(const QString& chatId) const override;
    QList<AiChatTabStripEntry> chatTabStripEntries() const override;
    QList<ChatSessionModel> chatHistorySessions() const override;
    bool isChatSessionBusy(const QString& chatId) const override;
    void reorderOpenChatTabs(int from, int to) override;
    // Each answers none, or the text for the user.
    QCoro::Task<std::optional<QString>> renameChat(QString chatId, QString title) override;
    QCoro::Task<std::optional<QString>> toggleChatPinned(QString chatId) override;
    QCoro::Task<std::optional<QString>> toggleChatFavorite(QString chatId) override;
    QCoro::Task<std::optional<QString>> deleteChat(QString chatId) override;

    // The selected chat's transcript and the project load around it.
    const QList<MessageModel>& messages() const override;
    bool isMessagesLoading() const override;
    bool isFilesLoading() const override;
    bool isSelectedChatRestorePending() const override;
    bool isSelectedChatTurnFinishing() const override;
    std::optional<QString> cloudShareNotice() const override;
    QStringList editedFilePathsForSelectedChat() override;

    // The composer of the selected chat.
    AiAgentMode agentMode() const override;
    const std::optional<QString>& modeNotice() const override;
    const QString& promptText() const override;
    void setPromptText(const QString& text, bool notify = true) override;
    QList<AiComposerContextChip> composerContextChips() const override;
    QList<ChatPendingAttachmentModel> pendingAttachments() const override;
    int composerFocusRequestCount() const override;
    const std::optional<QString>& composerError() const override;
    void clearComposerError() override;
    void applyComposerSlashSelection(const AiComposerSlashItem& item, int triggerStart, int caretOffset) override;
    void removeComposerContextChip(const QString& chipId) override;
    void addExplorerTargetToPrompt(ProjectExplorerTargetKind kind, const QString& path) override;
    std::optional<QString> attachDroppedPaths(const QStringList& paths) override;
    QCoro::Task<std::optional<QString>> pickAndAttachFiles() override;
    void removePendingAttachment(const QString& attachmentId) override;

    // The selected chat's prompt queue.
    QList<AiPromptQueueItem> promptQueueItems() const override;
    int queuedPromptCount(const QString& chatId) const override;
    int queuedPromptCountForChat(const QString& chatId) const override;
    bool canQueueInSelectedChat() const override;
    bool isEditingQueuedPromptInSelectedChat() const override;
    std::optional<QString> editingQueuedPromptId() const override;
    // Queues `text` in the selected chat; false when it cannot be queued.
    bool enqueuePrompt(const QString& text) override;
    void reorderQueuedPrompt(int oldIndex, int newIndex) override;
    void removeQueuedPrompt(const QString& itemId) override;
    void restoreQueuedPromptToComposer(const QString& itemId) override;
    void clearPromptQueue() override;
    QCoro::Task<std::optional<QString>> sendQueuedPromptNow(QString itemId) override;

    // The running turn's live display.
    std::optional<ParsedAiChatDisplay> liveStreamDisplay() override;
    std::optional<QString> streamingStatusLabel() override;
    std::optional<QDateTime> streamStartedAt() override;
    QHash<QString, AiLiveCommandSession> liveCommandSessions() override;

    // What each message shows and allows, and the actions on messages.
    AiUserMessageDeliveryUi userMessageDeliveryUi(const QString& userMessageId) const override;
    bool hasAssistantReplyAfterUserMessage(const QString& userMessageId) const override;
    std::optional<QString> userMessageIdPrecedingAssistant(const QString& assistantMessageId) const override;
    bool isMessageExcludedFromContext(const QString& messageId) const override;
    bool isSupersededAssistantDuringActiveTurn(const QString& assistantMessageId) const override;
    bool shouldShowCompletedAssistantActions(const QString& assistantMessageId) const override;
    std::optional<QString> toggleMessageInContext(const QString& messageId) override;
    // The answer given to a question card's question, if any.
    std::optional<QString> questionAnswerFor(const QString& messageId, const QString& questionId) const override;
    QCoro::Task<std::optional<QString>> forkChatFromMessage(QString messageId) override;
    QCoro::Task<std::optional<QString>> retryAssistantResponse(QString userMessageId) override;
    QCoro::Task<std::optional<QString>> editFailedUserMessage(QString userMessageId) override;
    QCoro::Task<std::optional<QString>> deleteFailedUserMessage(QString userMessageId) override;
    bool canBuildPlanForMessage(const QString& messageId) const override;
    std::optional<QString> planBodyForMessage(const QString& messageId) const override;
    void updatePlanBodyForMessage(const QString& body, const QString& messageId) override;
    void togglePlanChecklistItem(int lineIndex, const QString& messageId) override;
    QCoro::Task<std::optional<QString>> buildPlanFromMessage(QString messageId, bool parallel) override;
    bool shouldShowResponseFeedback(const QString& assistantMessageId) const override;
    QCoro::Task<void> prefetchResponseFeedbackStatus(QString messageId) override;
    QCoro::Task<std::optional<QString>> submitResponseFeedback(QString messageId, QString comment,
                                                               AiResponseFeedbackRating rating) override;
    AiMessageDisplayCache& messageDisplays() override { return m_chats.messageDisplays(); }
    AiWorkLogExpansionStore& workLogExpansions() override { return *m_workLogExpansions; }

    // The project's files as the assistant has them, and the baselines the
    // selected chat's turn keeps for its diff cards.
    QList<FileModel> effectiveFileModels() const override;
    QString contentForPath(const QString& path) const override;
    void updateFileContentLocal(const QString& path, const QString& content, bool invalidateContext = true,
                                bool notify = true) override;
    QCoro::Task<void> registerNewFileLocal(QString path, QString content) override;
    QCoro::Task<void> renameFileLocal(QString oldPath, QString newPath) override;
    QCoro::Task<void> deleteFileLocal(QString path) override;
    FileBaselines streamBaselinesForDisplay() override;
    FileBaselines userBaselinesForPendingTurn() override;
    FileBaselines storedChatFileBaselines() const override;
    bool turnRecordsNewFile(const QString& path) override;
    // Who hears of each file the agent writes (the editor's dependency assist).
    void setAgentFileWriteHandler(std::function<void(const QString&)> handler) override;

    // The pieces a test reaches that the screens do not.
    class Testing;

    void watchChanges(QObject* receiver, std::function<void()> onChange) override
    {
        connect(this, &ControllerAiAssistant::changed, receiver, std::move(onChange));
    }

Q_SIGNALS:
    void changed();

private:
    // --- The pieces -----------------------------------------------------------
    // The controller as the neighbours made before their parts reach those
    // parts (chats/ai_assistant_parts.h).
    AiAssistantChatParts& chatParts() { return *this; }
    AiAssistantContextParts& contextParts() { return *this; }
    // The stream display's side: the usage chip's refresh is the context
    // window's, the tool timer is the tools sender's, and the catch-up of
    // logged events is the agent run's.
    AiStreamDisplaySide& streamDisplaySide() { return *this; }
    void scheduleUsageChipRefresh() override;
    void cancelPendingToolsTimer() override;
    QCoro::Task<void> catchUpDurableEventsForTurn(QString chatId, QString projectId) override;
    // The context as the transcript loader, the project files, the file
    // revert, the turn finish and the stop path reach it: the context window's
    // caches and the usage-chip refresh deferred for a transcript load, and
    // the artifact back-fill once a transcript was rebuilt from the store.
    AiTurnContextNeighbour& turnContext() { return *this; }
    void invalidateContextCaches() override;
    void maybeBackfillArtifactsFromHistory() override;
    void endTranscriptHydrate() override;
    // The foreground resync's side: the automatic durable resume of a chat
    // (the project load's), the orphan check (the delivery's), the
    // richer-transcript restore (the turn finish's), and the live stream
    // surface's catch-up and "Working…" placeholder (the display's). Its
    // ensureSessionForOpenProject is the face's.
    AiForegroundSide& foregroundSide() { return *this; }
    void checkSidecarAfterTimeAway(std::chrono::milliseconds away) override;
    void tryAutomaticDurableResume(const QString& chatId) override;
    bool selectedChatHasOrphanUserTurn() override;
    void restoreRicherTranscript(const QString& chatId) override;
    void loadMessagesForSelectedChat() override;
    void catchUpVisibleStreamSurface(const QString& chatId) override;
    void reconcileDeliveryStatuses() override;
    void requestFrame(std::function<void()> afterFrame) override;
    void ensureMinimumStreamingChrome(const QString& chatId) override;
    void patchLiveProcessLog(const QString& chatId) override;
    void notifyStreamSurface() override;
    // The assistant's own: the sub-folders' files reach them through
    // the pieces they are handed (or the parts interfaces), tests through
    // Testing; everybody else uses the faces.
    AiAssistantChats& chats() override { return m_chats; }
    const AiAssistantChats& chats() const { return m_chats; }
    AiAssistantChatList& chatList() override { return m_chatList; }
    const AiAssistantChatList& chatList() const { return m_chatList; }
    AiAssistantComposer& composer() override { return m_composer; }
    const AiAssistantComposer& composer() const { return m_composer; }
    // The live composer of the selected chat: text, chips, attachments, drafts.
    AiAssistantComposerDraft& composerDraft() override;
    AiAssistantTurns& turns() override { return m_turns; }
    const AiAssistantTurns& turns() const { return m_turns; }
    AiAssistantDelivery& delivery() { return m_delivery; }
    const AiAssistantDelivery& delivery() const { return m_delivery; }
    AiAssistantBilling& billing() override { return m_billing; }
    AiAssistantStreamEvents& streamEvents() override { return *m_streamEvents; }
    // The live display of running turns and the edit baselines of their cards.
    AiAssistantStreamDisplay& streamDisplay() { return *m_streamDisplay; }
    AiAssistantEditBaselines& editBaselines() { return *m_editBaselines; }
    AiLiveFileDiffCards& liveFileDiffCards() { return *m_liveCards; }
    AiAssistantAgentRun& agentRun() { return *m_agentRun; }
    // The agent turn start: from a launched prompt to the run and the turn's end.
    AiAssistantTurnStart& turnStart();
    // The chats' context budgets and the usage kept per chat.
    AiAssistantContextBudget& contextBudget() override;
    // Stop, abort, cancel and transport failure of turns.
    AiAssistantStopPath& stopPath();
    // The agent's questions to the user during a turn and their answers.
    AiAssistantAgentQuestions& agentQuestions();
    AiAssistantTranscriptLoader& transcript() { return m_transcript; }
    const AiAssistantTranscriptLoader& transcript() const { return m_transcript; }
    AiAssistantLiveDraft& liveDraft() override { return m_liveDraft; }
    const AiAssistantLiveDraft& liveDraft() const { return m_liveDraft; }
    AiAssistantSession& session() override { return m_session; }
    // The project's files as the assistant sees them, edited-file lists and
    // turn baselines (ai_assistant_project_files.h).
    AiAssistantProjectFiles& projectFiles() override { return *m_projectFiles; }
    // Taking back a turn's writes that must not stand (ai_assistant_file_revert.h).
    AiAssistantFileRevert& fileRevert() { return *m_fileRevert; }
    // The after-stream steps and the finish of a turn (ai_assistant_turn_finish.h).
    AiAssistantTurnFinish& turnFinish() { return *m_turnFinish; }
    // The conversation's turns, summary, working memory, the agent's folder
    // and the chat's edited files (ai_assistant_conversation_context.h).
    AiAssistantConversationContext& conversationContext() { return *m_conversation; }
    // A turn's context preparation (ai_assistant_outgoing_context.h).
    AiAssistantOutgoingContext& outgoingContext() { return *m_outgoing; }
    // A prompt's road to the agent turn (ai_assistant_prompt_send.h).
    AiAssistantPromptSend& promptSend() { return *m_promptSend; }
    // The per-chat prompt queue (ai_assistant_prompt_queue.h).
    AiAssistantPromptQueue& promptQueue() { return *m_promptQueue; }
    AiPromptQueueDrain& promptQueueDrain();
    // The project load and the automatic resume of a shown chat (ai_assistant_project_load.h).
    AiAssistantProjectLoad& projectLoad() { return *m_projectLoad; }
    // The restore of a turn an earlier run of the program lost (ai_turn_restore_from_run_log.h).
    AiTurnRestoreFromRunLog& turnRestore() { return *m_turnRestore; }
    // The context window, the usage report and chip, compaction and summary.
    AiAssistantContextWindow& contextWindow() override { return *m_contextWindow; }
    // The project's cloud share after AI turns, once no chat has turn work
    // (the finish road reaches it as AiDeferredShare).
    AiSaveCoordinator& saveCoordinator() { return *m_saveCoordinator; }
    // What each message shows and allows, its questions, feedback and plan
    // (ai_chat_message_state.h); the actions on messages (ai_chat_message_edits.h);
    // renaming, pinning and deleting chats and stopping everything
    // (ai_chat_management.h); the recovery of failed turns, feedback and
    // building plans (ai_failed_turn_recovery.h).
    AiChatMessageState& messageState() { return *m_messageState; }
    AiChatMessageEdits& messageEdits() { return *m_messageEdits; }
    AiChatManagement& chatManagement() { return *m_chatManagement; }
    AiFailedTurnRecovery& failedTurnRecovery() { return *m_failedTurnRecovery; }
    // A reply's generated artifacts and their back-fill (ai_generated_artifacts.h).
    AiGeneratedArtifacts& generatedArtifacts() { return *m_generatedArtifacts; }
    AiToolsSendNeighbour& toolsSend() { return m_toolsSend; }


    std::function<std::optional<ProjectModel>()> m_selectedProject;
    std::function<std::optional<UserRole>()> m_userRole;
    bool m_notifyScheduled = false;
    AiSurfaceNotifier* m_streamSurface;
    AiSurfaceNotifier* m_editorSurface;
    AiSurfaceNotifier* m_usageChipSurface;
    // Declared in the order they depend on each other.
    AiAssistantChats m_chats;
    AiAssistantComposer m_composer;
    AiAssistantTurns m_turns;
    AiAssistantDelivery m_delivery;
    AiAssistantChatList m_chatList;
    std::unique_ptr<AssistantComposerDraftNeighbours> m_composerDraftNeighbours;
    std::unique_ptr<AiAssistantComposerDraft> m_composerDraft;
    std::unique_ptr<AssistantComposerSettingsNeighbours> m_composerSettingsNeighbours;
    // The tool sender of the agent questions, made with the turn start.
    AiToolsSendForward m_toolsSend;
    std::shared_ptr<AiTurnStreamStopperRelay> m_stopRelay;
    AiAssistantBilling m_billing;
    std::unique_ptr<AiRunBillingQueue> m_runBilling;
    std::unique_ptr<ApplicationEditBaselineSources> m_editBaselineSources;
    std::unique_ptr<AiAssistantEditBaselines> m_editBaselines;
    std::unique_ptr<AiAssistantStreamDisplay> m_streamDisplay;
    std::unique_ptr<AiLiveFileDiffCards> m_liveCards;
    std::unique_ptr<AiStreamTurnContextSink> m_streamContext;
    std::unique_ptr<AiAgentRunTransport> m_runTransport;
    std::unique_ptr<AiAssistantStreamEvents> m_streamEvents;
    std::unique_ptr<AiAssistantAgentRun> m_agentRun;
    // The context window as the turn's preparation, the budget and the chat
    // list reach it; it outlives the turn's parts, whose budget reads it.
    std::unique_ptr<AiContextWindowOfAssistant> m_contextSides;
    struct TurnStartParts;
    std::unique_ptr<TurnStartParts> m_turnStartParts;
    AiAssistantTranscriptLoader m_transcript;
    AiAssistantLiveDraft m_liveDraft;
    std::unique_ptr<AiChatWorktreesSide> m_worktreesSide;
    std::unique_ptr<AiAgentWorktreeHelper> m_worktreeHelper;
    std::unique_ptr<AiChatWorktrees> m_chatWorktrees;
    AiAssistantSession m_session;
    std::unique_ptr<AiChatComposerDraftSide> m_chatComposerSide;
    std::unique_ptr<AiChatTranscriptLoaderSide> m_chatTranscriptSide;
    std::unique_ptr<AiProjectFilesWorkspace> m_projectFilesWorkspace;
    std::unique_ptr<AiAssistantProjectFiles> m_projectFiles;
    std::unique_ptr<AiAssistantFileRevert> m_fileRevert;
    std::unique_ptr<AiTurnFinishWorkspace> m_finishWorkspace;
    std::unique_ptr<AiTurnFinishBilling> m_finishBilling;
    std::unique_ptr<AiTurnContextAfterTurn> m_contextAfterTurn;
    struct QueueDrainForward;
    std::unique_ptr<QueueDrainForward> m_queueDrain;
    std::unique_ptr<AiAssistantTurnFinish> m_turnFinish;
    // The prompt's road: conversation context, preparation, send and queue.
    std::unique_ptr<AiCodebaseIndexProbe> m_indexProbe;
    // The application side of the whole road (ai_prompt_send_app_neighbours.h).
    std::unique_ptr<ApplicationPromptRoad> m_promptRoad;
    std::unique_ptr<AiAssistantConversationContext> m_conversation;
    std::unique_ptr<AiAssistantOutgoingContext> m_outgoing;
    std::unique_ptr<AiInstantComposerReplies> m_instantReplies;
    std::unique_ptr<AiAgentMediaStaging> m_agentMedia;
    std::unique_ptr<AiAssistantPromptSend> m_promptSend;
    std::unique_ptr<AiPromptQueueStore> m_promptQueueStore;
    std::unique_ptr<AiWorkLogExpansionStore> m_workLogExpansions;
    std::unique_ptr<AiPromptQueueSide> m_promptQueueSide;
    std::unique_ptr<AiAssistantPromptQueue> m_promptQueue;
    std::unique_ptr<AiChatTurnWorkSide> m_chatTurnWorkSide;
    std::unique_ptr<AiTurnRestoreFromRunLog> m_turnRestore;
    std::unique_ptr<AiProjectLoadSide> m_projectLoadSide;
    std::unique_ptr<AiAssistantProjectLoad> m_projectLoad;
    std::unique_ptr<AiChatListNeighbour> m_sessionChatList;
    std::unique_ptr<AiChatTranscriptSide> m_chatTranscriptRestoreSide;
    std::unique_ptr<AiAssistantContextSources> m_contextSources;
    std::unique_ptr<AiConversationSummarizer> m_conversationSummarizer;
    std::unique_ptr<AiAssistantContextWindow> m_contextWindow;
    std::unique_ptr<AiTurnWorkState> m_turnWorkState;
    std::unique_ptr<AiProjectShare> m_projectShare;
    std::unique_ptr<AiSaveCoordinator> m_saveCoordinator;
    std::unique_ptr<AiChatMessageState> m_messageState;
    std::unique_ptr<AiChatMessageEdits> m_messageEdits;
    std::unique_ptr<AiChatManagement> m_chatManagement;
    std::unique_ptr<AiFailedTurnRecovery> m_failedTurnRecovery;
    std::unique_ptr<AiGeneratedArtifacts> m_generatedArtifacts;
    std::unique_ptr<AiPromptOptimizationNeighbours> m_promptOptimizationApp;
    std::unique_ptr<AiPromptOptimization> m_promptOptimization;
    std::unique_ptr<AiProjectSkills> m_projectSkills;
};

class AiTurnWorkspace;

class ControllerAiAssistant::Testing {
public:
    explicit Testing(ControllerAiAssistant& assistant) : m_assistant(assistant) {}
    // The parts as the neighbours made before them see them (chats/ai_assistant_parts.h).
    AiAssistantChatParts& chatParts() { return m_assistant.chatParts(); }
    AiAssistantContextParts& contextParts() { return m_assistant.contextParts(); }
    AiTurnContextNeighbour& turnContext() { return m_assistant.turnContext(); }
    // The workspace around a turn that the controller's turn start uses.
    AiTurnWorkspace& turnWorkspace();
    // The pieces.
    AiAssistantChats& chats() { return m_assistant.chats(); }
    AiAssistantChatList& chatList() { return m_assistant.chatList(); }
    AiAssistantComposer& composer() { return m_assistant.composer(); }
    AiAssistantComposerDraft& composerDraft() { return m_assistant.composerDraft(); }
    AiAssistantTurns& turns() { return m_assistant.turns(); }
    AiAssistantDelivery& delivery() { return m_assistant.delivery(); }
    AiAssistantBilling& billing() { return m_assistant.billing(); }
    AiAssistantStreamEvents& streamEvents() { return m_assistant.streamEvents(); }
    AiAssistantStreamDisplay& streamDisplay() { return m_assistant.streamDisplay(); }
    AiAssistantEditBaselines& editBaselines() { return m_assistant.editBaselines(); }
    AiLiveFileDiffCards& liveFileDiffCards() { return m_assistant.liveFileDiffCards(); }
    AiAssistantAgentRun& agentRun() { return m_assistant.agentRun(); }
    AiAssistantTurnStart& turnStart() { return m_assistant.turnStart(); }
    AiAssistantContextBudget& contextBudget() { return m_assistant.contextBudget(); }
    AiAssistantStopPath& stopPath() { return m_assistant.stopPath(); }
    AiAssistantAgentQuestions& agentQuestions() { return m_assistant.agentQuestions(); }
    AiAssistantTranscriptLoader& transcript() { return m_assistant.transcript(); }
    AiAssistantLiveDraft& liveDraft() { return m_assistant.liveDraft(); }
    AiAssistantSession& session() { return m_assistant.session(); }
    AiAssistantProjectFiles& projectFiles() { return m_assistant.projectFiles(); }
    AiAssistantFileRevert& fileRevert() { return m_assistant.fileRevert(); }
    AiAssistantTurnFinish& turnFinish() { return m_assistant.turnFinish(); }
    AiAssistantConversationContext& conversationContext() { return m_assistant.conversationContext(); }
    AiAssistantOutgoingContext& outgoingContext() { return m_assistant.outgoingContext(); }
    AiAssistantPromptSend& promptSend() { return m_assistant.promptSend(); }
    AiAssistantPromptQueue& promptQueue() { return m_assistant.promptQueue(); }
    AiPromptQueueDrain& promptQueueDrain() { return m_assistant.promptQueueDrain(); }
    AiAssistantProjectLoad& projectLoad() { return m_assistant.projectLoad(); }
    AiTurnRestoreFromRunLog& turnRestore() { return m_assistant.turnRestore(); }
    AiAssistantContextWindow& contextWindow() { return m_assistant.contextWindow(); }
    AiSaveCoordinator& saveCoordinator() { return m_assistant.saveCoordinator(); }
    AiChatMessageState& messageState() { return m_assistant.messageState(); }
    AiChatMessageEdits& messageEdits() { return m_assistant.messageEdits(); }
    AiChatManagement& chatManagement() { return m_assistant.chatManagement(); }
    AiFailedTurnRecovery& failedTurnRecovery() { return m_assistant.failedTurnRecovery(); }
    AiGeneratedArtifacts& generatedArtifacts() { return m_assistant.generatedArtifacts(); }
    AiToolsSendNeighbour& toolsSend() { return m_assistant.toolsSend(); }
    AiInstantComposerReplies& instantReplies() { return *m_assistant.m_instantReplies; }
    // The folder and projects the outgoing turn's reference lookup reads.
    AiOutgoingWorkspaceSide& outgoingWorkspace();
    // What a send and a resume must pass.
    AiSendGate& sendGate();

private:
    ControllerAiAssistant& m_assistant;
};
