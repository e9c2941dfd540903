/*
 * Closes an assistant turn once its reply stream has ended: the reply is stored, put in the
 * transcript, and the turn's edits, billing, memory and queue are settled. finishAgentStream
 * drives the path, sending a reply through finishSucceededPath, an exception through
 * handleFinishFailure, and either outcome through runAlwaysSteps. A FinishState travels along that
 * path and tells the last steps whether to share files and start the next queued prompt. Session
 * data such as edits and pending billing must be read before resetTurn clears it. Work that is
 * specific to a Cursor turn, such as scrubbing, relocating and keeping plan bodies, sits in
 * separate steps around that path.
 */
#include "controller/ai_assistant_controller/context/ai_assistant_turn_finish.h"

#include "controller/ai_assistant_controller/turn/ai_finished_row_display.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_delivery.h"
#include "controller/ai_assistant_controller/context/ai_assistant_file_revert.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_session_neighbours.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_session_reset.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/turn/ai_cursor_composer_error.h"
#include "controller/ai_assistant_controller/context/ai_project_files_neighbours.h"
#include "controller/ai_assistant_controller/turn/ai_surface_notifier.h"
#include "controller/ai_assistant_controller/turn/ai_turn_finish_neighbours.h"
#include "infra/async/shared_future.h"
#include "infra/background/background_isolate_helper.h"
#include "infra/clock/app_clock.h"
#include "infra/error/error_text.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/conversations/ai_chat_history_slim_helper.h"
#include "services/ai/core/ai_cursor_harness_policy.h"
#include "services/ai/core/ai_cursor_mode_contract.h"
#include "services/ai/turn/ai_delivery_error_helper.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "services/ai/context/ai_project_stack_helper.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "services/message/message_firestore_persistence_helper.h"
#include "services/project/orvane_cursor_skill_sync_helper.h"

#include <QDebug>
#include <QUuid>

#include <exception>
#include <stdexcept>
#include <vector>

namespace {

// The reply as the chat keeps it: repeated harness prose folded, then slimmed.
QString storedReplyText(const QString& responseText)
{
    return AiChatHistorySlimHelper::slimForHistory(AiChatDisplayHelper::collapseRepeatedHarnessProse(responseText));
}

const QString finishingLabel = QStringLiteral("Finishing…");
const QString criticReviewLabel = QStringLiteral("LLM critic review…");
// The folders under "lib" whose misplaced helper code the layout repair moves.
const QStringList misplacedLibFolders{"lib/controller/controller_account", "lib/game", "lib/chess", "lib/theme",
                                      "lib/services", "lib/helpers", "lib/core", "lib/data"};

// The message's save did not answer within the limit.
class MessagePersistTimeout : public std::runtime_error {
public:
    // A type of its own lets finishSucceededPath catch the timeout alone and keep the reply
    // locally, while other save errors travel on to finishAgentStream and are handled as a failed
    // finish.
    MessagePersistTimeout() : std::runtime_error(AiAssistantTurnFinish::persistTimeoutText.toStdString()) {}
};

// Bounds the save by messagePersistLimit. An empty result from the wait means the limit passed and
// becomes MessagePersistTimeout; a result that arrives in time is returned even when its written
// flag is false, so callers must check that flag themselves.
QCoro::Task<MessageFirestoreSaveResult> saveWithinLimit(QString path, MessageModel message,
                                                        std::optional<QString> previousOverflow)
{
    auto saving = MessageFirestorePersistenceHelper::saveMessage(std::move(path), std::move(message),
                                                                 std::move(previousOverflow));
    const SharedFuture<MessageFirestoreSaveResult> outcome = startShared(std::move(saving));
    auto waiting = outcome.wait(std::chrono::duration_cast<std::chrono::milliseconds>(
        AiAssistantTurnFinish::messagePersistLimit));
    const std::optional<MessageFirestoreSaveResult> result = co_await waiting;
    if (!result)
        throw MessagePersistTimeout();
    co_return *result;
}

// Sums UTF-16 code units, not bytes or visible characters. restoreRicherTranscriptFromSnapshot
// uses the sum to tell which of two copies of a transcript holds more text.
qint64 textLength(const QList<MessageModel>& messages)
{
    qint64 total = 0;
    for (const MessageModel& message : messages)
        total += message.content.size();
    return total;
}

} // namespace

// Lives in finishAgentStream's coroutine frame and is passed by reference to the steps. That
// reference stays valid because finishAgentStream awaits each step before it goes on. nextPrompt
// starts false, so a path that never sets it leaves the queue waiting.
struct AiAssistantTurnFinish::FinishState {
    std::optional<ParsedAiChatDisplay> keptDisplay;
    bool nextPrompt = false;
    bool appliesArtifacts = false;
};

// --- After-stream steps -----------------------------------------------------------

