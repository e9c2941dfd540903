#pragma once
// The ways a turn ends besides a normal finish: the user's Stop, a billing
// halt or a failed turn (stop), leaving the workspace or switching project
// (abort without the partial text), sending a queued prompt at once (user
// interrupt), and a run whose stream died (transport failure). Also the
// cancel of agent runs at the sidecar and the sidecar's recycle after a dead
// stream.
//
// Every abort works on one chat, bound to it: a failure or a billing halt
// stops only its own chat; the user's Stop stops the selected chat, or every
// busy chat when asked. A stopped turn's partial text becomes an assistant
// message; its user message is marked failed; its billing is settled on the
// controller's settlement chain; its run is cancelled with a 2 s deadline (a
// run not cancelled by then makes the chat's next send start a fresh agent).
// The failure text stays in the chat's composer after the turn is gone.

#include "controller/ai_assistant_controller/billing/ai_assistant_billing_neighbours.h"
#include "controller/ai_assistant_controller/turn/ai_stop_path_neighbours.h"
#include "controller/ai_assistant_controller/turn/ai_turn_start_neighbours.h"

#include "infra/async/lifetime_guard.h"
#include "infra/async/shared_future.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class AiAssistantChats;
class AiAssistantDelivery;
class AiAssistantHost;
class AiAssistantTurns;
class AiTurnFinishSteps;
struct ParsedAiChatDisplay;

class AiAssistantStopPath final : public AiTurnStopPath, public AiTurnStreamStopper {
public:
    static inline const QString stoppedText = QStringLiteral("Stopped.");
    static inline const QString transportFailureCause = QStringLiteral("stream_transport_failure");
    static constexpr std::chrono::milliseconds recycleDelay{500};

    struct Pieces {
        AiAssistantHost& host;
        AiAssistantChats& chats;
        AiAssistantTurns& turns;
        AiAssistantDelivery& delivery;
        AiTurnFinishSteps& finish;
        AiTurnWorkspace& workspace;
    };

    AiAssistantStopPath(Pieces pieces, AiStopPathNeighbours neighbours);
    ~AiAssistantStopPath() override;
    AiAssistantStopPath(const AiAssistantStopPath&) = delete;
    AiAssistantStopPath& operator=(const AiAssistantStopPath&) = delete;

    // --- Stop -------------------------------------------------------------------
    // The user's Stop: the selected chat (and a queue it drains), or every
    // chat that is busy or drains its queue when `allChats`.
    QCoro::Task<void> stopByUser(bool allChats = false);
    // A failed turn or a billing halt: only the context's chat.
    QCoro::Task<void> stopStreaming(AiTurnContext context, QString failureMessage) override;
    // Aborts the chat's turn inside work bound to it; nothing for an empty id.
    QCoro::Task<void> abortActiveTurn(QString chatId, std::optional<QString> failureMessage = std::nullopt,
                                      bool sealPartialStreamOnAbort = false);
    QCoro::Task<void> abortChatTurnForUserInterrupt(QString chatId);
    QCoro::Task<void> abortActiveTurnForWorkspaceLeave();
    QCoro::Task<void> prepareForProjectSwitch();

    // --- Cancel at the sidecar -------------------------------------------------
    // With a chat: that chat's run; without: every session's run.
    QCoro::Task<void> cancelActiveCursorRun(std::optional<QString> chatId = std::nullopt);
    QCoro::Task<void> cancelOrphanedCursorRunIds(QStringList runIds);

    // --- After a run ----------------------------------------------------------------
    QCoro::Task<void> finishCursorTurnAfterFailure(AiTurnContext context, QString failure) override;
    void finalizeAbortedOutgoingPipeline(const QString& chatId) override;
    QCoro::Task<bool> abortTurnOnCursorStreamTransportFailure(AiTurnContext context, QString projectId,
                                                              QString projectRoot) override;
    QCoro::Task<void> finishCursorTurnAfterStreamTransportFailure(AiTurnContext context, QString projectId,
                                                                  QString projectRoot);
    // Single-flight: a recycle in flight is shared.
    QCoro::Task<void> recycleSidecarAfterStreamTransportDeath(QString cause);
    bool anyOtherChatBusyForSidecarRecycle() const;

    // --- Seal -------------------------------------------------------------------------
    // The partial text as a stored assistant message; true when one was made.
    bool sealInFlightStreamForUserInterrupt(const QString& chatId, const std::optional<ParsedAiChatDisplay>& display,
                                            const QString& projectId, const QString& streamText);
    QCoro::Task<void> persistInterruptedAssistantMessage(MessageModel message, QString chatId);

    const QSet<QString>& sealedInterruptMessageIds() const { return m_sealedInterruptMessageIds; }

private:
    QCoro::Task<void> abortBound(AiTurnContext context, std::optional<QString> failureMessage, bool seal);
    QCoro::Task<void> stopChats(QStringList chatIds, std::optional<QString> failureMessage);
    QCoro::Task<void> cancelCursorRunForChat(QString chatId);
    QCoro::Task<void> runRecycle(QString cause);
    void keepComposerError(const QString& chatId);

    Pieces m_pieces;
    AiStopPathNeighbours m_neighbours;
    QSet<QString> m_sealedInterruptMessageIds;
    std::optional<SharedFuture<bool>> m_sidecarRecycleInFlight;
    LifetimeGuard m_lifetime;
};
