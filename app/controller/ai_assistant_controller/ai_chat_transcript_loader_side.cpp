/*
 * Answers chat switching's transcript questions by forwarding them to the transcript loader. The
 * chats object is consulted here for one thing, which chat is selected when a restore is
 * scheduled.
 */
#include "controller/ai_assistant_controller/ai_chat_transcript_loader_side.h"

#include "controller/ai_assistant_controller/ai_assistant_transcript_loader.h"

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

// The flag is ignored, so both of its values restore the snapshot the same way.
void AiChatTranscriptLoaderSide::restoreMessageSnapshotForChat(const QString& chatId, bool)
{
    m_loader.restoreMessageSnapshotForChat(chatId);
}

void AiChatTranscriptLoaderSide::scheduleTranscriptHydrateAfterChrome(const QString& chatId,
                                                                      AiChatSessionPaintKind kind)
{
    // The load takes no chat id and works on the selected chat, so a request for a chat that is
    // not selected is dropped. With no selection the comparison is false for every id, even an
    // empty one.
    if (kind == AiChatSessionPaintKind::needsRestore && m_chats.selectedChatId() == chatId)
        m_loader.loadMessagesForSelectedChat();
}

void AiChatTranscriptLoaderSide::loadMessagesForSelectedChat()
{
    m_loader.loadMessagesForSelectedChat();
}
