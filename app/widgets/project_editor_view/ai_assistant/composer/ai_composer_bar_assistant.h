#pragma once
// What the composer bar reads of the assistant and asks of it, as two small
// neighbours: the composer's side (its values, the live text, the context
// menu's rows and picks, chips, attachments, the stop of the running turn)
// and the prompt queue's side (the selected chat's queue and its actions).
// The bar keeps no chat state: it reads these after every change and changes
// state only through them.

#include "model/ai/ai_agent_mode.h"
#include "model/message/message_attachment_model.h"
#include "services/ai/context/ai_composer_context_chip.h"
#include "services/ai/composer/ai_composer_slash_trigger.h"
#include "services/ai/composer/ai_prompt_queue_store.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class AiComposerSlashMenuSource;
class QObject;

// The values of the assistant the bar shows, read together.
struct AiComposerBarInputs {
    // The selected chat, so the bar can tell a chat switch from an edit.
    std::optional<QString> selectedChatId;
    // The selected chat's turn is busy.
    bool turnBusy = false;
    // A submit queues (the selected chat's turn is busy).
    bool canQueue = false;
    // The selected chat has queued prompts.
    bool queuePending = false;
    // The composer holds a queued prompt being edited.
    bool editingQueued = false;
    // A prompt optimisation runs.
    bool optimising = false;
    int queuedCount = 0;
    QList<ChatPendingAttachmentModel> pendingAttachments;
    // Where the pending media are copied when sent, when that is among the
    // project's own files.
    std::optional<QString> attachmentNote;
    QList<AiComposerContextChip> contextChips;
    AiAgentMode agentMode = AiAgentMode::autoMode;
    // While the codebase index is incomplete, the text asking the user to wait.
    std::optional<QString> sendBlockReason;

    bool operator==(const AiComposerBarInputs&) const = default;
};

class AiComposerBarAssistant {
public:
    virtual ~AiComposerBarAssistant() = default;

    virtual AiComposerBarInputs inputs() const = 0;
    // The composer text as the assistant holds it.
    virtual QString promptText() const = 0;
    // Stores the composer text without notifying (a keystroke).
    virtual void setPromptText(const QString& text) = 0;
    // From a chat switch until its next frame the assistant ignores text reports.
    virtual bool isChatSwitchInProgress() const = 0;
    // The menu rows for a trigger, before the menu reports its own list.
    virtual QList<AiComposerSlashItem> quickSlashItems(const AiComposerSlashTrigger& trigger) const = 0;
    // What the "/" and "@" menu builds its own rows from; none: the menu shows the quick rows.
    virtual AiComposerSlashMenuSource* slashMenuSource() { return nullptr; }
    // Replaces the trigger text by a command's text, or removes it and adds the row as a chip.
    virtual void applyComposerSlashSelection(const AiComposerSlashItem& item, int triggerStart, int caretOffset) = 0;
    virtual void removePendingAttachment(const QString& attachmentId) = 0;
    virtual void removeComposerContextChip(const QString& chipKey) = 0;
    // Stops the selected chat's running turn.
    virtual void stopStreaming() = 0;
    // Runs `onChange` after every change of the assistant while `receiver` lives.
    virtual void watch(QObject* receiver, std::function<void()> onChange) = 0;

protected:
    AiComposerBarAssistant() = default;
    AiComposerBarAssistant(const AiComposerBarAssistant&) = default;
    AiComposerBarAssistant& operator=(const AiComposerBarAssistant&) = default;
};

class AiPromptQueueAssistant {
public:
    virtual ~AiPromptQueueAssistant() = default;

    // The selected chat's queue, in sending order.
    virtual QList<AiPromptQueueItem> promptQueue() const = 0;
    // The queued prompt the composer is editing, if any.
    virtual std::optional<QString> editingQueuedPromptId() const = 0;
    virtual void clearPromptQueue() = 0;
    // Indexes as a reorderable list reports them: `newIndex` counts the row
    // being moved as still in its old place.
    virtual void reorderQueuedPrompt(int oldIndex, int newIndex) = 0;
    // Stops the current turn and sends the item; answers a message for the user, or none.
    virtual QCoro::Task<std::optional<QString>> sendQueuedPromptNow(QString itemId) = 0;
    virtual void restoreQueuedPromptToComposer(const QString& itemId) = 0;
    virtual void removeQueuedPrompt(const QString& itemId) = 0;
    // Runs `onChange` after every change of the queue while `receiver` lives.
    virtual void watch(QObject* receiver, std::function<void()> onChange) = 0;

protected:
    AiPromptQueueAssistant() = default;
    AiPromptQueueAssistant(const AiPromptQueueAssistant&) = default;
    AiPromptQueueAssistant& operator=(const AiPromptQueueAssistant&) = default;
};
