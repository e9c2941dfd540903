/*
 * Answers some composer prompts locally: the input guard decides which, and its reply goes through
 * the same chat, turn and store as an agent's answer. The message is first added to the snapshot
 * cache, to the shown list if its chat is selected, and to the turn's context; then it is saved.
 * Whether or not the save works, the turn is then reset and the chat's next queued prompt is
 * started. The chat is addressed by the id in the turn context, so a reply can also land in a chat
 * that is not selected.
 */
#include "controller/ai_assistant_controller/road/ai_instant_composer_replies.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/context/ai_assistant_context_window.h"
#include "controller/ai_assistant_controller/turn/ai_turn_road.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_delivery.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/turn/ai_surface_notifier.h"
#include "controller/ai_assistant_controller/billing/ai_assistant_billing.h"
#include "model/project/project_model.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/conversations/ai_chat_history_slim_helper.h"
#include "services/ai/turn/ai_composer_input_guard.h"
#include "services/ai/turn/ai_delivery_error_helper.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "services/message/message_firestore_persistence_helper.h"

#include <QDebug>
#include <QUuid>

#include <algorithm>
#include <exception>

bool AiInstantComposerRepliesOfAssistant::answersWithoutAgent(bool hasAttachments, bool hasContextChips,
                                                             const QString& rawText)
{
    return AiComposerInputGuard::shouldShortCircuitBeforeAgent(hasAttachments, hasContextChips, rawText);
}

// Walks back from the newest message and stops at the first one that qualifies. With an empty
// list, or when nothing qualifies, the guard gets no excerpt at all rather than an empty string.
QString AiInstantComposerRepliesOfAssistant::shortCircuitReply(const QList<MessageModel>& messages,
                                                              const QString& prompt)
{
    std::optional<QString> excerpt;
    for (qsizetype i = messages.size() - 1; i >= 0 && !excerpt; --i) {
        const MessageModel& message = messages.at(i);
        const QString text = message.content.trimmed();
        // The length is taken after trimming, so 23 characters inside a lot of white space are
        // still skipped and 24 are enough.
        if (message.role != MessageRole::assistant || AiDeliveryErrorHelper::isDeliveryErrorText(text)
            || text.size() < excerptMinimum)
            continue;
        // A text of 320 characters stays whole; one of 321 becomes its first 317 plus the
        // one-character ellipsis, 318 in all.
        excerpt = text.size() > excerptLimit ? text.left(excerptLimit - 3) + QStringLiteral("…") : text;
    }
    return AiComposerInputGuard::replyFor(excerpt, prompt);
}

// Both parameters are taken by value so that the coroutine frame owns them across the awaits
// below.
QCoro::Task<void> AiInstantComposerRepliesOfAssistant::deliverInstantComposerReply(AiTurnContext context,
                                                                                 QString rawText)
{
    const Pieces assistant = m_pieces;
    const QString chatId = context.chatId;
    // An aborted turn leaves here before any message is added; this path neither resets the turn
    // nor drains the queue.
    if (assistant.turns.isUserAbortedTurn(chatId))
        co_return;
    AiAssistantChats& chats = assistant.chats;
    const bool selected = chats.selectedChatId().value_or(QString()) == chatId;
    // The live list is used for the selected chat, the cached snapshot for another one. Without a
    // snapshot the list is empty and the reply quotes no earlier answer.
    const QList<MessageModel> shown =
        selected ? chats.messages()
                 : chats.messageSnapshots().peek(chatId).value_or(QList<MessageModel>());
    const QString reply = shortCircuitReply(shown, rawText);

    MessageModel message;
    // The id is fixed before the message is copied around, so the cache, the shown list, the
    // turn's context and the saved document all carry the same one.
    message.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    message.projectId = assistant.host.selectedProject() ? assistant.host.selectedProject()->uid : QString();
    message.chatId = chatId;
    message.role = MessageRole::assistant;
    message.content = AiChatHistorySlimHelper::slimForHistory(AiChatDisplayHelper::collapseRepeatedHarnessProse(reply));
    message.createdAt = AppClock::instance().nowUtc();
    message.assistantDeliveryStatus = MessageAssistantDeliveryStatus::none;
    message.isOverflowPart = false;

    chats.messageSnapshots().appendMessage(chatId, message);
    // The uid check keeps the reply from being listed twice if the shown list already holds it
    // after the cache append.
    if (selected && std::none_of(chats.messages().cbegin(), chats.messages().cend(),
                                 [&](const MessageModel& held) { return held.uid == message.uid; })) {
        QList<MessageModel> next = chats.messages();
        next.append(message);
        chats.setMessages(next);
        // These two follow setMessages because the stored snapshot and the context caches must
        // reflect the list with the reply in it.
        chats.storeMessageSnapshotForSelectedChat();
        assistant.contextWindow.invalidateContextCaches();
    }
    assistant.turns.turnFor(context).appendContextMessage(message);

    // The exception is parked here so that the turn is closed and the queue moves on before the
    // caller sees it. Rethrowing at once would leave the turn streaming.
    std::exception_ptr failure;
    try {
        auto saving = saveReply(context, message);
        co_await saving;
    } catch (...) {
        failure = std::current_exception();
    }
    endTurn(context);
    // Must come after endTurn, which lifts the block on this chat's queue as its last step.
    assistant.promptQueueDrain.processNextQueuedPrompt(chatId);
    if (failure)
        std::rethrow_exception(failure);
}

