#pragma once
// The chats of the open project and the visible transcript: the chat list and
// its selection, the transcript's messages and the answers given to its
// question cards, the document-store paths, the local layers the transcript
// is kept in (message cache, first-paint record, transcript file) and each
// chat's last-message time.
//
// Not built yet (least behaviour here): no chat list is loaded, so createChat
// answers none.

#include "controller/ai_assistant_controller/ai_assistant_host.h"
#include "model/chat/chat_session_model.h"
#include "model/message/message_model.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class AiAssistantChats {
public:
    static constexpr std::chrono::seconds autoScrollSuppression{2};

    explicit AiAssistantChats(AiAssistantHost& host);
    AiAssistantChats(const AiAssistantChats&) = delete;
    AiAssistantChats& operator=(const AiAssistantChats&) = delete;

    // --- Chat list and selection ----------------------------------------------
    const QList<ChatSessionModel>& chatList() const { return m_chats; }
    const std::optional<QString>& selectedChatId() const { return m_selectedChatId; }
    // A new draft chat with `title` (a numbered default when none), selected;
    // answers its id, or none while the chat list is still loading or no
    // project is open.
    QCoro::Task<std::optional<QString>> createChat(std::optional<QString> title = std::nullopt);

    // --- Visible transcript ---------------------------------------------------
    const QList<MessageModel>& messages() const { return m_messages; }
    // Replaces the visible transcript; the caller notifies.
    void setMessages(QList<MessageModel> messages) { m_messages = std::move(messages); }
    // While the chat's file is being read, the visible list is not its transcript yet.
    bool isLocalHydrateInProgress() const { return m_localHydrateInProgress; }
    bool isMessagesLoading() const { return m_messagesLoading; }
    void suppressTranscriptAutoScroll();
    bool isTranscriptAutoScrollSuppressed() const;

    // --- Open project and paths -----------------------------------------------
    QString selectedProjectId() const;
    std::optional<QString> selectedProjectTypeId() const;
    QString projectBasePath() const;
    QString chatsPath() const;
    std::optional<QString> messagesPathForChat(const std::optional<QString>& chatId) const;
    std::optional<QString> activeMessagesPath() const;
    QString messagesPath() const;

    // --- Local transcript layers ----------------------------------------------
    void storeMessageSnapshotForSelectedChat();
    void storeMessageSnapshotForChat(const QString& chatId, bool flushDisk = false);
    void persistLocalTranscript(const QString& chatId, bool flushDisk, const QList<MessageModel>& messages);
    // The answers that belong to `messages` ("messageId:questionId" keys).
    QHash<QString, QString> questionAnswersForMessages(const QList<MessageModel>& messages) const;

    // --- Question answers -----------------------------------------------------
    // By "messageId:questionId", and by question id alone.
    const QHash<QString, QString>& questionAnswers() const { return m_questionAnswers; }
    const QHash<QString, QString>& questionAnswersById() const { return m_questionAnswersById; }
    // Adds answers not known yet; a known answer is never overwritten.
    void mergeQuestionAnswers(const QHash<QString, QString>& answers);
    void rehydrateQuestionAnswersFromMessages();

    // --- Last-message time ----------------------------------------------------
    // Into the chat list and the chat document; only a transcript may move it back.
    QCoro::Task<void> rememberLastMessageAt(QDateTime time, QString chatId, bool fromTranscript = false);
    void syncLastMessageAtFromMessages(const QString& chatId, const QList<MessageModel>& messages);
    std::optional<QDateTime> lastKnownMessageAt(const QString& chatId) const;

    // --- Session of the open project ------------------------------------------
    // The project whose chats are loaded; none before a load and after a reset.
    const std::optional<QString>& sessionProjectId() const { return m_sessionProjectId; }
    // Changes whenever the selected chat changes (and on every reset): work on
    // a transcript started under an older value is dropped.
    qint64 chatSelectionGeneration() const { return m_chatSelectionGeneration; }
    // A chat created here and not stored yet.
    bool isDraftChat(const QString& chatId) const { return m_draftChatIds.contains(chatId); }
    bool isChatsLoading() const { return m_chatsLoading; }
    const QStringList& openChatTabIds() const { return m_openChatTabIds; }
    bool allTabsClosed() const { return m_allTabsClosed; }
    // The first chat of the list with that id; none for an absent or empty id.
    std::optional<ChatSessionModel> chatSessionById(const std::optional<QString>& chatId) const;
    // The chat whose id is the selection; none when nothing is selected.
    std::optional<ChatSessionModel> selectedChat() const { return chatSessionById(m_selectedChatId); }

    // State a test sets up directly.
    class Testing;

private:
    // The transcript loader and the session reset work on this state.
    friend class AiAssistantTranscriptLoader;
    friend class AiAssistantSession;

    AiAssistantHost& m_host;
    std::optional<QString> m_sessionProjectId;
    std::optional<QString> m_selectedChatId;
    QList<MessageModel> m_messages;
    bool m_localHydrateInProgress = false;
    std::optional<QString> m_hydratingChatId;
    QHash<QString, QString> m_questionAnswers;
    QHash<QString, QString> m_questionAnswersById;
    std::optional<QDateTime> m_autoScrollSuppressedUntil;
    QList<ChatSessionModel> m_chats;
    bool m_messagesLoading = false;
    qint64 m_chatSelectionGeneration = 0;
    QSet<QString> m_draftChatIds;
    bool m_chatsLoading = false;
    QStringList m_openChatTabIds;
    QStringList m_persistedOpenChatTabIds;
    bool m_allTabsClosed = false;
    QSet<QString> m_openDefaultChatOnFirstEntryIds;
    QSet<QString> m_artifactBackfillChatIds;
};

class AiAssistantChats::Testing {
public:
    explicit Testing(AiAssistantChats& chats) : m_chats(chats) {}
    std::optional<QString>& selectedChatId() { return m_chats.m_selectedChatId; }
    QList<ChatSessionModel>& chatList() { return m_chats.m_chats; }
    QHash<QString, QString>& questionAnswers() { return m_chats.m_questionAnswers; }
    std::optional<QString>& sessionProjectId() { return m_chats.m_sessionProjectId; }
    QSet<QString>& draftChatIds() { return m_chats.m_draftChatIds; }
    QStringList& openChatTabIds() { return m_chats.m_openChatTabIds; }
    QSet<QString>& openDefaultChatOnFirstEntryIds() { return m_chats.m_openDefaultChatOnFirstEntryIds; }
    // What a chat switch does to the generation.
    void raiseChatSelectionGeneration() { ++m_chats.m_chatSelectionGeneration; }

private:
    AiAssistantChats& m_chats;
};
