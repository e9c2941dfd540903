/*
 * Applies one run event at a time to the turn it is given, and reports a text only when that event
 * ends the run in failure. applyEvent sorts events by kind, drops replays through the sequence
 * guard, and hands messages to applyMessage, which picks a handler by the message's type. Prose
 * and reasoning are appended to the stream text, while each work block is rebuilt whole from what
 * the turn remembers and then swapped into that text. Because those swaps read the current text
 * and write it back, events of one turn must be applied one after another, in stream order. The
 * bookkeeping for open fences, task lines, explore lines and live commands sits in the turn's
 * m_workBlocks.
 */
#include "services/ai/turn/ai_stream_handler.h"

#include "services/ai/turn/ai_active_turn_session.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/tools/ai_cursor_edit_paths_helper.h"
#include "services/ai/tools/ai_cursor_explore_helper.h"
#include "services/ai/tools/ai_cursor_file_diff_helper.h"
#include "services/ai/core/ai_cursor_mode_contract.h"
#include "services/ai/tools/ai_cursor_shell_helper.h"
#include "services/ai/tools/ai_cursor_task_helper.h"
#include "services/ai/tools/ai_cursor_todo_status_helper.h"
#include "model/ai/ai_cursor_tool_payload_helper.h"
#include "infra/clock/app_clock.h"
#include "infra/settings/app_paths.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QDir>

namespace {

// Shared by the code that opens the block and the check that looks for it in the text, so the two
// cannot drift apart.
const QString thinkingOpener = QStringLiteral("```orvane-thinking");

// An absent value and one made of blanks both come out as an empty string, so callers need a
// single isEmpty test.
QString trimmedOf(const std::optional<QString>& value)
{
    return value ? jsTrim(*value) : QString();
}

// Statuses are compared with lower-case words, so "Completed " has to become "completed" first.
QString normalizedStatus(const std::optional<QString>& status)
{
    return trimmedOf(status).toLower();
}

// The label is preferred over the id; with neither, the result is empty.
QString defaultTaskModel(const AiActiveTurnSession& turn)
{
    return turn.turnModelLabel().value_or(turn.turnModelId().value_or(QString()));
}

} // namespace

// Call this once per event: a passing event raises the mark, so a second call with the same number
// would take it for a replay. With the mark at 7, event 7 is refused, and event 8 passes and moves
// the mark to 8. An event without a number passes and leaves the mark alone, and a number of zero
// or less is not treated as a replay.
bool AiStreamHandler::passesSequenceGuard(const CursorStreamEvent& event, AiActiveTurnSession& turn)
{
    if (event.seq && *event.seq > 0 && *event.seq <= turn.lastOrvaneSeq())
        return false;
    if (event.seq)
        turn.raiseLastSeq(*event.seq);
    return true;
}

// Agent events skip the sequence guard altogether. Message, done and error events must pass it
// before they change anything, or a resumed stream would append the same prose twice.
std::optional<QString> AiStreamHandler::applyEvent(const CursorStreamEvent& event, AiActiveTurnSession& turn)
{
    switch (event.kind) {
    case CursorStreamEventKind::agent: {
        const QString agentId = trimmedOf(event.agentId);
        if (!agentId.isEmpty())
            turn.followAgent(agentId);
        return std::nullopt;
    }
    case CursorStreamEventKind::run: {
        // A resumed stream repeats its run record: the id still counts.
        const QString runId = trimmedOf(event.runId);
        if (!runId.isEmpty())
            turn.followRun(runId);
        // The answer is ignored on purpose: the call is made to move the mark, and the run id has
        // been followed either way.
        passesSequenceGuard(event, turn);
        return std::nullopt;
    }
    case CursorStreamEventKind::message:
        if (passesSequenceGuard(event, turn))
            applyMessage(event, turn);
        return std::nullopt;
    case CursorStreamEventKind::done: {
        if (!passesSequenceGuard(event, turn))
            return std::nullopt;
        // Must come before the result is appended, or the answer would land inside the open
        // reasoning block.
        closeThinkingFence(turn);
        const QString result = trimmedOf(event.resultText);
        // The closing result is used only when nothing was streamed; otherwise the reply would
        // appear twice.
        if (!result.isEmpty() && jsIsBlank(turn.currentStreamText()))
            turn.appendStreamingChunk(result);
        // Checked ahead of the duration, so a failed run does not show "Finished in".
        if (runFailed(event)) {
            turn.forgetRun();
            return failureMessage(event);
        }
        // One decimal is kept: 12340 ms shows as "Finished in 12.3s". A missing or zero duration
        // shows nothing.
        if (event.durationMs && *event.durationMs > 0) {
            turn.showStatus(QStringLiteral("Finished in %1s").arg(QString::number(double(*event.durationMs) / 1000.0, 'f', 1)));
        }
        turn.forgetRun();
        return std::nullopt;
    }
    case CursorStreamEventKind::error:
        if (!passesSequenceGuard(event, turn))
            return std::nullopt;
        // An error can arrive in the middle of reasoning; closing the block keeps text that
        // follows out of it.
        closeThinkingFence(turn);
        turn.forgetRun();
        if (event.message && !event.message->isEmpty())
            return *event.message;
        return QStringLiteral("agent_run_failed");
    }
    return std::nullopt;
}