QSet<QString> AiAssistantTurnFinish::turnWrittenPaths(const AiActiveTurnSession& session) const
{
    // Three records can name a written file: stream-applied paths, edited paths and Cursor
    // touches. The set drops duplicates among them, and the empty path is taken out because it
    // names no file.
    QSet<QString> paths = session.streamAppliedFilePaths();
    paths.unite(session.editedPaths());
    for (const AiContextLastTouch& touch : session.cursorEditedPaths())
        paths.insert(touch.path);
    paths.remove(QString());
    return paths;
}

QCoro::Task<void> AiAssistantTurnFinish::refreshWorkspaceAfterCursorTurn(AiTurnContext context, QString projectRoot)
{
    // A standard exception from the scrub, the relocation or the refresh is logged and goes no
    // further, so the caller's own steps still run. The steps after the failing one are skipped.
    try {
        auto scrubbing = m_n.workspace.scrubProjectArtifacts(projectRoot);
        const QStringList removed = co_await scrubbing;
        if (!removed.isEmpty()) {
            // Paths are compared with forward slashes and in lower case, so "Docs\Tmp" and
            // "docs/tmp" count as one. Only the comparison form is changed; the stored lists keep
            // their own spelling.
            QSet<QString> normalised;
            for (const QString& path : removed)
                normalised.insert(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).toLower());
            const auto wasScrubbed = [&](const QString& path) {
                const QString form = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).toLower();
                if (normalised.contains(form) || OrvaneCursorSkillSyncHelper::isOrvaneLeakPath(path))
                    return true;
                // A removed entry can be a folder, so paths below it count as scrubbed too. The
                // added slash keeps siblings apart: removed "docs/tmp" matches "docs/tmp/a.md" but
                // not "docs/tmp2/a.md".
                for (const QString& removedPath : normalised)
                    if (form.startsWith(removedPath + QLatin1Char('/')))
                        return true;
                return false;
            };
            // Neither the working memory nor the chat's edited files keep a scrubbed file.
            if (AiActiveTurnSession* session = m_pieces.turns.turnOrNull(context.chatId)) {
                session->scrubEditedPaths(wasScrubbed);
            }
            // The chat's list is filtered as a copy and stored again only when removeIf dropped at
            // least one entry, which spares a write when the scrub touched none of this chat's
            // files.
            QStringList edited = m_pieces.files.editedFilePathsForChat(context.chatId);
            if (edited.removeIf(wasScrubbed) > 0)
                m_pieces.files.storeEditedFilesForChat(context.chatId, edited);
            qInfo().noquote() << "ControllerAiAssistant: scrubbed Orvane skill leaks: " + removed.join(", ");
        }
        // Relocation comes before the refresh, so the workspace view is rebuilt from the layout
        // after the move. Both run even when the scrub removed nothing.
        auto relocating = relocateMistakenLibLayoutAfterCursorTurn(context, projectRoot);
        co_await relocating;
        auto refreshing = m_n.workspace.refreshWorkspaceUi(projectRoot);
        co_await refreshing;
    } catch (const std::exception& error) {
        qWarning().noquote() << "ControllerAiAssistant._refreshWorkspaceAfterCursorTurn: " << error.what();
    }
}

QCoro::Task<void> AiAssistantTurnFinish::relocateMistakenLibLayoutAfterCursorTurn(AiTurnContext context,
                                                                                QString projectRoot)
{
    const std::optional<ProjectModel> project = m_pieces.host.selectedProject();
    if (!project || !AiProjectStackHelper::isFlutterStack(project->typeId))
        co_return;
    // Only the turn's own writes are repaired: a layout the user chose stays.
    const AiActiveTurnSession* session = m_pieces.turns.turnOrNull(context.chatId);
    if (!session)
        co_return;
    QStringList turnPaths;
    for (const QString& path : turnWrittenPaths(*session)) {
        // The slash added to the folder makes this a whole-folder match: "lib/core/a.dart" is
        // taken, "lib/core_utils/a.dart" is not. The test is case-sensitive, and the break stops a
        // path from being added twice for one entry.
        const QString form = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
        for (const QString& folder : misplacedLibFolders)
            if (form.startsWith(folder + QLatin1Char('/'))) {
                turnPaths.append(form);
                break;
            }
    }
    if (turnPaths.isEmpty())
        co_return;
    // The paths come out of a QSet, whose order is unspecified; sorting hands the repair the same
    // order for the same set of files.
    turnPaths.sort();
    auto repairing = m_n.workspace.removeLegacyLayoutMistakes(projectRoot, turnPaths);
    const QStringList changed = co_await repairing;
    if (changed.isEmpty())
        co_return;
    // The selection is read again because the repair suspended this coroutine and the user may
    // have closed or switched the project meanwhile. With no open project, or one without a uid,
    // the changes are not noted.
    if (const std::optional<ProjectModel> open = m_pieces.host.selectedProject(); open && !open->uid.isEmpty())
        for (const QString& path : changed)
            m_pieces.files.workspace().noteLocalPathChanged(path, open->uid);
    try {
        m_n.workspace.notifyProjectTreeChanged(changed);
    } catch (const std::exception&) {
        // The session may be gone; the tree catches up on its next refresh.
    }
    qInfo().noquote() << "ControllerAiAssistant: relocated mistaken lib/ layout: " + changed.join(", ");
}

