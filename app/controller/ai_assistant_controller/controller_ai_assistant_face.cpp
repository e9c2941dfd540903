// The assistant's face to the panel and the editor: each answer or request is
// its piece's, reached here so that no caller outside the assistant's folder
// has to know which piece keeps it.

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/ai_assistant_controller/skills/ai_project_skills.h"
#include "controller/ai_assistant_controller/context/ai_assistant_context_budget.h"
#include "controller/ai_assistant_controller/context/ai_assistant_context_window.h"
#include "infra/crash/guarded_scope.h"
#include "services/ai/context/conversation_context_helper.h"
#include "services/ai/models/ai_model_pricing.h"
#include "services/ai/tools/ai_ask_bridge_helper.h"

#include "controller/ai_assistant_controller/management/ai_chat_management.h"
#include "controller/ai_assistant_controller/management/ai_chat_message_edits.h"
#include "controller/ai_assistant_controller/management/ai_chat_message_state.h"
#include "controller/ai_assistant_controller/recovery/ai_failed_turn_recovery.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/context/ai_assistant_conversation_context.h"
#include "controller/ai_assistant_controller/context/ai_assistant_edit_baselines.h"
#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/context/ai_assistant_stream_display.h"
#include "controller/ai_assistant_controller/project/ai_assistant_project_load.h"
#include "controller/ai_assistant_controller/project/ai_save_coordinator.h"
#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_queue.h"

// --- The chats and their tabs ------------------------------------------------

bool ControllerAiAssistant::isChatsLoading() const { return m_chatList.isChatsLoading(); }
bool ControllerAiAssistant::isChatSwitchInProgress() const { return m_chatList.isChatSwitchInProgress(); }
// Questions about the chat list as a whole go to m_chatList, while the selection and single
// sessions are read from m_chats a few lines down. Both are reached with a dot, whereas many other
// pieces here sit behind a pointer.
bool ControllerAiAssistant::hasOpenConversation() const { return m_chatList.hasOpenConversation(); }
bool ControllerAiAssistant::isSelectedChatDraft() const { return m_chatList.isSelectedChatDraft(); }
std::optional<QString> ControllerAiAssistant::selectedChatId() const { return m_chats.selectedChatId(); }

// The result is a borrowed pointer and is null when no chat has that id, so a caller has to test
// it. Don't keep it across a co_await or a change to the chat list: forkChat, for one, copies the
// session before its first suspension and works on the copy from then on.
const ChatSessionModel* ControllerAiAssistant::chatSessionById(const QString& chatId) const
{
    return m_chats.chatSessionById(chatId);
}

QList<AiChatTabStripEntry> ControllerAiAssistant::chatTabStripEntries() const
{
    return m_chatList.chatTabStripEntries();
}

QList<ChatSessionModel> ControllerAiAssistant::chatHistorySessions() const
{
    return m_chatList.chatHistorySessions();
}

bool ControllerAiAssistant::isChatSessionBusy(const QString& chatId) const
{
    return m_chatList.isChatSessionBusy(chatId);
}

void ControllerAiAssistant::reorderOpenChatTabs(int from, int to) { m_chatList.reorderOpenChatTabs(from, to); }

// This is a plain function that hands back the piece's task, with no coroutine frame of its own.
// The strings come in by value and are moved on, so they end up in the inner coroutine's frame and
// stay valid after the caller's own strings are gone. A QCoro::Task begins to run when it is
// called, so an empty title or a missing right is settled before this returns. The pointer to the
// piece is not tested here, so the piece must exist before the panel can call.
QCoro::Task<std::optional<QString>> ControllerAiAssistant::renameChat(QString chatId, QString title)
{
    return m_chatManagement->renameChat(std::move(chatId), std::move(title));
}

QCoro::Task<std::optional<QString>> ControllerAiAssistant::toggleChatPinned(QString chatId)
{
    return m_chatManagement->toggleChatPinned(std::move(chatId));
}

QCoro::Task<std::optional<QString>> ControllerAiAssistant::toggleChatFavorite(QString chatId)
{
    return m_chatManagement->toggleChatFavorite(std::move(chatId));
}

// A text in the answer is a refusal for want of the right to edit. An empty answer covers the
// rest: the chat is gone, there was nothing to delete, or the cloud deletion failed and the chat
// was put back. A caller that must know which one it was has to look at the chat list afterwards.
QCoro::Task<std::optional<QString>> ControllerAiAssistant::deleteChat(QString chatId)
{
    return m_chatManagement->deleteChat(std::move(chatId));
}

