/*
 * Serves the composer bar from values the test fills in, and passes change notices through a small
 * list of watchers. Widgets register with watch(); the test edits fields and then calls notify(),
 * since none of the setters or commands here does so. The composer fake carries out text edits and
 * slash picks on its own state, while the queue fake only records its commands and leaves the
 * queue as the test set it.
 */
#pragma once
// Fakes of the composer bar's two neighbours: the assistant's composer side
// and its prompt queue. Each holds plain values a test sets, records what the
// bar asked of it, and tells the watching widgets of a change on notify().

#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_assistant.h"

#include <QObject>
#include <QPointer>

#include <utility>
#include <vector>

class FakeAiWatchers {
public:
    // Registrations are not merged: a receiver added twice is called twice for each notify().
    void add(QObject* receiver, std::function<void()> onChange) { m_watchers.push_back({receiver, std::move(onChange)}); }
    void notify()
    {
        // Walks a copy, because a callback may register another watcher and so reallocate the
        // vector. A watcher added during the walk is first called at the next notify().
        const auto watchers = m_watchers;
        for (const auto& [receiver, onChange] : watchers)
            if (receiver)
                onChange();
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_watchers;
};

// Methods that change `text` or `values` do not call the watchers; the test calls notify() when
// the bar should read them again.
class FakeComposerBarAssistant final : public AiComposerBarAssistant {
public:
    AiComposerBarInputs values;
    QString text;
    bool switchInProgress = false;
    // The quick rows, by trigger character.
    QList<AiComposerSlashItem> atItems;
    QList<AiComposerSlashItem> slashItems;

    QStringList reportedTexts;
    QStringList removedAttachments;
    QStringList removedChips;
    int stops = 0;
    struct Pick {
        QString itemId;
        int triggerStart;
        int caretOffset;
    };
    QList<Pick> picks;

    AiComposerBarInputs inputs() const override { return values; }
    QString promptText() const override { return text; }
    void setPromptText(const QString& newText) override
    {
        reportedTexts.append(newText);
        // During a chat switch the report is recorded but the stored text stays, so a test can see
        // that the bar reported text and that the draft was not overwritten.
        if (!switchInProgress)
            text = newText;
    }
    bool isChatSwitchInProgress() const override { return switchInProgress; }
    QList<AiComposerSlashItem> quickSlashItems(const AiComposerSlashTrigger& trigger) const override
    {
        // Any trigger other than "@" gets the slash rows.
        return trigger.trigger == QLatin1String("@") ? atItems : slashItems;
    }
    // As the assistant does it: a command replaces the trigger text by its
    // insert text, any other row by its token and a blank, and adds a chip.
    void applyComposerSlashSelection(const AiComposerSlashItem& item, int triggerStart, int caretOffset) override
    {
        // Stored with the offsets as they were before the edit below changes the text.
        picks.append({item.id, triggerStart, caretOffset});
        const AiComposerContextChip chip = AiComposerContextChip::fromSlashItem(item);
        const QString replacement = item.category == AiComposerSlashCategory::commands
                                        ? item.insertText
                                        : chip.contextToken() + QLatin1Char(' ');
        // Replaces the span from the trigger to the caret. In "ab /re cd" with start 3 and caret
        // 6, a command that inserts "/review" gives "ab /review cd". For other rows the added
        // blank comes on top of one already after the caret.
        text = text.left(triggerStart) + replacement + text.mid(caretOffset);
        if (item.category != AiComposerSlashCategory::commands)
            values.contextChips.append(chip);
    }
    void removePendingAttachment(const QString& id) override { removedAttachments.append(id); }
    // The chip stays in values.contextChips; a test that wants it gone removes it there and calls
    // notify().
    void removeComposerContextChip(const QString& key) override { removedChips.append(key); }
    void stopStreaming() override { ++stops; }
    void watch(QObject* receiver, std::function<void()> onChange) override { watchers.add(receiver, std::move(onChange)); }
    void notify() { watchers.notify(); }

    FakeAiWatchers watchers;
};

// Reordering, removing, restoring and clearing leave `items` untouched, so a test checks the
// request and sets the resulting queue itself.
class FakePromptQueueAssistant final : public AiPromptQueueAssistant {
public:
    QList<AiPromptQueueItem> items;
    std::optional<QString> editingId;
    std::optional<QString> sendNowAnswer;

    int clears = 0;
    QList<std::pair<int, int>> reorders;
    QStringList sentNow;
    QStringList restored;
    QStringList removed;

    QList<AiPromptQueueItem> promptQueue() const override { return items; }
    std::optional<QString> editingQueuedPromptId() const override { return editingId; }
    void clearPromptQueue() override { ++clears; }
    void reorderQueuedPrompt(int oldIndex, int newIndex) override { reorders.append({oldIndex, newIndex}); }
    QCoro::Task<std::optional<QString>> sendQueuedPromptNow(QString itemId) override
    {
        sentNow.append(itemId);
        const std::optional<QString> answer = sendNowAnswer; // a copy: the member stays
        co_return answer;
    }
    void restoreQueuedPromptToComposer(const QString& id) override { restored.append(id); }
    void removeQueuedPrompt(const QString& id) override { removed.append(id); }
    void watch(QObject* receiver, std::function<void()> onChange) override { watchers.add(receiver, std::move(onChange)); }
    void notify() { watchers.notify(); }

    FakeAiWatchers watchers;

    static AiPromptQueueItem item(const QString& id, const QString& text,
                                  const QList<ChatPendingAttachmentModel>& attachments = {})
    {
        AiPromptQueueItem queued;
        queued.id = id;
        // Fixed to one chat id; a test with several chats changes it on the returned item.
        queued.chatId = QStringLiteral("chat-1");
        queued.text = text;
        queued.attachments = attachments;
        return queued;
    }
};
