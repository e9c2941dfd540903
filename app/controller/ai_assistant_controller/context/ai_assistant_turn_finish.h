#pragma once
// The end of an agent turn: the after-stream workspace steps (scrub, layout
// repair, index refresh, the path note, the plan body, the harness
// checkpoint) and the finish proper (the assistant message saved and put
// into the chat's transcript, the turn's files written and the cloud share
// deferred, the working memory, the turn reset, the context reconfigured and
// the chat's next queued prompt).
//
// Everything is bound to the turn's chat (its context): one chat's failure,
// empty answer or error finishes only that chat. A finish ends in one of
// three outcomes, kept on the user message and the prompt queue:
//
//   answered             the reply is saved (or one already follows the user
//                        message); status "none"; queue unblocked; next prompt
//   answered with error  the reply is saved without feedback; status "none";
//                        queue blocked
//   failed               no reply; status "failed" with the error; queue blocked
//
// Every outcome resets the turn and completes it, so the chat is idle after.

#include "controller/ai_assistant_controller/turn/ai_turn_road.h"
#include "model/message/message_model.h"
#include "model/project/file_model.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class AiAssistantChats;
class AiAssistantComposer;
class AiAssistantDelivery;
class AiAssistantFileRevert;
class AiAssistantHost;
class AiAssistantProjectFiles;
class AiAssistantSession;
class AiAssistantTurns;
class AiFinishedRowDisplay;
class AiSurfaceNotifier;
class AiTurnContextAfterTurn;
class AiTurnContextNeighbour;
class AiTurnFinishBilling;
class AiTurnFinishWorkspace;
struct AiActiveTurnSession;

class AiAssistantTurnFinish final : public AiTurnFinishSteps {
public:
    // The limit of one message's save to the document store.
    static constexpr std::chrono::seconds messagePersistLimit{20};
    static inline const QString finishFailedText =
        QStringLiteral("Could not finish the assistant response. Check your connection and try again.");
    static inline const QString persistTimeoutText = QStringLiteral("Firestore message persist exceeded 20s");

    struct Pieces {
        AiAssistantHost& host;
        AiAssistantChats& chats;
        AiAssistantTurns& turns;
        AiAssistantComposer& composer;
        AiAssistantDelivery& delivery;
        AiAssistantSession& session;
        AiAssistantProjectFiles& files;
        AiAssistantFileRevert& revert;
        // The transcript's own repaint channel.
        AiSurfaceNotifier& streamSurface;
    };
    struct Neighbours {
        AiTurnContextNeighbour& contextCaches;
        AiTurnContextAfterTurn& context;
        AiTurnFinishWorkspace& workspace;
        AiTurnFinishBilling& billing;
        AiPromptQueueDrain& queue;
        AiDeferredShare& share;
        AiFinishedRowDisplay& rowDisplay;
    };
    AiAssistantTurnFinish(Pieces pieces, Neighbours neighbours) : m_pieces(pieces), m_n(neighbours) {}
    AiAssistantTurnFinish(const AiAssistantTurnFinish&) = delete;
    AiAssistantTurnFinish& operator=(const AiAssistantTurnFinish&) = delete;

    // --- After-stream steps -----------------------------------------------------
    QCoro::Task<void> refreshWorkspaceAfterCursorTurn(AiTurnContext context, QString projectRoot) override;
    QCoro::Task<void> relocateMistakenLibLayoutAfterCursorTurn(AiTurnContext context, QString projectRoot);
    QCoro::Task<int> revertAskModeUnauthorizedWrites(AiTurnContext context) override;
    void noteCursorTurnPathsForCloudSync(const AiTurnContext& context) override;
    void storePlanBodyAfterTurn(const AiTurnContext& context, const QString& responseText) override;
    QStringList openHarnessTodosForTurn(const AiTurnContext& context) override;
    QCoro::Task<void> persistHarnessCheckpointAfterTurn(AiTurnContext context, QStringList openTodos) override;
    QCoro::Task<void> clearHarnessCheckpoint(AiTurnContext context) override;

    // --- The finish ---------------------------------------------------------------
    QCoro::Task<void> finishAgentStream(AiTurnContext context, QString projectId, QString responseText,
                                        bool markTurnSucceeded) override;
    // A finished reply into the chat's in-memory snapshot (a chat not shown).
    void persistFinishedTurnSnapshot(const MessageModel& message, const QString& chatId);
    // Puts back the chat's snapshot when the visible transcript holds less.
    void restoreRicherTranscriptFromSnapshot(const QString& chatId);
    // One message to the document store, within messagePersistLimit; throws
    // on a time-out or a failed save (no retry).
    QCoro::Task<void> persistMessageModelToFirestore(MessageModel message);
    // The files of the turn as the in-memory copy holds them, in the order
    // first applied.
    QList<FileModel> streamAppliedFilesForCloudFlush(const AiTurnContext& context);
    QCoro::Task<void> finalizeAssistantTurnCloudSave(AiTurnContext context, QString projectId);
    QCoro::Task<void> maybeFlushDeferredAssistantCloudSave();

    // --- State the finish keeps ------------------------------------------------
    const QHash<QString, QString>& lastPlanBodyByChat() const { return m_lastPlanBodyByChat; }
    const QHash<QString, QString>& lastPlanMessageIdByChat() const { return m_lastPlanMessageIdByChat; }
    // The user's edit of the chat's plan body.
    void setLastPlanBody(const QString& chatId, const QString& body) { m_lastPlanBodyByChat.insert(chatId, body); }
    // The chat's last plan body, once it has one, is carried by this message
    // (the first bound stays; also for a stopped turn's sealed reply).
    void bindLastPlanMessageId(const QString& messageId, const QString& chatId);
    // The visible transcript must be resynced when the window comes back.
    bool transcriptResyncPending() const { return m_transcriptResyncPending; }
    void clearTranscriptResyncPending() { m_transcriptResyncPending = false; }
    // Raised whenever the transcript changes, so the list view rebuilds.
    qint64 messageListRevision() const { return m_messageListRevision; }
    // Part of the cached context window's key: raised to force a new window.
    qint64 contextRevision() const { return m_contextRevision; }

private:
    struct FinishState;
    QCoro::Task<void> finishSucceededPath(AiTurnContext context, QString projectId, QString responseText,
                                          bool markTurnSucceeded, FinishState& state);
    QCoro::Task<void> handleFinishFailure(AiTurnContext context, FinishState& state);
    QCoro::Task<void> runAlwaysSteps(AiTurnContext context, FinishState& state);
    QCoro::Task<void> keepReplyLocallyAfterTimeout(AiTurnContext context, MessageModel message);
    QCoro::Task<void> recordProjectMemoryAfterTurn(AiTurnContext context, QString responseText);
    QCoro::Task<void> reconfigureContextAfterAssistantTurn(AiTurnContext context);
    void addFinishedReplyToTranscript(const MessageModel& message, const QString& chatId);
    bool appliesProjectArtifacts(const AiActiveTurnSession& session) const;
    void resetTurn(AiActiveTurnSession& session);
    QSet<QString> turnWrittenPaths(const AiActiveTurnSession& session) const;

    Pieces m_pieces;
    Neighbours m_n;
    QHash<QString, QString> m_lastPlanBodyByChat;
    QHash<QString, QString> m_lastPlanMessageIdByChat;
    bool m_transcriptResyncPending = false;
    qint64 m_messageListRevision = 0;
    qint64 m_contextRevision = 0;
};
