#pragma once
// The chat list as the session reset and the session check see it, with the
// project load going through the whole load (turn sessions, queues, files)
// instead of the chat list's part alone.

#include "controller/ai_assistant_controller/chats/ai_assistant_chat_list.h"
#include "controller/ai_assistant_controller/project/ai_assistant_project_load.h"

class AiProjectLoadChatListNeighbour final : public AiChatListNeighbour {
public:
    AiProjectLoadChatListNeighbour(AiAssistantChatList& chatList, AiAssistantProjectLoad& load)
        : m_chatList(chatList), m_load(load)
    {
    }
    bool hasChatsSubscription() const override { return m_chatList.hasChatsSubscription(); }
    void cancelChatsSubscription() override { m_chatList.cancelChatsSubscription(); }
    void cancelEmptyChatsCacheFallback() override { m_chatList.cancelEmptyChatsCacheFallback(); }
    bool isDraft(const QString& chatId) const override { return m_chatList.isDraft(chatId); }
    const QStringList& openChatTabIds() const override { return m_chatList.openChatTabIds(); }
    void clearForSessionReset() override { m_chatList.clearForSessionReset(); }
    void restorePersistedTabsForReload() override { m_chatList.restorePersistedTabsForReload(); }
    std::optional<QString> readPersistedSelectedChatId() const override
    {
        return m_chatList.readPersistedSelectedChatId();
    }
    void consumeOpenDefaultChatOnFirstEntry(const QString& projectId) override
    {
        m_chatList.consumeOpenDefaultChatOnFirstEntry(projectId);
    }
    void maybeOpenDefaultChatOnFirstEntry() override { m_chatList.maybeOpenDefaultChatOnFirstEntry(); }
    void loadChats() override { m_chatList.loadChats(); }
    void loadForProject() override { m_load.loadForProject(); }

private:
    AiAssistantChatList& m_chatList;
    AiAssistantProjectLoad& m_load;
};
