#pragma once
// The assistant's face: one interface per role that uses it. The panel's
// parts take the face of their part (the header and transcript, the
// composer, the toolbar, the skills and usage, the running turn, the
// messages), the editor screen takes the editor's, the app's wiring the
// wiring's; ControllerAiAssistant implements them all
// (controller_ai_assistant.h, forwarding in controller_ai_assistant_face.cpp)
// and tests reach its parts through ControllerAiAssistant::Testing. A new
// caller takes the face of its role; a new method goes to the face of the
// role that needs it, never to a face it does not serve.

#include "controller/ai_assistant_controller/chats/ai_assistant_chat_list.h"
#include "controller/ai_assistant_controller/chats/ai_turn_binding.h"
#include "model/account/user_role.h"
#include "model/ai/ai_agent_mode.h"
#include "model/ai/ai_model_effort.h"
#include "model/ai/ai_question_prompt.h"
#include "model/ai/ai_response_feedback_rating.h"
#include "model/chat/chat_session_model.h"
#include "model/message/message_model.h"
#include "model/project/project_model.h"
#include "services/ai/context/ai_custom_skill_helper.h"
#include "services/ai/core/ai_turn_plan.h"
#include "services/ai/models/ai_model_catalog.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class AiChatWorktrees;
class AiMessageDisplayCache;
class AiProjectSkills;
class AiPromptOptimization;
class AiSurfaceNotifier;
class AiWorkLogExpansionStore;
class QObject;
enum class ProjectExplorerTargetKind;
struct AiBillingSettings;
struct AiComposerContextChip;
struct AiComposerSlashItem;
struct AiContextUsageChip;
struct AiContextUsageReport;
struct AiLiveCommandSession;
struct AiPromptQueueItem;
struct AiUserMessageDeliveryUi;
struct ChatPendingAttachmentModel;
struct FileModel;
struct ParsedAiChatDisplay;

// The panel's header and transcript: the chats and their tabs, the mode toast,
// the selected chat's transcript and the project load around it.
class AiAssistantChatsFace {
public:
    virtual QCoro::Task<std::optional<QString>> createChat(std::optional<QString> title = std::nullopt) = 0;
    virtual void selectChat(const QString& chatId) = 0;
    virtual void closeChatTab(const QString& chatId) = 0;
    virtual bool isTranscriptAutoScrollSuppressed() const = 0;
    virtual void suppressTranscriptAutoScroll() = 0;
    virtual bool isChatsLoading() const = 0;
    virtual bool isChatSwitchInProgress() const = 0;
    virtual bool hasOpenConversation() const = 0;
    virtual bool isSelectedChatDraft() const = 0;
    virtual std::optional<QString> selectedChatId() const = 0;
    virtual const ChatSessionModel* chatSessionById(const QString& chatId) const = 0;
    virtual QList<AiChatTabStripEntry> chatTabStripEntries() const = 0;
    virtual QList<ChatSessionModel> chatHistorySessions() const = 0;
    virtual bool isChatSessionBusy(const QString& chatId) const = 0;
    virtual void reorderOpenChatTabs(int from, int to) = 0;
    virtual QCoro::Task<std::optional<QString>> renameChat(QString chatId, QString title) = 0;
    virtual QCoro::Task<std::optional<QString>> toggleChatPinned(QString chatId) = 0;
    virtual QCoro::Task<std::optional<QString>> toggleChatFavorite(QString chatId) = 0;
    virtual QCoro::Task<std::optional<QString>> deleteChat(QString chatId) = 0;
    virtual const QList<MessageModel>& messages() const = 0;
    virtual bool isMessagesLoading() const = 0;
    virtual bool isFilesLoading() const = 0;
    virtual bool isSelectedChatRestorePending() const = 0;
    virtual bool isSelectedChatTurnFinishing() const = 0;
    virtual std::optional<QString> cloudShareNotice() const = 0;
    virtual QStringList editedFilePathsForSelectedChat() = 0;
    // The mode toast of the header.
    virtual const std::optional<QString>& modeNotice() const = 0;

    // `onChange` runs in `receiver`'s thread after each change of the
    // assistant, as long as `receiver` lives.
    virtual void watchChanges(QObject* receiver, std::function<void()> onChange) = 0;

protected:
    ~AiAssistantChatsFace() = default;
};