QCoro::Task<int> AiAssistantTurnFinish::revertAskModeUnauthorizedWrites(AiTurnContext context)
{
    auto reverting = m_pieces.revert.revertAskModeUnauthorizedWrites(context);
    const AiFileRevertOutcome outcome = co_await reverting;
    // Callers get only the number of reverted files, where 0 means that no write was undone.
    co_return int(outcome.reverted.size());
}

void AiAssistantTurnFinish::noteCursorTurnPathsForCloudSync(const AiTurnContext& context)
{
    // One usable path is enough: source control is refreshed once and the loop ends. Blank paths
    // and Orvane leak paths do not count, so a turn that touched nothing else causes no refresh.
    QStringList paths = m_pieces.files.editedFilePathsForChat(context.chatId);
    if (const AiActiveTurnSession* session = m_pieces.turns.turnOrNull(context.chatId))
        for (const AiContextLastTouch& touch : session->cursorEditedPaths())
            paths.append(touch.path);
    for (const QString& path : paths)
        if (!path.trimmed().isEmpty() && !OrvaneCursorSkillSyncHelper::isOrvaneLeakPath(path)) {
            m_n.workspace.refreshSourceControl();
            return;
        }
}

void AiAssistantTurnFinish::storePlanBodyAfterTurn(const AiTurnContext& context, const QString& responseText)
{
    // A plan body captured during the turn wins. Only when it is missing or blank, and the
    // composer is in plan mode, is a plan parsed out of the reply text. If both give nothing, the
    // chat's earlier plan body stays.
    const AiActiveTurnSession* session = m_pieces.turns.turnOrNull(context.chatId);
    QString body = session ? session->capturedPlanBody().value_or(QString()).trimmed() : QString();
    if (body.isEmpty() && m_pieces.composer.effectiveAgentMode() == AiAgentMode::plan)
        body = AiCursorModeContract::planBodyFromAssistantResponse(responseText).value_or(QString());
    if (body.isEmpty())
        return;
    m_lastPlanBodyByChat.insert(context.chatId, body);
    // bindLastPlanMessageId keeps an id that is already there, so the old one must go for the new
    // plan to be tied to its own message. This method therefore has to run before
    // finishSucceededPath binds the reply's id.
    m_lastPlanMessageIdByChat.remove(context.chatId);
}

QStringList AiAssistantTurnFinish::openHarnessTodosForTurn(const AiTurnContext& context)
{
    const AiActiveTurnSession* session = m_pieces.turns.turnOrNull(context.chatId);
    if (!session || !session->display().streamDisplayCache)
        return {};
    return AiCursorHarnessPolicy::openTodosFromStatusSteps(session->display().streamDisplayCache->statusSteps);
}

QCoro::Task<void> AiAssistantTurnFinish::persistHarnessCheckpointAfterTurn(AiTurnContext context, QStringList openTodos)
{
    // No checkpoint of an unfinished plan is kept: the stored one is cleared.
    (void)openTodos;
    auto clearing = clearHarnessCheckpoint(context);
    co_await clearing;
}

QCoro::Task<void> AiAssistantTurnFinish::clearHarnessCheckpoint(AiTurnContext context)
{
    const ChatSessionModel* chat = m_pieces.chats.chatSessionById(context.chatId);
    // A chat without a checkpoint is left alone, so its updatedAt does not move and no session
    // update is sent.
    if (!chat || chat->harnessCheckpoint.isEmpty())
        co_return;
    ChatSessionModel next = *chat;
    next.harnessCheckpoint = {};
    next.updatedAt = AppClock::instance().nowUtc();
    auto updating = m_pieces.session.updateChatSession(next);
    co_await updating;
}

// --- The finish -----------------------------------------------------------------------

bool AiAssistantTurnFinish::appliesProjectArtifacts(const AiActiveTurnSession& session) const
{
    // The mode is asked for the given session, not read from the composer's current choice, so the
    // answer belongs to this turn.
    return AiAgentModeX::appliesProjectArtifacts(m_pieces.composer.modeForTurn(session));
}

