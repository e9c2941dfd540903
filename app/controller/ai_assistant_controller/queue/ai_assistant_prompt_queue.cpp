// The per-chat prompt queue: queueing, the panel's commands, editing a queued
// prompt in the composer, draining after a turn, and the project's store.

#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_queue.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_live_draft.h"
#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_send.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"

#include <QUuid>

AiAssistantPromptQueue::AiAssistantPromptQueue(Pieces pieces, AiPromptQueueStore& store, AiPromptQueueSide& side,
                                               AiDeferredShare& share)
    : m_pieces(pieces), m_store(store), m_side(side), m_share(share)
{
    // Lets the turns reach this queue through its holder interface, for instance to forget all
    // queued prompts. The destructor takes the pointer back, so the turns must outlive the queue.
    m_pieces.turns.setPromptQueueHolder(this);
}

AiAssistantPromptQueue::~AiAssistantPromptQueue()
{
    m_pieces.turns.setPromptQueueHolder(nullptr);
}

// --- Queries ---------------------------------------------------------------

QString AiAssistantPromptQueue::selectedChatId() const
{
    return m_pieces.chats.selectedChatId().value_or(QString());
}

bool AiAssistantPromptQueue::isSelected(const QString& chatId) const
{
    return !chatId.isEmpty() && selectedChatId() == chatId;
}

// A chat without a turn session counts as idle.
bool AiAssistantPromptQueue::isBusy(const QString& chatId) const
{
    const AiActiveTurnSession* session = m_pieces.turns.findTurn(chatId);
    return session && session->isBusy();
}

QList<AiPromptQueueItem> AiAssistantPromptQueue::promptQueue() const
{
    return m_queues.value(selectedChatId());
}

int AiAssistantPromptQueue::queuedPromptCount() const
{
    return queuedPromptCountForChat(selectedChatId());
}

int AiAssistantPromptQueue::queuedPromptCountForChat(const QString& chatId) const
{
    return int(m_queues.value(chatId).size());
}

bool AiAssistantPromptQueue::isSelectedChatQueuePending() const
{
    return !selectedChatId().isEmpty() && queuedPromptCount() > 0;
}

bool AiAssistantPromptQueue::canQueueInSelectedChat() const
{
    const QString chatId = selectedChatId();
    return !chatId.isEmpty() && isBusy(chatId);
}

// Needs both an edit in progress and a matching chat; editing a prompt of one chat does not hold
// back another.
bool AiAssistantPromptQueue::isEditingQueuedPromptForChat(const QString& chatId) const
{
    const AiAssistantLiveDraft& live = m_pieces.liveDraft;
    return live.editingQueuedPromptId().has_value() && live.editingQueuedPromptChatId().value_or(QString()) == chatId;
}

bool AiAssistantPromptQueue::isEditingQueuedPromptInSelectedChat() const
{
    const QString chatId = selectedChatId();
    return !chatId.isEmpty() && isEditingQueuedPromptForChat(chatId);
}

std::optional<QString> AiAssistantPromptQueue::editingQueuedPromptId() const
{
    if (!isEditingQueuedPromptInSelectedChat())
        return std::nullopt;
    return m_pieces.liveDraft.editingQueuedPromptId();
}

bool AiAssistantPromptQueue::isDrainingQueue(const QString& chatId) const
{
    return m_pieces.turns.isProcessingPromptQueue(chatId);
}

// For a chat that is not selected only the turn's own state counts, because the loading, question
// and missing-reply checks below speak of the selected chat alone. A true result for such a chat
// does not start a drain, since processNext looks only at the selected one.
bool AiAssistantPromptQueue::canAutoDrainPromptQueue(const QString& chatId) const
{
    const AiAssistantTurns& turns = m_pieces.turns;
    if (turns.isPromptQueueDrainBlocked(chatId) || turns.isUserAbortedTurn(chatId) || isBusy(chatId))
        return false;
    if (!isSelected(chatId))
        return true;
    return !m_pieces.chats.isMessagesLoading() && !m_side.hasUnansweredQuestionsInSelectedChat()
           && !m_side.selectedChatHasOrphanUserTurn();
}

// --- Queueing --------------------------------------------------------------

