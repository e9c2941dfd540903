#pragma once
// The application's side of a prompt's send, its context preparation and the
// conversation context: the editor lock, the account, the cloud stores, the
// workbench session, the dashboard and the disk.

#include "controller/ai_assistant_controller/context/ai_assistant_conversation_context.h"
#include "controller/ai_assistant_controller/context/ai_assistant_outgoing_context.h"
#include "controller/ai_assistant_controller/queue/ai_prompt_send_neighbours.h"

class AiAssistantBilling;
class AiAssistantContextWindow;
class AiAssistantProjectFiles;
class AiAssistantChatList;
class AiAssistantChats;
class AiAssistantSession;
class AiAssistantTurns;
class AiCodebaseIndexProbe;

// One object for the whole road: the send gate, the chat side and the stores
// of a send, the account and its billing, the conversation as the chat's
// context window keeps it (the budget, the user's exclusions and the summary
// applied) with the assistant's copy of the project's files, and the
// workspace a turn's context preparation reads (the analyzer's errors, the
// code index's folder, the workbench session's folder and the dashboard's
// projects as the dashboard registered them).
class ApplicationPromptRoad final : public AiSendGate,
                                    public AiPromptSendChatSide,
                                    public AiPromptSendStores,
                                    public AiPromptSendAccount,
                                    public AiConversationContextSide,
                                    public AiOutgoingWorkspaceSide {
public:
    struct Pieces {
        AiAssistantChatList& chatList;
        AiAssistantChats& chats;
        AiAssistantSession& session;
        AiAssistantTurns& turns;
        AiAssistantBilling& billing;
        AiAssistantContextWindow& window;
        const AiAssistantProjectFiles& files;
        AiAgentWorktrees& worktrees;
        const AiCodebaseIndexProbe& index;
    };
    explicit ApplicationPromptRoad(Pieces pieces) : m_p(pieces) {}

    // --- AiSendGate ---
    bool hasOpenChatTab() const override;
    bool mayEditProject() const override;
    std::optional<QString> indexSendBlockReason() const override;
    std::optional<QString> selectedChatId() const override;

    // --- AiPromptSendChatSide ---
    bool isDraftChat(const QString& chatId) const override;
    QCoro::Task<bool> persistDraftChat(QString chatId) override;
    QCoro::Task<std::optional<QString>> createChat() override;
    void touchChat(const QString& chatId, const std::optional<QString>& title) override;

    // --- AiPromptSendStores ---
    std::optional<QByteArray> readLocalBytes(const QString& path) override;
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString mimeType, QString storagePath) override;
    QCoro::Task<std::optional<QByteArray>> downloadBytes(QString storagePath) override;
    QCoro::Task<std::optional<QString>> saveUserMessage(QString messagesPath, MessageModel message) override;

    // --- AiPromptSendAccount ---
    bool isSignedInMember() const override;
    std::optional<QString> insufficientTokensMessage(const QString& text) override;
    AiModelOption billingExecutionModel() const override;
    void bindTurnBillingRates(const QString& chatId, const AiModelOption& model) override;
    void clearPendingTurnBilling(const QString& chatId) override;

    // --- AiConversationContextSide and AiOutgoingWorkspaceSide ---
    // The workbench session's folder (both ask it).
    std::optional<QString> ideProjectFolder() const override;
    QList<MessageModel> contextWindow() override;
    QStringList projectFilePathsSync() const override;
    std::optional<QString> pendingApplyWorktreeFolder(const QString& chatId, const QString& projectId) const override;
    std::optional<QString> signedInUserId() const override;
    std::optional<QString> editorLockUserId() const override;
    bool editorLockAllowsEdit() const override;
    bool hasAnalyzerErrors() const override;
    std::optional<QString> indexWorkspaceFolder() const override;
    AiLinkedProjects dashboardProjects() const override;
    QCoro::Task<AiReferenceLookupResult> lookup(QStringList chipPaths, QStringList editedPaths,
                                                AiLinkedProjects projects, QString root, QString message) override;

private:
    Pieces m_p;
};