// --- The selected chat's transcript and the project load ---------------------

const QList<MessageModel>& ControllerAiAssistant::messages() const { return m_chats.messages(); }
bool ControllerAiAssistant::isMessagesLoading() const { return m_chats.isMessagesLoading(); }
// Loading the messages and loading the files are tracked by different pieces, m_chats and
// m_projectLoad, so one flag says nothing about the other. A view that needs both has to ask both.
bool ControllerAiAssistant::isFilesLoading() const { return m_projectLoad->filesLoading(); }

bool ControllerAiAssistant::isSelectedChatRestorePending() const
{
    return m_projectLoad->isSelectedChatRestorePending();
}

bool ControllerAiAssistant::isSelectedChatTurnFinishing() const
{
    return m_projectLoad->isSelectedChatTurnFinishing();
}

std::optional<QString> ControllerAiAssistant::cloudShareNotice() const
{
    return m_saveCoordinator->cloudShareNotice();
}

QStringList ControllerAiAssistant::editedFilePathsForSelectedChat()
{
    return m_conversation->editedFilePathsForSelectedChat();
}

// --- The composer ------------------------------------------------------------

AiAgentMode ControllerAiAssistant::agentMode() const { return m_composer.agentMode(); }
// The reference leads into the composer's own state. Copy the value if it has to outlast the next
// change there; the same holds for promptText() and composerError().
const std::optional<QString>& ControllerAiAssistant::modeNotice() const { return m_composer.modeNotice(); }
const QString& ControllerAiAssistant::promptText() const { return m_composerDraft->promptText(); }

void ControllerAiAssistant::setPromptText(const QString& text, bool notify)
{
    m_composerDraft->setPromptText(text, notify);
}

QList<AiComposerContextChip> ControllerAiAssistant::composerContextChips() const
{
    return m_composerDraft->composerContextChips();
}

QList<ChatPendingAttachmentModel> ControllerAiAssistant::pendingAttachments() const
{
    return m_composerDraft->pendingAttachments();
}

int ControllerAiAssistant::composerFocusRequestCount() const { return m_composerDraft->composerFocusRequestCount(); }
const std::optional<QString>& ControllerAiAssistant::composerError() const { return m_composerDraft->composerError(); }
void ControllerAiAssistant::clearComposerError() { m_composerDraft->clearComposerError(); }

// Both offsets are plain ints and are passed on in this order, trigger first and caret second.
// Swapped arguments would compile without a complaint.
void ControllerAiAssistant::applyComposerSlashSelection(const AiComposerSlashItem& item, int triggerStart,
                                                        int caretOffset)
{
    m_composerDraft->applyComposerSlashSelection(item, triggerStart, caretOffset);
}

void ControllerAiAssistant::removeComposerContextChip(const QString& chipId)
{
    m_composerDraft->removeComposerContextChip(chipId);
}

void ControllerAiAssistant::addExplorerTargetToPrompt(ProjectExplorerTargetKind kind, const QString& path)
{
    m_composerDraft->addExplorerTargetToPrompt(kind, path);
}

std::optional<QString> ControllerAiAssistant::attachDroppedPaths(const QStringList& paths)
{
    return m_composerDraft->attachDroppedPaths(paths);
}

// Dropped paths are answered directly by the method above, but this one returns a task: its text
// is there only once the task has been awaited.
QCoro::Task<std::optional<QString>> ControllerAiAssistant::pickAndAttachFiles()
{
    return m_composerDraft->pickAndAttachFiles();
}

void ControllerAiAssistant::removePendingAttachment(const QString& attachmentId)
{
    m_composerDraft->removePendingAttachment(attachmentId);
}

// --- The prompt queue --------------------------------------------------------

QList<AiPromptQueueItem> ControllerAiAssistant::promptQueueItems() const { return m_promptQueue->promptQueue(); }
// This count is taken from the turns, while queuedPromptCountForChat below asks the prompt queue
// piece. They are two separate lookups despite the like names, so check what each piece counts
// before putting one in place of the other.
int ControllerAiAssistant::queuedPromptCount(const QString& chatId) const { return m_turns.queuedPromptCount(chatId); }

int ControllerAiAssistant::queuedPromptCountForChat(const QString& chatId) const
{
    return m_promptQueue->queuedPromptCountForChat(chatId);
}