bool AiAssistantPromptQueue::enqueuePrompt(const QString& text, const QString& chatId)
{
    // Accepts a prompt only while the target chat is busy; an idle chat gets false, with the
    // composer left untouched. Attachments alone are enough, text alone too.
    AiAssistantComposerDraft& draft = m_pieces.draft;
    const QString outgoing = draft.composeOutgoingUserMessage(text.trimmed());
    if (outgoing.trimmed().isEmpty() && draft.pendingAttachments().isEmpty())
        return false;
    const QString target = chatId.isEmpty() ? selectedChatId() : chatId;
    if (target.isEmpty() || !isBusy(target))
        return false;
    const QList<ChatPendingAttachmentModel> attachments = draft.pendingAttachments();
    // Empties the chips and attachments but keeps the prompt text. The outgoing text and the
    // attachments must be read before this, or the queued item would lose them.
    draft.replaceLiveComposer({draft.promptText(), {}, {}});
    AiPromptQueueItem item;
    item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    item.chatId = target;
    item.text = outgoing;
    item.createdAt = AppClock::instance().nowUtc().toLocalTime();
    item.attachments = attachments;
    m_queues[target].append(item);
    markPromptQueuesChanged();
    m_pieces.host.notifyUi();
    return true;
}

// Hands the turns a complete new map, not a change to the old one. Chats with an empty queue are
// left out of it.
void AiAssistantPromptQueue::syncCounts()
{
    QHash<QString, int> counts;
    for (auto it = m_queues.cbegin(); it != m_queues.cend(); ++it)
        if (!it->isEmpty())
            counts.insert(it.key(), int(it->size()));
    m_pieces.turns.setQueuedPromptCounts(counts);
}

// Every lasting change to the queues ends here: empty queues are dropped, the turns get new counts
// and the whole map is saved. Because entries can be erased, an iterator into m_queues must not be
// used after this call.
void AiAssistantPromptQueue::markPromptQueuesChanged()
{
    for (auto it = m_queues.begin(); it != m_queues.end();)
        it = it->isEmpty() ? m_queues.erase(it) : std::next(it);
    syncCounts();
    // The chat session's project goes first, the selected project is the fallback. With neither,
    // the change stays in memory and nothing is saved.
    QString projectId = m_pieces.chats.sessionProjectId().value_or(QString());
    if (projectId.isEmpty())
        if (const std::optional<ProjectModel> project = m_pieces.host.selectedProject())
            projectId = project->uid;
    if (!projectId.isEmpty())
        m_store.save(projectId, m_queues);
}

// Matches by id, so the item may be an older copy whose text or place in the queue has changed
// since.
void AiAssistantPromptQueue::removeQueuedPromptItem(const AiPromptQueueItem& item)
{
    const auto it = m_queues.find(item.chatId);
    if (it == m_queues.end())
        return;
    it->removeIf([&](const AiPromptQueueItem& queued) { return queued.id == item.id; });
    markPromptQueuesChanged();
}

// Undoes a removal whose send was refused. The item goes to the head, so it is the next one tried.
void AiAssistantPromptQueue::restoreQueuedPromptAtFront(const AiPromptQueueItem& item)
{
    m_queues[item.chatId].prepend(item);
    markPromptQueuesChanged();
}

void AiAssistantPromptQueue::unblockPromptQueueDrain(const QString& chatId)
{
    m_pieces.turns.unblockPromptQueueDrain(chatId);
}

// --- The panel's commands --------------------------------------------------

void AiAssistantPromptQueue::reorderQueuedPrompt(int oldIndex, int newIndex)
{
    const auto it = m_queues.find(selectedChatId());
    if (it == m_queues.end())
        return;
    const int length = int(it->size());
    // Equal indexes are turned away too, which spares a save and a repaint.
    if (oldIndex < 0 || newIndex < 0 || oldIndex >= length || newIndex >= length || oldIndex == newIndex)
        return;
    // The new index is the place after the move: with A, B, C, moving 0 to 2 gives B, C, A.
    it->move(oldIndex, newIndex);
    markPromptQueuesChanged();
    m_pieces.host.notifyUi();
}

