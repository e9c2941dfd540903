// The chat list's part of deleting a chat: its in-memory removal, the
// selection that follows, and the rollback of a deletion that failed.

#include "controller/ai_assistant_controller/chats/ai_assistant_chat_list.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_chat_list_neighbours.h"

#include <algorithm>

AiAssistantChatList::ChatDeletionRollback AiAssistantChatList::removeChatForDeletion(const QString& chatId)
{
    // The copies are taken before anything below changes, so the rollback holds the state with the
    // chat still in it.
    ChatDeletionRollback rollback{m_chats.chatList(), m_chats.selectedChatId(), m_openChatTabIds, m_draftChatIds,
                                  m_chats.selectedChatId() == chatId};
    // Has to be read before the id leaves the tabs. It is -1 for a chat without a tab, which the
    // max below turns into 0.
    const qsizetype tabIndex = m_openChatTabIds.indexOf(chatId);

    QList<ChatSessionModel> kept = m_chats.chatList();
    kept.removeIf([&](const ChatSessionModel& chat) { return chat.uid == chatId; });
    m_chats.setChatList(kept);
    m_draftChatIds.remove(chatId);
    m_composerSide->removeComposerDraftForChat(chatId);
    m_openChatTabIds.removeAll(chatId);
    persistOpenChatTabIds();

    if (rollback.wasSelected) {
        m_composerSide->clearLiveComposerDraft();
        m_chats.setSelectedChatId(std::nullopt);
        m_transcriptSide->bumpTranscriptGeneration();
        m_transcriptSide->resetMessagePagination(true);
        m_chats.clearQuestionAnswers();
        persistSelectedChatId();
        if (!m_openChatTabIds.isEmpty()) {
            // After the removal the old index points at the right-hand neighbour. With tabs A, B,
            // C, deleting B (index 1) selects C, while deleting C (index 2) is clamped to 1 and
            // selects B.
            const qsizetype index = std::clamp<qsizetype>(std::max<qsizetype>(tabIndex, 0), 0,
                                                          m_openChatTabIds.size() - 1);
            selectChat(m_openChatTabIds.at(index));
        } else if (!m_chats.chatList().isEmpty()) {
            // No tab is left but chats remain, so the flag records that the empty tab strip is
            // intended. Otherwise the next snapshot would read the stored tabs again.
            markAllOpenTabsClosed(true);
            m_composerSide->resetAgentModes();
            m_usageSide->clearUsageChipIfViewingEmptyChat();
        }
    }
    return rollback;
}

// The list, tabs and drafts come back as whole copies, not merged with changes made since. How the
// selection returns depends on whether the deleted chat was the selected one.
void AiAssistantChatList::restoreAfterFailedDeletion(const ChatDeletionRollback& rollback, const QString& chatId)
{
    m_chats.setChatList(rollback.chats);
    m_openChatTabIds = rollback.openChatTabIds;
    persistOpenChatTabIds();
    m_draftChatIds = rollback.draftChatIds;
    if (!m_openChatTabIds.isEmpty())
        markAllOpenTabsClosed(false);
    if (!rollback.wasSelected) {
        m_chats.setSelectedChatId(rollback.selectedChatId);
        persistSelectedChatId();
    } else if (m_chats.chatSessionById(chatId)) {
        // Through the whole switch, so the chat's transcript is shown again.
        if (m_chats.selectedChatId() == chatId)
            m_chats.setSelectedChatId(std::nullopt);
        selectChat(chatId);
    } else {
        // The restored list does not hold the chat, so the full switch is skipped: the earlier id
        // is set directly and its messages are requested.
        m_chats.setSelectedChatId(rollback.selectedChatId);
        persistSelectedChatId();
        m_transcriptSide->loadMessagesForSelectedChat();
    }
    m_host.notifyUiImmediate();
}