QCoro::Task<void> AiAssistantTurnFinish::finishAgentStream(AiTurnContext context, QString projectId,
                                                           QString responseText, bool markTurnSucceeded)
{
    const QString chatId = context.chatId;
    // The stop path owns a stopped turn; a deleted chat has nothing to finish.
    if (m_pieces.turns.isUserAbortedTurn(chatId) || !m_pieces.chats.chatSessionById(chatId))
        co_return;

    FinishState state;
    {
        AiActiveTurnSession& session = m_pieces.turns.turnFor(context);
        // The display is copied before it is relabelled below, and finishSucceededPath prefers
        // this copy when it seeds the finished row. The session's current cache is used only when
        // no copy existed.
        state.keptDisplay = session.display().streamDisplayCache;
        state.appliesArtifacts = appliesProjectArtifacts(session);
        // While the orchestration display is active only its label changes; otherwise the turn's
        // status and the display label are both set to the finishing text.
        if (session.display().cursorOrchestrationDisplayActive) {
            session.relabelDisplay(criticReviewLabel);
        } else {
            session.showStatus(finishingLabel);
            session.relabelDisplay(finishingLabel);
        }
    }
    m_pieces.host.notifyUi();

    // C++ does not allow co_await inside a catch handler. The exception is therefore kept in a
    // pointer, and the asynchronous failure handling runs after the handler has ended.
    std::exception_ptr failure;
    try {
        // Reply text that is itself a delivery error is not stored as an assistant message. The
        // user's message is marked failed and the queue is held, while billing for the leg is
        // still flushed. nextPrompt stays false on this branch.
        if (AiDeliveryErrorHelper::isDeliveryErrorText(responseText)) {
            AiActiveTurnSession& session = m_pieces.turns.turnFor(context);
            AiCursorComposerError::setCursorComposerError(session, responseText);
            m_pieces.turns.blockPromptQueueDrain(chatId);
            auto failing = m_pieces.delivery.markPendingUserTurnFailed(session.composerError(),
                                                                       session.pendingTurnUserMessageId());
            co_await failing;
            auto flushing = m_n.billing.flushActiveLegBilling(chatId);
            co_await flushing;
        } else {
            auto finishing = finishSucceededPath(context, projectId, responseText, markTurnSucceeded, state);
            co_await finishing;
        }
    } catch (...) {
        failure = std::current_exception();
    }

    std::exception_ptr handlingFailure;
    if (failure) {
        qWarning().noquote() << "ControllerAiAssistant._finishAgentStream: " + ErrorText::of(failure);
        try {
            auto handling = handleFinishFailure(context, state);
            co_await handling;
        } catch (...) {
            handlingFailure = std::current_exception();
        }
    }

    // These steps run after success, failure and even a failure of the failure handling, so the
    // turn is still reset and completed. The first failure has been logged and is not thrown
    // again; only handlingFailure is, unless runAlwaysSteps throws first and its exception leaves
    // instead.
    auto always = runAlwaysSteps(context, state);
    co_await always;
    if (handlingFailure)
        std::rethrow_exception(handlingFailure);
}

