// Releasing a chat's turn session when its turn ends, and keeping the chat's
// last-message time in the chat list and the chat document.

#include "controller/ai_assistant_controller/controller_ai_assistant.h"

#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "services/ai/ai_chat_timestamp_helper.h"
#include "services/message/ai_chat_message_snapshot_cache.h"

// Ends a turn in a fixed order: the last-message time is recorded, the session is marked idle,
// waiters are released, and only then is the session removed if nothing has made it busy again.
void ControllerAiAssistant::_completeAgentTurn(const QString& chatId)
{
    if (chatId.isEmpty())
        return;
    if (const std::optional<QDateTime> last = _lastKnownMessageAt(chatId)) {
        // The task is not awaited. It runs at once up to its first suspension, so the chat list is
        // updated before the session is touched, while the document write may finish later.
        auto remember = _rememberLastMessageAt(*last, chatId);
        Q_UNUSED(remember);
    }
    AiActiveTurnSession* session = _turnOrNull(chatId);
    if (!session)
        return;
    // The completer is taken out of the session before it is settled, so a nested call for the
    // same chat finds none and cannot settle it twice.
    std::optional<SharedFuture<bool>> completer = std::exchange(session->agentTurnCompleter, std::nullopt);
    session->isStreaming = false;
    session->isActiveTurn = false;
    _clearIdleTurnBusyFlags();
    if (completer && !completer->isSettled())
        completer->settle(true); // may resume waiters that change the registry
    // The earlier pointer may dangle once waiters have run, so the session is looked up again
    // before use.
    session = _turnOrNull(chatId);
    if (!session || session->isBusy())
        return; // a settlement still runs: the session stays until it ends
    session->cancelTimers();
    auto cancelling = session->cancelStreamSubscription();
    Q_UNUSED(cancelling);
    removeTurn(chatId);
    if (m_boundTurnId == chatId)
        m_boundTurnId.reset();
}

// The registry and its order list must name the same chats, so an entry leaves both together.
void ControllerAiAssistant::removeTurn(const QString& chatId)
{
    m_turns.erase(chatId);
    m_turnOrder.removeAll(chatId);
}

// Time and chat id are taken by value because callers do not wait: references could be gone when
// the coroutine resumes after the write.
QCoro::Task<void> ControllerAiAssistant::_rememberLastMessageAt(QDateTime time, QString chatId, bool fromTranscript)
{
    if (chatId.isEmpty())
        co_return;
    int index = -1;
    for (int i = 0; i < m_chats.size(); ++i)
        if (m_chats.at(i).uid == chatId)
            index = i;
    // A chat missing from the list has no current time to compare with; if the helper accepts the
    // new time, the list step is skipped and the document is still written.
    const std::optional<QDateTime> current = index >= 0 ? m_chats.at(index).lastMessageAt : std::nullopt;
    if (!AiChatTimestampHelper::shouldReplaceLastMessageAt(fromTranscript, time, current))
        co_return;
    if (index >= 0) {
        // The index found above is still valid here, since the coroutine does not suspend between
        // the search and this use.
        QList<ChatSessionModel> chats = m_chats;
        ChatSessionModel& chat = chats[index];
        chat.lastMessageAt = time; // copyWith cannot move it back; a transcript may
        m_chats = chats;
        _notifyUi();
    }
    const QString chatsPath = _chatsPath();
    if (chatsPath.isEmpty())
        co_return;
    auto write = CRUDFirestore::instance().setDocument(chatsPath, {{QStringLiteral("lastMessageAt"), time.toUTC()}},
                                                       chatId, true);
    co_await write;
}

void ControllerAiAssistant::_syncLastMessageAtFromMessages(const QString& chatId, const QList<MessageModel>& messages)
{
    if (const std::optional<QDateTime> latest = AiChatTimestampHelper::latestMessageAt(messages)) {
        // The time is marked as coming from a transcript, which may also move the stored time
        // back.
        auto remember = _rememberLastMessageAt(*latest, chatId, true);
        Q_UNUSED(remember);
    }
}

std::optional<QDateTime> ControllerAiAssistant::_lastKnownMessageAt(const QString& chatId)
{
    // The visible list counts only when it is this chat's and has finished loading; a half-loaded
    // list could give too early a time. A turn can also end in a chat that is not shown, and then
    // the cached snapshot answers.
    if (m_selectedChatId == chatId && !m_messages.isEmpty() && !m_localHydrateInProgress && !m_messagesLoading)
        return AiChatTimestampHelper::latestMessageAt(m_messages);
    const auto cached = AiChatMessageSnapshotCache::instance().view(chatId);
    if (cached && !cached->isEmpty())
        return AiChatTimestampHelper::latestMessageAt(*cached);
    return std::nullopt;
}