void AiAssistantPromptQueue::cancelEditOfChat(const QString& chatId)
{
    if (isEditingQueuedPromptForChat(chatId))
        m_pieces.liveDraft.cancelQueuedPromptEdit();
}

void AiAssistantPromptQueue::removeQueuedPrompt(const QString& itemId)
{
    const QString chatId = selectedChatId();
    // Works on a copy of the list, so the found item stays valid while removeQueuedPromptItem
    // changes m_queues.
    const QList<AiPromptQueueItem> queue = m_queues.value(chatId);
    const auto item = std::find_if(queue.cbegin(), queue.cend(), [&](const auto& queued) { return queued.id == itemId; });
    if (item == queue.cend())
        return;
    const bool editCancelled = m_pieces.liveDraft.editingQueuedPromptId() == itemId;
    if (editCancelled)
        m_pieces.liveDraft.cancelQueuedPromptEdit();
    removeQueuedPromptItem(*item);
    m_pieces.host.notifyUi();
    // The edit held the drain back. Now that it is cancelled and the item is gone, the remaining
    // prompts may go on; this does not wait for them.
    if (editCancelled)
        GuardedScope::start(resumeQueuedPromptsAfterEdit(chatId));
}

void AiAssistantPromptQueue::restoreQueuedPromptToComposer(const QString& itemId)
{
    const QString chatId = selectedChatId();
    const QList<AiPromptQueueItem> queue = m_queues.value(chatId);
    const auto found = std::find_if(queue.cbegin(), queue.cend(), [&](const auto& queued) { return queued.id == itemId; });
    if (chatId.isEmpty() || found == queue.cend())
        return;
    const AiPromptQueueItem item = *found;
    // There is nothing to edit in an empty prompt, so choosing it deletes it.
    if (item.text.trimmed().isEmpty() && item.attachments.isEmpty()) {
        removeQueuedPrompt(itemId);
        return;
    }
    AiAssistantComposerDraft& draft = m_pieces.draft;
    AiAssistantLiveDraft& live = m_pieces.liveDraft;
    // The prompt is already in the composer. Loading it again would overwrite what the user has
    // changed in it, so only the focus moves.
    if (live.editingQueuedPromptId() == itemId && isEditingQueuedPromptForChat(chatId)) {
        draft.requestComposerFocus();
        return;
    }
    std::optional<AiComposerDraft> stash;
    if (isEditingQueuedPromptForChat(chatId))
        live.cancelQueuedPromptEdit(); // the earlier edit's stash goes back; this edit takes none
    else
        stash = AiComposerDraft{draft.promptText(), draft.composerContextChips(), draft.pendingAttachments()};
    // The stash is what the user was typing before the edit; commitQueuedPromptEditFromComposer
    // puts it back.
    live.beginQueuedPromptEdit(item.id, chatId, std::move(stash));
    // The chips stay empty because the queued text was composed into its outgoing form when it was
    // queued.
    draft.replaceLiveComposer({item.text.trimmed(), {}, item.attachments});
    draft.requestComposerFocus();
    m_pieces.host.notifyUi();
}

