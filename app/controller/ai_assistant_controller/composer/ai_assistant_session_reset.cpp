// Session reset, the open project's chat session, chat document writes and
// the first-entry marker.

#include "controller/ai_assistant_controller/composer/ai_assistant_session_reset.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_delivery.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_live_draft.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_session_neighbours.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_transcript_loader.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "services/ai/conversations/ai_chat_records.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "services/message/ai_chat_message_snapshot_cache.h"

#include <QDebug>

AiAssistantSession::AiAssistantSession(Pieces pieces, AiChatListNeighbour& chatList, AiToolsSendNeighbour& toolsSend,
                                       AiWorktreeNeighbour& worktrees)
    : m_pieces(pieces), m_chatList(&chatList), m_toolsSend(&toolsSend), m_worktrees(&worktrees)
{
}

void AiAssistantSession::resetSessionState()
{
    AiAssistantChats& chats = m_pieces.chats;
    consumeOpenDefaultChatOnFirstEntry(chats.sessionProjectId().value_or(QString()));
    chats.setSessionProjectId(std::nullopt);

    m_chatList->cancelEmptyChatsCacheFallback();
    m_toolsSend->cancelPendingToolsTimer();

    m_pieces.turns.endAllTurnsForSessionReset();
    if (m_chatList->hasChatsSubscription())
        m_chatList->cancelChatsSubscription();

    m_pieces.transcript.resetMessagePagination();

    chats.setChatList({});
    m_chatList->clearForSessionReset();
    chats.clearSelectionForSessionReset();

    m_toolsSend->cancelPendingAskWaiters(QStringLiteral("session_reset"));

    chats.clearQuestionAnswers();
    m_pieces.turns.clearPromptQueues();
    m_pieces.delivery.clearDeliveryErrors();
    m_pieces.liveDraft.composerDrafts().clearAll();
    m_pieces.liveDraft.clearLiveComposerDraft();

    chats.endSessionReset();

    m_pieces.chats.messageDisplays().clear();
    m_pieces.chats.messageSnapshots().clear();
    m_pieces.transcript.clearCloudBookkeeping();

    m_pieces.host.notifyUi();
}

void AiAssistantSession::ensureSessionForOpenProject()
{
    AiAssistantChats& chats = m_pieces.chats;
    const QString projectId = chats.selectedProjectId();
    if (projectId.isEmpty() || chats.chatsPath().isEmpty())
        return;
    if (chats.sessionProjectId() != projectId) {
        if (!m_pieces.turns.hasPendingChatTurnWork() && !m_pieces.turns.anyTurnBusy()) {
            m_chatList->loadForProject();
            return;
        }
        qInfo().noquote() << QStringLiteral("ControllerAiAssistant.ensureSessionForOpenProject: skip loadForProject "
                                            "\u2014 turn in flight (bound=") +
                                 chats.sessionProjectId().value_or(QString()) + QStringLiteral(" selected=") +
                                 projectId + QLatin1Char(')');
        return;
    }

    if (!m_chatList->hasChatsSubscription() && chats.chatList().isEmpty()) {
        m_chatList->restorePersistedTabsForReload();
        const QString current = chats.selectedChatId().value_or(QString()).trimmed();
        const std::optional<QString> candidate =
            current.isEmpty() ? m_chatList->readPersistedSelectedChatId() : std::optional(current);
        const std::optional<QString> selected =
            AiChatOpenTabsRestoreHelper::selectedIdForOpenTabs(m_chatList->openChatTabIds(), candidate);
        chats.setSelectedChatId(selected);
        m_chatList->maybeOpenDefaultChatOnFirstEntry();
        m_chatList->loadChats();
        m_pieces.host.notifyUi();
    }
    const QString selected = chats.selectedChatId().value_or(QString()).trimmed();
    if (!selected.isEmpty() && m_chatList->openChatTabIds().contains(selected)) {
        m_pieces.transcript.loadMessagesForSelectedChat();
        m_pieces.host.notifyUi();
    }
}

QCoro::Task<void> AiAssistantSession::updateChatSession(ChatSessionModel chat)
{
    AiAssistantChats& chats = m_pieces.chats;
    const QString path = chats.chatsPath();
    if (path.isEmpty() || chat.uid.isEmpty())
        co_return;
    ChatSessionModel result = chat;
    std::optional<ChatSessionModel> previous;
    if (const ChatSessionModel* held = chats.chatSessionById(chat.uid)) {
        previous = *held;
        const bool heldIsOlder = held->updatedAt < chat.updatedAt;
        if (held->contextTokenBudget != chat.contextTokenBudget && !heldIsOlder)
            result = chat.copyWith({.contextTokenBudget = held->contextTokenBudget});
        chats.replaceChat(result);
        m_pieces.host.notifyUi();
    }
    auto writing = CRUDFirestore::setDocument(path, result.toMap(), result.uid, true);
    const std::optional<QString> written = co_await writing;
    if (written || !previous)
        co_return;
    // The document store printed the failure; memory goes back to what it held.
    if (chats.replaceChat(*previous))
        m_pieces.host.notifyUi();
}

QCoro::Task<void> AiAssistantSession::discardAllWorktreesForProject()
{
    const QString projectId = m_pieces.chats.selectedProjectId();
    if (projectId.isEmpty())
        co_return;
    QString root = m_worktrees->composerProjectRoot().value_or(QString()).trimmed();
    if (root.isEmpty())
        root = m_worktrees->worktreeRoot(projectId).value_or(QString());
    AiWorktreeNeighbour& worktrees = *m_worktrees;
    auto discarding = worktrees.discardAllForProject(projectId, root);
    co_await discarding;
    m_pieces.chats.suppressTranscriptAutoScroll();
    AiAssistantTurns& turns = m_pieces.turns;
    for (const QString& chatId : turns.turnKeys()) {
        if (AiActiveTurnSession* session = turns.turnOrNull(chatId)) {
            session->releaseWorktree();
        }
    }
    m_pieces.host.notifyUi();
}

void AiAssistantSession::consumeOpenDefaultChatOnFirstEntry(const QString& projectId)
{
    m_chatList->consumeOpenDefaultChatOnFirstEntry(projectId);
}

QString AiAssistantSession::firstEntryStorageKey(const QString& projectId)
{
    return AiChatFirstEntryHelper::storageKey(projectId);
}
