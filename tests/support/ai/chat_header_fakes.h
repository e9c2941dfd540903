/*
 * Keeps the header's tabs, selection and stored chats as plain fields that the getters read back,
 * with the commands logged beside them. Selecting and closing alter the fields and emit `changed`,
 * while create, rename, reorder, pin, favourite and delete are only logged. A test that needs the
 * visible effect of those edits the fields itself and calls setTabs or touch. The worktree flow
 * holds a close open until its pending answer is completed.
 */
#pragma once
// The chat header's source for tests: tabs, selection, titles and stored
// chats set by the test; every operation recorded. Selecting and closing
// change the tabs at once, as the controller does; `changed` is emitted
// after each change.

#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_source.h"

#include "support/pending_result.h"

#include <QHash>
#include <QSet>

#include <memory>

class FakeChatHeaderSource final : public AiChatHeaderSource {
public:
    QList<AiChatTabStripEntry> entries;
    std::optional<QString> selected;
    QHash<QString, QString> titles; // stored titles by chat id
    QList<ChatSessionModel> history;
    QSet<QString> busy;
    bool loading = false;
    bool onLeft = false;
    std::optional<QString> modeNotice;

    int creates = 0;
    int panelToggles = 0;
    QStringList selects;
    QList<QPair<QString, QString>> renames;
    QStringList closes;
    QList<QPair<int, int>> reorders;
    QStringList pins;
    QStringList favorites;
    QStringList deletes;

    static AiChatTabStripEntry entry(const QString& id, const QString& title)
    {
        // The values go by position, so they depend on the order of the members of
        // AiChatTabStripEntry.
        return AiChatTabStripEntry{id, false, false, true, title};
    }
    void setTabs(QList<AiChatTabStripEntry> tabs, std::optional<QString> selection)
    {
        entries = std::move(tabs);
        selected = std::move(selection);
        // Only unknown ids get a title. If tab "a" was first set as "One" and comes again as
        // "Two", the strip entry says "Two" while chatTitle still returns "One". Titles of tabs
        // that have gone stay stored.
        for (const AiChatTabStripEntry& tab : entries)
            if (!titles.contains(tab.id))
                titles.insert(tab.id, tab.title);
        Q_EMIT changed();
    }
    // Needed after a field is set directly, since a plain assignment emits nothing.
    void touch() { Q_EMIT changed(); }

    bool isChatsLoading() const override { return loading; }
    std::optional<QString> selectedChatId() const override { return selected; }
    QList<AiChatTabStripEntry> chatTabStripEntries() const override { return entries; }
    std::optional<QString> chatTitle(const QString& chatId) const override
    {
        // Tells a chat without a stored title (none) from one whose title is stored as empty.
        return titles.contains(chatId) ? std::optional<QString>(titles.value(chatId)) : std::nullopt;
    }
    bool aiPanelOnLeft() const override { return onLeft; }
    void createChat() override { ++creates; }
    void selectChat(const QString& chatId) override
    {
        // The id is not checked against the open tabs, and choosing the selected chat again is
        // recorded and emitted as well.
        selects << chatId;
        selected = chatId;
        Q_EMIT changed();
    }
    QCoro::Task<void> renameChat(QString chatId, QString title) override
    {
        // `titles` and `entries` keep the old name, so a test sees the request but no renamed tab.
        renames << qMakePair(chatId, title);
        co_return;
    }
    void reorderOpenChatTabs(int from, int to) override { reorders << qMakePair(from, to); }
    void closeChatTab(const QString& chatId) override
    {
        closes << chatId;
        // Removal comes before the selection is repaired, so first() below is a tab that remains.
        // With a, b and c open and b selected, closing b selects a, closing c leaves b selected,
        // and closing the last tab leaves no selection.
        entries.removeIf([&chatId](const AiChatTabStripEntry& tab) { return tab.id == chatId; });
        if (selected == chatId)
            selected = entries.isEmpty() ? std::nullopt : std::optional<QString>(entries.first().id);
        Q_EMIT changed();
    }
    void toggleAiPanelCollapsed() override { ++panelToggles; }
    std::optional<QString> agentModeNotice() const override { return modeNotice; }

    QList<ChatSessionModel> chatHistorySessions() const override { return history; }
    bool isChatSessionBusy(const QString& chatId) const override { return busy.contains(chatId); }
    void toggleChatPinned(const QString& chatId) override { pins << chatId; }
    void toggleChatFavorite(const QString& chatId) override { favorites << chatId; }
    QCoro::Task<void> deleteChat(QString chatId) override
    {
        deletes << chatId;
        co_return;
    }
};

// A worktree flow whose chats in `pending` ask before closing; the answer
// comes when the test completes `answer`.
class FakeChatWorktreeFlow final : public AiChatWorktreeFlow {
public:
    QSet<QString> pending;
    QStringList asked;
    // Held by pointer, so a test can put a fresh pending result here for a further question.
    std::unique_ptr<PendingResult<bool>> answer = std::make_unique<PendingResult<bool>>();

    bool pendingApplyForChat(const QString& chatId) const override { return pending.contains(chatId); }
    QCoro::Task<bool> settleBeforeClose(QString chatId) override
    {
        // Recorded before the wait, so `asked` already shows the chat while the close is still
        // open. `pending` is not consulted here; that is the caller's check.
        asked << chatId;
        auto waiting = answer->get();
        co_return co_await waiting;
    }
    QCoro::Task<void> discard(QString) override { co_return; }
    QCoro::Task<void> apply(QString) override { co_return; }
};