// A code or message on the closing event counts as failure whatever the status says: status
// "finished" with message "quota exceeded" is a failed run. Without either, just the three listed
// statuses fail, so an unknown or absent status is a success.
bool AiStreamHandler::runFailed(const CursorStreamEvent& event)
{
    const QString status = normalizedStatus(event.runStatus);
    if (status == u"error" || status == u"cancelled" || status == u"expired")
        return true;
    return !trimmedOf(event.code).isEmpty() || !trimmedOf(event.message).isEmpty();
}

// The settings folder is known only at run time, so the path is filled in here rather than written
// into the text.
QString AiStreamHandler::modelNotConfiguredText()
{
    return QStringLiteral("No AI model is configured, so the assistant cannot answer yet. Set modelEndpointBaseUrl (the "
                          "address of an OpenAI-compatible endpoint, for example http://127.0.0.1:8080/v1), modelName "
                          "and, when the endpoint needs a key, modelApiKey in %1, or as the environment variables "
                          "ORVANE_MODEL_ENDPOINT_BASE_URL, ORVANE_MODEL_NAME and ORVANE_MODEL_API_KEY; then restart "
                          "Orvane Rezidez.")
        .arg(QDir(AppPaths::configDir()).filePath(QStringLiteral("settings.json")));
}

// Goes from the most to the least specific source: a known code, the message, the result text,
// then the bare status. With just the status "expired" the text is "agent_run_failed (expired)".
// The result is never empty, so the caller can show it as it stands.
QString AiStreamHandler::failureMessage(const CursorStreamEvent& event)
{
    // The user can act on these, so they are told how, not a code.
    const QString code = trimmedOf(event.code);
    if (code == u"model_endpoint_missing" || code == u"model_missing")
        return modelNotConfiguredText();
    const QString message = trimmedOf(event.message);
    if (!message.isEmpty())
        return message;
    const QString result = trimmedOf(event.resultText);
    if (!result.isEmpty())
        return result;
    const QString status = trimmedOf(event.runStatus);
    if (!status.isEmpty())
        return QStringLiteral("agent_run_failed (") + status + QLatin1Char(')');
    return QStringLiteral("agent_run_failed");
}

