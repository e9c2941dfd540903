#pragma once
// What the chat header, its tab strip and the history menu need of the
// assistant: the open tabs, the selection, the stored chats for the history,
// their busy states, and the operations on chats. The header keeps no chat
// state; `changed` fires whenever any of these may have changed and each
// view reads again only what it shows.

#include "controller/ai_assistant_controller/chats/ai_assistant_chat_list.h"
#include "model/chat/chat_session_model.h"

#include <QCoro/QCoroTask>

#include <QObject>

#include <optional>

class AiChatHeaderSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // --- The header and its tab strip ---------------------------------------
    virtual bool isChatsLoading() const = 0;
    virtual std::optional<QString> selectedChatId() const = 0;
    virtual QList<AiChatTabStripEntry> chatTabStripEntries() const = 0;
    // The chat's stored title (not the tab's shortened one); none when unknown.
    virtual std::optional<QString> chatTitle(const QString& chatId) const = 0;
    virtual bool aiPanelOnLeft() const = 0;
    virtual void createChat() = 0;
    virtual void selectChat(const QString& chatId) = 0;
    virtual QCoro::Task<void> renameChat(QString chatId, QString title) = 0;
    virtual void reorderOpenChatTabs(int from, int to) = 0;
    virtual void closeChatTab(const QString& chatId) = 0;
    virtual void toggleAiPanelCollapsed() = 0;
    // The notice that the agent mode was switched or is suggested; the
    // controller clears it 3 seconds later.
    virtual std::optional<QString> agentModeNotice() const = 0;

    // --- The history menu ----------------------------------------------------
    // Stored chats, pinned first, then by their last message time.
    virtual QList<ChatSessionModel> chatHistorySessions() const = 0;
    virtual bool isChatSessionBusy(const QString& chatId) const = 0;
    virtual void toggleChatPinned(const QString& chatId) = 0;
    virtual void toggleChatFavorite(const QString& chatId) = 0;
    virtual QCoro::Task<void> deleteChat(QString chatId) = 0;

Q_SIGNALS:
    void changed();
};

// A chat's agent edits waiting in a worktree of its own: whether they wait,
// the close of such a chat's tab (asking first), and the banner's actions.
class AiChatWorktreeFlow {
public:
    virtual ~AiChatWorktreeFlow() = default;
    virtual bool pendingApplyForChat(const QString& chatId) const = 0;
    // Asks the user; true when the tab may close (edits applied or discarded).
    virtual QCoro::Task<bool> settleBeforeClose(QString chatId) = 0;
    virtual QCoro::Task<void> discard(QString chatId) = 0;
    virtual QCoro::Task<void> apply(QString chatId) = 0;
};
