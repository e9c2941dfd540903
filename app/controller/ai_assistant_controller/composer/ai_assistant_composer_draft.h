#pragma once
// The composer of the selected chat: the text being typed, the context chips
// and the attached files, how they follow the user from chat to chat as
// per-chat drafts, how the outgoing user message is built from them, and the
// small composer state the chat panel reads (focus requests, the composer
// error, the video keyframe toggle).
//
// Invariant: outside a queued prompt edit, the draft store's entry for the
// selected chat equals the live composer after every text edit. Drafts live
// in memory only.
//
// Attachments are at most ChatAttachmentHelper::maxAttachmentBytes each; the
// bytes read or downloaded for them are kept in a bounded cache
// (AiAttachmentByteCache).

#include "model/ide/project_explorer_tree.h"
#include "model/message/message_attachment_model.h"
#include "services/ai/conversations/ai_attachment_byte_cache.h"
#include "services/ai/context/ai_composer_context_chip.h"
#include "services/ai/composer/ai_composer_draft_store.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class AppTimer;
struct ChatPickedFile;

// What the composer needs of the rest of the assistant.
class AiComposerDraftNeighbours {
public:
    virtual ~AiComposerDraftNeighbours() = default;
    virtual std::optional<QString> selectedChatId() const = 0;
    // From a chat switch until its next frame: text reports are dropped then.
    virtual bool isChatSwitchInProgress() const = 0;
    // While a queued prompt is edited, the live composer is not a draft.
    virtual bool isEditingQueuedPrompt() const = 0;
    // The open project's folder on disk, none without one.
    virtual std::optional<QString> projectRoot() const = 0;
    // Records a context pick in the composer's context history.
    virtual void recordContextPick(const AiComposerSlashItem& item, const std::optional<QString>& projectRoot) = 0;
    virtual void notifyUi() = 0;
    virtual void notifyUiImmediate() = 0;
    virtual void refreshContextUsageChip() = 0;
    // A send stopped while its attachments were uploading: streaming state of
    // the chat cleared and its outgoing pipeline finished.
    virtual void endAbortedOutgoing(const QString& chatId) = 0;

protected:
    AiComposerDraftNeighbours() = default;
    AiComposerDraftNeighbours(const AiComposerDraftNeighbours&) = default;
    AiComposerDraftNeighbours& operator=(const AiComposerDraftNeighbours&) = default;
};

class AiAssistantComposerDraft {
public:
    static constexpr std::chrono::milliseconds promptDraftNotifyDelay{700};

    explicit AiAssistantComposerDraft(AiComposerDraftNeighbours& neighbours);
    ~AiAssistantComposerDraft();
    AiAssistantComposerDraft(const AiAssistantComposerDraft&) = delete;
    AiAssistantComposerDraft& operator=(const AiAssistantComposerDraft&) = delete;

    // --- Live composer --------------------------------------------------------
    const QString& promptText() const { return m_promptText; }
    // Copies: a reader never sees a list change under it.
    QList<AiComposerContextChip> composerContextChips() const { return m_chips; }
    QList<ChatPendingAttachmentModel> pendingAttachments() const { return m_attachments; }
    // A text edit of the panel. With `notify` false (per keystroke) the UI
    // hears of it through the context-usage chip, 700 ms after the last edit.
    void setPromptText(const QString& text, bool notify = true);
    // Empties text, chips and attachments; no draft is written, no notification.
    void clearLiveComposer();
    // Replaces the attachments, then keeps the live composer as the selected chat's draft.
    void setPendingAttachments(const QList<ChatPendingAttachmentModel>& attachments);
    // Replaces text, chips and attachments; no draft is written, no notification.
    void replaceLiveComposer(const AiComposerDraft& draft);
    // Keeps the live composer as the selected chat's draft (an empty one
    // removes it); nothing without a selection or while a queued prompt is edited.
    void persistLiveComposerDraftToSelectedChat() { saveLiveDraft(); }

    // --- Per-chat drafts ------------------------------------------------------
    AiComposerDraftStore& draftStore() { return m_drafts; }
    void stashComposerDraftForChat(const QString& chatId);
    void applyComposerDraftForChat(const QString& chatId);
    void carryLiveComposerDraftToChat(const QString& chatId);
    void clearComposerDraftForChat(const QString& chatId);