// A missing or unknown type matches no branch and changes nothing, though the guard in applyEvent
// has already counted the event's number.
void AiStreamHandler::applyMessage(const CursorStreamEvent& event, AiActiveTurnSession& turn)
{
    const QString type = event.type.value_or(QString());
    if (type == u"assistant") {
        closeThinkingFence(turn);
        // Prose only grows the leg buffer; the text is brought up to date when
        // it is read. Doing so for each piece would copy the reply per piece.
        if (event.text && !event.text->isEmpty())
            turn.appendStreamingChunk(*event.text);
    } else if (type == u"thinking") {
        applyThinking(event, turn);
    } else if (type == u"tool_call") {
        applyToolCall(event, turn);
    } else if (type == u"status") {
        turn.showStatus(runStatusLabel(event.text, event.status));
    } else if (type == u"transport") {
        const QString text = trimmedOf(event.text);
        if (!text.isEmpty())
            turn.showStatus(text);
    } else if (type == u"task") {
        // A task message does two things: it updates the status, and it leaves a lasting line in
        // the tasks block.
        turn.showStatus(taskLabel(event.status, event.taskText));
        upsertTaskMessageFence(event, turn);
    } else if (type == u"system") {
        if (!event.tools.isEmpty())
            turn.showStatus(QStringLiteral("Tools: %1").arg(event.tools.size()));
    } else if (type == u"shell_output_delta") {
        appendLiveShellOutput(event, turn);
    } else if (type == u"token_delta") {
        if (event.tokens && *event.tokens > 0)
            turn.addStreamedTokens(*event.tokens);
    } else if (type == u"summary") {
        const QString text = trimmedOf(event.text);
        if (!text.isEmpty())
            turn.setAgentSummary(text);
    }
}

// Pieces arrive one by one, and the first one with text opens the block. Later pieces go into the
// same block until closeThinkingFence ends it.
void AiStreamHandler::applyThinking(const CursorStreamEvent& event, AiActiveTurnSession& turn)
{
    QString text = trimmedOf(event.text);
    // Stored before the empty-text return, since an event may bring the duration without any text.
    // It is written out when the block closes.
    if (event.thinkingDurationMs && *event.thinkingDurationMs > 0)
        turn.m_workBlocks.thinkingDurationMs = *event.thinkingDurationMs;
    if (text.isEmpty())
        return;
    if (!turn.m_workBlocks.thinkingFenceOpen) {
        turn.appendStreamingChunk(QLatin1Char('\n') + thinkingOpener + QLatin1Char('\n'));
        turn.m_workBlocks.thinkingFenceOpen = true;
    }
    // Read after the opener is appended, so for the first piece it ends in a line break and no
    // blank is put in front.
    const QString snapshot = turn.currentStreamText();
    if (text.contains(QLatin1Char('\n')))
        text = AiChatDisplayHelper::flowThinkingProseForDisplay(text);
    // A fence inside the reasoning would close the block early.
    static const JsRegex backtickRun(QStringLiteral("`{3,}"));
    if (text.contains(QLatin1String("```")))
        text = backtickRun.replaceAll(text, u"···");
    if (!text.isEmpty()) {
        // Trimming took the blanks off both ends of the piece, so one is put back between pieces:
        // "Read the file." and "Then edit it." become "Read the file. Then edit it."
        const bool needsBlank = snapshot.contains(thinkingOpener) && !snapshot.isEmpty() &&
                                snapshot.back() != QLatin1Char('\n') && snapshot.back() != QLatin1Char(' ');
        turn.appendStreamingChunk(needsBlank ? QLatin1Char(' ') + text : text);
    }
}

// Does nothing when no block is open, so callers need not check first.
void AiStreamHandler::closeThinkingFence(AiActiveTurnSession& turn)
{
    if (!turn.m_workBlocks.thinkingFenceOpen)
        return;
    if (turn.m_workBlocks.thinkingDurationMs && *turn.m_workBlocks.thinkingDurationMs > 0)
        turn.appendStreamingChunk(QStringLiteral("\nduration_ms: %1").arg(*turn.m_workBlocks.thinkingDurationMs));
    turn.appendStreamingChunk(QStringLiteral("```\n"));
    turn.m_workBlocks.thinkingFenceOpen = false;
    // Cleared so that the next reasoning block of the turn does not inherit this one's duration.
    turn.m_workBlocks.thinkingDurationMs.reset();
}

