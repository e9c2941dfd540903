#pragma once
// The assistant hub of the editor screen: the chats of the open project, the
// visible transcript, the per-chat turn sessions and the transcript's derived
// state (delivery statuses, delivery errors, question answers).
//
// Its operations are spread over a few files by concern: this one holds the
// state, the turn registry and the paths; ai_assistant_transcript.cpp feeds
// the local layers (cache, first-paint record, transcript file);
// ai_assistant_delivery.cpp keeps delivery statuses, errors, answers and
// durable-resume eligibility. Members named with a leading underscore are the
// controller's own operations, shared by those files (and reached by tests).
//
// Not built yet (least behaviour here): no prompt is being rewritten; no chat
// list is loaded, so createChat answers none and sendPrompt asks for a new
// conversation;
// aborting for a workspace leave completes at once; skills and the personal
// agent key have nothing to update.

#include "services/ai/ai_active_turn_session.h"
#include "controller/ai_assistant_controller/ai_surface_notifier.h"
#include "controller/ai_assistant_controller/ai_turn_binding.h"
#include "model/account/user_role.h"
#include "model/ai/ai_agent_mode.h"
#include "model/chat/chat_session_model.h"
#include "model/message/message_model.h"
#include "model/project/project_model.h"

#include <chrono>

#include <QCoro/QCoroTask>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

struct AiModelSettingsCapabilities;

class ControllerAiAssistant : public QObject {
    Q_OBJECT
public:
    ControllerAiAssistant();
    ~ControllerAiAssistant() override;

    static constexpr std::chrono::seconds autoScrollSuppression{2};
    static constexpr int maxRecentModels = 5;

    bool hasPendingChatTurnWork() const
    {
        return anyTurnBusy() || _isProcessingAnyPromptQueue() || _hasQueuedPromptsAnywhere();
    }
    bool isOptimizingPrompt() const { return false; }
    // A new draft chat with `title` (a numbered default when none), selected;
    // answers its id, or none while the chat list is still loading or no
    // project is open.
    QCoro::Task<std::optional<QString>> createChat(std::optional<QString> title = std::nullopt);
    // Sends `prompt` as a user message in the selected chat; answers none on
    // success, else a text for the user.
    QCoro::Task<std::optional<QString>> sendPrompt(QString prompt);
    QCoro::Task<void> abortActiveTurnForWorkspaceLeave();
    // After every change of the signed-in user.
    void reconcileSkillForAccount() {}
    // After staff changed the signed-in user's personal agent key.
    void onPersonalCursorApiKeyUpdated() {}

    // --- Turn registry --------------------------------------------------------
    AiActiveTurnSession* _turnOrNull(const std::optional<QString>& chatId);
    AiActiveTurnSession& _ensureTurn(const QString& chatId);
    AiActiveTurnSession* _selectedTurn();
    AiActiveTurnSession* _boundTurn();
    // Bound turn, else selected chat's, else the idle session.
    AiActiveTurnSession& _turn();
    // What the panel shows: the selected chat's session, else the idle one.
    AiActiveTurnSession& _uiTurn();
    // The session of the chat the work is bound to.
    AiActiveTurnSession& _turnFor(const AiTurnContext& context) { return _ensureTurn(context.chatId); }
    std::optional<QString> _resolvedBoundChatId() const;
    std::optional<QString> _contextUsageChatId() const;
    void _clearIdleTurnBusyFlags();
    std::optional<QString> _streamingChatId();
    void _setStreamingChatId(const std::optional<QString>& chatId);
    std::optional<QString> _activeTurnChatId();
    void _setActiveTurnChatId(const std::optional<QString>& chatId);
    bool _isStreaming() { return _turn().isStreaming; }
    void _setIsStreaming(bool streaming);
    bool isStreaming() { return _uiTurn().isStreaming; }
    bool isStreamingInSelectedChat() { return _uiTurn().isStreaming && !m_selectedChatId.value_or(QString()).isEmpty(); }
    bool _isAgentTurnActive() { return _turn().agentTurnCompleter.has_value() || _turn().isActiveTurn; }
    bool anyTurnBusy() const;
    bool isSelectedChatTurnBusy();
    bool _isProcessingAnyPromptQueue() const { return !m_processingQueueChatIds.isEmpty(); }
    bool _hasQueuedPromptsAnywhere() const;
    QStringList _turnKeys() const { return m_turnOrder; }