// The panel's composer: the selected chat's draft, its chips and attachments, the
// prompt queue and the send.
class AiAssistantComposerFace {
public:
    virtual AiAgentMode agentMode() const = 0;
    virtual const QString& promptText() const = 0;
    virtual void setPromptText(const QString& text, bool notify = true) = 0;
    virtual QList<AiComposerContextChip> composerContextChips() const = 0;
    virtual QList<ChatPendingAttachmentModel> pendingAttachments() const = 0;
    virtual int composerFocusRequestCount() const = 0;
    virtual const std::optional<QString>& composerError() const = 0;
    virtual void clearComposerError() = 0;
    virtual void applyComposerSlashSelection(const AiComposerSlashItem& item, int triggerStart, int caretOffset) = 0;
    virtual void removeComposerContextChip(const QString& chipId) = 0;
    virtual void addExplorerTargetToPrompt(ProjectExplorerTargetKind kind, const QString& path) = 0;
    virtual std::optional<QString> attachDroppedPaths(const QStringList& paths) = 0;
    virtual QCoro::Task<std::optional<QString>> pickAndAttachFiles() = 0;
    virtual void removePendingAttachment(const QString& attachmentId) = 0;
    virtual QList<AiPromptQueueItem> promptQueueItems() const = 0;
    virtual int queuedPromptCount(const QString& chatId) const = 0;
    virtual int queuedPromptCountForChat(const QString& chatId) const = 0;
    virtual bool canQueueInSelectedChat() const = 0;
    virtual bool isEditingQueuedPromptInSelectedChat() const = 0;
    virtual std::optional<QString> editingQueuedPromptId() const = 0;
    virtual bool enqueuePrompt(const QString& text) = 0;
    virtual void reorderQueuedPrompt(int oldIndex, int newIndex) = 0;
    virtual void removeQueuedPrompt(const QString& itemId) = 0;
    virtual void restoreQueuedPromptToComposer(const QString& itemId) = 0;
    virtual void clearPromptQueue() = 0;
    virtual QCoro::Task<std::optional<QString>> sendQueuedPromptNow(QString itemId) = 0;
    virtual QCoro::Task<std::optional<QString>> sendPrompt(QString prompt, bool fromPromptQueue = false) = 0;
    virtual bool isOptimizingPrompt() const = 0;

    // `onChange` runs in `receiver`'s thread after each change of the
    // assistant, as long as `receiver` lives.
    virtual void watchChanges(QObject* receiver, std::function<void()> onChange) = 0;

protected:
    ~AiAssistantComposerFace() = default;
};

// The composer's toolbar: the model, its settings, the mode and the context budget.
class AiAssistantToolbarFace {
public:
    virtual bool usesFullAiModelCatalog() const = 0;
    virtual AiModelSettingsCapabilities modelSettingsCapabilities() const = 0;
    virtual bool thinkingEnabled() const = 0;
    virtual AiModelEffort modelEffort() const = 0;
    virtual QString modelDisplayLabel() const = 0;
    virtual AiMemberModelTier memberModelTier() const = 0;
    virtual bool autoModel() const = 0;
    virtual bool maxMode() const = 0;
    virtual bool fastMode() const = 0;
    virtual const QString& selectedModelId() const = 0;
    virtual int contextTokenBudget() const = 0;
    virtual void setAgentMode(AiAgentMode mode) = 0;
    virtual void setAutoModel(bool on) = 0;
    virtual void setMaxMode(bool on) = 0;
    virtual void setSelectedModelId(const QString& modelId) = 0;
    virtual void setMemberModelTier(AiMemberModelTier tier) = 0;
    virtual void setFastMode(bool on) = 0;
    virtual void setThinkingEnabled(bool on) = 0;
    virtual void setModelEffort(AiModelEffort effort) = 0;
    virtual AiBillingSettings billingSettings() const = 0;
    virtual std::optional<QString> selectedContextBudgetTierId() = 0;
    virtual void setContextBudgetTier(const QString& tierId) = 0;

    // `onChange` runs in `receiver`'s thread after each change of the
    // assistant, as long as `receiver` lives.
    virtual void watchChanges(QObject* receiver, std::function<void()> onChange) = 0;

protected:
    ~AiAssistantToolbarFace() = default;
};

// The skills, the prompt rewrite and the context window's usage, and the surfaces
// the panel repaints on.
class AiAssistantSkillsFace {
public:
    virtual bool canOpenSkillMenu() const = 0;
    virtual void refreshEffectiveSkill(bool notify = true) = 0;
    virtual QStringList effectiveSkillIds() const = 0;
    virtual QString skillDisplayLabel() const = 0;
    virtual void refreshDiscoveredCustomSkills(const QString& projectRoot, bool notify = true) = 0;
    virtual QList<AiCustomSkill> discoveredCustomSkills() const = 0;
    virtual QStringList enabledCustomSkillFolderIds() const = 0;
    virtual bool mayEditProjectSkills() const = 0;
    virtual bool projectSkillsEnabled() const = 0;
    virtual AiProjectSkills& projectSkills() = 0;
    virtual void setComposerNoticeSink(std::function<void(const QString&)> sink) = 0;
    virtual AiPromptOptimization& promptOptimization() = 0;
    virtual AiContextUsageChip usageChip() const = 0;
    virtual std::optional<AiContextUsageReport> usageReport() const = 0;
    virtual void ensureUsageChipFresh() = 0;
    virtual AiContextUsageReport usagePanelFallbackReport() = 0;
    virtual void clearContextExclusions() = 0;
    virtual AiSurfaceNotifier& streamSurface() = 0;
    virtual AiSurfaceNotifier& editorSurface() = 0;
    virtual AiSurfaceNotifier& usageChipSurface() = 0;