// The summary is added only when it has text: name "shell", status "Completed " and summary "ls"
// give "Done: shell · ls".
QString AiStreamHandler::toolLabel(const QString& name, const QString& status,
                                   const std::optional<QString>& argsSummary)
{
    const QString summary = trimmedOf(argsSummary);
    const QString suffix = summary.isEmpty() ? QString() : QStringLiteral(" · ") + summary;
    // Statuses arrive in any case and with blanks ("Completed ", "ERROR").
    const QString word = jsTrim(status).toLower();
    if (word == u"completed")
        return QStringLiteral("Done: ") + name + suffix;
    if (word == u"error")
        return QStringLiteral("Failed: ") + name + suffix;
    return QStringLiteral("Running: ") + name + suffix;
}

// The task's own text wins over its status, and none is returned when both are blank.
std::optional<QString> AiStreamHandler::taskLabel(const std::optional<QString>& status,
                                                  const std::optional<QString>& taskText)
{
    const QString text = trimmedOf(taskText);
    if (!text.isEmpty())
        return text;
    const QString word = trimmedOf(status);
    if (!word.isEmpty())
        return QStringLiteral("Task: ") + word;
    return std::nullopt;
}

// The status is required and the message only adds to it: "running" with "cloning" gives "Status:
// running — cloning", while a message alone gives none.
std::optional<QString> AiStreamHandler::runStatusLabel(const std::optional<QString>& message,
                                                       const std::optional<QString>& status)
{
    const QString word = trimmedOf(status);
    if (word.isEmpty())
        return std::nullopt;
    const QString text = trimmedOf(message);
    if (!text.isEmpty())
        return QStringLiteral("Status: ") + word + QStringLiteral(" — ") + text;
    return QStringLiteral("Status: ") + word;
}

// Closes the reasoning first, so that work blocks are not written inside it, then updates the
// status, then the turn's plan and mode, and last the blocks in the text.
void AiStreamHandler::applyToolCall(const CursorStreamEvent& event, AiActiveTurnSession& turn)
{
    closeThinkingFence(turn);
    turn.noteToolCallSeen();

    const QString name = event.toolName.value_or(QStringLiteral("tool"));
    const QString status = event.toolStatus.value_or(QStringLiteral("running"));
    const QString lowerName = name.toLower();
    // A to-do call is shown without its argument summary; the list itself goes into the to-do
    // block.
    turn.showStatus(toolLabel(name, status, lowerName.contains(u"todo") ? std::nullopt : event.argsSummary));
    if (lowerName.contains(u"task")) {
        const QString summary = trimmedOf(event.argsSummary);
        turn.showStatus(summary.isEmpty() ? toolLabel(QStringLiteral("Task"), status, std::nullopt)
                                                   : QStringLiteral("Task: ") + summary);
    }

    // Unlike the name used for the label, this one stays empty when the event has none, so the
    // helpers do not see the made-up name "tool".
    const QString toolName = event.toolName.value_or(QString());
    if (auto plan = AiCursorModeContract::planBodyFromToolCall(event.args, event.result, toolName); plan && !plan->isEmpty())
        turn.capturePlanBody(*plan);
    if (auto target = AiCursorModeContract::switchModeTargetFromToolCall(event.args, event.result, toolName);
        target && !target->isEmpty())
        turn.requestSdkModeSwitch(*target);

    // Each of these checks the tool and its status itself, so every call can be offered to all
    // five. Each also reads the text afresh, so a later one builds on what an earlier one wrote.
    upsertTodoFence(event, turn);
    upsertTaskFence(event, turn);
    upsertExploreFence(event, turn);
    upsertFileDiffFence(event, turn);
    upsertShellFence(event, turn);
}

// A call with a failed or unknown status returns early, which leaves the list already in the text
// as it was.
void AiStreamHandler::upsertTodoFence(const CursorStreamEvent& event, AiActiveTurnSession& turn)
{
    if (!event.toolName || !event.toolName->toLower().contains(u"todo"))
        return;
    if (!AiCursorToolPayloadHelper::isOneOf(normalizedStatus(event.toolStatus),
                                            {u"completed", u"complete", u"running", u"in_progress", u"in-progress",
                                             u"started"}))
        return;
    const auto block = AiCursorTodoStatusHelper::statusFenceFromToolArgs(event.args);
    if (!block)
        return;
    turn.rewriteStreamingText(AiCursorTodoStatusHelper::upsertSynthesizedFence(turn.currentStreamText(), *block));
}

