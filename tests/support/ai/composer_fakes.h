/*
 * Gives the composer's draft, settings and prompt queue store the surroundings they ask for, held
 * in public fields. Commands are counted or listed so that a test can check what was requested. Of
 * the two neighbours, only the settings one feeds a command back into its state: a mode write
 * changes the stored chat that later lookups return. The storage is a plain map and lives no
 * longer than its object.
 */
#pragma once
// Fakes of the composer's neighbours: a selected chat, the switch and
// queued-edit flags a test sets, a project root, and counters of what the
// composer asked for; an in-memory local store for the prompt queue store.

#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/composer/ai_composer_settings_neighbours.h"
#include "services/ai/composer/ai_prompt_queue_store.h"

#include <QList>
#include <QVariantMap>

// Plain and immediate notifications have separate counters, so a test can tell which of the two
// the composer chose.
class FakeComposerDraftNeighbours final : public AiComposerDraftNeighbours {
public:
    std::optional<QString> selectedChatId() const override { return selected; }
    bool isChatSwitchInProgress() const override { return switching; }
    bool isEditingQueuedPrompt() const override { return editingQueued; }
    std::optional<QString> projectRoot() const override { return root; }
    void recordContextPick(const AiComposerSlashItem& item, const std::optional<QString>&) override
    {
        // Only the item id is kept; the optional second argument is dropped.
        picks << item.id;
    }
    void notifyUi() override { ++notifications; }
    void notifyUiImmediate() override { ++immediateNotifications; }
    void refreshContextUsageChip() override { ++usageChipRefreshes; }
    void endAbortedOutgoing(const QString& chatId) override { abortedChats << chatId; }

    std::optional<QString> selected;
    bool switching = false;
    bool editingQueued = false;
    // None stands for no open project.
    std::optional<QString> root;
    QStringList picks;
    int notifications = 0;
    int immediateNotifications = 0;
    int usageChipRefreshes = 0;
    QStringList abortedChats;
};

class FakeComposerSettingsNeighbours final : public AiComposerSettingsNeighbours {
public:
    // The arguments of one reconcile call, kept together so that a test can compare the old model
    // settings and the budget of the same call.
    struct Reconcile {
        bool previousAutoModel;
        bool previousMaxMode;
        QString previousModelId;
        qint64 chatBudget;
    };

    std::optional<QString> selectedChatId() const override { return selected; }
    std::optional<ChatSessionModel> chatById(const QString& chatId) const override
    {
        for (const ChatSessionModel& chat : chats) {
            // Returns a copy of the first match, so editing the result does not change `chats`.
            if (chat.uid == chatId)
                return chat;
        }
        return std::nullopt;
    }
    void updateChatAgentMode(const QString& chatId, const QString& agentModeId) override
    {
        // Written as "chat-1=agent" and recorded before the search, so a write for an unknown chat
        // shows up here although no chat changes.
        modeWrites << chatId + QLatin1Char('=') + agentModeId;
        // Updates the stored chats in place, so chatById returns the new mode afterwards.
        for (ChatSessionModel& chat : chats) {
            if (chat.uid == chatId)
                chat.agentModeId = agentModeId;
        }
    }
    void reconcileContextBudgetAfterModelChange(bool previousAutoModel, bool previousMaxMode,
                                                const QString& previousModelId, qint64 chatBudget) override
    {
        reconciles.append({previousAutoModel, previousMaxMode, previousModelId, chatBudget});
    }

    std::optional<QString> selected;
    QList<ChatSessionModel> chats;
    QStringList modeWrites;
    QList<Reconcile> reconciles;
};

// `values` is public, so a test can seed entries before a store reads them, inspect what was
// written, or copy the map into a second storage to act out a restart.
class InMemoryPromptQueueStorage final : public AiPromptQueueStorage {
public:
    // A missing key gives an invalid QVariant, which differs from a stored empty value.
    QVariant read(const QString& key) const override { return values.value(key); }
    void write(const QString& key, const QVariant& value) override { values.insert(key, value); }
    void remove(const QString& key) override { values.remove(key); }

    QVariantMap values;
};
