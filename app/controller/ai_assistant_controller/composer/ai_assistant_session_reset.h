#pragma once
// The chat session of the open project: the reset when the editor leaves a
// project (what it clears and what survives), making sure the open project's
// chats are loaded, writing a changed chat document with rollback, and the
// first-entry marker of a project.
//
// A reset keeps the model, mode and skill settings, the edited-file lists,
// the user's aborts, durable-resume eligibility and the billing chain.

#include "model/chat/chat_session_model.h"

#include <QCoro/QCoroTask>

#include <QString>

class AiAssistantChats;
class AiAssistantDelivery;
class AiAssistantHost;
class AiAssistantLiveDraft;
class AiAssistantTranscriptLoader;
class AiAssistantTurns;
class AiChatListNeighbour;
class AiToolsSendNeighbour;
class AiWorktreeNeighbour;

class AiAssistantSession {
public:
    struct Pieces {
        AiAssistantHost& host;
        AiAssistantChats& chats;
        AiAssistantTurns& turns;
        AiAssistantDelivery& delivery;
        AiAssistantTranscriptLoader& transcript;
        AiAssistantLiveDraft& liveDraft;
    };
    AiAssistantSession(Pieces pieces, AiChatListNeighbour& chatList, AiToolsSendNeighbour& toolsSend,
                       AiWorktreeNeighbour& worktrees);
    AiAssistantSession(const AiAssistantSession&) = delete;
    AiAssistantSession& operator=(const AiAssistantSession&) = delete;

    // Tests and the pieces that land later put their own neighbours in.
    void useNeighbours(AiChatListNeighbour& chatList, AiToolsSendNeighbour& toolsSend)
    {
        m_chatList = &chatList;
        m_toolsSend = &toolsSend;
    }
    void useWorktrees(AiWorktreeNeighbour& worktrees) { m_worktrees = &worktrees; }
    AiChatListNeighbour& chatList() { return *m_chatList; }

    // Forgets the loaded project's chat session (chats, tabs, transcript,
    // turns, queues, drafts, answers, caches); the chat list then reads as
    // loading until the next project's chats arrive.
    void resetSessionState();
    // Loads the open project's chats when they are not loaded; for another
    // project, loads it from scratch unless a turn is in flight.
    void ensureSessionForOpenProject();
    // Writes the chat document (merging). The list's copy keeps its context
    // budget unless it is older than `chat`; a failed write puts the previous
    // copy back. Never fails its caller.
    QCoro::Task<void> updateChatSession(ChatSessionModel chat);
    // When the user leaves the project's workspace: every agent worktree of
    // the open project is discarded and no turn waits to apply one.
    QCoro::Task<void> discardAllWorktreesForProject();
    // Forgets that a default chat opens on the project's first entry.
    void consumeOpenDefaultChatOnFirstEntry(const QString& projectId);

    // The localStorage key of a project's first-entry marker.
    static QString firstEntryStorageKey(const QString& projectId);

private:
    Pieces m_pieces;
    AiChatListNeighbour* m_chatList;
    AiToolsSendNeighbour* m_toolsSend;
    AiWorktreeNeighbour* m_worktrees;
};