    // `onChange` runs in `receiver`'s thread after each change of the
    // assistant, as long as `receiver` lives.
    virtual void watchChanges(QObject* receiver, std::function<void()> onChange) = 0;

protected:
    ~AiAssistantSkillsFace() = default;
};

// The running turn as the panel shows it: busy state, stop, questions, the live
// display and the baselines of its diff cards.
class AiAssistantTurnFace {
public:
    virtual QCoro::Task<void> stopStreaming(bool allChats = false) = 0;
    virtual QCoro::Task<std::optional<QString>> submitQuestionAnswer(QString messageId, std::optional<QString> typedText, AiQuestionPrompt question, QStringList selectedOptionIds) = 0;
    virtual bool isStreaming() = 0;
    virtual bool isStreamingInSelectedChat() = 0;
    virtual bool isSelectedChatTurnBusy() = 0;
    virtual bool isInternalTurnPhase() = 0;
    virtual std::optional<AiTurnPlan> activeTurnPlan() = 0;
    virtual std::optional<ParsedAiChatDisplay> liveStreamDisplay() = 0;
    virtual std::optional<QString> streamingStatusLabel() = 0;
    virtual std::optional<QDateTime> streamStartedAt() = 0;
    virtual QHash<QString, AiLiveCommandSession> liveCommandSessions() = 0;
    virtual FileBaselines streamBaselinesForDisplay() = 0;
    virtual FileBaselines userBaselinesForPendingTurn() = 0;
    virtual FileBaselines storedChatFileBaselines() const = 0;

    // `onChange` runs in `receiver`'s thread after each change of the
    // assistant, as long as `receiver` lives.
    virtual void watchChanges(QObject* receiver, std::function<void()> onChange) = 0;

protected:
    ~AiAssistantTurnFace() = default;
};

// What each message of the transcript shows and allows, and the actions on messages.
class AiAssistantMessagesFace {
public:
    virtual AiUserMessageDeliveryUi userMessageDeliveryUi(const QString& userMessageId) const = 0;
    virtual bool hasAssistantReplyAfterUserMessage(const QString& userMessageId) const = 0;
    virtual std::optional<QString> userMessageIdPrecedingAssistant(const QString& assistantMessageId) const = 0;
    virtual bool isMessageExcludedFromContext(const QString& messageId) const = 0;
    virtual bool isSupersededAssistantDuringActiveTurn(const QString& assistantMessageId) const = 0;
    virtual bool shouldShowCompletedAssistantActions(const QString& assistantMessageId) const = 0;
    virtual std::optional<QString> toggleMessageInContext(const QString& messageId) = 0;
    virtual std::optional<QString> questionAnswerFor(const QString& messageId, const QString& questionId) const = 0;
    virtual QCoro::Task<std::optional<QString>> forkChatFromMessage(QString messageId) = 0;
    virtual QCoro::Task<std::optional<QString>> retryAssistantResponse(QString userMessageId) = 0;
    virtual QCoro::Task<std::optional<QString>> editFailedUserMessage(QString userMessageId) = 0;
    virtual QCoro::Task<std::optional<QString>> deleteFailedUserMessage(QString userMessageId) = 0;
    virtual bool canBuildPlanForMessage(const QString& messageId) const = 0;
    virtual std::optional<QString> planBodyForMessage(const QString& messageId) const = 0;
    virtual void updatePlanBodyForMessage(const QString& body, const QString& messageId) = 0;
    virtual void togglePlanChecklistItem(int lineIndex, const QString& messageId) = 0;
    virtual QCoro::Task<std::optional<QString>> buildPlanFromMessage(QString messageId, bool parallel) = 0;
    virtual bool shouldShowResponseFeedback(const QString& assistantMessageId) const = 0;
    virtual QCoro::Task<void> prefetchResponseFeedbackStatus(QString messageId) = 0;
    virtual QCoro::Task<std::optional<QString>> submitResponseFeedback(QString messageId, QString comment, AiResponseFeedbackRating rating) = 0;
    // The parsed displays of the chats' assistant messages; its changed()
    // says a display came in.
    virtual AiMessageDisplayCache& messageDisplays() = 0;
    // Which work logs the user unfolded or folded, for the life of the program.
    virtual AiWorkLogExpansionStore& workLogExpansions() = 0;

