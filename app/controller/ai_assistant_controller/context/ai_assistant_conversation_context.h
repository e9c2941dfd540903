#pragma once
// What a turn's task message tells the agent besides the prompt, and where
// the agent works: the earlier turns of the chat that fit its context window
// (never the prompt being sent), the chat's rolling summary and the file that
// holds the older history, the chat's working memory, the agent's working
// folder (an isolated worktree that still exists, else the project), the
// files the chat has edited so far (normalised, without repeats, kept per
// chat in the local store), and whether the user may change the project's
// files at all.
//
// "The chat" is the chat bound to the running work when it is loaded, else
// the selected chat.

#include "model/chat/chat_session_model.h"
#include "model/message/message_model.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AiAssistantChats;
class AiAssistantHost;
class AiAssistantProjectFiles;
class AiAssistantTurns;

// One earlier turn of the conversation: role "User" or "Assistant".
struct AiConversationTurn {
    QString content;
    QString role;
    bool operator==(const AiConversationTurn&) const = default;
};

// What the conversation context reads of the workbench and the context window.
class AiConversationContextSide {
public:
    virtual ~AiConversationContextSide() = default;
    // The messages of the chat's context window (budget, exclusions and summary applied).
    virtual QList<MessageModel> contextWindow() = 0;
    // The workbench session's project folder, none without one.
    virtual std::optional<QString> ideProjectFolder() const = 0;
    // The project's known file paths, without waiting.
    virtual QStringList projectFilePathsSync() const = 0;
    // The folder of the chat's worktree that waits for an apply, none without one.
    virtual std::optional<QString> pendingApplyWorktreeFolder(const QString& chatId, const QString& projectId) const = 0;
    virtual std::optional<QString> signedInUserId() const = 0;
    // The user the project editor lock started its session for.
    virtual std::optional<QString> editorLockUserId() const = 0;
    // The lock lets its user edit: opened as support, or the edit or owner role.
    virtual bool editorLockAllowsEdit() const = 0;

protected:
    AiConversationContextSide() = default;
    AiConversationContextSide(const AiConversationContextSide&) = default;
    AiConversationContextSide& operator=(const AiConversationContextSide&) = default;
};

class AiAssistantConversationContext {
public:
    AiAssistantConversationContext(AiAssistantHost& host, AiAssistantChats& chats, AiAssistantTurns& turns,
                                   AiConversationContextSide& side);
    AiAssistantConversationContext(const AiAssistantConversationContext&) = delete;
    AiAssistantConversationContext& operator=(const AiAssistantConversationContext&) = delete;

    // --- The task message's parts ---------------------------------------------
    QList<AiConversationTurn> conversationTurnsFromContextWindow();
    std::optional<QString> conversationSummaryForAgentPrompt();
    // The chat's history file, only when the chat has a summary and the file exists.
    std::optional<QString> conversationHistoryPathForAgentPrompt();
    // The chat's working memory as its prompt section; none when it is empty.
    std::optional<QString> workingMemoryForAgentPrompt(const ChatSessionModel* chat = nullptr);

    // --- Where the agent works ------------------------------------------------
    QString agentCwdForChat(const QString& chatId, const QString& projectFolder);

    // --- Edited files ---------------------------------------------------------
    // The project files keep the chats' edited-file lists; once attached, the
    // lists read and written here are theirs, so the assistant has one copy.
    void useProjectFiles(AiAssistantProjectFiles& files) { m_files = &files; }
    QStringList editedFilePathsForChat(const QString& chatId);
    QStringList editedFilePathsForSelectedChat();
    // Adds paths the chat edited (kept in the order of first edit).
    void recordEditedFilePaths(const QString& chatId, const QStringList& paths);
    void clearConversationEditedFiles(const QString& chatId);
    QStringList dedupeConversationEditedPaths(const QStringList& paths) const;
    static bool samePathList(const QStringList& a, const QStringList& b);

    // --- Permission -----------------------------------------------------------
    bool canMutateProjectWorkspace() const;

    // The history file of a chat below the user's home.
    static QString historyPathForChat(const QString& chatId);

private:
    const ChatSessionModel* agentContextChat() const;
    std::optional<QString> agentContextChatId() const;

    AiAssistantHost& m_host;
    AiAssistantChats& m_chats;
    AiAssistantTurns& m_turns;
    AiConversationContextSide& m_side;
    QHash<QString, QStringList> m_editedPaths;
    AiAssistantProjectFiles* m_files = nullptr;
};
