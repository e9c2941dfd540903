/*
 * Rebuilds a chat's unanswered turn by feeding a run's logged events through the same stream
 * handling a live turn uses. restoreLostTurn is the gate: it refuses on a missing or recent
 * checkpoint, a busy session, an answered transcript, an unreadable or empty log, or a run still
 * going. Past the gate, replayAndFinish runs inside the chat's turn, fills its session from the
 * events, reloads the project's files and settles on an answer text. The checkpoint is cleared
 * last, so a refusal or an exception before that point leaves it in place for another attempt.
 */
#include "controller/ai_assistant_controller/recovery/ai_turn_restore_from_run_log.h"

#include "controller/app_controllers/app_controllers.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/turn/ai_agent_run_transport.h"
#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_send.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_stream_events.h"
#include "controller/ai_assistant_controller/context/ai_assistant_turn_finish.h"
#include "controller/ai_assistant_controller/turn/ai_cursor_composer_error.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_delivery.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "model/project/project_model.h"
#include "infra/async/shared_future.h"
#include "infra/clock/app_clock.h"
#include "infra/error/error_text.h"
#include "model/ai/ai_cursor_durable_checkpoint_helper.h"
#include "remote/cursor/ai_cursor_run_log_reader.h"
#include "remote/cursor/cursor_stream_event.h"
#include "services/ai/tools/ai_cursor_what_changed_helper.h"
#include "services/ai/turn/ai_stream_handler.h"
#include "services/ai/agent/cursor_agent_client.h"
#include "infra/locale/get_storage_helper.h"

#include <QDebug>

#include <exception>

// The start time is taken at construction, in UTC milliseconds, and restoreLostTurn compares
// checkpoints with it. The object therefore has to exist before this run of the program writes its
// first checkpoint, or that checkpoint would pass for an earlier run's.
AiTurnRestoreFromRunLog::AiTurnRestoreFromRunLog(Pieces pieces)
    : m_pieces(pieces), m_startedAtMs(AppClock::instance().nowUtc().toMSecsSinceEpoch())
{
}

// Gives a uid when the chat is the selected one, its last message is the user's and the delivery
// reports an orphan turn. messages() holds the selected chat's transcript, so another chat cannot
// be judged here and yields nullopt.
std::optional<QString> AiTurnRestoreFromRunLog::unansweredUserMessageId(const QString& chatId) const
{
    AiAssistantChats& chats = m_pieces.chats;
    // The emptiness test has to come before last(), which needs a non-empty list.
    if (chats.selectedChatId().value_or(QString()) != chatId || chats.messages().isEmpty())
        return std::nullopt;
    const MessageModel& last = chats.messages().last();
    if (last.role != MessageRole::user || !m_pieces.delivery.selectedChatHasOrphanUserTurn())
        return std::nullopt;
    return last.uid;
}

// Reads the log page by page, each request starting after the highest seq seen so far. Were a page
// 3 rows, seqs 1, 2, 3 would lead to a second request after 3, and a second page of 2 rows would
// end the reading.
QCoro::Task<QList<CursorStreamEvent>> AiTurnRestoreFromRunLog::loggedEvents(QString runId)
{
    QList<CursorStreamEvent> events;
    int afterSeq = 0;
    for (;;) {
        auto reading = appContainer().read(cursorAgentRuntime).client().fetchRunEventsSince(afterSeq, runId);
        const QList<CursorStreamEvent> batch = co_await reading;
        int last = afterSeq;
        for (const CursorStreamEvent& event : batch) {
            events.append(event);
            // An event without a seq leaves the position as it is, and the maximum keeps an
            // out-of-order seq from moving it back.
            last = std::max(last, event.seq.value_or(last));
        }
        // A short page is the end of the log. The second test stops a full page that brought no
        // higher seq, which would otherwise be requested forever.
        if (batch.size() < AiCursorRunLogReader::maxRows || last <= afterSeq)
            break;
        afterSeq = last;
    }
    co_return events;
}

