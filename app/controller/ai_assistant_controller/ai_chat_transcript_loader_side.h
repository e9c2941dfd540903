#pragma once
// The transcript's side of chat switching, as the transcript loader does it:
// a chat shown again paints from the cache or its first-paint record, then
// its local file, then its cloud messages merged in; a load counts as running
// while the chat's local read or cloud import runs.
//
// Not built yet (least behaviour here, from AiChatTranscriptSideLeast): the
// chat left is stashed in the in-memory transcript cache only, no cached
// transcript write is debounced, no hydrate flag is kept for the panel and
// no edited-files list is loaded.

#include "controller/ai_assistant_controller/ai_chat_list_neighbours.h"
#include "controller/ai_assistant_controller/ai_chat_transcript_side_least.h"

class AiAssistantTranscriptLoader;

class AiChatTranscriptLoaderSide final : public AiChatTranscriptSide {
public:
    AiChatTranscriptLoaderSide(AiAssistantHost& host, AiAssistantChats& chats, AiAssistantTranscriptLoader& loader)
        : m_chats(chats), m_loader(loader), m_least(host, chats)
    {
    }

    bool visibleTranscriptMatchesSelectedChat() const override;
    bool isTranscriptLoadRunning(const QString& chatId) const override;
    bool isCloudTranscriptKnownEmpty(const QString& chatId) const override;
    void resetMessagePagination(bool clearMessages) override;
    void stashVisibleTranscriptInMemory(const QString& chatId) override { m_least.stashVisibleTranscriptInMemory(chatId); }
    void debouncePersistCachedTranscript(const QString& chatId) override { m_least.debouncePersistCachedTranscript(chatId); }
    void restoreMessageSnapshotForChat(const QString& chatId, bool chromeFirst) override;
    void beginTranscriptHydrate() override { m_least.beginTranscriptHydrate(); }
    void clearTranscriptHydrateActive() override { m_least.clearTranscriptHydrateActive(); }
    // A chat that needs its layers read loads them now (the local read and
    // the cloud import run in the background; the panel does not wait).
    void scheduleTranscriptHydrateAfterChrome(const QString& chatId, AiChatSessionPaintKind kind) override;
    void loadMessagesForSelectedChat() override;
    void hydrateConversationEditedFiles(const QString& chatId) override { m_least.hydrateConversationEditedFiles(chatId); }
    void bumpTranscriptGeneration() override { m_least.bumpTranscriptGeneration(); }

private:
    AiAssistantChats& m_chats;
    AiAssistantTranscriptLoader& m_loader;
    AiChatTranscriptSideLeast m_least;
};