QCoro::Task<void> AiAssistantPromptQueue::commitQueuedPromptEditFromComposer(QString text)
{
    AiAssistantLiveDraft& live = m_pieces.liveDraft;
    AiAssistantComposerDraft& draft = m_pieces.draft;
    if (!live.editingQueuedPromptId())
        co_return;
    const QString itemId = *live.editingQueuedPromptId();
    const QString chatId = live.editingQueuedPromptChatId().value_or(QString());
    auto queue = m_queues.find(chatId);
    // A missing item gives the distance to the end, which equals the size: 3 in a queue of three.
    // The test below catches that as well as a chat without a queue, whose -1 is never used as an
    // index.
    const auto position = queue == m_queues.end()
                              ? -1
                              : std::find_if(queue->cbegin(), queue->cend(),
                                             [&](const auto& queued) { return queued.id == itemId; })
                                    - queue->cbegin();
    // The prompt left the queue while it was being edited, so there is nothing to write back: the
    // edit is closed and the queues stay as they are.
    if (queue == m_queues.end() || position >= queue->size()) {
        live.takeQueuedPromptEdit();
        co_return;
    }
    // Text and attachments must be read while the composer still holds the edited prompt; the
    // stash replaces them further down.
    const QString outgoing = draft.composeOutgoingUserMessage(text.trimmed());
    const QList<ChatPendingAttachmentModel> attachments = draft.pendingAttachments();
    const std::optional<AiComposerDraft> stash = live.takeQueuedPromptEdit();
    // The edited prompt keeps its place in the queue. One emptied of both text and attachments is
    // removed instead.
    if (!outgoing.trimmed().isEmpty() || !attachments.isEmpty())
        (*queue)[position] = queue->at(position).copyWith({.text = outgoing, .attachments = attachments});
    else
        queue->removeAt(position);
    // Without a stash the composer and the chat's stored draft are both cleared; otherwise both
    // get the stash, so that the screen and the store agree.
    if (!stash || stash->isEmpty()) {
        draft.clearLiveComposer();
        draft.clearComposerDraftForChat(chatId);
    } else {
        draft.replaceLiveComposer(*stash);
        draft.draftStore().save(chatId, stash->text, stash->chips, stash->attachments);
    }
    markPromptQueuesChanged();
    m_pieces.host.notifyUi();
    // Comes last, because a drain does not start while the edit is open, and it should send the
    // new text.
    auto resuming = resumeQueuedPromptsAfterEdit(chatId);
    co_await resuming;
}

// The guards look at the edited chat, but processNext drains the selected one and checks that
// chat's guards itself.
QCoro::Task<void> AiAssistantPromptQueue::resumeQueuedPromptsAfterEdit(QString chatId)
{
    if (m_pieces.turns.isUserAbortedTurn(chatId) || isBusy(chatId) || isEditingQueuedPromptForChat(chatId))
        co_return;
    auto processing = processNext(chatId);
    co_await processing;
}

void AiAssistantPromptQueue::saveLiveDraftBeforeQueuedSend()
{
    // What the user has staged for the next message stays theirs; the queued
    // prompt carries its own attachments.
    m_pieces.draft.persistLiveComposerDraftToSelectedChat();
    m_pieces.host.notifyUi();
}

// Sends one prompt ahead of the others, stopping a running turn first. The result is empty on
// success and also when an empty prompt was merely dropped; otherwise it is the message to show.
QCoro::Task<std::optional<QString>> AiAssistantPromptQueue::sendQueuedPromptNow(QString itemId)
{
    const QString chatId = selectedChatId();
    if (chatId.isEmpty())
        co_return noConversation;
    // Returns a copy, so nothing points into m_queues across an await. It is called again after
    // the stop.
    const auto findItem = [&]() -> std::optional<AiPromptQueueItem> {
        for (const AiPromptQueueItem& queued : m_queues.value(chatId))
            if (queued.id == itemId)
                return queued;
        return std::nullopt;
    };
    const std::optional<AiPromptQueueItem> item = findItem();
    if (!item)
        co_return notFound;
    if (item->text.trimmed().isEmpty() && item->attachments.isEmpty()) {
        removeQueuedPromptItem(*item);
        m_pieces.host.notifyUi();
        co_return std::nullopt;
    }
    // An open edit of this prompt is given up, and what goes out is the queued text, not the
    // composer's.
    if (m_pieces.liveDraft.editingQueuedPromptId() == itemId)
        m_pieces.liveDraft.cancelQueuedPromptEdit();
    if (isBusy(chatId) || isDrainingQueue(chatId)) {
        auto stopping = m_side.abortTurnForUserInterrupt(chatId);
        co_await stopping;
    }
    // The user-stop mark would keep later drains of this chat from starting, so it is cleared
    // before the send.
    m_pieces.turns.clearUserAbortedTurn(chatId);
    // The queue can change while the turn is stopping: the prompt may have been deleted or edited,
    // so it is looked up afresh.
    const std::optional<AiPromptQueueItem> still = findItem();
    if (!still)
        co_return notFound;
    const AiPromptQueueItem taken = *still;
    // Taken out before the send, so that a drain started meanwhile cannot send it a second time.
    removeQueuedPromptItem(taken);
    saveLiveDraftBeforeQueuedSend();
    auto sending = m_pieces.send.sendQueuedPrompt(taken.text, taken.attachments);
    const std::optional<QString> error = co_await sending;
    // A refused prompt returns to the head even if it stood lower: sending C from A, B, C and
    // failing leaves C, A, B.
    if (error)
        restoreQueuedPromptAtFront(taken);
    co_return error;
}

