#pragma once
// Renaming, marking as favourite, pinning and deleting a chat from the
// history menu and the tab strip, stopping a deleted chat's running work,
// and stopping everything when the controller ends.
//
// A deletion changes memory at once, then stops the chat's work and deletes
// its documents one step after the other; a failure puts the list, the
// selection, the tabs and the drafts back. The chat's local traces (cached
// transcript, first-paint record, transcript file, display cache) go only
// once the cloud deletion succeeded, so a failed deletion loses nothing.
// Each change needs the right to edit the project.

#include "model/chat/chat_session_model.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>
#include <optional>

class AiAssistantChatList;
class AiAssistantChats;
class AiAssistantComposer;
class AiAssistantComposerDraft;
class AiAssistantContextWindow;
class AiAssistantConversationContext;
class AiAssistantHost;
class AiAssistantPromptQueue;
class AiAssistantSession;
class AiAssistantStopPath;
class AiAssistantStreamEvents;
class AiAssistantTranscriptLoader;
class AiAssistantTurns;
class AiChatMessageState;
class AiSaveCoordinator;

class AiChatManagement {
public:
    // Everything renaming, pinning and deleting a chat and stopping all of them touches: the chats and their list,
    // the transcript, the session, the turns and their stop, the stream's events, the composer and its draft, the
    // context, the queue, the message state and the cloud share.
    struct Pieces {
        AiAssistantHost& host;
        AiAssistantChats& chats;
        AiAssistantChatList& chatList;
        AiAssistantComposer& composer;
        AiAssistantComposerDraft& composerDraft;
        AiAssistantTurns& turns;
        AiAssistantStreamEvents& streamEvents;
        AiAssistantStopPath& stopPath;
        AiAssistantTranscriptLoader& transcript;
        AiAssistantSession& session;
        AiAssistantConversationContext& conversationContext;
        AiAssistantPromptQueue& promptQueue;
        AiAssistantContextWindow& contextWindow;
        AiSaveCoordinator& saveCoordinator;
        AiChatMessageState& messageState;
    };

    explicit AiChatManagement(Pieces pieces) : m_pieces(pieces) {}
    AiChatManagement(const AiChatManagement&) = delete;
    AiChatManagement& operator=(const AiChatManagement&) = delete;

    // Each answers a refusal text, none when it went ahead (or had nothing to do).
    QCoro::Task<std::optional<QString>> renameChat(QString chatId, QString title);
    QCoro::Task<std::optional<QString>> toggleChatFavorite(QString chatId);
    QCoro::Task<std::optional<QString>> toggleChatPinned(QString chatId);
    QCoro::Task<std::optional<QString>> deleteChat(QString chatId);
    QCoro::Task<void> stopChatSessionWork(QString chatId);
    // Aborts every running turn, cancels the agent run, the chats query, every
    // turn's stream and timers, and the controller's own timers.
    void cancelStream();

private:
    std::optional<QString> editRefusal() const;
    // The chat's change merged into it now and into its document.
    QCoro::Task<std::optional<QString>> updateChat(
        QString chatId, std::function<ChatSessionModel::Changes(const ChatSessionModel&)> change);
    QCoro::Task<bool> deleteChatDocuments(QString chatId);
    void removeLocalTraces(const QString& chatId);

    Pieces m_pieces;
};