QCoro::Task<void> AiAssistantTurnFinish::finishSucceededPath(AiTurnContext context, QString projectId,
                                                             QString responseText, bool markTurnSucceeded,
                                                             FinishState& state)
{
    const QString chatId = context.chatId;
    // Unsafe writes are reverted before the baselines are collected, so the message's baselines
    // are built from the session as the revert left it.
    auto revertingUnsafe = m_pieces.revert.revertUnsafeStreamingFileWrites(context);
    co_await revertingUnsafe;

    FileBaselines baselines;
    {
        // The session is looked up anew in a short scope each time it is needed here. No reference
        // is then held across a co_await, during which the turn could be changed or replaced.
        // Without stream-applied files the baselines stay empty.
        const AiActiveTurnSession& session = m_pieces.turns.turnFor(context);
        if (!session.streamAppliedFilePaths().isEmpty())
            baselines = m_n.context.persistedFileBaselines(session, responseText);
    }
    auto flushingBaselines = m_pieces.files.flushPendingUserMessageFileBaselines(context);
    co_await flushingBaselines;

    // The id is made before the save because feedback suppression, the plan binding, the display
    // cache and the message itself must all name the same reply.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A long reply's collapse and slimming take the UI thread for a long
    // while: a worker does them.
    BackgroundIsolateHelper::RunOptions storing;
    storing.payloadBytes = responseText.size();
    auto storedText = BackgroundIsolateHelper::run(&storedReplyText, responseText, storing);
    const QString stored = co_await storedText;
    if (!markTurnSucceeded)
        m_pieces.delivery.suppressResponseFeedback(id);
    bindLastPlanMessageId(id, chatId);

    MessageModel message;
    message.uid = id;
    message.projectId = projectId;
    message.chatId = chatId;
    message.role = MessageRole::assistant;
    message.content = stored;
    message.createdAt = AppClock::instance().nowUtc();
    message.fileBaselines = baselines;
    message.assistantDeliveryStatus = MessageAssistantDeliveryStatus::none;
    message.isOverflowPart = false;
    {
        const AiActiveTurnSession& session = m_pieces.turns.turnFor(context);
        const std::optional<ParsedAiChatDisplay> display =
            state.keptDisplay ? state.keptDisplay : session.display().streamDisplayCache;
        // The cache entry is seeded with the stored text, not the raw reply, because the stored
        // text is what the message carries as its content.
        if (display)
            m_pieces.chats.messageDisplays().seed(
                m_n.rowDisplay.finishedRowDisplayFromLiveStream(id, *display, baselines, stored), id, stored,
                m_n.rowDisplay.fileBaselinesForDisplayCache(id, baselines));
    }

    const QString path = m_pieces.chats.messagesPathForChat(chatId).value_or(m_pieces.chats.messagesPath());
    std::optional<MessageFirestoreSaveResult> saved;
    // Only the timeout is caught, and only a flag is set, since the local fallback has to be
    // awaited outside the handler. Other exceptions leave this method and reach finishAgentStream.
    bool timedOut = false;
    try {
        auto saving = saveWithinLimit(path, message, std::nullopt);
        saved = co_await saving;
    } catch (const MessagePersistTimeout&) {
        timedOut = true;
    }
    if (timedOut) {
        auto keeping = keepReplyLocallyAfterTimeout(context, message);
        co_await keeping;
        co_return;
    }
    // An answered but unwritten save counts as a failed finish. The throw comes before the
    // transcript is touched, so the unsaved reply is not added as a finished row.
    if (!saved->written)
        throw std::runtime_error(("Could not persist assistant message " + id).toStdString());
    // A long message may continue in overflow parts. The link has to be set before the message
    // enters the transcript, or the copy in memory would lack its next part.
    message.overflowNextPartId = saved->overflowNextPartId;

    auto remembering = m_pieces.chats.rememberLastMessageAt(message.createdAt, chatId);
    co_await remembering;
    addFinishedReplyToTranscript(message, chatId);

    bool shareFiles = false;
    {
        const AiActiveTurnSession& session = m_pieces.turns.turnFor(context);
        // A turn whose mode applies no artifacts never shares. Otherwise one reason is enough:
        // stream-applied files, noted local changes, edited files of the chat, or cloud auto-save
        // on a successful turn. So a successful turn with no edits still shares when auto-save is
        // on.
        shareFiles = state.appliesArtifacts
                     && (!session.streamAppliedFilePaths().isEmpty() || m_n.workspace.hasNotedLocalChanges(projectId)
                         || !m_pieces.files.editedFilePathsForChat(chatId).isEmpty()
                         || (m_n.workspace.cloudAutoSaveEnabled() && markTurnSucceeded));
    }
    if (shareFiles) {
        auto saving = finalizeAssistantTurnCloudSave(context, projectId);
        co_await saving;
    }

    // markPendingUserTurnComplete takes no chat, so it runs with this chat's turn bound. The user
    // may have selected another chat while the save was awaited.
    auto completing = m_pieces.turns.runWithTurn(chatId, [this](AiTurnContext) {
        return m_pieces.delivery.markPendingUserTurnComplete();
    });
    co_await completing;

    if (markTurnSucceeded) {
        m_pieces.turns.unblockPromptQueueDrain(chatId);
        // This only asks for the next prompt. It is started in runAlwaysSteps, after the current
        // turn has been reset and completed.
        state.nextPrompt = true;
    } else {
        m_pieces.turns.blockPromptQueueDrain(chatId);
    }
    // Billing must be flushed before runAlwaysSteps, where resetTurn clears the turn's pending
    // billing. The memory step below also needs the session's edits and plan before they are
    // cleared.
    auto flushing = m_n.billing.flushActiveLegBilling(chatId);
    co_await flushing;
    if (state.appliesArtifacts) {
        auto memory = recordProjectMemoryAfterTurn(context, responseText);
        co_await memory;
    }
}

QCoro::Task<void> AiAssistantTurnFinish::keepReplyLocallyAfterTimeout(AiTurnContext context, MessageModel message)
{
    // The document store did not answer: the reply stays on this device and
    // the user message carries the delivery error, so nothing waits forever.
    const QString chatId = context.chatId;
    qWarning().noquote() << "ControllerAiAssistant._finishAgentStream: " + persistTimeoutText;
    // This path ends normally, so handleFinishFailure does not run. nextPrompt remains false and
    // the queue is blocked, while runAlwaysSteps still resets and completes the turn.
    addFinishedReplyToTranscript(message, chatId);
    if (chatId == m_pieces.chats.selectedChatId().value_or(QString()))
        m_pieces.chats.storeMessageSnapshotForChat(chatId, true);
    AiActiveTurnSession& session = m_pieces.turns.turnFor(context);
    session.fail(persistTimeoutText);
    m_pieces.turns.blockPromptQueueDrain(chatId);
    auto failing = m_pieces.delivery.markPendingUserTurnFailed(persistTimeoutText, session.pendingTurnUserMessageId());
    co_await failing;
    auto flushing = m_n.billing.flushActiveLegBilling(chatId);
    co_await flushing;
}

void AiAssistantTurnFinish::addFinishedReplyToTranscript(const MessageModel& message, const QString& chatId)
{
    m_pieces.chats.messageSnapshots().appendMessage(chatId, message);
    if (chatId == m_pieces.chats.selectedChatId().value_or(QString())) {
        // If the selected transcript already shows this uid, the list, the revision and the
        // listeners are left untouched, so a reply is not listed twice.
        for (const MessageModel& shown : m_pieces.chats.messages())
            if (shown.uid == message.uid)
                return;
        QList<MessageModel> next = m_pieces.chats.messages();
        next.append(message);
        m_pieces.chats.setMessages(next);
        m_pieces.chats.storeMessageSnapshotForSelectedChat();
        m_n.contextCaches.invalidateContextCaches();
        ++m_messageListRevision;
        m_pieces.streamSurface.notify();
        m_pieces.host.notifyUiImmediate();
        return;
    }
    // A reply for a chat that is not on screen goes only to the snapshot cache. The pending flag
    // records that the transcript needs a resync.
    persistFinishedTurnSnapshot(message, chatId);
    m_transcriptResyncPending = true;
}