    // --- Putting a message back -----------------------------------------------
    void restoreComposerFromDraft(const QList<ChatPendingAttachmentModel>& attachments, const QString& text);
    void restoreOutgoingDraftOnAbort(const QString& chatId, const QList<ChatPendingAttachmentModel>& attachments,
                                     const QString& text);
    // A queued prompt stopped before its message was saved comes back into the
    // composer beside what the user has there: its attachments after the
    // staged ones, its text after the typed text.
    void restoreQueuedOutgoingOnAbort(const QString& chatId, const QList<ChatPendingAttachmentModel>& attachments,
                                      const QString& text);
    void requestComposerFocus();
    int composerFocusRequestCount() const { return m_focusRequestCount; }

    // --- Composer error -------------------------------------------------------
    const std::optional<QString>& composerError() const { return m_composerError; }
    const std::optional<QString>& composerErrorCode() const { return m_composerErrorCode; }
    void setComposerError(std::optional<QString> error, std::optional<QString> code = std::nullopt);
    void clearComposerError();

    // --- Outgoing text --------------------------------------------------------
    // The trimmed text followed by each chip's token that the text does not
    // already hold, joined by single blanks.
    QString composeOutgoingUserMessage(const QString& text, bool includeChips = true) const;

    // --- Context chips --------------------------------------------------------
    QStringList composerContextChipPaths() const;
    // Ignored when a chip with the same de-duplication key is present; does not notify.
    void addComposerContextChip(const AiComposerContextChip& chip);
    void removeComposerContextChip(const QString& chipId);
    void addExplorerTargetToPrompt(ProjectExplorerTargetKind kind, const QString& path);
    void applyComposerSlashSelection(const AiComposerSlashItem& item, int triggerStart, int caretOffset);
    // `path` relative to the project root ("" for the root itself); none outside it.
    std::optional<QString> projectRelativePath(const QString& path) const;

    // --- Attachments ----------------------------------------------------------
    // Each answers none on success, else a text for the panel.
    std::optional<QString> attachDroppedPaths(const QStringList& paths);
    std::optional<QString> attachPickedFiles(const QList<ChatPickedFile>& files);
    QCoro::Task<std::optional<QString>> pickAndAttachFiles();
    void removePendingAttachment(const QString& attachmentId);
    // Bytes of attachments by storage path, bounded (64 MiB, least recently used dropped).
    AiAttachmentByteCache& attachmentBytes() { return m_attachmentBytes; }

    // --- Video keyframes ------------------------------------------------------
    bool videoKeyframeVisionOptIn() const { return m_videoKeyframeVisionOptIn; }
    void setVideoKeyframeVisionOptIn(bool on);

    // The controller ends: the pending draft notification is dropped.
    void cancelPromptDraftNotify();

    class Testing;

private:
    void saveLiveDraft();
    void schedulePromptDraftNotify();

    AiComposerDraftNeighbours& m_neighbours;
    QString m_promptText;
    QList<AiComposerContextChip> m_chips;
    QList<ChatPendingAttachmentModel> m_attachments;
    AiComposerDraftStore m_drafts;
    std::unique_ptr<AppTimer> m_promptDraftNotifyTimer;
    int m_focusRequestCount = 0;
    std::optional<QString> m_composerError;
    std::optional<QString> m_composerErrorCode;
    bool m_videoKeyframeVisionOptIn = false;
    int m_attachmentLimit;
    AiAttachmentByteCache m_attachmentBytes;
};

class AiAssistantComposerDraft::Testing {
public:
    explicit Testing(AiAssistantComposerDraft& draft) : m_draft(draft) {}
    // The attachments-per-message limit (the shipped value means none).
    int& attachmentLimit() { return m_draft.m_attachmentLimit; }
    // The live text, set without any of an edit's effects.
    QString& promptText() { return m_draft.m_promptText; }
    QList<AiComposerContextChip>& chips() { return m_draft.m_chips; }
    bool promptDraftNotifyPending() const;

private:
    AiAssistantComposerDraft& m_draft;
};
