#pragma once
// What the transcript loader and the session reset need of the assistant's
// other pieces, as small interfaces. The chat list (ai_assistant_chat_list.h)
// implements the first, the agent's questions the second (through
// AiToolsSendForward below), ControllerAiAssistant
// (controller_ai_assistant.h) the third, and the worktrees the last
// (project/ai_chat_worktrees.h):
//
//   AiChatListNeighbour      the chat list's live query, drafts, tabs and their
//                            storage, the default chat of a first entry and
//                            the project load;
//   AiToolsSendNeighbour     the tool sender's pending timer and the agent's
//                            pending questions;
//   AiTurnContextNeighbour   the context caches, the artefact back-fill and
//                            the usage-chip refresh deferred for a hydrate;
//   AiWorktreeNeighbour      the workbench session's project folder and the
//                            project's agent worktrees.

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

#include <optional>

class AiChatListNeighbour {
public:
    virtual ~AiChatListNeighbour() = default;
    // The live query of the project's chats runs.
    virtual bool hasChatsSubscription() const = 0;
    virtual void cancelChatsSubscription() = 0;
    virtual void cancelEmptyChatsCacheFallback() = 0;
    // A chat created here and not stored yet.
    virtual bool isDraft(const QString& chatId) const = 0;
    virtual const QStringList& openChatTabIds() const = 0;
    // The session reset: no draft, no open or stored tab, not every tab
    // closed; the list reads as loading until the next project's chats arrive.
    virtual void clearForSessionReset() = 0;
    // Before the chats of the loaded project are queried again: the list
    // reads as loading and, when no tab is open, the stored tabs and the
    // every-tab-closed flag of the open project come back.
    virtual void restorePersistedTabsForReload() = 0;
    // The stored selection of the open project.
    virtual std::optional<QString> readPersistedSelectedChatId() const = 0;
    // Forgets that a default chat opens on the project's first entry.
    virtual void consumeOpenDefaultChatOnFirstEntry(const QString& projectId) = 0;
    virtual void maybeOpenDefaultChatOnFirstEntry() = 0;
    // Starts the live query of the project's chats.
    virtual void loadChats() = 0;
    // Loads the open project's chat session from scratch.
    virtual void loadForProject() = 0;
};

class AiToolsSendNeighbour {
public:
    virtual ~AiToolsSendNeighbour() = default;
    virtual void cancelPendingToolsTimer() = 0;
    // Every pending agent question of every chat ends with `reason`.
    virtual void cancelPendingAskWaiters(const QString& reason) = 0;
};

class AiTurnContextNeighbour {
public:
    virtual ~AiTurnContextNeighbour() = default;
    virtual void invalidateContextCaches() = 0;
    virtual void maybeBackfillArtifactsFromHistory() = 0;
    // A usage-chip refresh deferred until the transcript loaded runs now.
    virtual void endTranscriptHydrate() = 0;
};

class AiWorktreeNeighbour {
public:
    virtual ~AiWorktreeNeighbour() = default;
    // The project root folder of the workbench session; none without one.
    virtual std::optional<QString> composerProjectRoot() = 0;
    // The folder of the project's worktrees; none without a home folder or
    // for an id that cannot be a folder name.
    virtual std::optional<QString> worktreeRoot(const QString& projectId) = 0;
    // Discards every worktree of the project and its records.
    virtual QCoro::Task<void> discardAllForProject(QString projectId, QString projectRoot) = 0;
};

// Reaches the tool sender once it exists (it is made after the pieces that
// hold this); until then there is nothing to cancel.
class AiToolsSendForward final : public AiToolsSendNeighbour {
public:
    void setTarget(AiToolsSendNeighbour* target) { m_target = target; }
    void cancelPendingToolsTimer() override
    {
        if (m_target)
            m_target->cancelPendingToolsTimer();
    }
    void cancelPendingAskWaiters(const QString& reason) override
    {
        if (m_target)
            m_target->cancelPendingAskWaiters(reason);
    }

private:
    AiToolsSendNeighbour* m_target = nullptr;
};