// Reports the outcome through the user's pending turn: complete when the reply was written, failed
// otherwise. Exceptions not derived from std::exception pass through to the caller, which still
// ends the turn.
QCoro::Task<void> AiInstantComposerRepliesOfAssistant::saveReply(AiTurnContext context, MessageModel message)
{
    const Pieces assistant = m_pieces;
    AiAssistantDelivery& delivery = assistant.delivery;
    const QString path = assistant.chats.messagesPathForChat(context.chatId).value_or(assistant.chats.messagesPath());
    // C++ allows no co_await inside a catch block, so the handler just records the text and the
    // failed mark is awaited further down.
    std::optional<QString> error;
    try {
        auto saving = MessageFirestorePersistenceHelper::saveMessage(path, message, std::nullopt);
        const MessageFirestoreSaveResult saved = co_await saving;
        if (!saved.written)
            error = QStringLiteral("the document store did not write the reply");
    } catch (const std::exception& thrown) {
        error = ErrorText::of(thrown);
    }
    if (error) {
        // The detailed error goes to the log, while the turn is marked with the fixed user text.
        // The reply already added to the chat is not taken back here.
        qWarning().noquote() << QStringLiteral("ControllerAiAssistant._deliverInstantComposerReply: ") + *error;
        auto failing = delivery.markPendingUserTurnFailed(saveFailedText);
        co_await failing;
        co_return;
    }
    // Started without being awaited, so completing the turn does not wait for the time to be
    // stored.
    GuardedScope::start(assistant.chats.rememberLastMessageAt(message.createdAt, context.chatId));
    auto completing = delivery.markPendingUserTurnComplete();
    co_await completing;
}

void AiInstantComposerRepliesOfAssistant::endTurn(const AiTurnContext& context)
{
    const Pieces assistant = m_pieces;
    AiAssistantTurns& turns = assistant.turns;
    const QString chatId = context.chatId;
    // The lambda captures locals by reference, so it must not be kept beyond this call.
    turns.runWithTurnSync(chatId, [&](const AiTurnContext& bound) {
        AiActiveTurnSession& session = turns.turnFor(bound);
        session.resetToolState();
        session.clearEdits();
        turns.setIsStreaming(false);
        turns.setStreamingChatId(std::nullopt);
        turns.setActiveTurnChatId(std::nullopt);
        session.answerUserMessage(std::nullopt);
        session.clearStreamStart();
        session.showStatus(std::nullopt);
        session.rewriteStreamingText(QString());
        session.dropDisplay();
        assistant.billing.clearPendingTurnBilling(session);
    });
    turns.completeAgentTurn(chatId);
    assistant.streamSurface.notify();
    assistant.host.notifyUiImmediate();
    // Comes last, so the queue opens after the session is reset, the turn completed and the
    // listeners told.
    turns.unblockPromptQueueDrain(chatId);
}
