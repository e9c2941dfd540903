#pragma once
// The message actions that change the conversation: leaving a message out of
// the model's context (stored on the chat), deleting one message (local
// layers at once, then the cloud), and forking a new chat from a message (a
// new chat document, then the messages up to it copied one by one). Each
// needs the right to edit the project; a view-only user gets the send's
// refusal text.

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

class AiAssistantChatList;
class AiAssistantChats;
class AiAssistantComposer;
class AiAssistantContextBudget;
class AiAssistantContextWindow;
class AiAssistantDelivery;
class AiAssistantHost;
class AiAssistantSession;
class AiAssistantTranscriptLoader;
class AiChatMessageState;

class AiChatMessageEdits {
public:
    static inline const QString noConversation = QStringLiteral("No active conversation.");
    static inline const QString messageNotFound = QStringLiteral("Message not found.");
    static inline const QString deleteFailed = QStringLiteral("Could not delete message.");
    static inline const QString forkTitle = QStringLiteral("Forking chat…");
    static inline const QString forkDone = QStringLiteral("Chat forked");
    static inline const QString forkFailed = QStringLiteral("Could not fork chat");

    // The chats and their list, the message state, the transcript, the session's writes, the delivery, the composer
    // and the context window and budget an edit of a message touches, and the open project.
    struct Pieces {
        AiAssistantHost& host;
        AiAssistantChats& chats;
        AiAssistantChatList& chatList;
        AiAssistantComposer& composer;
        AiAssistantDelivery& delivery;
        AiAssistantContextBudget& contextBudget;
        AiAssistantTranscriptLoader& transcript;
        AiAssistantSession& session;
        AiAssistantContextWindow& contextWindow;
        AiChatMessageState& messageState;
    };

    explicit AiChatMessageEdits(Pieces pieces) : m_pieces(pieces) {}
    AiChatMessageEdits(const AiChatMessageEdits&) = delete;
    AiChatMessageEdits& operator=(const AiChatMessageEdits&) = delete;

    // Each answers a refusal text, none when it went ahead.
    std::optional<QString> toggleMessageInContext(const QString& messageId);
    std::optional<QString> clearContextExclusions();
    QCoro::Task<std::optional<QString>> deleteSingleChatMessage(QString messageId);
    // Inside the task progress panel; the new chat's id, none when none was made.
    QCoro::Task<std::optional<QString>> forkChatFromMessage(QString messageId);
    // The new chat's id; none without a project or when the write failed.
    QCoro::Task<std::optional<QString>> createChatDocument(QString title);

private:
    QCoro::Task<std::optional<QString>> forkChat(QString messageId);
    std::optional<QString> editRefusal() const;

    Pieces m_pieces;
};
