#pragma once
// Least form of the transcript restore as chat switching sees it, until the
// transcript loading lands: a chat shows what the in-memory transcript cache
// holds for it (nothing else is read), the chat left keeps its transcript in
// that cache, and no load is ever left pending, so the panel never waits.

#include "controller/ai_assistant_controller/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/ai_chat_list_neighbours.h"

class AiChatTranscriptSideLeast final : public AiChatTranscriptSide {
public:
    AiChatTranscriptSideLeast(AiAssistantHost& host, AiAssistantChats& chats) : m_host(host), m_chats(chats) {}

    bool visibleTranscriptMatchesSelectedChat() const override;
    bool isTranscriptLoadRunning(const QString&) const override { return false; }
    bool isCloudTranscriptKnownEmpty(const QString&) const override { return false; }
    void resetMessagePagination(bool clearMessages) override;
    void stashVisibleTranscriptInMemory(const QString& chatId) override;
    void debouncePersistCachedTranscript(const QString&) override {}
    void restoreMessageSnapshotForChat(const QString& chatId, bool chromeFirst) override;
    void beginTranscriptHydrate() override {}
    void clearTranscriptHydrateActive() override {}
    void scheduleTranscriptHydrateAfterChrome(const QString& chatId, AiChatSessionPaintKind kind) override;
    void loadMessagesForSelectedChat() override;
    void hydrateConversationEditedFiles(const QString&) override {}
    void bumpTranscriptGeneration() override { ++m_generation; }

private:
    AiAssistantHost& m_host;
    AiAssistantChats& m_chats;
    quint64 m_generation = 0;
};
