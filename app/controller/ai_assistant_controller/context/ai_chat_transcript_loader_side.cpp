/*
 * Serves chat switching by passing most calls on to the transcript loader, the context window or
 * the project files, with a few guards of its own. Leaving a chat takes two steps that meet in the
 * in-memory snapshot cache: the stash puts the visible messages there, and the debounced save
 * reads the chat's cached list, not the visible one. The stash therefore has to run first for the
 * local file to get the latest messages.
 */
#include "controller/ai_assistant_controller/context/ai_chat_transcript_loader_side.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/context/ai_assistant_context_window.h"
#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_transcript_loader.h"
#include "services/message/ai_chat_local_transcript_store.h"
#include "services/message/ai_chat_message_snapshot_cache.h"

bool AiChatTranscriptLoaderSide::visibleTranscriptMatchesSelectedChat() const
{
    return m_loader.visibleTranscriptMatchesSelectedChat();
}

bool AiChatTranscriptLoaderSide::isTranscriptLoadRunning(const QString& chatId) const
{
    return m_loader.isTranscriptLoadRunning(chatId);
}

bool AiChatTranscriptLoaderSide::isCloudTranscriptKnownEmpty(const QString& chatId) const
{
    return m_loader.cloudEmptyChatIds().contains(chatId);
}

void AiChatTranscriptLoaderSide::resetMessagePagination(bool clearMessages)
{
    m_loader.resetMessagePagination(clearMessages);
}

// The second argument is ignored: the restore is the same whether or not the chrome comes first.
void AiChatTranscriptLoaderSide::restoreMessageSnapshotForChat(const QString& chatId, bool)
{
    m_loader.restoreMessageSnapshotForChat(chatId);
}

void AiChatTranscriptLoaderSide::scheduleTranscriptHydrateAfterChrome(const QString& chatId,
                                                                      AiChatSessionPaintKind kind)
{
    // The load takes no chat id and works on the selection, so a request for a chat no longer
    // selected is dropped here. Other paint kinds load nothing.
    if (kind == AiChatSessionPaintKind::needsRestore && m_chats.selectedChatId() == chatId)
        m_loader.loadMessagesForSelectedChat();
}

void AiChatTranscriptLoaderSide::loadMessagesForSelectedChat()
{
    m_loader.loadMessagesForSelectedChat();
}

void AiChatTranscriptLoaderSide::stashVisibleTranscriptInMemory(const QString& chatId)
{
    const QList<MessageModel>& messages = m_chats.messages();
    if (chatId.isEmpty() || m_chats.isLocalHydrateInProgress() || messages.isEmpty())
        return;
    // Ids of messages are trimmed but `chatId` is not: " c1 " matches "c1", and a blank id passes.
    // One foreign message drops the whole stash, so the chat's earlier snapshot stays.
    for (const MessageModel& message : messages)
        if (!message.chatId.trimmed().isEmpty() && message.chatId.trimmed() != chatId)
            return;
    m_chats.messageSnapshots().put(chatId, messages);
}

void AiChatTranscriptLoaderSide::debouncePersistCachedTranscript(const QString& chatId)
{
    const QString projectId = m_chats.sessionProjectId().value_or(QString());
    if (chatId.isEmpty() || projectId.isEmpty())
        return;
    const std::optional<QList<MessageModel>> cached = m_chats.messageSnapshots().view(chatId);
    if (!cached || cached->isEmpty())
        return;
    m_chats.localTranscripts().saveDebounced(chatId, *cached, projectId,
                                                         m_chats.questionAnswersForMessages(*cached));
}

void AiChatTranscriptLoaderSide::beginTranscriptHydrate()
{
    m_window.beginTranscriptHydrate();
}

void AiChatTranscriptLoaderSide::clearTranscriptHydrateActive()
{
    m_window.setUsageChipRefreshAfterHydrate(false);
}

void AiChatTranscriptLoaderSide::hydrateConversationEditedFiles(const QString& chatId)
{
    m_files.hydrateConversationEditedFiles(chatId);
}