    // Runs `action` bound to the chat: the chat's session exists for the whole
    // run, `m_boundTurnId` names it on the synchronous path, and the action gets
    // the context it must use to reach its session after any await. On exit
    // (also by an exception, which passes on unchanged) the previous binding
    // comes back when its session still exists.
    template <class Action>
    auto _runWithTurn(QString chatId, Action action) -> decltype(action(AiTurnContext{}))
    {
        const std::optional<QString> previous = m_boundTurnId;
        _ensureTurn(chatId);
        m_boundTurnId = chatId;
        const AiTurnContext context{chatId};
        struct Restore {
            ControllerAiAssistant* self;
            std::optional<QString> previous;
            ~Restore() { self->m_boundTurnId = AiTurnBinding::restoreBoundTurnId(self->_turnKeys(), previous); }
        } restore{this, previous};
        auto running = action(context);
        co_return co_await running;
    }
    template <class Action>
    void _runWithTurnSync(const QString& chatId, Action action)
    {
        const std::optional<QString> previous = m_boundTurnId;
        _ensureTurn(chatId);
        m_boundTurnId = chatId;
        try {
            action(AiTurnContext{chatId});
        } catch (...) {
            m_boundTurnId = AiTurnBinding::restoreBoundTurnId(_turnKeys(), previous);
            throw;
        }
        m_boundTurnId = AiTurnBinding::restoreBoundTurnId(_turnKeys(), previous);
    }

    // Settlements of finished turns run strictly one after another, in the
    // order scheduled; a failed one never blocks those behind it. The returned
    // task is the settlement's own outcome.
    QCoro::Task<void> _scheduleTurnBillingSettlement(QString chatId, QVariantMap billingWorkSnapshot);
    // The settlement of one turn (the turn engine's; least form completes at once).
    void setTurnBillingSettlementRunner(std::function<QCoro::Task<void>(QString, QVariantMap)> runner)
    {
        m_runTurnBillingSettlement = std::move(runner);
    }
    // The streaming part's live diff card for a path (least form: none is kept).
    void setLiveFileDiffCardHandler(std::function<void(const AiTurnContext&, const QString&)> handler)
    {
        m_ensureLiveFileDiffCardForPath = std::move(handler);
    }

    void suppressTranscriptAutoScroll();
    bool isTranscriptAutoScrollSuppressed() const;
    void _markUserAbortedTurn(const QString& chatId);
    bool _isUserAbortedTurn(const QString& chatId) const { return !chatId.isEmpty() && m_userAbortedChatIds.contains(chatId); }
    void _clearUserAbortedTurn(const QString& chatId)
    {
        if (!chatId.isEmpty())
            m_userAbortedChatIds.remove(chatId);
    }
    void _blockPromptQueueDrain(const QString& chatId);
    // A file changed on disk while the selected chat's turn is busy: its live
    // diff card is refreshed, bound to that chat.
    void noteDiskEditDuringActiveTurn(const QString& path);
    // Least form until the per-chat worktrees land: no worktree waits to be applied.
    bool hasPendingWorktreeApply() const { return false; }
    // Least form until the per-chat worktrees land: there is none to discard.
    QCoro::Task<void> discardAllWorktreesForProject() { co_return; }
    // After the editor closed its project. Least form until the chat session
    // state lands: nothing is kept per project here.
    void resetSessionState() {}
    // The editor's bootstrap and lifecycle calls. Least forms until the chat
    // session, the stack infrastructure and the tool sender land: nothing to
    // load, ensure, reload or pause here; each may be called repeatedly.
    void ensureSessionForOpenProject() {}
    void loadForProject() {}
    void reloadDiskFileModels() {}
    void ensureOrvaneStackInfrastructureForOpenProject() {}
    void onAppLifecycleResumed() {}
    void onAppLifecyclePaused() {}
    void onWindowFocusGained() {}
    // The project-skills setting; on until the setting lands.
    bool projectSkillsEnabled() const { return true; }
    // The panel's turn still shows its orchestration phases. Least form until
    // the turn-phase rules land: only the orchestration flag counts.
    // The selected chat shows its orchestration phases, or its status line is
    // an internal phase by the turn-phase or the delivery rules.
    bool isInternalTurnPhase();
    // The plan of the selected chat's turn, for the streaming message view.
    std::optional<AiTurnPlan> activeTurnPlan() { return _uiTurn().activeTurnPlan; }
    const std::optional<AiCursorTurnModelParams>& _cursorTurnModelParams() { return _turn().cursorTurnModelParams; }
    void _setCursorTurnModelParams(std::optional<AiCursorTurnModelParams> params)
    {
        _turn().cursorTurnModelParams = std::move(params);
    }
    bool isDesignPolishContinuation() const { return false; }
    // Lets a state change made just before be painted before slow work starts.
    QCoro::Task<void> _yieldUiFrame();
    void dispose();

