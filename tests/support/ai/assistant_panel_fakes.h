/*
 * Answers the panel from public fields and keeps what the panel asks in lists and counters, so a
 * test sets state, drives the panel and then reads the records. FakePanelParts refers to the same
 * FakePanelAssistant, so the composer bar and the panel share one prompt, busy flag and agent
 * mode. Setting a field tells nobody about the change; streamChunk is the one method here that
 * calls back into the panel. A send stays open until the test completes it, while the other
 * coroutines finish at once with the answer set beforehand.
 */
#pragma once
// An in-memory assistant, workspace and notice sink for the assistant panel:
// plain fields the test sets, a send whose answer the test completes, and
// recorded calls. `streamChunk` appends streamed text and notifies the panel
// the way the stream surface does. FakePanelParts makes the panel's own
// header and composer bar over such a fake, and its edited-files pill over
// a list the test sets.

#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_neighbours.h"
#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_widget.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_widget.h"

#include "support/ai/chat_header_fakes.h"
#include "support/ai/composer_bar_fakes.h"
#include "support/ai_file_diff_fakes.h"
#include "support/pending_result.h"

#include <QStringList>

// One object plays all three roles, so sends, queued prompts and both kinds of notice can be
// checked in one place after a single action.
class FakePanelAssistant final : public AiAssistantPanelAssistant,
                                 public AiAssistantPanelWorkspace,
                                 public AiAssistantPanelNotices {
public:
    bool openTab = true;
    // None stands for no selected chat. message() stamps the same "chat-1" on what it builds, so a
    // test that selects another id has messages that still belong to "chat-1".
    std::optional<QString> chatId = QStringLiteral("chat-1");
    QList<MessageModel> messages;
    bool loadingMessages = false;
    bool loadingFiles = false;
    bool chatsLoading = false;
    bool draft = false;
    bool autoScrollSuppressed = false;
    // Read by both isStreaming and isStreamingInSelectedChat, so this fake has no state for a
    // stream that runs in some other chat.
    bool streaming = false;
    bool busy = false;
    std::optional<bool> canQueue; // none: while busy
    bool finishing = false;
    bool queuePending = false;
    bool editingQueued = false;
    bool optimizing = false;
    bool attachments = false;
    bool chips = false;
    QString prompt;
    AiAgentMode mode = AiAgentMode::agent;
    std::optional<QString> blockReason;
    // Only the answer changes with this flag: enqueuePrompt records the text in `queued` even when
    // it returns false.
    bool enqueueAnswer = true;
    // Grows through streamChunk and is kept apart from `messages`, which a streamed chunk leaves
    // as they are.
    QString streamText;
    std::optional<QString> attachAnswer;
    OptimizationPreflight preflightAnswer;
    bool confirmAnswer = true;
    std::optional<QString> rewriteAnswer;

    // One pending result serves sendPrompt, so its caller stays suspended until the test completes
    // it. `sent` is filled before that.
    PendingResult<std::optional<QString>> send;
    QStringList sent;
    QStringList queued;
    QStringList notices;
    std::optional<QString> shareNotice;
    QStringList composerNotices;
    QStringList dropped;
    QStringList preflighted;
    QStringList confirmations;
    int rewrites = 0;
    // Mutable because the check that counts is a const override.
    mutable int hiddenChecks = 0; // messages read for a hidden delivery error

    bool hasOpenChatTab() const override { return openTab; }
    std::optional<QString> selectedChatId() const override { return chatId; }
    QString selectedChatTitle() const override { return QStringLiteral("Chat"); }
    QList<MessageModel> displayMessages() const override { return messages; }
    bool isHiddenDeliveryErrorAssistantMessage(const MessageModel& m) const override
    {
        ++hiddenChecks;
        // The prefix match is case-sensitive and ignores the role: "Error: timeout" is hidden, "An
        // Error: timeout" is not, and a user message with the prefix is hidden too.
        return m.content.startsWith(QStringLiteral("Error:"));
    }
    bool isLoadingMessages() const override { return loadingMessages; }
    bool isLoadingFiles() const override { return loadingFiles; }
    bool isChatsLoading() const override { return chatsLoading; }
    bool isSelectedChatDraft() const override { return draft; }
    bool isSelectedChatRestorePending() const override { return false; }
    bool isTranscriptAutoScrollSuppressed() const override { return autoScrollSuppressed; }
    bool isStreamingInSelectedChat() const override { return streaming; }
    bool isSelectedChatTurnBusy() const override { return busy; }
    bool isSelectedChatTurnFinishing() const override { return finishing; }
    // An unset canQueue follows busy, so busy alone gives true. Setting canQueue to false while
    // busy is true gives a running turn that takes no queued prompt.
    bool canQueueInSelectedChat() const override { return canQueue.value_or(busy); }
    bool isSelectedChatQueuePending() const override { return queuePending; }
    bool isEditingQueuedPromptInSelectedChat() const override { return editingQueued; }
    bool isOptimizingPrompt() const override { return optimizing; }
    QString promptText() const override { return prompt; }
    void setPromptText(const QString& text, bool) override { prompt = text; }
    bool hasPendingAttachments() const override { return attachments; }
    bool hasComposerContextChips() const override { return chips; }
    AiAgentMode composerAgentMode() const override { return mode; }
    std::optional<QString> composerError() const override { return std::nullopt; }
    std::optional<QString> cloudShareNotice() const override { return shareNotice; }
    void clearComposerError() override {}
    int composerFocusRequest() const override { return 0; }
    QCoro::Task<std::optional<QString>> sendPrompt(QString text) override
    {
        // Recorded at the call and not on completion, so a test can check the text while the send
        // is still open.
        sent.append(text);
        return send.get();
    }
    bool enqueuePrompt(const QString& text) override
    {
        queued.append(text);
        return enqueueAnswer;
    }
    QCoro::Task<std::optional<QString>> createChat() override { co_return std::nullopt; }
    // Shares attachAnswer with attachDroppedPaths, so both ways of attaching give the same result
    // until the test changes it.
    QCoro::Task<std::optional<QString>> pickAndAttachFiles() override { co_return attachAnswer; }
    QCoro::Task<std::optional<QString>> attachDroppedPaths(QStringList paths) override
    {
        // Paths are added one by one: a drop of two files and then one of a single file leaves
        // three entries, with no mark between the drops.
        dropped += paths;
        co_return attachAnswer;
    }
    bool isStreaming() const override { return streaming; }
    QCoro::Task<OptimizationPreflight> preflightPromptOptimization(QString text) override
    {
        // The check, the confirmation and the rewrite each leave their own record, so a test can
        // tell how far an optimisation got.
        preflighted.append(text);
        co_return preflightAnswer;
    }
    QCoro::Task<std::optional<QString>> regeneratePromptWithAi() override
    {
        ++rewrites;
        // The rewritten text is only returned. `prompt` changes when the caller writes it back
        // through setPromptText.
        co_return rewriteAnswer;
    }
    QCoro::Task<bool> confirmPromptOptimization(QString warning) override
    {
        confirmations.append(warning);
        co_return confirmAnswer;
    }
    std::optional<QString> sendBlockReason() const override { return blockReason; }
    void showNotice(const QString& text) override { notices.append(text); }
    void showComposerNotice(const QString& text) override { composerNotices.append(text); }

    static MessageModel message(const QString& id, MessageRole role, const QString& text)
    {
        MessageModel m;
        m.uid = id;
        m.chatId = QStringLiteral("chat-1");
        m.role = role;
        m.content = text;
        return m;
    }
    void addMessages(int count, int lines = 6)
    {
        for (int i = 0; i < count; ++i) {
            // Numbering goes on from the current list size, so a second call continues the ids and
            // the alternating roles: after m0 (user), m1 (assistant) and m2 (user) comes m3
            // (assistant). Taking messages out of the list in between makes later ids repeat.
            const int n = int(messages.size());
            // The default of 6 gives six "line" rows and a last row with the number, seven in all,
            // so a test controls the height of a message through `lines`.
            messages.append(message(QStringLiteral("m%1").arg(n), n % 2 ? MessageRole::assistant : MessageRole::user,
                                    QStringLiteral("line\n").repeated(lines) + QString::number(n)));
        }
    }
    void streamChunk(AiAssistantPanelWidget& panel, const QString& chunk)
    {
        // The text grows before the panel is told, so anything that reads streamText during the
        // call finds the new chunk. `streaming` is not touched; a test that needs the flag sets
        // it.
        streamText += chunk;
        panel.onStreamSurfaceChanged();
    }
};