    // `onChange` runs in `receiver`'s thread after each change of the
    // assistant, as long as `receiver` lives.
    virtual void watchChanges(QObject* receiver, std::function<void()> onChange) = 0;

protected:
    ~AiAssistantMessagesFace() = default;
};

// What the editor screen needs: the open project's lifecycle, its files as the
// assistant has them, the chats' worktrees and the turn's pending work.
class AiAssistantEditorFace {
public:
    virtual std::optional<ProjectModel> selectedProject() const = 0;
    virtual bool hasPendingChatTurnWork() const = 0;
    virtual QCoro::Task<void> abortActiveTurnForWorkspaceLeave() = 0;
    virtual void noteDiskEditDuringActiveTurn(const QString& path) = 0;
    virtual bool hasPendingWorktreeApply() const = 0;
    virtual AiChatWorktrees& chatWorktrees() = 0;
    virtual QCoro::Task<void> discardAllWorktreesForProject() = 0;
    virtual void resetSessionState() = 0;
    virtual void ensureSessionForOpenProject() = 0;
    virtual void reloadDiskFileModels() = 0;
    virtual void loadForProject() = 0;
    virtual void beginProjectOpen() = 0;
    virtual void ensureOrvaneStackInfrastructureForOpenProject() = 0;
    virtual void onAppLifecycleResumed() = 0;
    virtual void onAppLifecyclePaused() = 0;
    virtual void onWindowFocusGained() = 0;
    virtual QList<FileModel> effectiveFileModels() const = 0;
    virtual QString contentForPath(const QString& path) const = 0;
    virtual void updateFileContentLocal(const QString& path, const QString& content, bool invalidateContext = true, bool notify = true) = 0;
    virtual QCoro::Task<void> registerNewFileLocal(QString path, QString content) = 0;
    virtual QCoro::Task<void> renameFileLocal(QString oldPath, QString newPath) = 0;
    virtual QCoro::Task<void> deleteFileLocal(QString path) = 0;
    virtual bool turnRecordsNewFile(const QString& path) = 0;
    virtual void setAgentFileWriteHandler(std::function<void(const QString&)> handler) = 0;
    // The editor's view of two of the panel's answers (the composer's and the
    // skills' faces have them too): the close gate waits for a prompt
    // rewrite, and the project's skill pack loads with the project.
    virtual bool isOptimizingPrompt() const = 0;
    virtual bool projectSkillsEnabled() const = 0;

    // `onChange` runs in `receiver`'s thread after each change of the
    // assistant, as long as `receiver` lives.
    virtual void watchChanges(QObject* receiver, std::function<void()> onChange) = 0;

protected:
    ~AiAssistantEditorFace() = default;
};

// What the app's wiring sets and calls: the neighbours, the account and project
// events, the settlement runner, the end.
class AiAssistantWiringFace {
public:
    virtual void setSelectedProjectSource(std::function<std::optional<ProjectModel>()> source) = 0;
    virtual void setUserRoleSource(std::function<std::optional<UserRole>()> source) = 0;
    virtual std::optional<UserRole> userRole() const = 0;
    virtual void notifyUi() = 0;
    virtual void notifyUiImmediate() = 0;
    virtual void notifyUsageChip() = 0;
    virtual void armOpenDefaultChatOnFirstEntry(const QString& projectId) = 0;
    virtual QCoro::Task<void> prepareForProjectSwitch() = 0;
    virtual void reconcileSkillForAccount() = 0;
    virtual void onPersonalCursorApiKeyUpdated() = 0;
    virtual void setLiveFileDiffCardHandler(std::function<void(const AiTurnContext&, const QString&)> handler) = 0;
    virtual void setTurnBillingSettlementRunner(std::function<QCoro::Task<void>(QString, QVariantMap)> runner) = 0;
    virtual bool anyTurnBusy() const = 0;
    virtual AiAgentMode effectiveAgentModeForTurn() = 0;
    virtual bool appliesProjectArtifacts() = 0;
    // A deleted project's chat transcript files go, and pending writes of them.
    virtual void removeLocalTranscriptsOfProject(const QString& projectId) = 0;
    virtual void dispose() = 0;

    // `onChange` runs in `receiver`'s thread after each change of the
    // assistant, as long as `receiver` lives.
    virtual void watchChanges(QObject* receiver, std::function<void()> onChange) = 0;

protected:
    ~AiAssistantWiringFace() = default;
};
