#pragma once
// The transcript's side of chat switching, as the transcript loader does it:
// a chat shown again paints from the cache or its first-paint record, then
// its local file, then its cloud messages merged in; a load counts as running
// while the chat's local read or cloud import runs. The chat left keeps its
// visible transcript in the in-memory cache and its local file is written
// (debounced); while a chat's transcript is being restored the usage chip's
// refresh waits for it (the context window's hydrate bracket); a shown chat's
// edited-file list is loaded once from the local store.

#include "controller/ai_assistant_controller/chats/ai_chat_list_neighbours.h"

class AiAssistantChats;
class AiAssistantContextWindow;
class AiAssistantProjectFiles;
class AiAssistantTranscriptLoader;

class AiChatTranscriptLoaderSide final : public AiChatTranscriptSide {
public:
    AiChatTranscriptLoaderSide(AiAssistantChats& chats, AiAssistantTranscriptLoader& loader,
                               AiAssistantContextWindow& window, AiAssistantProjectFiles& files)
        : m_chats(chats), m_loader(loader), m_window(window), m_files(files)
    {
    }

    bool visibleTranscriptMatchesSelectedChat() const override;
    bool isTranscriptLoadRunning(const QString& chatId) const override;
    bool isCloudTranscriptKnownEmpty(const QString& chatId) const override;
    void resetMessagePagination(bool clearMessages) override;
    // Nothing when the chat id is empty, a local read is in flight, the
    // visible transcript is empty or holds another chat's message.
    void stashVisibleTranscriptInMemory(const QString& chatId) override;
    // The cached transcript of the chat, with its question answers, to its
    // local file (debounced): only with a cached list and a project.
    void debouncePersistCachedTranscript(const QString& chatId) override;
    void restoreMessageSnapshotForChat(const QString& chatId, bool chromeFirst) override;
    void beginTranscriptHydrate() override;
    void clearTranscriptHydrateActive() override;
    // A chat that needs its layers read loads them now (the local read and
    // the cloud import run in the background; the panel does not wait).
    void scheduleTranscriptHydrateAfterChrome(const QString& chatId, AiChatSessionPaintKind kind) override;
    void loadMessagesForSelectedChat() override;
    void hydrateConversationEditedFiles(const QString& chatId) override;
    // The loader's steps check the chat selection's own generation; the
    // restore after the chrome keeps the transcript generation.
    void bumpTranscriptGeneration() override {}

private:
    AiAssistantChats& m_chats;
    AiAssistantTranscriptLoader& m_loader;
    AiAssistantContextWindow& m_window;
    AiAssistantProjectFiles& m_files;
};
