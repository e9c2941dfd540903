#pragma once
// The transcript's side of chat switching with the restore after the
// panel's chrome: a shown chat is painted at once from memory (or as an
// empty draft), and its layers are read one frame later, after a wait that
// lets a running local read or an empty panel settle (0 ms when the chat's
// transcript is complete on this computer, 360 ms while a local read runs,
// 32 ms for an empty panel, else 0 ms). A switch, a reload, a deletion or a
// project load raises the generation, which turns every pending step of an
// earlier restore into nothing. After the restore the chat's durable
// checkpoint is reconciled and its next queued prompt may go.
//
// The rest of the transcript side is the loader's (ai_chat_transcript_loader_side.h).

#include "controller/ai_assistant_controller/chats/ai_chat_list_neighbours.h"
#include "infra/async/generation.h"
#include "infra/async/lifetime_guard.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class AiAssistantChats;
class AiAssistantHost;
class AiAssistantProjectLoad;
class AiPromptQueueDrain;

class AiChatTranscriptRestoreSide final : public AiChatTranscriptSide {
public:
    static constexpr std::chrono::milliseconds localReadWait{360};
    static constexpr std::chrono::milliseconds emptyPanelWait{32};

    AiChatTranscriptRestoreSide(AiChatTranscriptSide& loader, AiAssistantHost& host, AiAssistantChats& chats,
                                AiPromptQueueDrain& drain, AiAssistantProjectLoad& load)
        : m_loader(loader), m_host(host), m_chats(chats), m_drain(drain), m_load(load)
    {
    }

    bool visibleTranscriptMatchesSelectedChat() const override { return m_loader.visibleTranscriptMatchesSelectedChat(); }
    bool isTranscriptLoadRunning(const QString& chatId) const override { return m_loader.isTranscriptLoadRunning(chatId); }
    bool isCloudTranscriptKnownEmpty(const QString& chatId) const override
    {
        return m_loader.isCloudTranscriptKnownEmpty(chatId);
    }
    void resetMessagePagination(bool clearMessages) override { m_loader.resetMessagePagination(clearMessages); }
    void stashVisibleTranscriptInMemory(const QString& chatId) override { m_loader.stashVisibleTranscriptInMemory(chatId); }
    void debouncePersistCachedTranscript(const QString& chatId) override
    {
        m_loader.debouncePersistCachedTranscript(chatId);
    }
    void restoreMessageSnapshotForChat(const QString& chatId, bool chromeFirst) override
    {
        m_loader.restoreMessageSnapshotForChat(chatId, chromeFirst);
    }
    void beginTranscriptHydrate() override { m_loader.beginTranscriptHydrate(); }
    void clearTranscriptHydrateActive() override { m_loader.clearTranscriptHydrateActive(); }
    void scheduleTranscriptHydrateAfterChrome(const QString& chatId, AiChatSessionPaintKind kind) override;
    // The list loads the messages of the chat it puts on screen (a project's
    // load, a deletion): like a chat shown, its lost turn is looked for.
    void loadMessagesForSelectedChat() override;
    void hydrateConversationEditedFiles(const QString& chatId) override { m_loader.hydrateConversationEditedFiles(chatId); }
    void bumpTranscriptGeneration() override
    {
        m_generation.invalidate();
        m_loader.bumpTranscriptGeneration();
    }
    quint64 transcriptGeneration() const { return m_generation.current(); }

    // The chat's transcript is in memory or in its local file.
    bool hasCompleteLocalTranscript(const QString& chatId) const;

private:
    QCoro::Task<void> hydrateAfterChrome(QString chatId, AiChatSessionPaintKind kind, quint64 generation);
    bool isCurrent(const QString& chatId, quint64 generation) const;
    void afterRestore(const QString& chatId);

    AiChatTranscriptSide& m_loader;
    AiAssistantHost& m_host;
    AiAssistantChats& m_chats;
    AiPromptQueueDrain& m_drain;
    AiAssistantProjectLoad& m_load;
    Generation m_generation;
    // Gone with this side: a restore still waiting on a frame or its delay
    // then touches nothing.
    LifetimeGuard m_lifetime;
};
