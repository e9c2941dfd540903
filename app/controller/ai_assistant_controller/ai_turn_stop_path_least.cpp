/*
 * Stops a turn, whether on request or after a failure, and ends each route in
 * AiTurnEndLeast::endTurn. The failure route depends on its order: the error is kept first, then
 * billing is flushed, then the secrets are cleared, and only then is the stream stopped.
 */
#include "controller/ai_assistant_controller/ai_turn_stop_path_least.h"

#include "controller/ai_assistant_controller/ai_assistant_billing.h"
#include "controller/ai_assistant_controller/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/ai_cursor_composer_error.h"
#include "controller/ai_assistant_controller/ai_turn_finish_steps_least.h"

QCoro::Task<void> AiTurnStopPathLeast::stopStreaming(AiTurnContext context, QString failureMessage)
{
    auto stopping = m_stopper.stopStreaming(context, failureMessage);
    co_await stopping;
    AiTurnEndLeast::endTurn(m_turns, m_host, context.chatId);
}

QCoro::Task<void> AiTurnStopPathLeast::finishCursorTurnAfterFailure(AiTurnContext context, QString failure)
{
    AiActiveTurnSession* session = m_turns.turnOrNull(context.chatId);
    if (!session || m_turns.isUserAbortedTurn(context.chatId))
        co_return;
    // An error already on the session wins; the failure text is used only when that one is missing
    // or blank.
    if (session->composerError.value_or(QString()).trimmed().isEmpty())
        AiCursorComposerError::setCursorComposerError(*session, failure);
    auto flushing = m_billing.maybeFlushStreamBilling(context.chatId);
    co_await flushing;
    // The turn may have gone while the flush was awaited, so the old pointer must not be used.
    session = m_turns.turnOrNull(context.chatId);
    if (!session)
        co_return;
    m_billing.clearTurnCredentialSecrets(*session);
    auto stopping = stopStreaming(context, session->composerError.value_or(QString()));
    co_await stopping;
}

void AiTurnStopPathLeast::finalizeAbortedOutgoingPipeline(const QString& chatId)
{
    AiTurnEndLeast::endTurn(m_turns, m_host, chatId);
}