// The panel's real header and composer bar over a FakePanelAssistant: the
// bar's text is the fake's prompt and its values follow the fake's fields.
class FakePanelParts final : public AiAssistantPanelParts, public AiComposerBarAssistant {
public:
    // Keeps a reference, so the assistant must outlive this object and the widgets made from it.
    explicit FakePanelParts(FakePanelAssistant& assistant) : m_assistant(assistant) {}

    // These are members so that the test can set and inspect what the widgets are built over; they
    // must live as long as the widgets do.
    FakeChatHeaderSource header;
    FakeChatWorktreeFlow worktrees;
    FakePromptQueueAssistant queue;
    FakeEditedFilesSource editedFiles;
    FakeAiFileDiffWorld fileDiffs;

    // The new widget gets the caller's parent and no pointer is kept here, so its lifetime follows
    // the Qt parent.
    QWidget* createHeader(QWidget* parent) override { return new AiChatHeaderWidget(header, worktrees, parent); }
    AiAssistantComposerBarWidget* createComposer(QWidget* parent) override
    {
        return new AiAssistantComposerBarWidget(*this, queue, parent);
    }
    AiConversationEditedFilesWidget* createEditedFiles(QWidget* parent) override
    {
        return new AiConversationEditedFilesWidget(editedFiles, fileDiffs.neighbours(), parent);
    }

    AiComposerBarInputs inputs() const override
    {
        // Built anew from the assistant's fields on each call, so the bar sees a changed field the
        // next time it asks. Inputs not set here keep their defaults.
        AiComposerBarInputs values;
        values.selectedChatId = m_assistant.chatId;
        values.turnBusy = m_assistant.busy;
        // Goes through the method and not the field, because the field may be unset and then has
        // to follow busy.
        values.canQueue = m_assistant.canQueueInSelectedChat();
        values.queuePending = m_assistant.queuePending;
        values.editingQueued = m_assistant.editingQueued;
        values.optimising = m_assistant.optimizing;
        values.agentMode = m_assistant.mode;
        values.sendBlockReason = m_assistant.blockReason;
        return values;
    }
    QString promptText() const override { return m_assistant.prompt; }
    // Writes straight into the assistant's prompt, so text typed in the bar is what the panel
    // reads from promptText next.
    void setPromptText(const QString& text) override { m_assistant.prompt = text; }
    bool isChatSwitchInProgress() const override { return false; }
    QList<AiComposerSlashItem> quickSlashItems(const AiComposerSlashTrigger&) const override { return {}; }
    void applyComposerSlashSelection(const AiComposerSlashItem&, int, int) override {}
    void removePendingAttachment(const QString&) override {}
    void removeComposerContextChip(const QString&) override {}
    void stopStreaming() override {}
    void watch(QObject* receiver, std::function<void()> onChange) override { m_watchers.add(receiver, std::move(onChange)); }

private:
    FakePanelAssistant& m_assistant;
    FakeAiWatchers m_watchers;
};