// The order list remembers when a key was first seen, and the map holds its latest line. After
// keys A, B and A again, the block still lists A before B, with A's new line. The block is rebuilt
// from all lines each time.
void AiStreamHandler::writeTaskLine(const QString& key, const QString& line, AiActiveTurnSession& turn)
{
    // Must be tested before the insert below, which would make every key look known and leave it
    // out of the order list.
    if (!turn.m_workBlocks.taskFences.contains(key))
        turn.m_workBlocks.taskFenceOrder.append(key);
    turn.m_workBlocks.taskFences.insert(key, line);
    QStringList lines;
    lines.reserve(turn.m_workBlocks.taskFenceOrder.size());
    for (const QString& orderedKey : std::as_const(turn.m_workBlocks.taskFenceOrder))
        lines.append(turn.m_workBlocks.taskFences.value(orderedKey));
    const QString block = AiCursorTaskHelper::activityFenceFromLines(lines);
    turn.rewriteStreamingText(AiCursorTaskHelper::upsertSynthesizedFence(turn.currentStreamText(), block));
}

void AiStreamHandler::upsertTaskFence(const CursorStreamEvent& event, AiActiveTurnSession& turn)
{
    const QString toolName = event.toolName.value_or(QString());
    const QString status = event.toolStatus.value_or(QString());
    if (!AiCursorTaskHelper::isTaskTool(toolName) || !AiCursorTaskHelper::shouldRecordStatus(status))
        return;
    const QString argsSummary = event.argsSummary.value_or(QString());
    const QString key =
        AiCursorTaskHelper::dedupeKey(event.args, argsSummary, event.callId.value_or(QString()), toolName);
    // Without a key a later update could not find its line and would add another, so the call is
    // left out.
    if (key.isEmpty())
        return;
    const auto line =
        AiCursorTaskHelper::activityLine(defaultTaskModel(turn), toolName, status, event.args, argsSummary);
    if (!line)
        return;
    writeTaskLine(key, *line, turn);
}

// A task message is matched by its text, not by a call id. Case is ignored, so "Build UI" and
// "build ui" update one line.
void AiStreamHandler::upsertTaskMessageFence(const CursorStreamEvent& event, AiActiveTurnSession& turn)
{
    const QString text = trimmedOf(event.taskText);
    if (text.isEmpty())
        return;
    const QString key = QStringLiteral("msg:") + text.toLower();
    const auto line = AiCursorTaskHelper::activityLine(defaultTaskModel(turn), QStringLiteral("task"),
                                                       event.status.value_or(QStringLiteral("running")), QVariant(),
                                                       QString(), text);
    if (!line)
        return;
    writeTaskLine(key, *line, turn);
}

// One line is kept per call. The call id is the preferred key, so the started and completed events
// of a call count once and the first that yields a line wins; a key made from the arguments serves
// calls without an id.
void AiStreamHandler::upsertExploreFence(const CursorStreamEvent& event, AiActiveTurnSession& turn)
{
    const QString toolName = event.toolName.value_or(QString());
    const QString status = event.toolStatus.value_or(QString());
    // Tests for task tools first, because their calls already get a line in the tasks block.
    if (AiCursorTaskHelper::isTaskTool(toolName))
        return;
    if (!AiCursorExploreHelper::isExploreTool(toolName) || !AiCursorExploreHelper::shouldRecordStatus(status))
        return;
    const QString argsSummary = event.argsSummary.value_or(QString());
    QString key = trimmedOf(event.callId);
    if (key.isEmpty())
        key = AiCursorExploreHelper::dedupeKey(event.args, argsSummary, toolName);
    if (key.isEmpty() || turn.m_workBlocks.exploreKeys.contains(key))
        return;
    const auto line = AiCursorExploreHelper::exploreLineFromToolCall(event.args, argsSummary, toolName);
    if (!line)
        return;
    // Marked as seen only once a line exists, so an event that yields none does not block a later,
    // fuller event of the same call.
    turn.m_workBlocks.exploreKeys.insert(key);
    turn.m_workBlocks.exploreLines.append(*line);
    const auto block = AiCursorExploreHelper::activityFenceFromLines(turn.m_workBlocks.exploreLines);
    if (!block)
        return;
    // The edit's start and end are positions in the text read here, so the stream text must not
    // change before editStreamingText uses them. The inner scope drops the local string first: a
    // QString still sharing its data with the buffer would force a copy of the whole reply on
    // write.
    AiCursorExploreHelper::FenceEdit edit;
    {
        const QString text = turn.currentStreamText();
        edit = AiCursorExploreHelper::synthesizedFenceEdit(text, *block);
    }
    turn.editStreamingText(edit.start, edit.end, edit.replacement);
}

