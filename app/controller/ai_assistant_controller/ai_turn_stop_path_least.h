#pragma once
// Least form of a turn's stop path, until it lands: a stop cancels the
// turn's stream (the stream stop stand-in) and ends the turn; a failure keeps
// the turn's composer error or makes one from the failure, settles the turn's
// billing, clears its credentials and stops; a send stopped before its agent
// turn started just ends; no transport failure is taken to have ended a turn
// (the run's composer error carries it to the turn's end).

#include "controller/ai_assistant_controller/ai_turn_start_neighbours.h"

class AiAssistantBilling;
class AiAssistantHost;
class AiAssistantTurns;
class AiTurnStreamStopper;

class AiTurnStopPathLeast final : public AiTurnStopPath {
public:
    AiTurnStopPathLeast(AiAssistantTurns& turns, AiAssistantHost& host, AiAssistantBilling& billing,
                        AiTurnStreamStopper& stopper)
        : m_turns(turns), m_host(host), m_billing(billing), m_stopper(stopper)
    {
    }

    QCoro::Task<void> stopStreaming(AiTurnContext context, QString failureMessage) override;
    QCoro::Task<void> finishCursorTurnAfterFailure(AiTurnContext context, QString failure) override;
    void finalizeAbortedOutgoingPipeline(const QString& chatId) override;
    QCoro::Task<bool> abortTurnOnCursorStreamTransportFailure(AiTurnContext, QString, QString) override
    {
        co_return false;
    }

private:
    AiAssistantTurns& m_turns;
    AiAssistantHost& m_host;
    AiAssistantBilling& m_billing;
    AiTurnStreamStopper& m_stopper;
};
