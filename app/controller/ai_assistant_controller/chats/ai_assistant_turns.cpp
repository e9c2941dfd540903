// The turn registry, the busy and streaming flags, turn binding helpers and
// releasing a chat's session when its turn ends.

#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"

#include "infra/async/event_loop_yield.h"
#include "services/ai/turn/ai_assistant_delivery_helper.h"
#include "services/ai/turn/ai_cursor_turn_phase_helper.h"

// Tracks the running turns, one session per chat id, and answers which chat is busy or streaming.
// m_turns owns the sessions and m_turnOrder lists the same ids in order of creation, so both have
// to change together. Code working on a turn looks for the bound chat first, then the selected
// one, and falls back to m_idleTurn so that it always gets a session. Settling a completer can
// resume code that adds or removes turns, so session pointers are looked up again afterwards. A
// finished turn goes through completeAgentTurn() to retireIdleTurn(), which leaves a session that
// is still busy in place.
AiAssistantTurns::AiAssistantTurns(AiAssistantChats& chats) : m_chats(chats) {}

// --- Starting and stopping -------------------------------------------------

void AiAssistantTurns::completeAgentTurn(const QString& chatId)
{
    if (chatId.isEmpty())
        return;
    // This comes before the session lookup, so the time is recorded even for a chat without a
    // turn. It is not marked as coming from a transcript.
    if (const std::optional<QDateTime> last = m_chats.lastKnownMessageAt(chatId)) {
        auto remember = m_chats.rememberLastMessageAt(*last, chatId);
        Q_UNUSED(remember);
    }
    AiActiveTurnSession* session = turnOrNull(chatId);
    if (!session)
        return;
    // finish() hands over the completer, which is settled only after the flags are cleared, so
    // resumed waiters find the turn already ended. The session pointer may be stale after that,
    // which is why retireIdleTurn() gets the id.
    std::optional<SharedFuture<bool>> completer = session->finish();
    clearIdleTurnBusyFlags();
    if (completer && !completer->isSettled())
        completer->settle(true); // may resume waiters that change the registry
    // A settlement that still runs keeps the session until it ends.
    retireIdleTurn(chatId);
}

bool AiAssistantTurns::retireIdleTurn(const QString& chatId)
{
    AiActiveTurnSession* session = turnOrNull(chatId);
    if (!session || session->isBusy())
        return false;
    // Timers and the stream are stopped while the session still exists, since removeTurn()
    // destroys it.
    session->cancelTimers();
    auto cancelling = session->cancelStreamSubscription();
    Q_UNUSED(cancelling);
    removeTurn(chatId);
    if (m_boundTurnId == chatId)
        m_boundTurnId.reset();
    return true;
}

void AiAssistantTurns::removeTurn(const QString& chatId)
{
    // Both containers must lose the id: streamingChatId() and activeTurnChatId() call m_turns.at()
    // for each id in the order list, and at() throws for a missing key.
    m_turns.erase(chatId);
    m_turnOrder.removeAll(chatId);
}

void AiAssistantTurns::markUserAbortedTurn(const QString& chatId)
{
    // Cancelling the chat's pending agent questions comes with the agent bridge's answers.
    if (!chatId.isEmpty())
        m_userAbortedChatIds.insert(chatId);
}

void AiAssistantTurns::blockPromptQueueDrain(const QString& chatId)
{
    if (!chatId.isEmpty())
        m_promptQueueDrainBlockedChatIds.insert(chatId);
}

void AiAssistantTurns::dispose()
{
    // This loop settles no completer, so it can walk the map itself; endAllTurnsForSessionReset()
    // settles them and goes by key.
    for (auto& [chatId, session] : m_turns) {
        session->cancelTimers();
        auto cancelling = session->cancelStreamSubscription();
        Q_UNUSED(cancelling);
    }
    m_turns.clear();
    m_turnOrder.clear();
    m_boundTurnId.reset();
}

QCoro::Task<void> AiAssistantTurns::endTurnOfDeletedChat(QString chatId)
{
    if (AiActiveTurnSession* session = turnOrNull(chatId)) {
        auto cancelling = session->cancelStreamSubscription();
        co_await cancelling;
    }
    // Looked up again because the registry may have changed during the await, and the earlier
    // pointer could be gone.
    if (AiActiveTurnSession* session = turnOrNull(chatId)) {
        session->cancelTimers();
        removeTurn(chatId);
    }
    if (m_boundTurnId == chatId)
        m_boundTurnId.reset();
}

bool AiAssistantTurns::clearPromptQueues()
{
    // Read before the clear, so the result tells whether there were any counts to drop. The holder
    // is told to forget its prompts either way.
    const bool any = !m_queuedPromptCounts.isEmpty();
    m_queuedPromptCounts.clear();
    if (m_promptQueueHolder)
        m_promptQueueHolder->forgetAllQueuedPrompts();
    return any;
}