// A call may touch several files. The cards are worked into a local text one after another, and
// the turn's text is rewritten once at the end.
void AiStreamHandler::upsertFileDiffFence(const CursorStreamEvent& event, AiActiveTurnSession& turn)
{
    const QString toolName = event.toolName.value_or(QString());
    const QString status = event.toolStatus.value_or(QString());
    if (!AiCursorEditPathsHelper::isFileEditTool(toolName))
        return;
    // A failed or refused edit (Ask mode, a path outside the project) changed
    // nothing: its running card goes, and the file's card shows the last edit
    // that went through in this turn, if any.
    if (AiCursorToolPayloadHelper::isOneOf(normalizedStatus(event.toolStatus), {u"error", u"failed"})) {
        QString text = turn.currentStreamText();
        const QString before = text;
        for (const QString& rawPath : AiCursorEditPathsHelper::pathsFromToolCall(event.args, event.result, toolName)) {
            const QString path = jsTrim(rawPath);
            if (path.isEmpty())
                continue;
            // value() gives an empty block for a path without an applied edit, and that is the
            // case where the card goes away. Otherwise the earlier card returns: edit 1 applied,
            // edit 2 running, edit 2 failed shows edit 1 again.
            text = AiCursorFileDiffHelper::upsertSynthesizedFence(text, turn.appliedFileDiffBlocks().value(path), path);
        }
        // Skips the rewrite when no card was affected.
        if (text != before)
            turn.rewriteStreamingText(text);
        return;
    }
    if (!AiCursorToolPayloadHelper::isOneOf(normalizedStatus(event.toolStatus),
                                            {u"running", u"in_progress", u"completed", u"complete", u"success"}))
        return;
    const QList<AiFileDiffActivity> activities = AiCursorFileDiffHelper::activitiesFromToolCall(
        event.args, turn.streamBaselineFiles(), event.result, toolName, status);
    if (activities.isEmpty())
        return;
    QString text = turn.currentStreamText();
    bool changed = false;
    for (const AiFileDiffActivity& activity : activities) {
        const QString path = jsTrim(activity.path);
        if (path.isEmpty())
            continue;
        AiFileDiffActivity written = activity;
        written.path = path;
        const auto block = AiCursorFileDiffHelper::fileDiffFenceFromActivity(written);
        if (!block)
            continue;
        text = AiCursorFileDiffHelper::upsertSynthesizedFence(text, *block, activity.path);
        changed = true;
        // Only the first known old content of a path is recorded, so a second edit of the same
        // file in this turn does not move its baseline.
        if (activity.oldContent && !activity.oldContent->isEmpty() && !turn.streamBaselineFiles().contains(path))
            turn.recordBaseline(path, *activity.oldContent);
        // A running edit may already show a card, so this separate test decides which blocks are
        // kept as edits of the turn.
        if (AiCursorEditPathsHelper::shouldRecordToolStatus(status))
            turn.recordEdit(path, *block);
    }
    if (changed)
        turn.rewriteStreamingText(text);
}