void AiAssistantPromptQueue::clearPromptQueue()
{
    const QString chatId = selectedChatId();
    // The edit is cancelled first, since the prompt it belongs to is about to go.
    cancelEditOfChat(chatId);
    if (m_queues.remove(chatId) > 0) {
        markPromptQueuesChanged();
        m_pieces.host.notifyUi();
        // With the queue gone, a share that was put off gets its chance to run. This happens only
        // if there was a queue to clear.
        GuardedScope::start(flushDeferredShare());
        return;
    }
    m_pieces.host.notifyUi();
}

QCoro::Task<void> AiAssistantPromptQueue::flushDeferredShare()
{
    auto flushing = m_share.maybeFlush();
    co_await flushing;
}

// --- Draining --------------------------------------------------------------

void AiAssistantPromptQueue::processNextQueuedPrompt(const QString& preferredChatId)
{
    GuardedScope::start(processNext(preferredChatId));
}

QCoro::Task<void> AiAssistantPromptQueue::processNext(QString preferredChatId)
{
    Q_UNUSED(preferredChatId); // the selected chat is always the one drained
    const QString chatId = selectedChatId();
    // Some guards repeat those inside canAutoDrainPromptQueue. A drain flushes the deferred share
    // itself when it ends, so the flush below is for the case where no drain starts.
    if (!chatId.isEmpty() && canAutoDrainPromptQueue(chatId) && !m_pieces.turns.isUserAbortedTurn(chatId)
        && !isDrainingQueue(chatId) && !isBusy(chatId) && !isEditingQueuedPromptForChat(chatId)
        && !m_queues.value(chatId).isEmpty()) {
        auto draining = drainQueuedPromptsForChat(chatId);
        co_await draining;
        co_return;
    }
    auto flushing = flushDeferredShare();
    co_await flushing;
}

// Polls up to 100 times at 30 ms, about 3 seconds, and then returns even if the messages are still
// loading. The caller has to check again.
QCoro::Task<void> AiAssistantPromptQueue::waitForSelectedChatMessagesReady()
{
    for (int attempt = 0; attempt < readyPollLimit && m_pieces.chats.isMessagesLoading(); ++attempt) {
        auto waiting = AppClock::instance().delay(readyPollInterval);
        co_await waiting;
    }
}

void AiAssistantPromptQueue::onAssistantChanged()
{
    if (!m_waitingForReadyChatId)
        return;
    // The user went to another chat, so the waiting drain is forgotten, not moved to the new
    // selection.
    if (!isSelected(*m_waitingForReadyChatId)) {
        m_waitingForReadyChatId.reset();
        return;
    }
    if (m_pieces.chats.isMessagesLoading())
        return;
    // The mark is cleared before the drain starts: further changes then start no second one, and
    // the new drain can set the mark again if loading is still not done.
    const QString chatId = *std::exchange(m_waitingForReadyChatId, std::nullopt);
    processNextQueuedPrompt(chatId);
}