QCoro::Task<void> AiAssistantTurnFinish::handleFinishFailure(AiTurnContext context, FinishState& state)
{
    const QString chatId = context.chatId;
    AiActiveTurnSession& session = m_pieces.turns.turnFor(context);
    const QString userMessageId = session.pendingTurnUserMessageId().value_or(QString());
    // The exception may have come after the reply was delivered, for example from the billing
    // flush. If a valid reply already follows the user's message, the turn is completed and the
    // queue goes on, because marking it failed would contradict the reply on screen.
    if (m_pieces.delivery.hasValidAssistantResponseAfterMessage(userMessageId)) {
        auto completing = m_pieces.turns.runWithTurn(chatId, [this](AiTurnContext) {
            return m_pieces.delivery.markPendingUserTurnComplete();
        });
        co_await completing;
        m_pieces.turns.unblockPromptQueueDrain(chatId);
        state.nextPrompt = true;
        co_return;
    }
    // An error already set on the session is kept, since it is more specific; the general text
    // fills in only when there is none.
    if (!session.composerError() || session.composerError()->isEmpty())
        session.fail(finishFailedText);
    m_pieces.turns.blockPromptQueueDrain(chatId);
    // finishSucceededPath may have set this to true before a later step threw, so it is taken back
    // here.
    state.nextPrompt = false;
    auto failing = m_pieces.delivery.markPendingUserTurnFailed(session.composerError(), userMessageId);
    co_await failing;
}

// Clears what the turn gathered: tool state, edits, streaming text, displays, pending billing and
// status. Whatever a later step needs from these must have been read or stored already, which is
// why this runs only from runAlwaysSteps.
void AiAssistantTurnFinish::resetTurn(AiActiveTurnSession& session)
{
    session.resetToolState();
    session.clearEdits();
    session.setStreaming(false);
    session.rewriteStreamingText(QString());
    session.clearStreamStart();
    session.dropDisplay();
    session.forgetDisplayFingerprint();
    session.forgetParsedDisplayText();
    session.invalidateDisplayBaselines();
    m_n.billing.clearPendingTurnBilling(session);
    session.showStatus(std::nullopt);
}

