/*
 * Declares small adapters, each of which implements one abstract interface that the send or its
 * context preparation calls, so that code needs no knowledge of the concrete controllers. The
 * adapters own nothing: where they hold references, the assistant objects behind them must outlive
 * the adapter. The gate answers whether a send may start, the chat, store and account sides carry
 * it out, and the last two classes supply what the agent is told about conversation and workspace.
 * Slow work is returned as a QCoro task that takes its arguments by value, and the remaining
 * methods are plain calls.
 */
#pragma once
// The application's side of a prompt's send, its context preparation and the
// conversation context: the editor lock, the account, the cloud stores, the
// workbench session, the dashboard and the disk.

#include "controller/ai_assistant_controller/context/ai_assistant_conversation_context.h"
#include "controller/ai_assistant_controller/context/ai_assistant_outgoing_context.h"
#include "controller/ai_assistant_controller/queue/ai_prompt_send_neighbours.h"

// Only references to these types are kept here, so their names are enough; the implementation file
// includes the full headers.
class AiAssistantBilling;
class AiAssistantContextWindow;
class AiAssistantProjectFiles;
class AiAssistantChatList;
class AiAssistantChats;
class AiAssistantSession;
class AiAssistantTurns;
class AiCodebaseIndexProbe;

// The gate only reads, which its const references enforce. Its answers hold for the moment of the
// call and are not remembered, so they should be asked again after a suspension.
class ApplicationSendGate final : public AiSendGate {
public:
    ApplicationSendGate(const AiAssistantChatList& chatList, const AiAssistantChats& chats,
                        const AiCodebaseIndexProbe& index)
        : m_chatList(chatList), m_chats(chats), m_index(index)
    {
    }
    bool hasOpenChatTab() const override;
    bool mayEditProject() const override;
    std::optional<QString> indexSendBlockReason() const override;
    std::optional<QString> selectedChatId() const override;

private:
    const AiAssistantChatList& m_chatList;
    const AiAssistantChats& m_chats;
    const AiCodebaseIndexProbe& m_index;
};

// The references are not const because creating, persisting and touching a chat change the list,
// the chats and the stored session.
class ApplicationPromptSendChatSide final : public AiPromptSendChatSide {
public:
    ApplicationPromptSendChatSide(AiAssistantChatList& chatList, AiAssistantChats& chats, AiAssistantSession& session)
        : m_chatList(chatList), m_chats(chats), m_session(session)
    {
    }
    bool isDraftChat(const QString& chatId) const override;
    QCoro::Task<bool> persistDraftChat(QString chatId) override;
    QCoro::Task<std::optional<QString>> createChat() override;
    // Returns before its writes are finished, so do not rely on the stored chat being up to date
    // right after the call. A null title leaves the title alone.
    void touchChat(const QString& chatId, const std::optional<QString>& title) override;

private:
    AiAssistantChatList& m_chatList;
    AiAssistantChats& m_chats;
    AiAssistantSession& m_session;
};

// Has no members of its own; each call goes to a helper or a shared store instance, so objects of
// this class are interchangeable.
class ApplicationPromptSendStores final : public AiPromptSendStores {
public:
    std::optional<QByteArray> readLocalBytes(const QString& path) override;
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString mimeType, QString storagePath) override;
    QCoro::Task<std::optional<QByteArray>> downloadBytes(QString storagePath) override;
    // A returned text is the reason of a failure and nullopt means the message was saved. This is
    // the reverse of downloadBytes, where the value is the wanted data.
    QCoro::Task<std::optional<QString>> saveUserMessage(QString messagesPath, MessageModel message) override;
};

// The turns are held only to find the session whose pending billing is cleared; everything else
// about billing goes straight to m_billing.
class ApplicationPromptSendAccount final : public AiPromptSendAccount {
public:
    ApplicationPromptSendAccount(AiAssistantBilling& billing, AiAssistantTurns& turns)
        : m_billing(billing), m_turns(turns)
    {
    }
    bool isSignedInMember() const override;
    std::optional<QString> insufficientTokensMessage(const QString& text) override;
    AiModelOption billingExecutionModel() const override;
    void bindTurnBillingRates(const QString& chatId, const AiModelOption& model) override;
    // Does nothing when the chat has no turn, so it may be called without checking first.
    void clearPendingTurnBilling(const QString& chatId) override;

private:
    AiAssistantBilling& m_billing;
    AiAssistantTurns& m_turns;
};

// The conversation as the chat's context window keeps it (the budget, the
// user's exclusions and the summary applied), the assistant's copy of the
// project's files and the workbench session's folder.
class ApplicationConversationContextSide final : public AiConversationContextSide {
public:
    ApplicationConversationContextSide(AiAssistantContextWindow& window, const AiAssistantProjectFiles& files,
                                       AiAgentWorktrees& worktrees)
        : m_window(window), m_files(files), m_worktrees(worktrees)
    {
    }
    QList<MessageModel> contextWindow() override;
    std::optional<QString> ideProjectFolder() const override;
    // Built from the assistant's list in memory at each call, so a file that exists only on disk
    // is missing from it.
    QStringList projectFilePathsSync() const override;
    std::optional<QString> pendingApplyWorktreeFolder(const QString& chatId, const QString& projectId) const override;
    // The account's id, while editorLockUserId below gives the lock's; keep the two apart, since
    // they come from different controllers.
    std::optional<QString> signedInUserId() const override;
    std::optional<QString> editorLockUserId() const override;
    bool editorLockAllowsEdit() const override;

private:
    AiAssistantContextWindow& m_window;
    const AiAssistantProjectFiles& m_files;
    AiAgentWorktrees& m_worktrees;
};

// The analyzer's errors, the code index's folder, the workbench session's
// folder and the dashboard's projects (as the dashboard registered them).
class ApplicationOutgoingWorkspaceSide final : public AiOutgoingWorkspaceSide {
public:
    explicit ApplicationOutgoingWorkspaceSide(const AiCodebaseIndexProbe& index) : m_index(index) {}
    bool hasAnalyzerErrors() const override;
    std::optional<QString> indexWorkspaceFolder() const override;
    std::optional<QString> ideProjectFolder() const override;
    AiLinkedProjects dashboardProjects() const override;
    // The arguments are taken by value because the lookup goes on in a worker after the caller has
    // been suspended.
    QCoro::Task<AiReferenceLookupResult> lookup(QStringList chipPaths, QStringList editedPaths,
                                                AiLinkedProjects projects, QString root, QString message) override;

private:
    // Used by indexWorkspaceFolder alone; the other answers come from application-wide state.
    const AiCodebaseIndexProbe& m_index;
};