// Sends the chat's prompts one by one from the head until the queue is empty or a guard stops it.
// Guards are repeated after each await, because the user can stop, switch chats or open an edit in
// the meantime.
QCoro::Task<void> AiAssistantPromptQueue::drainQueuedPromptsForChat(QString chatId)
{
    AiAssistantTurns& turns = m_pieces.turns;
    const auto halted = [&] {
        return turns.isUserAbortedTurn(chatId) || !isSelected(chatId) || isBusy(chatId)
               || isEditingQueuedPromptForChat(chatId);
    };
    if (isDrainingQueue(chatId) || isBusy(chatId) || turns.isUserAbortedTurn(chatId)
        || isEditingQueuedPromptForChat(chatId))
        co_return;
    // From here isDrainingQueue is true and a second drain of this chat returns at once. The flag
    // has to be reset on every way out, which is why the loop leaves by break and its exceptions
    // are caught.
    turns.setProcessingPromptQueue(chatId, true);
    std::exception_ptr failure;
    try {
        while (!halted()) {
            // Read afresh on each pass, so prompts added, moved or deleted during the last send
            // are taken into account.
            const QList<AiPromptQueueItem> queue = m_queues.value(chatId);
            if (queue.isEmpty())
                break;
            const AiPromptQueueItem item = queue.first();
            if (turns.isUserAbortedTurn(chatId) || !isSelected(chatId) || isBusy(chatId))
                break;
            auto ready = waitForSelectedChatMessagesReady();
            co_await ready;
            if (turns.isUserAbortedTurn(chatId) || m_side.hasUnansweredQuestionsInSelectedChat())
                break;
            // Still loading after the wait, or the selection moved: look again at the next change.
            if (!isSelected(chatId) || m_pieces.chats.isMessagesLoading()) {
                m_waitingForReadyChatId = chatId;
                break;
            }
            // Removed, and the change saved, before the send is awaited; the prompt is put back
            // only if the send reports an error.
            removeQueuedPromptItem(item);
            saveLiveDraftBeforeQueuedSend();
            auto sending = m_pieces.send.sendQueuedPrompt(item.text, item.attachments);
            const std::optional<QString> error = co_await sending;
            // The stop is looked at before the error: after a user stop the prompt is not put back
            // and no error is shown.
            if (turns.isUserAbortedTurn(chatId))
                break;
            // A refusal ends the drain with the prompt at the head again. Going on would send
            // later prompts ahead of it.
            if (error) {
                restoreQueuedPromptAtFront(item);
                m_pieces.draft.setComposerError(error);
                m_pieces.host.notifyUi();
                break;
            }
            // A turn that is still running, or a question to the user, holds the next prompt back;
            // a later drain picks it up.
            if (!isSelected(chatId) || m_side.hasUnansweredQuestionsInSelectedChat() || isBusy(chatId))
                break;
        }
    } catch (...) {
        // A co_await is not allowed inside a catch handler, so the exception is kept until the
        // flag is reset and the share flushed, then thrown on.
        failure = std::current_exception();
    }
    turns.setProcessingPromptQueue(chatId, false);
    auto flushing = flushDeferredShare();
    co_await flushing;
    if (failure)
        std::rethrow_exception(failure);
}

// --- The project's queues --------------------------------------------------

void AiAssistantPromptQueue::restorePersistedPromptQueues(const QString& projectId)
{
    if (projectId.isEmpty())
        return;
    // A project with nothing stored leaves the queues in memory unchanged. Otherwise the stored
    // map replaces them whole, without merging, and is not written back.
    const AiPromptQueues stored = m_store.load(projectId);
    if (stored.isEmpty())
        return;
    m_queues = stored;
    syncCounts();
}

void AiAssistantPromptQueue::clearQueues()
{
    m_queues.clear();
    m_waitingForReadyChatId.reset();
    // Only the counts are updated. markPromptQueuesChanged would save the emptied map over the
    // stored queues.
    syncCounts();
}

// Leaves the store alone too; the removal is saved with the next markPromptQueuesChanged.
bool AiAssistantPromptQueue::dropPromptQueue(const QString& chatId)
{
    cancelEditOfChat(chatId);
    if (m_queues.remove(chatId) == 0)
        return false;
    syncCounts();
    return true;
}

void AiAssistantPromptQueue::prunePromptQueuesForClosedTabs(const QStringList& openTabIds)
{
    if (m_queues.isEmpty())
        return;
    bool dropped = false;
    // keys() gives a separate list, so removing from m_queues inside the loop is fine.
    for (const QString& chatId : m_queues.keys()) {
        const bool listed = m_pieces.chats.chatSessionById(chatId) != nullptr;
        // A chat with a closed tab keeps its queue while its turn runs. A chat no longer among the
        // sessions loses it in either case.
        const bool keep = listed && (openTabIds.contains(chatId) || isBusy(chatId));
        if (!keep) {
            m_queues.remove(chatId);
            dropped = true;
        }
    }
    if (dropped)
        markPromptQueuesChanged();
}