bool ControllerAiAssistant::canQueueInSelectedChat() const { return m_promptQueue->canQueueInSelectedChat(); }

bool ControllerAiAssistant::isEditingQueuedPromptInSelectedChat() const
{
    return m_promptQueue->isEditingQueuedPromptInSelectedChat();
}

std::optional<QString> ControllerAiAssistant::editingQueuedPromptId() const
{
    return m_promptQueue->editingQueuedPromptId();
}

// Callers of the face supply the text alone, and the second argument is fixed to an empty string
// here. A caller that needs to pass something else there needs a wider signature, not a change to
// this constant.
bool ControllerAiAssistant::enqueuePrompt(const QString& text) { return m_promptQueue->enqueuePrompt(text, QString()); }

void ControllerAiAssistant::reorderQueuedPrompt(int oldIndex, int newIndex)
{
    m_promptQueue->reorderQueuedPrompt(oldIndex, newIndex);
}

void ControllerAiAssistant::removeQueuedPrompt(const QString& itemId) { m_promptQueue->removeQueuedPrompt(itemId); }

void ControllerAiAssistant::restoreQueuedPromptToComposer(const QString& itemId)
{
    m_promptQueue->restoreQueuedPromptToComposer(itemId);
}

void ControllerAiAssistant::clearPromptQueue() { m_promptQueue->clearPromptQueue(); }

// The item id is moved into the queue piece's task for the same reason as in the chat methods
// above: the work may go on after the caller's string has been destroyed.
QCoro::Task<std::optional<QString>> ControllerAiAssistant::sendQueuedPromptNow(QString itemId)
{
    return m_promptQueue->sendQueuedPromptNow(std::move(itemId));
}

// --- The running turn's live display -----------------------------------------

std::optional<ParsedAiChatDisplay> ControllerAiAssistant::liveStreamDisplay() { return m_streamDisplay->streamDisplay(); }

std::optional<QString> ControllerAiAssistant::streamingStatusLabel()
{
    return m_streamDisplay->streamingStatusLabel();
}

std::optional<QDateTime> ControllerAiAssistant::streamStartedAt() { return m_streamDisplay->streamStartedAt(); }

QHash<QString, AiLiveCommandSession> ControllerAiAssistant::liveCommandSessions()
{
    return m_streamDisplay->liveCommandSessions();
}

// --- The messages ------------------------------------------------------------

AiUserMessageDeliveryUi ControllerAiAssistant::userMessageDeliveryUi(const QString& userMessageId) const
{
    return m_messageState->userMessageDeliveryUi(userMessageId);
}

bool ControllerAiAssistant::hasAssistantReplyAfterUserMessage(const QString& userMessageId) const
{
    return m_messageState->hasAssistantReplyAfterUserMessage(userMessageId);
}

// The answer is an id of the kind that retryAssistantResponse and the two methods for a failed
// user message take. It can be empty, so test it before passing it on.
std::optional<QString> ControllerAiAssistant::userMessageIdPrecedingAssistant(const QString& assistantMessageId) const
{
    return m_messageState->userMessageIdPrecedingAssistant(assistantMessageId);
}

bool ControllerAiAssistant::isMessageExcludedFromContext(const QString& messageId) const
{
    return m_messageState->isMessageExcludedFromContext(messageId);
}

bool ControllerAiAssistant::isSupersededAssistantDuringActiveTurn(const QString& assistantMessageId) const
{
    return m_messageState->isSupersededAssistantDuringActiveTurn(assistantMessageId);
}

bool ControllerAiAssistant::shouldShowCompletedAssistantActions(const QString& assistantMessageId) const
{
    return m_messageState->shouldShowCompletedAssistantActions(assistantMessageId);
}

// An empty answer means the change was accepted, not that it is stored: the piece starts the write
// in a guarded scope and returns without waiting for it. A text is the refusal for a user who may
// not edit the project.
std::optional<QString> ControllerAiAssistant::toggleMessageInContext(const QString& messageId)
{
    return m_messageEdits->toggleMessageInContext(messageId);
}