    AiSurfaceNotifier& streamSurface() { return *m_streamSurface; }
    AiSurfaceNotifier& editorSurface() { return *m_editorSurface; }
    AiSurfaceNotifier& usageChipSurface() { return *m_usageChipSurface; }
    void _notifyUsageChip() { m_usageChipSurface->notify(); }

    // --- Turn end and last-message time (ai_assistant_turn_end.cpp) -----------
    void _completeAgentTurn(const QString& chatId);
    QCoro::Task<void> _rememberLastMessageAt(QDateTime time, QString chatId, bool fromTranscript = false);
    void _syncLastMessageAtFromMessages(const QString& chatId, const QList<MessageModel>& messages);
    std::optional<QDateTime> _lastKnownMessageAt(const QString& chatId);

    // --- Composer settings (ai_assistant_composer_settings.cpp) ---------------
    void _loadComposerSettings();
    void _persistComposerSettings();
    void _applyMemberComposerDefaultsIfNeeded();
    void _resetModelSpecificSettingsForActiveModel();
    bool usesFullAiModelCatalog() const;
    AiModelSettingsCapabilities modelSettingsCapabilities() const;
    bool thinkingEnabled() const;
    AiModelEffort modelEffort() const;
    QString _resolvedFirebaseModelId() const;
    AiAgentMode _effectiveAgentModeForTurn();
    bool _appliesProjectArtifacts();
    bool canOpenSkillMenu() const { return _selectedProjectTypeId().has_value(); }
    void refreshEffectiveSkill(bool notify = true);
    QStringList effectiveSkillIds() const;
    // Where the signed-in user's role comes from (the account controller; tests set their own).
    void setUserRoleSource(std::function<std::optional<UserRole>()> source) { m_userRole = std::move(source); }

    // --- Paths ----------------------------------------------------------------
    QString _projectBasePath() const;
    QString _chatsPath() const;
    std::optional<QString> _messagesPathForChat(const std::optional<QString>& chatId) const;
    std::optional<QString> _activeMessagesPath() const;
    QString _messagesPath() const;
    std::optional<QString> _turnMessagesPath();

    // --- Notification ---------------------------------------------------------
    // At most one notification per pass of the event loop.
    void _notifyUi();
    void _notifyUiImmediate();

    // --- Local transcript layers (ai_assistant_transcript.cpp) ----------------
    void _storeMessageSnapshotForSelectedChat();
    void _storeMessageSnapshotForChat(const QString& chatId, bool flushDisk = false);
    void _persistLocalTranscript(const QString& chatId, bool flushDisk, const QList<MessageModel>& messages);
    QHash<QString, QString> _questionAnswersForMessages(const QList<MessageModel>& messages) const;

