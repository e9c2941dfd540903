/*
 * Ends a chat's turn by clearing its flags inside that turn's binding, then settling its completer
 * and notifying the host. The finish step is a coroutine that does just this and never suspends.
 */
#include "controller/ai_assistant_controller/ai_turn_finish_steps_least.h"

#include "controller/ai_assistant_controller/ai_assistant_host.h"
#include "controller/ai_assistant_controller/ai_assistant_turns.h"

void AiTurnEndLeast::endTurn(AiAssistantTurns& turns, AiAssistantHost& host, const QString& chatId)
{
    if (!turns.turnOrNull(chatId))
        return;
    turns.runWithTurnSync(chatId, [&turns, &chatId](const AiTurnContext&) {
        turns.setIsStreaming(false);
        // The id may already name another chat, whose streaming must not be cleared by this chat's
        // end.
        if (turns.streamingChatId() == chatId)
            turns.setStreamingChatId(std::nullopt);
        if (turns.activeTurnChatId() == chatId)
            turns.setActiveTurnChatId(std::nullopt);
    });
    turns.completeAgentTurn(chatId);
    host.notifyUi();
}

QCoro::Task<void> AiTurnFinishStepsLeast::finishAgentStream(AiTurnContext context, QString, QString, bool)
{
    AiTurnEndLeast::endTurn(m_turns, m_host, context.chatId);
    co_return;
}