void AiAssistantTurns::endAllTurnsForSessionReset()
{
    for (const QString& chatId : turnKeys()) {
        // A waiter resumed in an earlier round may have removed this chat's turn, so a missing
        // session is skipped.
        AiActiveTurnSession* session = turnOrNull(chatId);
        if (!session)
            continue;
        session->cancelTimers();
        auto cancelling = session->cancelStreamSubscription();
        Q_UNUSED(cancelling);
        // Waiters receive false here, whereas completeAgentTurn() settles with true, so they can
        // tell a reset from a finished turn.
        std::optional<SharedFuture<bool>> completer = session->takeAgentTurnCompleter();
        if (completer && !completer->isSettled())
            completer->settle(false); // may resume waiters; the registry is walked by key
    }
    // Clearing after the loop also drops turns that resumed waiters have added meanwhile. Queued
    // prompt counts are not touched; clearPromptQueues() handles those.
    m_turns.clear();
    m_turnOrder.clear();
    m_boundTurnId.reset();
    m_processingQueueChatIds.clear();
    m_promptQueueDrainBlockedChatIds.clear();
}

QCoro::Task<void> AiAssistantTurns::yieldUiFrame()
{
    // Once for the pending events, once more so the repaint they queued runs.
    co_await yieldToEventLoop();
    co_await yieldToEventLoop();
}

// --- Registry --------------------------------------------------------------

AiActiveTurnSession* AiAssistantTurns::turnOrNull(const std::optional<QString>& chatId)
{
    if (!chatId || chatId->isEmpty())
        return nullptr;
    const auto it = m_turns.find(*chatId);
    return it == m_turns.end() ? nullptr : it->second.get();
}

AiActiveTurnSession& AiAssistantTurns::ensureTurn(const QString& chatId)
{
    // operator[] inserts an empty slot for a new id, and only then is a session made and the id
    // appended, so an id enters the order list once. The session lives on the heap, so references
    // to it survive the adding of other chats.
    auto& slot = m_turns[chatId];
    if (!slot) {
        slot = std::make_unique<AiActiveTurnSession>(chatId);
        m_turnOrder.append(chatId);
    }
    return *slot;
}

AiActiveTurnSession* AiAssistantTurns::selectedTurn()
{
    return turnOrNull(m_chats.selectedChatId());
}

AiActiveTurnSession* AiAssistantTurns::boundTurn()
{
    return turnOrNull(m_boundTurnId);
}

AiActiveTurnSession& AiAssistantTurns::turn()
{
    // With A bound and B selected, this gives A's session while uiTurn() gives B's, or the idle
    // one if B has none. Work on a background turn therefore does not show up in the selected
    // chat.
    if (AiActiveTurnSession* bound = boundTurn())
        return *bound;
    if (AiActiveTurnSession* selected = selectedTurn())
        return *selected;
    return m_idleTurn;
}

AiActiveTurnSession& AiAssistantTurns::uiTurn()
{
    if (AiActiveTurnSession* selected = selectedTurn())
        return *selected;
    return m_idleTurn;
}

std::optional<QString> AiAssistantTurns::resolvedBoundChatId() const
{
    // The id is returned even when the chat has no session, unlike boundTurn(), which needs one.
    if (m_boundTurnId && !m_boundTurnId->isEmpty())
        return m_boundTurnId;
    return std::nullopt;
}

std::optional<QString> AiAssistantTurns::contextUsageChatId() const
{
    const auto bound = resolvedBoundChatId();
    return bound ? bound : m_chats.selectedChatId();
}

// --- Busy and streaming state ----------------------------------------------

void AiAssistantTurns::clearIdleTurnBusyFlags()
{
    m_idleTurn.stop();
}

std::optional<QString> AiAssistantTurns::streamingChatId()
{
    if (AiActiveTurnSession* bound = boundTurn(); bound && bound->isStreaming())
        return bound->chatId();
    for (const QString& chatId : std::as_const(m_turnOrder))
        if (m_turns.at(chatId)->isStreaming())
            return chatId;
    return std::nullopt;
}

void AiAssistantTurns::setStreamingChatId(const std::optional<QString>& chatId)
{
    if (chatId && !chatId->isEmpty()) {
        // Turning streaming on creates the session if the chat has none.
        ensureTurn(*chatId).setStreaming(true);
        return;
    }
    // Without an id only the bound turn, or else the selected one, stops streaming. Other chats
    // keep their flag, so streamingChatId() may still name one of them.
    if (AiActiveTurnSession* target = boundTurn() ? boundTurn() : selectedTurn())
        target->setStreaming(false);
    m_idleTurn.setStreaming(false);
}