QCoro::Task<void> AiAssistantTurnFinish::runAlwaysSteps(AiTurnContext context, FinishState& state)
{
    const QString chatId = context.chatId;
    // Holds the first failure of the baseline flush or the cloud save and rethrows it at the very
    // end, so one failing step does not keep the others from running. Failures in reconfiguring
    // and in the queue are only logged.
    std::exception_ptr failure;
    try {
        auto flushing = m_pieces.files.flushPendingUserMessageFileBaselines(context);
        co_await flushing;
    } catch (...) {
        failure = std::current_exception();
    }
    m_n.workspace.flushPendingDiskRevisionNotify();

    m_pieces.turns.runWithTurnSync(chatId, [this](const AiTurnContext& bound) {
        resetTurn(m_pieces.turns.turnFor(bound));
    });
    try {
        auto reconfiguring = m_pieces.turns.runWithTurn(chatId, [this](AiTurnContext bound) {
            return reconfigureContextAfterAssistantTurn(bound);
        });
        co_await reconfiguring;
    } catch (...) {
        qWarning().noquote() << "ControllerAiAssistant._finishAgentStream reconfigure: "
                                    + ErrorText::of(std::current_exception());
    }

    // The turn is completed before the listeners are told and before the next prompt is taken from
    // the queue, so a new turn for this chat does not begin while the old one is still open.
    m_pieces.turns.completeAgentTurn(chatId);
    ++m_messageListRevision;
    if (chatId == m_pieces.chats.selectedChatId().value_or(QString())) {
        restoreRicherTranscriptFromSnapshot(chatId);
        // An empty transcript, or a user message still without its reply, after the snapshot had
        // its chance means the screen may be behind, so a resync is requested.
        if (m_pieces.chats.messages().isEmpty() || m_pieces.delivery.selectedChatHasOrphanUserTurn())
            m_transcriptResyncPending = true;
    } else {
        m_transcriptResyncPending = true;
    }
    m_pieces.streamSurface.notify();
    m_pieces.host.notifyUiImmediate();

    if (state.appliesArtifacts && m_n.workspace.cloudAutoSaveEnabled()) {
        try {
            auto sharing = maybeFlushDeferredAssistantCloudSave();
            co_await sharing;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    // The queue moves on even when a failure is waiting to be rethrown below, because the reply
    // itself was already settled as delivered.
    if (state.nextPrompt) {
        try {
            m_n.queue.processNextQueuedPrompt(chatId);
        } catch (...) {
            qWarning().noquote() << "ControllerAiAssistant._processNextQueuedPrompt: "
                                        + ErrorText::of(std::current_exception());
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> AiAssistantTurnFinish::reconfigureContextAfterAssistantTurn(AiTurnContext context)
{
    if (AiActiveTurnSession* session = m_pieces.turns.turnOrNull(context.chatId)) {
        session->clearPlanAndLookup();
    }
    ++m_contextRevision;
    // The caches are dropped before compaction is prepared, so it works from the finished turn and
    // not from the context built for the last send. The usage chip is refreshed last to reflect
    // the outcome.
    m_n.contextCaches.invalidateContextCaches();
    auto preparing = m_n.context.prepareContextCompactionForSend(context.chatId);
    co_await preparing;
    m_n.context.refreshUsageChipSnapshot();
    m_pieces.host.notifyUi();
}

QCoro::Task<void> AiAssistantTurnFinish::recordProjectMemoryAfterTurn(AiTurnContext context, QString responseText)
{
    const ChatSessionModel* chat = m_pieces.chats.chatSessionById(context.chatId);
    if (!chat)
        co_return;
    const AiActiveTurnSession& session = m_pieces.turns.turnFor(context);
    AiTurnMemoryInput input;
    input.responseText = responseText;
    input.editedPaths = m_pieces.files.editedFilePathsForChat(context.chatId);
    input.currentMemory = chat->contextWorkingMemory;
    input.openFilePath = m_n.workspace.openEditorFilePath();
    input.lastTouches = session.cursorEditedPaths();
    input.plan = session.activeTurnPlan();
    const QString userMessageId = session.pendingTurnUserMessageId().value_or(QString());
    // The prompt is looked up among the messages on screen. If the user has moved to another chat,
    // or the turn has no pending message id, userPrompt keeps its default value.
    for (const MessageModel& message : m_pieces.chats.messages())
        if (!userMessageId.isEmpty() && message.uid == userMessageId)
            input.userPrompt = message.content;
    const std::optional<QVariantMap> memory = m_n.context.workingMemoryAfterTurn(input);
    // No result or an empty map leaves the chat's existing working memory in place instead of
    // wiping it.
    if (!memory || memory->isEmpty())
        co_return;
    ChatSessionModel next = *chat;
    next.contextWorkingMemory = *memory;
    next.updatedAt = AppClock::instance().nowUtc();
    auto updating = m_pieces.session.updateChatSession(next);
    co_await updating;
    m_n.contextCaches.invalidateContextCaches();
}

void AiAssistantTurnFinish::bindLastPlanMessageId(const QString& messageId, const QString& chatId)
{
    // Needs a stored plan body and no bound id, so the first reply finished after a plan was
    // stored claims it, and later replies do not take it over.
    if (m_lastPlanBodyByChat.value(chatId).trimmed().isEmpty() || m_lastPlanMessageIdByChat.contains(chatId))
        return;
    m_lastPlanMessageIdByChat.insert(chatId, messageId);
}

void AiAssistantTurnFinish::persistFinishedTurnSnapshot(const MessageModel& message, const QString& chatId)
{
    AiChatMessageSnapshotCache& cache = m_pieces.chats.messageSnapshots();
    // A filled snapshot just gets the reply appended. Otherwise one is built from the messages the
    // turn was sent with, so the cache does not hold a lone reply without its conversation; the
    // uid check avoids a second copy.
    if (const std::optional<QList<MessageModel>> snapshot = cache.peek(chatId); snapshot && !snapshot->isEmpty()) {
        cache.appendMessage(chatId, message);
        return;
    }
    QList<MessageModel> messages;
    if (const AiActiveTurnSession* session = m_pieces.turns.findTurn(chatId))
        messages = session->agentContextMessages().value_or(QList<MessageModel>());
    bool present = false;
    for (const MessageModel& known : messages)
        present = present || known.uid == message.uid;
    if (!present)
        messages.append(message);
    cache.put(chatId, messages);
}

void AiAssistantTurnFinish::restoreRicherTranscriptFromSnapshot(const QString& chatId)
{
    const std::optional<QList<MessageModel>> snapshot = m_pieces.chats.messageSnapshots().peek(chatId);
    if (!snapshot || snapshot->isEmpty())
        return;
    const QList<MessageModel>& shown = m_pieces.chats.messages();
    // An empty transcript takes the snapshot without further tests. A filled one is compared
    // first, since the replacement is of the whole list and not a merge.
    if (!shown.isEmpty()) {
        QSet<QString> shownIds;
        for (const MessageModel& message : shown)
            shownIds.insert(message.uid);
        bool snapshotHasAssistant = false;
        bool missingAssistant = false;
        bool missingMessage = false;
        for (const MessageModel& message : *snapshot) {
            missingMessage = missingMessage || !shownIds.contains(message.uid);
            if (message.role != MessageRole::assistant)
                continue;
            snapshotHasAssistant = true;
            missingAssistant = missingAssistant || !shownIds.contains(message.uid);
        }
        // A snapshot with no assistant message cannot add a reply, so it does not replace a
        // transcript that already shows something.
        if (!snapshotHasAssistant)
            return;
        // An orphan user turn asks for the snapshot only when the snapshot
        // holds something the transcript lacks: an older copy of the same
        // messages would undo the statuses the finish just set.
        const bool orphan = missingMessage && m_pieces.delivery.selectedChatHasOrphanUserTurn();
        // The transcript stays when it lacks no reply and is at least as long in both messages and
        // text. With 4 messages and 900 characters shown, a snapshot of the same 4 with 900 keeps
        // it, while one with 1200 replaces it.
        if (!orphan && !missingAssistant && shown.size() >= snapshot->size()
            && textLength(shown) >= textLength(*snapshot))
            return;
    }
    m_pieces.chats.setMessages(*snapshot);
    m_pieces.chats.setMessagesLoading(false);
    ++m_messageListRevision;
}

QCoro::Task<void> AiAssistantTurnFinish::persistMessageModelToFirestore(MessageModel message)
{
    const std::optional<QString> path = m_pieces.chats.messagesPathForChat(message.chatId);
    // A chat without a messages path is skipped silently. A timeout or an unwritten save, in
    // contrast, is thrown to the caller.
    if (!path || path->isEmpty())
        co_return;
    auto saving = saveWithinLimit(*path, message, std::nullopt);
    const MessageFirestoreSaveResult result = co_await saving;
    if (!result.written)
        throw std::runtime_error(("Could not persist chat message " + message.uid).toStdString());
    auto remembering = m_pieces.chats.rememberLastMessageAt(message.createdAt, message.chatId);
    co_await remembering;
    if (message.chatId != m_pieces.chats.selectedChatId().value_or(QString()))
        co_return;
    // The list is edited as a copy and set back, and only the overflow link changes, so other
    // fields of the shown message keep their current values. A message that is not on screen needs
    // no update.
    QList<MessageModel> messages = m_pieces.chats.messages();
    for (MessageModel& shown : messages)
        if (shown.uid == message.uid) {
            shown.overflowNextPartId = result.overflowNextPartId;
            m_pieces.chats.setMessages(messages);
            co_return;
        }
}

QList<FileModel> AiAssistantTurnFinish::streamAppliedFilesForCloudFlush(const AiTurnContext& context)
{
    const AiActiveTurnSession* session = m_pieces.turns.turnOrNull(context.chatId);
    if (!session || session->streamAppliedFilePaths().isEmpty())
        return {};
    // The first-applied order is the order of the turn's edit records; paths
    // without one follow by name.
    QStringList order;
    // Touches may repeat and may name files the stream did not apply. With applied files a, b, c
    // and touches c, x, c, this loop gives c, and the sorted rest then makes it c, a, b.
    for (const AiContextLastTouch& touch : session->cursorEditedPaths())
        if (session->streamAppliedFilePaths().contains(touch.path) && !order.contains(touch.path))
            order.append(touch.path);
    QStringList rest(session->streamAppliedFilePaths().begin(), session->streamAppliedFilePaths().end());
    rest.sort();
    for (const QString& path : rest)
        if (!order.contains(path))
            order.append(path);
    QList<FileModel> files;
    for (const QString& path : order)
        if (const FileModel* file = m_pieces.files.findFileByPath(path))
            files.append(*file);
    return files;
}

QCoro::Task<void> AiAssistantTurnFinish::finalizeAssistantTurnCloudSave(AiTurnContext context, QString projectId)
{
    const AiActiveTurnSession* session = m_pieces.turns.turnOrNull(context.chatId);
    // A worktree turn's edits live in its worktree until applied: the copies
    // here are not the turn's result and are not written over the project.
    const bool worktreeTurn = session && !session->agentWorktreePath().value_or(QString()).trimmed().isEmpty();
    if (!worktreeTurn) {
        const QList<FileModel> files = streamAppliedFilesForCloudFlush(context);
        // A QCoro::Task starts running when it is called, so the writes are all begun before the
        // first is awaited. They can overlap, and the second loop waits for each of them to end.
        std::vector<QCoro::Task<bool>> writes;
        writes.reserve(files.size());
        for (const FileModel& file : files)
            writes.push_back(m_n.workspace.persistFileToDisk(file, projectId));
        for (QCoro::Task<bool>& write : writes) {
            const bool written = co_await write;
            (void)written;
        }
    }
    // Sharing is only marked here, for worktree turns too. The flush follows in runAlwaysSteps
    // through maybeFlushDeferredAssistantCloudSave, after the turn is completed and only while
    // cloud auto-save is on.
    m_n.share.markShareDeferred();
}

QCoro::Task<void> AiAssistantTurnFinish::maybeFlushDeferredAssistantCloudSave()
{
    auto flushing = m_n.share.maybeFlush();
    co_await flushing;
}
