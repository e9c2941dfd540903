#pragma once
// Recording fakes of the neighbours the transcript loader and the session
// reset call (chat list and project load, tool sender, turn context).

#include "controller/ai_assistant_controller/ai_assistant_session_neighbours.h"

#include <QStringList>

class FakeChatListNeighbour final : public AiChatListNeighbour {
public:
    bool subscribed = false;
    QStringList persistedTabs;
    bool persistedAllTabsClosed = false;
    std::optional<QString> persistedSelection;
    QStringList calls;

    bool hasChatsSubscription() const override { return subscribed; }
    void cancelChatsSubscription() override
    {
        subscribed = false;
        calls << "cancelChatsSubscription";
    }
    void cancelEmptyChatsCacheFallback() override { calls << "cancelEmptyChatsCacheFallback"; }
    QStringList readPersistedOpenChatTabIds() override { return persistedTabs; }
    bool readPersistedAllTabsClosed() override { return persistedAllTabsClosed; }
    std::optional<QString> readPersistedSelectedChatId() override { return persistedSelection; }
    void maybeOpenDefaultChatOnFirstEntry() override { calls << "maybeOpenDefaultChatOnFirstEntry"; }
    void loadChats() override { calls << "loadChats"; }
    void loadForProject() override { calls << "loadForProject"; }
};

class FakeToolsSendNeighbour final : public AiToolsSendNeighbour {
public:
    QStringList calls;
    void cancelPendingToolsTimer() override { calls << "cancelPendingToolsTimer"; }
    void cancelPendingAskWaiters(const QString& reason) override { calls << "cancelPendingAskWaiters:" + reason; }
};

class FakeTurnContextNeighbour final : public AiTurnContextNeighbour {
public:
    int invalidated = 0;
    int backfilled = 0;
    int hydratesEnded = 0;
    void invalidateContextCaches() override { ++invalidated; }
    void maybeBackfillArtifactsFromHistory() override { ++backfilled; }
    void endTranscriptHydrate() override { ++hydratesEnded; }
};

class FakeWorktreeNeighbour final : public AiWorktreeNeighbour {
public:
    std::optional<QString> projectRoot;
    QStringList discarded; // "project id|root"
    std::optional<QString> composerProjectRoot() override { return projectRoot; }
    std::optional<QString> worktreeRoot(const QString& projectId) override { return "/home/u/.orvane/worktrees/" + projectId; }
    QCoro::Task<void> discardAllForProject(QString projectId, QString root) override
    {
        discarded << projectId + "|" + root;
        co_return;
    }
};