// Tries the answer stored for this very message and question, then the one stored under the
// question id alone. The order matters because a question id need not be unique across messages.
// If m1 and m2 both ask q1, the joined key tells their answers apart, while the second lookup
// ignores messageId and would give both the same one. Neither lookup adds an entry, so asking
// changes nothing.
std::optional<QString> ControllerAiAssistant::questionAnswerFor(const QString& messageId,
                                                                const QString& questionId) const
{
    // An iterator may be compared only with the end of the same container, so this relies on
    // questionAnswers() giving a reference to one container at both calls. Were it changed to
    // return a copy, the container would have to be held in a local first.
    const auto keyed = m_chats.questionAnswers().constFind(AiAskBridgeHelper::answerKey(messageId, questionId));
    // Being found is what counts, not having text: an entry that holds an empty answer is still
    // returned and stops the fall back to the bare id.
    if (keyed != m_chats.questionAnswers().cend())
        return *keyed;
    // Reached when this message has no answer of its own. A hit here may have been given under
    // another message that used the same question id.
    const auto bare = m_chats.questionAnswersById().constFind(questionId);
    if (bare != m_chats.questionAnswersById().cend())
        return *bare;
    return std::nullopt;
}

// Unlike its neighbours, this one answers the new chat's id on success and not a refusal. A
// refusal goes to the log, and an empty answer means the fork was not completed. Code that shows
// the returned text as an error would therefore show an id after each fork that worked.
QCoro::Task<std::optional<QString>> ControllerAiAssistant::forkChatFromMessage(QString messageId)
{
    return m_messageEdits->forkChatFromMessage(std::move(messageId));
}

// Takes the id of the user message, not of the assistant's reply that the name speaks of. Starting
// from a reply, userMessageIdPrecedingAssistant gives the id to pass.
QCoro::Task<std::optional<QString>> ControllerAiAssistant::retryAssistantResponse(QString userMessageId)
{
    return m_failedTurnRecovery->retryAssistantResponse(std::move(userMessageId));
}

QCoro::Task<std::optional<QString>> ControllerAiAssistant::editFailedUserMessage(QString userMessageId)
{
    return m_failedTurnRecovery->editFailedUserMessage(std::move(userMessageId));
}

QCoro::Task<std::optional<QString>> ControllerAiAssistant::deleteFailedUserMessage(QString userMessageId)
{
    return m_failedTurnRecovery->deleteFailedUserMessage(std::move(userMessageId));
}

// What a plan or a message looks like is asked of m_messageState, but building the plan and
// sending the feedback below are done by m_failedTurnRecovery, whatever its name suggests. Look
// there for the work itself.
bool ControllerAiAssistant::canBuildPlanForMessage(const QString& messageId) const
{
    return m_messageState->canBuildPlanForMessage(messageId);
}

std::optional<QString> ControllerAiAssistant::planBodyForMessage(const QString& messageId) const
{
    return m_messageState->planBodyForMessage(messageId);
}

void ControllerAiAssistant::updatePlanBodyForMessage(const QString& body, const QString& messageId)
{
    m_messageState->updatePlanBodyForMessage(body, messageId);
}

void ControllerAiAssistant::togglePlanChecklistItem(int lineIndex, const QString& messageId)
{
    m_messageState->togglePlanChecklistItem(lineIndex, messageId);
}

QCoro::Task<std::optional<QString>> ControllerAiAssistant::buildPlanFromMessage(QString messageId, bool parallel)
{
    return m_failedTurnRecovery->buildPlanFromMessage(std::move(messageId), parallel);
}

bool ControllerAiAssistant::shouldShowResponseFeedback(const QString& assistantMessageId) const
{
    return m_messageState->shouldShowResponseFeedback(assistantMessageId);
}

QCoro::Task<void> ControllerAiAssistant::prefetchResponseFeedbackStatus(QString messageId)
{
    return m_messageState->prefetchResponseFeedbackStatus(std::move(messageId));
}

QCoro::Task<std::optional<QString>> ControllerAiAssistant::submitResponseFeedback(QString messageId, QString comment,
                                                                                   AiResponseFeedbackRating rating)
{
    return m_failedTurnRecovery->submitResponseFeedback(std::move(messageId), std::move(comment), rating);
}

// --- The project's files and the turn's baselines ----------------------------

QList<FileModel> ControllerAiAssistant::effectiveFileModels() const { return m_projectFiles->effectiveFileModels(); }
QString ControllerAiAssistant::contentForPath(const QString& path) const { return m_projectFiles->contentForPath(path); }

// The two flags lie side by side and both are bool, so a swapped pair would compile: the first
// concerns the context, the second the notification. Neither is acted on here.
void ControllerAiAssistant::updateFileContentLocal(const QString& path, const QString& content,
                                                   bool invalidateContext, bool notify)
{
    m_projectFiles->updateFileContentLocal(path, content, invalidateContext, notify);
}