// The call id is required because it ties together the stored activity, the live output and the
// block; a call without one gets no block.
void AiStreamHandler::upsertShellFence(const CursorStreamEvent& event, AiActiveTurnSession& turn)
{
    const QString toolName = event.toolName.value_or(QString());
    const QString status = event.toolStatus.value_or(QString());
    const QString callId = trimmedOf(event.callId);
    if (!AiCursorShellHelper::isShellTool(toolName) || !AiCursorShellHelper::shouldRecordStatus(status) ||
        callId.isEmpty())
        return;
    const auto activity = AiCursorShellHelper::activityFromToolCall(event.args, event.argsSummary.value_or(QString()),
                                                                    event.result, callId, toolName, status);
    if (!activity)
        return;
    if (activity->isRunning) {
        // The command that started last receives the live output, since appendLiveShellOutput goes
        // by this id and not by one from its event.
        turn.m_workBlocks.liveShellCallId = callId;
        turn.m_workBlocks.liveShellActivities.insert(callId, *activity);
    } else {
        // Another command may have started meanwhile. If A starts, then B, and A finishes, B must
        // stay the live one.
        if (turn.m_workBlocks.liveShellCallId == callId)
            turn.m_workBlocks.liveShellCallId.reset();
        turn.m_workBlocks.liveShellActivities.remove(callId);
        // The finished activity now supplies the block, so the partial output is dropped.
        turn.m_workBlocks.liveShellOutput.remove(callId);
    }
    const auto block = AiCursorShellHelper::commandFenceFromActivity(*activity);
    if (!block)
        return;
    turn.rewriteStreamingText(
        AiCursorShellHelper::upsertSynthesizedFence(activity->blockId, turn.currentStreamText(), *block));
}

// Output that arrives while no command is live, or whose activity is not stored, is dropped, as
// there is no block to show it in.
void AiStreamHandler::appendLiveShellOutput(const CursorStreamEvent& event, AiActiveTurnSession& turn)
{
    const QString chunk = event.text.value_or(QString());
    if (chunk.isEmpty() || !turn.m_workBlocks.liveShellCallId || turn.m_workBlocks.liveShellCallId->isEmpty())
        return;
    const QString callId = *turn.m_workBlocks.liveShellCallId;
    const auto stored = turn.m_workBlocks.liveShellActivities.constFind(callId);
    if (stored == turn.m_workBlocks.liveShellActivities.constEnd())
        return;
    QString& buffer = turn.m_workBlocks.liveShellOutput[callId];
    buffer += chunk;
    // Keeps the newest characters: 5900 held plus 300 new make 6200, so the oldest 200 go.
    if (buffer.size() > liveShellOutputLimit)
        buffer = buffer.right(liveShellOutputLimit);

    const QDateTime now = AppClock::instance().nowUtc();
    // Rewriting the reply for every chunk would be costly. A chunk that comes too early is still
    // in the buffer: after a refresh at 1000 ms, one at 1200 ms waits and one at 1300 ms shows
    // both.
    if (turn.m_workBlocks.lastLiveShellPatchAt.msecsTo(now) < liveShellRefreshInterval.count())
        return;
    turn.m_workBlocks.lastLiveShellPatchAt = now;

    QStringList lines = buffer.split(QLatin1Char('\n'));
    // Cut before blank lines are removed, so they count towards the limit and fewer than 30 lines
    // may be shown.
    if (lines.size() > liveShellLineLimit)
        lines = lines.mid(lines.size() - liveShellLineLimit);
    QStringList outputLines;
    for (const QString& line : std::as_const(lines)) {
        // Only the end is trimmed, which removes the carriage return of a CRLF line end but keeps
        // the indentation.
        const QString kept = jsTrimEnd(line);
        if (!jsIsBlank(kept))
            outputLines.append(kept);
    }
    // A fresh activity is built, so the stored one stays as the tool call reported it. It carries
    // the same blockId, which makes the update replace the command's block instead of adding
    // another.
    AiCommandActivity live;
    live.title = stored->title;
    live.blockId = stored->blockId;
    live.commands = stored->commands;
    live.outputLines = outputLines;
    live.isRunning = true;
    const auto block = AiCursorShellHelper::commandFenceFromActivity(live);
    if (!block)
        return;
    turn.rewriteStreamingText(AiCursorShellHelper::upsertSynthesizedFence(live.blockId, turn.currentStreamText(), *block));
}
