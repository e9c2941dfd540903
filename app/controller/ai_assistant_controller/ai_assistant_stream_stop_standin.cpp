/*
 * Stops a chat's running stream by finding its turn session and waiting for the subscription's
 * cancellation; a chat without a session is left alone.
 */
#include "controller/ai_assistant_controller/ai_assistant_stream_stop_standin.h"

#include "controller/ai_assistant_controller/ai_assistant_turns.h"

QCoro::Task<void> AiAssistantStreamStopStandin::stopStreaming(AiTurnContext context, QString failureMessage)
{
    Q_UNUSED(failureMessage);
    AiActiveTurnSession* session = m_turns.turnOrNull(context.chatId);
    if (!session)
        co_return;
    auto cancelling = session->cancelStreamSubscription();
    co_await cancelling;
}