QCoro::Task<void> ControllerAiAssistant::registerNewFileLocal(QString path, QString content)
{
    return m_projectFiles->registerNewFileLocal(std::move(path), std::move(content));
}

// Old path first, new path second; both are QString, so the compiler can't catch a mix-up. Both
// are moved into the piece's task, which no longer depends on the caller's strings.
QCoro::Task<void> ControllerAiAssistant::renameFileLocal(QString oldPath, QString newPath)
{
    return m_projectFiles->renameFileLocal(std::move(oldPath), std::move(newPath));
}

QCoro::Task<void> ControllerAiAssistant::deleteFileLocal(QString path)
{
    return m_projectFiles->deleteFileLocal(std::move(path));
}

// The baselines piece is told which turn to look at. The turn is looked up at each call and not
// kept, so two calls may answer for different turns if uiTurn() changed in between. The same goes
// for the other methods here that pass uiTurn().
FileBaselines ControllerAiAssistant::streamBaselinesForDisplay()
{
    return m_editBaselines->streamBaselinesForDisplay(m_turns.uiTurn());
}

FileBaselines ControllerAiAssistant::userBaselinesForPendingTurn()
{
    return m_editBaselines->userBaselinesForPendingTurn(m_turns.uiTurn());
}

// No turn is passed here, so the answer doesn't follow uiTurn() as the two above do.
FileBaselines ControllerAiAssistant::storedChatFileBaselines() const
{
    return m_editBaselines->storedChatFileBaselines();
}

bool ControllerAiAssistant::turnRecordsNewFile(const QString& path)
{
    return m_editBaselines->recordsNewFile(m_turns.uiTurn(), path);
}

// The handler is moved into the turns and can be called long after this returns. Whatever it
// captures by reference or pointer must live as long as the handler can still be called.
void ControllerAiAssistant::setAgentFileWriteHandler(std::function<void(const QString&)> handler)
{
    m_turns.setAgentFileWriteHandler(std::move(handler));
}

std::optional<QString> ControllerAiAssistant::selectedContextBudgetTierId()
{
    return contextBudget().selectedContextBudgetTierId();
}

void ControllerAiAssistant::setContextBudgetTier(const QString& tierId)
{
    contextBudget().setContextBudgetTier(tierId);
}

bool ControllerAiAssistant::mayEditProjectSkills() const
{
    return m_projectSkills->mayEdit();
}

AiContextUsageChip ControllerAiAssistant::usageChip() const
{
    return m_contextWindow->usageChip();
}

// May be empty. The panel can turn to usagePanelFallbackReport(), whose return type always holds a
// report.
std::optional<AiContextUsageReport> ControllerAiAssistant::usageReport() const
{
    return m_contextWindow->usageReport();
}

// Brings the chip up to date in one of two ways. When the chip should read zero, the idle chip is
// applied before this returns. Otherwise a refresh is started in a guarded scope and not awaited,
// so usageChip() may still give the older value right after this call.
void ControllerAiAssistant::ensureUsageChipFresh()
{
    if (m_contextWindow->shouldZeroUsageChipForUi())
        m_contextWindow->applyIdleUsageChip();
    else
        GuardedScope::start(m_contextWindow->refreshUsageChipSnapshotAsync(true));
}

// Starts from the same test as ensureUsageChipFresh, so the chip and the panel agree on when the
// usage counts as zero. Keep the two tests alike: with different ones, a zero chip could stand
// beside a panel full of numbers.
AiContextUsageReport ControllerAiAssistant::usagePanelFallbackReport()
{
    // Even the empty report is given the composer's token budget, so it is tied to the budget in
    // force and not to a fixed default.
    if (m_contextWindow->shouldZeroUsageChipForUi())
        return ConversationContextHelper::emptyCursorUsageReport(m_composer.contextTokenBudget());
    return m_contextWindow->buildContextUsageReport(true);
}

// The piece answers a refusal text when the user may not edit the project, and this void method
// doesn't pass it on. Nothing is changed in that case, and the caller can't learn of it from here.
void ControllerAiAssistant::clearContextExclusions()
{
    m_messageEdits->clearContextExclusions();
}

AiBillingSettings ControllerAiAssistant::billingSettings() const
{
    return m_billing.billingSettings();
}