    // --- Delivery status, errors, answers (ai_assistant_delivery.cpp) ---------
    QCoro::Task<void> _setUserMessageAssistantDeliveryStatus(MessageAssistantDeliveryStatus status,
                                                            QString userMessageId, bool notify = true);
    QCoro::Task<void> _markPendingUserTurnComplete(bool clearDeliveryError = true);
    QCoro::Task<void> _markPendingUserTurnFailed(std::optional<QString> errorText,
                                                 std::optional<QString> userMessageId = std::nullopt);
    void _rememberDeliveryErrorForUserMessage(const std::optional<QString>& errorText, const QString& userMessageId);
    void _clearDeliveryErrorForUserMessage(const QString& userMessageId) { m_deliveryErrors.remove(userMessageId); }
    std::optional<QString> _deliveryErrorTextFromChat(const QString& userMessageId) const;
    static QString _sanitizeStoredDeliveryError(const QString& text);
    void _suppressResponseFeedbackAfterUserMessage(const QString& userMessageId);
    bool _hasValidAssistantResponseAfter(int index) const;
    int _indexOfUserMessage(const QString& messageId) const;
    QCoro::Task<void> _refreshDurableResumeEligibility(QString chatId);
    void _setDurableResumeEligible(const QString& chatId, bool eligible);
    void _mergeQuestionAnswers(const QHash<QString, QString>& answers);
    void _rehydrateQuestionAnswersFromMessages();
    void _reconcileAssistantDeliveryStatuses();
    bool _hasDeliveryErrorAssistantAfter(int index) const;
    bool _isOrphanUserTurn(int index);
    void _prefetchRecentAssistantDisplayParses(const std::optional<QList<MessageModel>>& messages = std::nullopt);
    std::optional<QString> _selectedProjectTypeId() const;
    // The baselines of the user messages before the reply, overlaid with the reply's own.
    FileBaselines _mergeTurnUserBaselines(const QString& assistantMessageId, const FileBaselines& own) const;

    // Where the open project comes from (the project controller; tests set their own).
    void setSelectedProjectSource(std::function<std::optional<ProjectModel>()> source)
    {
        m_selectedProject = std::move(source);
    }

    // --- State ----------------------------------------------------------------
    std::optional<QString> m_boundTurnId;
    std::optional<QString> m_sessionProjectId;
    std::optional<QString> m_selectedChatId;
    QList<MessageModel> m_messages;
    bool m_localHydrateInProgress = false;
    std::optional<QString> m_hydratingChatId;
    QHash<QString, QString> m_questionAnswers;
    QHash<QString, QString> m_questionAnswersById;
    QHash<QString, QString> m_deliveryErrors;
    QHash<QString, bool> m_durableResumeEligible;
    QSet<QString> m_feedbackSuppressedMessageIds;
    QSet<QString> m_processingQueueChatIds;
    QSet<QString> m_userAbortedChatIds;
    QSet<QString> m_promptQueueDrainBlockedChatIds;
    QHash<QString, int> m_queuedPromptCounts; // per chat; the prompt queue fills it
    std::optional<QDateTime> m_autoScrollSuppressedUntil;
    QList<ChatSessionModel> m_chats;
    bool m_messagesLoading = false;
    qint64 m_contextRevision = 0;

    AiAgentMode m_agentMode = AiAgentMode::autoMode;
    AiAgentMode m_defaultAgentMode = AiAgentMode::autoMode;
    AiAgentMode m_effectiveAgentMode = AiAgentMode::autoMode;
    QString m_selectedModelId;
    bool m_autoModel = true;
    bool m_maxMode = false;
    bool m_fastMode = false;
    bool m_thinkingEnabled = true;
    AiModelEffort m_modelEffort = AiModelEffort::medium;
    QStringList m_recentModelIds;
    bool m_recentModelsCustomized = false;
    bool m_orvaneSkillEnabled = true;
    QStringList m_enabledCustomSkillFolderIds;
    QStringList m_discoveredCustomSkillIds;
    QString m_primarySkillId;
    QStringList m_addonSkillIds;

Q_SIGNALS:
    void changed();

private:
    QString selectedProjectId() const;
    void removeTurn(const QString& chatId);

    std::map<QString, std::unique_ptr<AiActiveTurnSession>> m_turns;
    QStringList m_turnOrder; // insertion order of m_turns
    AiActiveTurnSession m_idleTurn;
    bool m_notifyScheduled = false;
    std::function<std::optional<ProjectModel>()> m_selectedProject;
    std::function<std::optional<UserRole>()> m_userRole;
    std::function<QCoro::Task<void>(QString, QVariantMap)> m_runTurnBillingSettlement;
    std::function<void(const AiTurnContext&, const QString&)> m_ensureLiveFileDiffCardForPath;
    SharedFuture<bool> m_billingSettlementTail;
    AiSurfaceNotifier* m_streamSurface;
    AiSurfaceNotifier* m_editorSurface;
    AiSurfaceNotifier* m_usageChipSurface;
};
