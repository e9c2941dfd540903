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
// Not built yet (least behaviour here): no prompt is being rewritten;
// aborting for a workspace leave completes at once; skills and the personal
// agent key have nothing to update.

#include "controller/ai_assistant_controller/ai_active_turn_session.h"
#include "model/message/message_model.h"
#include "model/project/project_model.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class ControllerAiAssistant : public QObject {
    Q_OBJECT
public:
    ControllerAiAssistant();
    ~ControllerAiAssistant() override;

    bool hasPendingChatTurnWork() const { return anyTurnBusy() || !_processingQueueChatIds.isEmpty(); }
    bool isOptimizingPrompt() const { return false; }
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
    std::optional<QString> _streamingChatId();
    bool anyTurnBusy() const;
    bool isSelectedChatTurnBusy();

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
    void _clearDeliveryErrorForUserMessage(const QString& userMessageId) { _deliveryErrors.remove(userMessageId); }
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
    std::optional<QString> _boundTurnId;
    std::optional<QString> _sessionProjectId;
    std::optional<QString> _selectedChatId;
    QList<MessageModel> _messages;
    bool _localHydrateInProgress = false;
    std::optional<QString> _hydratingChatId;
    QHash<QString, QString> _questionAnswers;
    QHash<QString, QString> _questionAnswersById;
    QHash<QString, QString> _deliveryErrors;
    QHash<QString, bool> _durableResumeEligible;
    QSet<QString> _feedbackSuppressedMessageIds;
    QSet<QString> _processingQueueChatIds;

Q_SIGNALS:
    void changed();

private:
    QString selectedProjectId() const;

    std::map<QString, std::unique_ptr<AiActiveTurnSession>> m_turns;
    QStringList m_turnOrder; // insertion order of m_turns
    AiActiveTurnSession m_idleTurn;
    bool m_notifyScheduled = false;
    std::function<std::optional<ProjectModel>()> m_selectedProject;
};