// The chat id is taken by value because the coroutine still uses it after its awaits, when a
// caller's reference could be gone.
QCoro::Task<bool> AiTurnRestoreFromRunLog::restoreLostTurn(QString chatId)
{
    const std::optional<AiCursorDurableCheckpoint> checkpoint = AiCursorDurableCheckpointHelper::load(appContainer().read(localKeyValueStore),
                                                                                                      chatId);
    // A checkpoint as new as this object belongs to a turn of the present run. With a start at
    // 5000, one written at 4999 goes on and one written at 5000 is refused.
    if (!checkpoint || checkpoint->updatedAtMs >= m_startedAtMs)
        co_return false;
    if (const AiActiveTurnSession* session = m_pieces.turns.findTurn(chatId); session && session->isBusy())
        co_return false;
    const std::optional<QString> userMessageId = unansweredUserMessageId(chatId);
    if (!userMessageId)
        co_return false;
    QList<CursorStreamEvent> events;
    try {
        auto reading = loggedEvents(checkpoint->runId);
        events = co_await reading;
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("ControllerAiAssistant: the run log of ") + checkpoint->runId
                                    + QStringLiteral(" could not be read: ") + ErrorText::of(error);
        co_return false;
    }
    if (events.isEmpty())
        co_return false;
    // A done or error event anywhere in the log proves that the run ended, and the lifecycle probe
    // is then skipped.
    const bool ended = std::any_of(events.cbegin(), events.cend(), [](const CursorStreamEvent& event) {
        return event.kind == CursorStreamEventKind::done || event.kind == CursorStreamEventKind::error;
    });
    if (!ended) {
        // A sidecar that outlived the program may still run it: the live follow takes it.
        ApplicationAgentRunTransport transport;
        auto probing = transport.probeRunLifecycle(checkpoint->runId);
        const CursorRunLifecycleProbe probe = co_await probing;
        if (probe.lifecycle == AiCursorRunLifecycle::running)
            co_return false;
    }
    // Another look after the awaits: the chat may have moved on meanwhile.
    if (unansweredUserMessageId(chatId) != userMessageId || !AiCursorDurableCheckpointHelper::load(appContainer().read(localKeyValueStore),
                                                                                                   chatId))
        co_return false;
    qInfo().noquote() << QStringLiteral("ControllerAiAssistant: restoring the turn of run ") + checkpoint->runId
                             + QStringLiteral(" from its log (%1 events)").arg(events.size());
    // The lambda is no coroutine itself: it passes its captures by value into replayAndFinish,
    // whose frame keeps its own copies across the awaits.
    auto restoring = m_pieces.turns.runWithTurn(chatId, [this, chatId, id = *userMessageId, events](AiTurnContext) {
        return replayAndFinish(chatId, id, events);
    });
    co_await restoring;
    // Reached also when the replay found no answer and marked the message failed, so the same log
    // is not replayed the next time.
    AiCursorDurableCheckpointHelper::clear(appContainer().read(localKeyValueStore),
                                           chatId, AiCursorCheckpointClearReason::terminalFinished);
    m_pieces.delivery.setDurableResumeEligible(chatId, false);
    co_return true;
}

// Opens the turn, applies the events, reloads the files, then either finishes the stream with an
// answer or marks the user message failed. The session is fetched again after each await instead
// of holding a reference across it.
QCoro::Task<void> AiTurnRestoreFromRunLog::replayAndFinish(QString chatId, QString userMessageId,
                                                          QList<CursorStreamEvent> events)
{
    // Pieces holds references, so the copy still reaches the same objects.
    const Pieces assistant = m_pieces;
    AiAssistantTurns& turns = assistant.turns;
    const AiTurnContext context{chatId};
    {
        AiActiveTurnSession& session = turns.turnFor(context);
        AiAssistantPromptSend::beginOutgoingTurn(session, userMessageId);
        session.captureContextMessages(assistant.chats.messages());
        session.begin();
        session.openAgentTurn();
    }
    bool succeeded = false;
    for (const CursorStreamEvent& event : events) {
        AiActiveTurnSession& session = turns.turnFor(context);
        // A failure is noted on the session but does not stop the loop; the later events still
        // count.
        if (const std::optional<QString> failure = AiStreamHandler::applyEvent(event, session))
            AiCursorComposerError::setCursorComposerError(session, *failure);
        assistant.streamEvents.recordCursorEditedFilesFromToolCall(chatId, event);
        // The last done event decides. Without one, succeeded stays false and a log that breaks
        // off finishes as not succeeded.
        if (event.kind == CursorStreamEventKind::done)
            succeeded = !AiStreamHandler::runFailed(event);
    }
    // The agent's edits are on disk: the copy and its cards read them from there.
    try {
        // A failed reload is logged and passed over, so the reply is still delivered.
        auto reloading = assistant.projectFiles.reloadDiskFileModelsAfterAgentWrites();
        co_await reloading;
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("ControllerAiAssistant: reload after a restored turn: ") + ErrorText::of(error);
    }

    AiActiveTurnSession& session = turns.turnFor(context);
    QString answer = session.streamingLegText().trimmed();
    // The fallbacks append to the session and read the answer back from it, which keeps the
    // streamed text and the stored answer the same. A run that called tools without writing text
    // gets a summary of its edits; if the answer is still empty, an agent summary such as " Done.
    // " is added as "Done.".
    if (answer.isEmpty() && session.sawToolCall()) {
        session.appendStreamingChunk(AiCursorWhatChangedHelper::buildFallbackSummary(
            assistant.projectFiles.editedFilePathsForChat(chatId), session.cursorEditedPaths()));
        answer = session.streamingLegText().trimmed();
    }
    if (answer.isEmpty() && session.agentSummaryText() && !session.agentSummaryText()->trimmed().isEmpty()) {
        session.appendStreamingChunk(session.agentSummaryText()->trimmed());
        answer = session.streamingLegText().trimmed();
    }
    const std::optional<ProjectModel> project = assistant.host.selectedProject();
    if (answer.isEmpty()) {
        // Nothing the agent did can be shown: the user message stays failed.
        const QString error =
            session.composerError().value_or(QString()).isEmpty() ? AiCursorComposerError::emptyFailureText : *session.composerError();
        // This path does not reach finishAgentStream, so it has to stop the streaming and complete
        // the turn itself.
        auto failing = assistant.delivery.markPendingUserTurnFailed(error, userMessageId);
        co_await failing;
        turns.turnFor(context).setStreaming(false);
        turns.completeAgentTurn(chatId);
        co_return;
    }
    // An error noted earlier in the log must not outlast a done event that counts as success.
    if (succeeded) {
        session.clearFailure();
    }
    auto finishing = assistant.turnFinish.finishAgentStream(context, project ? project->uid : QString(), answer,
                                                              succeeded);
    co_await finishing;
}