std::optional<QString> AiAssistantTurns::activeTurnChatId()
{
    if (AiActiveTurnSession* bound = boundTurn(); bound && bound->isActiveTurn())
        return bound->chatId();
    for (const QString& chatId : std::as_const(m_turnOrder))
        if (m_turns.at(chatId)->isActiveTurn())
            return chatId;
    // When no turn is marked active, a bound chat still counts as long as it has a session.
    const auto bound = resolvedBoundChatId();
    if (bound && m_turns.count(*bound))
        return bound;
    return std::nullopt;
}

void AiAssistantTurns::setActiveTurnChatId(const std::optional<QString>& chatId)
{
    const QString id = chatId.value_or(QString());
    // At most one session ends up active. An id without a session clears them all, since none is
    // created here.
    for (auto& [key, session] : m_turns)
        session->setActiveTurn(!id.isEmpty() && key == id);
    m_idleTurn.setActiveTurn(false);
}

void AiAssistantTurns::setIsStreaming(bool streaming)
{
    AiActiveTurnSession* target = boundTurn() ? boundTurn() : selectedTurn();
    if (streaming) {
        // Without a target nothing is switched on: the idle session stands in for chats without a
        // turn and must not appear to stream.
        if (target)
            target->setStreaming(true);
        return;
    }
    if (target)
        target->setStreaming(false);
    m_idleTurn.setStreaming(false);
}

bool AiAssistantTurns::isStreamingInSelectedChat()
{
    return uiTurn().isStreaming() && !m_chats.selectedChatId().value_or(QString()).isEmpty();
}

bool AiAssistantTurns::anyTurnBusy() const
{
    for (const auto& [chatId, session] : m_turns)
        if (session->isBusy())
            return true;
    return false;
}

bool AiAssistantTurns::isSelectedChatTurnBusy()
{
    const std::optional<QString>& selected = m_chats.selectedChatId();
    if (!selected || selected->isEmpty())
        return false;
    // A chat whose queue is being processed counts as busy even while it has no session.
    if (m_processingQueueChatIds.contains(*selected))
        return true;
    const AiActiveTurnSession* session = selectedTurn();
    // A settlement still running after the turn does not hold the chat's panel.
    return session && (session->isStreaming() || session->isActiveTurn() || session->agentTurnCompleter().has_value());
}

bool AiAssistantTurns::hasQueuedPromptsAnywhere() const
{
    return AiDeferredCloudSaveGate::hasQueuedPrompts(m_queuedPromptCounts);
}

// --- What the running turn shows and uses ----------------------------------

bool AiAssistantTurns::isInternalTurnPhase()
{
    const AiActiveTurnSession& session = uiTurn();
    // The agent-run label is checked first, so it overrules the orchestration flag below.
    if (AiCursorTurnPhaseHelper::isAgentRunLabel(session.display().cachedStreamingStatusLabel))
        return false;
    return session.display().cursorOrchestrationDisplayActive
           || AiCursorTurnPhaseHelper::isInternalPhaseLabel(session.display().cachedStreamingStatusLabel)
           || AiAssistantDeliveryHelper::isInternalPhaseLabel(session.display().cachedStreamingStatusLabel);
}

std::optional<QString> AiAssistantTurns::turnMessagesPath()
{
    const std::optional<QString> streaming = streamingChatId();
    // The streaming chat goes before the selected one, so a turn in A keeps using A's path after
    // the user switches to B.
    return m_chats.messagesPathForChat(streaming ? streaming : m_chats.selectedChatId());
}

// --- Live diff cards -------------------------------------------------------

void AiAssistantTurns::noteDiskEditDuringActiveTurn(const QString& path)
{
    // The edit is credited to the selected chat. Without a selection the id is empty and
    // noteToolEditedFile() ignores it.
    noteToolEditedFile(m_chats.selectedChatId().value_or(QString()).trimmed(), path);
}

void AiAssistantTurns::recordChatEditedFile(const QString& chatId, const QString& path)
{
    // A set callback replaces the direct note; it does not run in addition to it.
    if (m_recordChatEditedFile)
        m_recordChatEditedFile(chatId, path);
    else
        noteToolEditedFile(chatId, path);
}

void AiAssistantTurns::noteToolEditedFile(const QString& chatId, const QString& path)
{
    AiActiveTurnSession* session = turnOrNull(chatId);
    // Edits outside a busy turn get no live card.
    if (chatId.isEmpty() || !session || !session->isBusy())
        return;
    runWithTurnSync(chatId, [&](const AiTurnContext& context) {
        if (m_ensureLiveFileDiffCardForPath)
            m_ensureLiveFileDiffCardForPath(context, path);
    });
}
