#pragma once
// The chats of the open project and the visible transcript: the chat list and
// its selection, the transcript's messages and the answers given to its
// question cards, the document-store paths, the local layers the transcript
// is kept in (message cache, first-paint record, transcript file) and each
// chat's last-message time.
//
// The chat list and the selection are written by the chat list piece
// (ai_assistant_chat_list.h), which loads, merges and selects them, and by
// the session (ai_assistant_session_reset.h), which resets them and writes
// single chats back; the transcript loader fills the visible transcript.

#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "infra/async/generation.h"
#include "model/chat/chat_session_model.h"
#include "model/message/message_model.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class AiChatLocalTranscriptStore;
class AiChatMessageSnapshotCache;
class AiMessageDisplayCache;

class AiAssistantChats {
public:
    static constexpr std::chrono::seconds autoScrollSuppression{2};

    explicit AiAssistantChats(AiAssistantHost& host);
    ~AiAssistantChats();
    AiAssistantChats(const AiAssistantChats&) = delete;
    AiAssistantChats& operator=(const AiAssistantChats&) = delete;

    // --- Chat list and selection ----------------------------------------------
    const QList<ChatSessionModel>& chatList() const { return m_chats; }
    const std::optional<QString>& selectedChatId() const { return m_selectedChatId; }
    // The first chat of the list with that id; null for a missing or empty id.
    const ChatSessionModel* chatSessionById(const QString& chatId) const
    {
        if (chatId.isEmpty())
            return nullptr;
        for (const ChatSessionModel& chat : m_chats)
            if (chat.uid == chatId)
                return &chat;
        return nullptr;
    }
    // The caller notifies.
    void setChatList(QList<ChatSessionModel> chats) { m_chats = std::move(chats); }
    // Puts `chat` in place of the first chat of the list with its id; false
    // (and nothing changes) when the list holds no such chat. The caller notifies.
    bool replaceChat(const ChatSessionModel& chat);
    // A change of the selection raises chatSelectionGeneration().
    void setSelectedChatId(std::optional<QString> chatId)
    {
        if (chatId != m_selectedChatId)
            m_chatSelection.invalidate();
        m_selectedChatId = std::move(chatId);
    }
    void setSessionProjectId(std::optional<QString> projectId) { m_sessionProjectId = std::move(projectId); }
    // A session reset in two steps: the selection goes first, without raising
    // the generation, and endSessionReset() raises it once the rest of the
    // session is cleared (and stops the loading state). Nothing between the
    // two steps may read the generation.
    void clearSelectionForSessionReset() { m_selectedChatId.reset(); }
    void endSessionReset();

    // --- Visible transcript ---------------------------------------------------
    const QList<MessageModel>& messages() const { return m_messages; }
    // Replaces the visible transcript; the caller notifies.
    void setMessages(QList<MessageModel> messages) { m_messages = std::move(messages); }
    // The transcript of the selected chat is in: it shows, nothing is loading
    // and no read of the chat's file is running any more. The caller notifies.
    void showMessages(QList<MessageModel> messages);
    // While the chat's file is being read, the visible list is not its transcript yet.
    bool isLocalHydrateInProgress() const { return m_localHydrateInProgress; }
    bool isMessagesLoading() const { return m_messagesLoading; }
    void setMessagesLoading(bool loading) { m_messagesLoading = loading; }
    void setLocalHydrateInProgress(bool inProgress) { m_localHydrateInProgress = inProgress; }
    // The chat whose file is being read; none while no read runs.
    const std::optional<QString>& hydratingChatId() const { return m_hydratingChatId; }
    // A read of the chat's file starts: the visible list is not its transcript yet.
    void beginLocalHydrate(const QString& chatId);
    // The read of that chat's file is over (a newer read of another chat stays).
    void finishLocalHydrate(const QString& chatId);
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
    // The chats' messages in memory, their transcript files on disk and the
    // parsed displays of their assistant messages, for the life of the
    // assistant.
    AiChatMessageSnapshotCache& messageSnapshots() const { return *m_messageSnapshots; }
    AiChatLocalTranscriptStore& localTranscripts() const { return *m_localTranscripts; }
    AiMessageDisplayCache& messageDisplays() const { return *m_messageDisplays; }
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
    // One answer from a question card: under its key and under the question id.
    void recordQuestionAnswer(const QString& key, const QString& questionId, const QString& answer)
    {
        m_questionAnswers.insert(key, answer);
        m_questionAnswersById.insert(questionId, answer);
    }
    // So the card can be answered again.
    void forgetQuestionAnswer(const QString& key, const QString& questionId)
    {
        m_questionAnswers.remove(key);
        m_questionAnswersById.remove(questionId);
    }
    // Every answer keyed "messageId:…" of the message.
    void forgetQuestionAnswersOfMessage(const QString& messageId)
    {
        const QString prefix = messageId + QLatin1Char(':');
        m_questionAnswers.removeIf([&](const auto& entry) { return entry.key().startsWith(prefix); });
    }
    void clearQuestionAnswers()
    {
        m_questionAnswers.clear();
        m_questionAnswersById.clear();
    }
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
    quint64 chatSelectionGeneration() const { return m_chatSelection.current(); }
    bool isChatSelectionCurrent(quint64 generation) const { return m_chatSelection.isCurrent(generation); }
    // Drafts, tabs, the loading flag and the first-entry rule are the chat
    // list's (ai_assistant_chat_list.h).

    // State a test sets up directly.
    class Testing;

private:
    AiAssistantHost& m_host;
    std::unique_ptr<AiChatMessageSnapshotCache> m_messageSnapshots;
    std::unique_ptr<AiChatLocalTranscriptStore> m_localTranscripts;
    std::unique_ptr<AiMessageDisplayCache> m_messageDisplays;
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
    Generation m_chatSelection;
};

class AiAssistantChats::Testing {
public:
    explicit Testing(AiAssistantChats& chats) : m_chats(chats) {}
    std::optional<QString>& selectedChatId() { return m_chats.m_selectedChatId; }
    QList<ChatSessionModel>& chatList() { return m_chats.m_chats; }
    QHash<QString, QString>& questionAnswers() { return m_chats.m_questionAnswers; }
    std::optional<QString>& sessionProjectId() { return m_chats.m_sessionProjectId; }
    // What a chat switch does to the generation.
    void raiseChatSelectionGeneration() { m_chats.m_chatSelection.invalidate(); }

private:
    AiAssistantChats& m_chats;
};
