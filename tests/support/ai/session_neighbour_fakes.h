/*
 * Keeps a chat list's own state working while the steps around it become visible to a test. Chat
 * list calls go three ways: the two cancels are recorded and passed on to the real object, the
 * tab, draft and reset calls are passed on without a record, and the loads and the default chat
 * opening stop at the record. The other fakes wrap nothing and just count or list their calls.
 * Each fake has its own record, so order can be compared within one fake but not between two.
 */
#pragma once
// Recording fakes of the neighbours the transcript loader and the session
// reset call (chat list and project load, tool sender, turn context, worktrees).

#include "controller/ai_assistant_controller/chats/ai_assistant_session_neighbours.h"

#include <QStringList>

// The real chat list's state behind a recorder: the live query is a flag the
// test sets, and starting a query or a project load is only recorded.
class FakeChatListNeighbour final : public AiChatListNeighbour {
public:
    // Holds a reference and not a copy, so the real chat list must outlive this fake.
    explicit FakeChatListNeighbour(AiChatListNeighbour& real) : m_real(real) {}
    bool subscribed = false;
    QStringList calls;

    bool hasChatsSubscription() const override { return subscribed; }
    void cancelChatsSubscription() override
    {
        // Drops the flag before the real cancel runs, so anything that call triggers already sees
        // hasChatsSubscription answer false. The real object's own subscription state is not
        // consulted.
        subscribed = false;
        calls << "cancelChatsSubscription";
        m_real.cancelChatsSubscription();
    }
    void cancelEmptyChatsCacheFallback() override
    {
        calls << "cancelEmptyChatsCacheFallback";
        m_real.cancelEmptyChatsCacheFallback();
    }
    bool isDraft(const QString& chatId) const override { return m_real.isDraft(chatId); }
    const QStringList& openChatTabIds() const override { return m_real.openChatTabIds(); }
    void clearForSessionReset() override { m_real.clearForSessionReset(); }
    void restorePersistedTabsForReload() override { m_real.restorePersistedTabsForReload(); }
    std::optional<QString> readPersistedSelectedChatId() const override { return m_real.readPersistedSelectedChatId(); }
    void consumeOpenDefaultChatOnFirstEntry(const QString& projectId) override
    {
        m_real.consumeOpenDefaultChatOnFirstEntry(projectId);
    }
    void maybeOpenDefaultChatOnFirstEntry() override { calls << "maybeOpenDefaultChatOnFirstEntry"; }
    void loadChats() override { calls << "loadChats"; }
    void loadForProject() override { calls << "loadForProject"; }

private:
    AiChatListNeighbour& m_real;
};

class FakeToolsSendNeighbour final : public AiToolsSendNeighbour {
public:
    QStringList calls;
    void cancelPendingToolsTimer() override { calls << "cancelPendingToolsTimer"; }
    // The reason follows the colon, so "reset" is recorded as "cancelPendingAskWaiters:reset".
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
    // Answers a path for any project id, independent of projectRoot: "p1" gives
    // "/home/u/.orvane/worktrees/p1".
    std::optional<QString> worktreeRoot(const QString& projectId) override { return "/home/u/.orvane/worktrees/" + projectId; }
    QCoro::Task<void> discardAllForProject(QString projectId, QString root) override
    {
        discarded << projectId + "|" + root;
        co_return;
    }
};
