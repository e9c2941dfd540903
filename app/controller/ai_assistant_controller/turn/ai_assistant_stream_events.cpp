/*
 * Takes one event of an agent run and turns it into state for one chat. applyCursorStreamEvent is
 * the way in: it drops events of stopped or missing chats, lets the stream handler update the turn
 * session, and then runs the bookkeeping steps in a fixed order, ending with the display refresh.
 * The later steps get the chat id and look the session up again, so each has to cope with finding
 * none. Shell supervision leaves its advice in the session as a pending notice. The maps by chat
 * hold what must outlast a single turn, such as the agent id and the sidecar launch it came from.
 */
#include "controller/ai_assistant_controller/turn/ai_assistant_stream_events.h"

#include "controller/app_controllers/app_controllers.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "services/ai/tools/cursor_sidecar_process.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/turn/ai_cursor_composer_error.h"
#include "controller/ai_assistant_controller/turn/ai_stream_event_neighbours.h"
#include "model/ai/ai_cursor_durable_checkpoint_helper.h"
#include "remote/cursor/cursor_stream_event.h"
#include "services/ai/turn/ai_agent_thrash_helper.h"
#include "services/ai/tools/ai_context_last_touch_helper.h"
#include "services/ai/tools/ai_cursor_edit_paths_helper.h"
#include "services/ai/tools/ai_cursor_explore_helper.h"
#include "services/ai/tools/ai_cursor_shell_helper.h"
#include "services/ai/billing/ai_cursor_usage_billing_helper.h"
#include "services/ai/tools/ai_edit_undo_helper.h"
#include "services/ai/context/ai_project_stack_helper.h"
#include "services/ai/turn/ai_stream_handler.h"
#include "services/project/project_workspace_helper.h"
#include "infra/locale/get_storage_helper.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Missing text and blank text both come out empty, so callers need one isEmpty test for the two
// cases.
QString trimmedFieldOf(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

// An event without a status gives an empty string, which counts as neither completed nor running.
QString lowerStatus(const CursorStreamEvent& event)
{
    return trimmedFieldOf(event.toolStatus).toLower();
}

bool isToolCall(const CursorStreamEvent& event)
{
    return event.kind == CursorStreamEventKind::message && event.type == u"tool_call"_s;
}

// The comparison is exact, so the status has to come through lowerStatus first; a raw "Completed"
// would not match.
bool isCompletedStatus(const QString& status)
{
    return status == u"completed"_s || status == u"complete"_s || status == u"success"_s;
}

bool isRunningStatus(const QString& status)
{
    return status == u"running"_s || status == u"in_progress"_s;
}

// The file-edit tools whose finished call is followed by a verify.
bool isFileEditToolName(const QString& name)
{
    // Names are matched whole, apart from the substring test below: "MyStrReplaceTool" passes
    // through "strreplace", while "rewrite" does not pass through "write".
    static const QStringList names{u"write"_s,       u"delete"_s,      u"edit"_s,          u"applypatch"_s,
                                   u"apply_patch"_s, u"str_replace"_s, u"search_replace"_s};
    const QString lower = name.trimmed().toLower();
    return names.contains(lower) || lower.contains(u"strreplace"_s);
}

// Answers nothing for a tool that is not a shell, which is how the two shell methods below ignore
// other tool calls.
std::optional<AiCommandActivity> shellActivityOf(const CursorStreamEvent& event)
{
    const QString toolName = event.toolName.value_or(QString());
    if (!AiCursorShellHelper::isShellTool(toolName))
        return std::nullopt;
    return AiCursorShellHelper::activityFromToolCall(event.args, event.argsSummary.value_or(QString()), event.result,
                                                     event.callId.value_or(QString()), toolName,
                                                     event.toolStatus.value_or(QString()));
}

// Several commands become one line: "npm ci" and "npm test" give "npm ci ; npm test". The
// completion count uses this line as its key.
QString commandLine(const AiCommandActivity& activity)
{
    return activity.commands.join(u" ; "_s).trimmed();
}

// A blank pending text is replaced. Otherwise it is kept untrimmed and the notice goes on a new
// line, so "A" followed by "B" gives "A", a line break and "B".
QString appendedNotice(const std::optional<QString>& pending, const QString& notice)
{
    const QString before = trimmedFieldOf(pending);
    return before.isEmpty() ? notice : pending.value_or(QString()) + u"\n"_s + notice;
}

} // namespace

// The collaborators are held by reference, so each of them has to outlive this object.
AiAssistantStreamEvents::AiAssistantStreamEvents(AiAssistantHost& host, AiAssistantChats& chats, AiAssistantTurns& turns,
                                                 AiRunBillingQueue& billing, AiStreamDisplayRefresh& display,
                                                 AiStreamTurnContextSink& context)
    : m_host(host)
    , m_chats(chats)
    , m_turns(turns)
    , m_billing(billing)
    , m_display(display)
    , m_context(context)
{
}

std::optional<QString> AiAssistantStreamEvents::cursorAgentIdFor(const QString& chatId) const
{
    const QString agentId = m_cursorAgentIdByChat.value(chatId).trimmed();
    return agentId.isEmpty() ? std::nullopt : std::optional(agentId);
}

std::optional<QString> AiAssistantStreamEvents::rememberedAgentIdWithHistory(const QString& chatId) const
{
    // The token is stored together with the agent id when an event is applied. A different current
    // token means the sidecar was started again since then.
    const auto token = m_agentSidecarTokenByChat.constFind(chatId);
    if (token == m_agentSidecarTokenByChat.cend() || *token != appContainer().read(cursorAgentRuntime).sidecar().launchToken())
        return std::nullopt;
    return cursorAgentIdFor(chatId);
}

// Without a selected project this is false, so thrash notices use the non-web wording and
// completion notices are left out.
bool AiAssistantStreamEvents::isWebProject() const
{
    const std::optional<ProjectModel> project = m_host.selectedProject();
    return project && AiProjectStackHelper::isWebStack(project->typeId);
}

bool AiAssistantStreamEvents::hasProjectFolder() const
{
    const std::optional<ProjectModel> project = m_host.selectedProject();
    return project && !trimmedFieldOf(project->localDiskPath).isEmpty();
}

void AiAssistantStreamEvents::rememberTextBeforeReplaceEdit(const CursorStreamEvent& event,
                                                           AiActiveTurnSession& session) const
{
    const QString toolName = event.toolName.value_or(QString());
    // The edit must be completed, because the earlier text is worked back from a file that already
    // holds the replacement.
    if (!isToolCall(event) || !AiCursorEditPathsHelper::isFileEditTool(toolName) || !isCompletedStatus(lowerStatus(event)))
        return;
    const std::optional<ProjectModel> project = m_host.selectedProject();
    const QString root = project ? trimmedFieldOf(project->localDiskPath) : QString();
    const QStringList paths = AiCursorEditPathsHelper::pathsFromToolCall(event.args, event.result, toolName);
    // The replacement in the arguments is undone against a single file, so a call that names
    // several paths, or none, is left alone.
    if (root.isEmpty() || paths.size() != 1)
        return;
    const QString path = paths.first().trimmed();
    // A baseline text already held for the path stays. With edits from v1 to v2 and then to v3 in
    // one turn, v1 is kept.
    if (path.isEmpty() || !session.streamBaselineFiles().value(path).isEmpty())
        return;
    const std::optional<QString> after = ProjectWorkspaceHelper::readFileSync(root, path);
    if (!after)
        return;
    // When the replacement cannot be worked back there is no baseline from this event, rather than
    // a guessed one.
    if (const std::optional<QString> before = AiEditUndoHelper::textBeforeReplacement(event.args, *after))
        session.recordBaseline(path, *before);
}

void AiAssistantStreamEvents::applyCursorStreamEvent(const QString& chatId, const CursorStreamEvent& event,
                                                     const QString& projectId)
{
    // A stopped turn still takes events while its settlement is pending, so usage that arrives
    // late can reach mergeCursorUsage and be billed.
    if (m_turns.isUserAbortedTurn(chatId)) {
        const AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
        if (!session || !session->billingSettlementPending())
            return;
    }
    // This has to come before ensureTurn, which yields a session for whatever id it is given and
    // would do so for a deleted chat too.
    const QList<ChatSessionModel>& chats = m_chats.chatList();
    if (std::none_of(chats.begin(), chats.end(), [&chatId](const ChatSessionModel& chat) { return chat.uid == chatId; }))
        return;
    const AiTurnContext context{chatId};
    AiActiveTurnSession& session = m_turns.ensureTurn(chatId);
    // An event met again (the live stream after a catch-up, the log after a
    // resume) was applied with all its bookkeeping the first time.
    const bool replay = event.seq && *event.seq > 0 && *event.seq <= session.lastOrvaneSeq();
    // With a last sequence number of 12, events 7 and 12 are replays and 13 is new; an event
    // without a number, or with 0, counts as new. A replay is kept away from the baseline step
    // because the file on disk may have changed again since the edit.
    if (!replay)
        rememberTextBeforeReplaceEdit(event, session);
    // Replays pass through here as well; what they skip is the bookkeeping further down.
    if (const std::optional<QString> failure = AiStreamHandler::applyEvent(event, session))
        AiCursorComposerError::setCursorComposerError(session, *failure);
    // Going on would repeat side effects of the first pass, such as the queued debit.
    if (replay)
        return;
    // Saved after applyEvent, so the checkpoint carries the sequence number and run id the session
    // holds once this event is in.
    persistDurableCheckpoint(chatId, projectId, session);
    m_billing.queueBillableWorkFloorDebit(context);
    // Both maps are written together, since rememberedAgentIdWithHistory trusts an id only by its
    // token. A session without an id leaves the remembered pair as it is.
    if (const QString agentId = trimmedFieldOf(session.cursorAgentId()); !agentId.isEmpty())
    {
        m_cursorAgentIdByChat.insert(chatId, agentId);
        m_agentSidecarTokenByChat.insert(chatId, appContainer().read(cursorAgentRuntime).sidecar().launchToken());
    }
    if (event.usage) {
        const AiCursorUsage& usage = *event.usage;
        if (usage.inputTokens > 0 || usage.outputTokens > 0 || usage.cacheReadTokens > 0 || usage.cacheWriteTokens > 0) {
            // The run id on the event wins; the session's own is the fallback and may be absent
            // too.
            const QString runId = trimmedFieldOf(event.runId);
            mergeCursorUsage(usage, chatId, runId.isEmpty() ? session.cursorRunId() : std::optional(runId));
        }
    }
    // An empty tool list is ignored, so it cannot wipe the names announced earlier.
    if (event.kind == CursorStreamEventKind::message && event.type == u"system"_s && !event.tools.isEmpty()) {
        m_agentToolNamesByChat.insert(chatId, event.tools);
        m_context.agentToolsAnnounced(context, event.tools);
    }
    recordCursorEditedFilesFromToolCall(chatId, event);
    const QString toolName = event.toolName.value_or(QString());
    if (isToolCall(event) && isFileEditToolName(toolName) && isCompletedStatus(lowerStatus(event)) && hasProjectFolder())
        scheduleMidTurnVerifyAfterEdit();
    // The tracking and shell methods do not check the event type themselves and rely on this gate.
    if (isToolCall(event)) {
        trackCursorActiveToolCall(chatId, event);
        noteCursorShellThrash(chatId, event);
        // Runs after the thrash check on purpose of order: completion notices replace the pending
        // text instead of adding to it, so when one event causes both, the completion notice is
        // the one left.
        noteCursorShellCompletion(chatId, event);
        m_context.maybeInjectQuestions(context, event);
    }
    if (event.kind == CursorStreamEventKind::message && event.type == u"thinking"_s)
        m_display.scheduleThinkingTipPatch(context);
    if (isToolCall(event)) {
        // Edit, explore and shell calls pass true to the process log patch; other tools pass
        // false.
        const bool now = isFileEditToolName(toolName) || AiCursorEditPathsHelper::isFileEditTool(toolName)
                         || AiCursorExploreHelper::isExploreTool(toolName) || AiCursorShellHelper::isShellTool(toolName);
        m_display.patchLiveProcessLog(context, now);
    }
    // The end of a run patches the log and rebuilds the display cache directly, where a message
    // goes through the throttled notify.
    if (event.kind == CursorStreamEventKind::done) {
        m_display.patchLiveProcessLog(context, true);
        m_display.rebuildStreamDisplayCache(context);
    } else if (event.kind == CursorStreamEventKind::message) {
        m_display.requestThrottledStreamUiNotify(context);
    }
}

void AiAssistantStreamEvents::persistDurableCheckpoint(const QString& chatId, const QString& projectId,
                                                       const AiActiveTurnSession& session)
{
    // Without a run id there is nothing to resume, so an existing checkpoint is left untouched.
    const QString runId = trimmedFieldOf(session.cursorRunId());
    if (runId.isEmpty())
        return;
    const QString agentId = trimmedFieldOf(session.cursorAgentId());
    // If the session has no agent id yet, the one remembered from an earlier turn of the chat is
    // saved in its place.
    AiCursorDurableCheckpointHelper::save(appContainer().read(localKeyValueStore),
                                          session.lastOrvaneSeq(), agentId.isEmpty() ? cursorAgentIdFor(chatId) : agentId,
                                          chatId, projectId, runId);
}

void AiAssistantStreamEvents::mergeCursorUsage(const std::optional<AiCursorUsage>& usage, const QString& chatId,
                                               const std::optional<QString>& runId)
{
    // Empty usage is turned away before mergeRunUsage, so it cannot use up the one merge a run is
    // allowed.
    if (!usage || (usage->inputTokens < 1 && usage->outputTokens < 1 && usage->cacheReadTokens < 1
                   && usage->cacheWriteTokens < 1))
        return;
    AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
    if (!session)
        return;
    const AiVertexUsage converted = usage->toVertexUsage();
    // This is the guard against double billing: usage that was already merged for the run stops
    // here, before the billing queue.
    if (!session->mergeRunUsage(runId, converted))
        return;
    m_lastCursorUsageByChat.insert(chatId, *usage);
    const AiTurnContext context{chatId};
    m_context.usageMerged(context, *usage);
    m_billing.queueRunBilling(context, runId, converted);
}

void AiAssistantStreamEvents::trackCursorActiveToolCall(const QString& chatId, const CursorStreamEvent& event)
{
    const QString callId = trimmedFieldOf(event.callId);
    AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
    if (callId.isEmpty() || !session)
        return;
    // A status other than running or in_progress, a missing one included, reports the call as no
    // longer running.
    session->noteToolCall(callId, isRunningStatus(lowerStatus(event)));
}

void AiAssistantStreamEvents::recordCursorEditedFilesFromToolCall(const QString& chatId, const CursorStreamEvent& event)
{
    AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
    // Running and failed calls leave no trace, as the paths in their arguments may not have been
    // written.
    if (!session || !isToolCall(event) || !isCompletedStatus(lowerStatus(event)))
        return;
    const QString toolName = event.toolName.value_or(QString());
    const QStringList paths = AiCursorEditPathsHelper::pathsFromToolCall(event.args, event.result, toolName);
    if (paths.isEmpty())
        return;
    for (const QString& path : paths)
        session->recordEditedPath(path);
    for (const QString& path : paths) {
        m_turns.recordChatEditedFile(chatId, path);
        m_turns.noteAgentFileWritten(path);
    }
    // A blank tool name becomes "edit", so the touch still carries a tool label.
    const QString touchTool = toolName.trimmed().isEmpty() ? u"edit"_s : toolName;
    const std::optional<AiContextLastTouch> touch =
        AiContextLastTouchHelper::fromToolCall(event.args, event.result, event.argsSummary, touchTool);
    if (!touch)
        return;
    session->recordLastTouch(*touch);
}

void AiAssistantStreamEvents::noteCursorShellThrash(const QString& chatId, const CursorStreamEvent& event)
{
    // Events of a stopped turn can get this far while its settlement is pending, but advice to the
    // agent is of no use by then.
    if (m_turns.isUserAbortedTurn(chatId))
        return;
    AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
    const std::optional<AiCommandActivity> activity = shellActivityOf(event);
    if (!session || !activity || !(activity->isRunning || activity->isSuccess || activity->isError))
        return;
    const QString callId = trimmedFieldOf(event.callId);
    // The running and the completed event of one call share a call id and count once. Calls
    // without an id cannot be told apart, so each of their events counts.
    if (!callId.isEmpty() && !session->noteShellCall(callId))
        return;
    const QString commandClass = AiAgentThrashHelper::classifyShellCommands(activity->commands);
    session->countShellCommand(commandClass, commandClass != u"npm_install"_s && commandClass != u"explore"_s);

    const bool web = isWebProject();
    QHash<QString, int> counts;
    // The session counts in 64 bits and the helper takes int. Capping at 1 << 30, which is
    // 1073741824, keeps the conversion within a 32-bit int.
    for (auto it = session->shellCommandRepeats().cbegin(); it != session->shellCommandRepeats().cend(); ++it)
        counts.insert(it.key(), int(std::min<qint64>(it.value(), 1 << 30)));
    const bool thrashing = AiAgentThrashHelper::isThrashingShellClass(counts, web, commandClass);
    // The comparison is strict: a count of 15 passes quietly and 16 brings the notice.
    const bool tooMany = session->shellThrashCount() > 15;
    if (!thrashing && !tooMany)
        return;
    QString notice;
    // A repeated command class gives more specific advice than the total, so it is tried first.
    // Within it env_repair comes before the project type, as its text fits both kinds of project.
    if (thrashing) {
        if (commandClass == u"env_repair"_s)
            notice = u"Repeated environment changes detected — Orvane manages the runtime (node, npm, flutter are "
                     u"preinstalled). Fix project files instead of modifying the environment."_s;
        else if (web && commandClass == u"npm_install"_s)
            notice = u"Repeated npm install detected — Orvane installs dependencies when site preview opens. Prefer web "
                     u"check / orvane_verify and fix files listed in Problems."_s;
        else if (web)
            notice = u"Repeated build commands detected — prefer web check / orvane_verify and fix files listed in "
                     u"Problems instead of more npm build loops."_s;
        else
            notice = u"Repeated build/analyze commands detected — prefer dart analyze and fix reported issues instead "
                     u"of more shell loops."_s;
    } else {
        notice = web ? u"Lots of shell commands this turn — prefer editing files and web check over more scripts."_s
                     : u"Lots of shell commands this turn — prefer editing files and dart analyze over more scripts."_s;
    }
    // Added to the pending text, so advice the agent has not yet received is kept.
    session->setPendingShellNotice(appendedNotice(session->pendingShellNotice(), notice));
}

void AiAssistantStreamEvents::noteCursorShellCompletion(const QString& chatId, const CursorStreamEvent& event)
{
    AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
    const std::optional<AiCommandActivity> activity = shellActivityOf(event);
    if (!session || !activity || activity->isRunning || !isWebProject())
        return;
    const std::optional<int> exitCode = AiCursorShellHelper::resolveExitCode(activity->outputLines, event.result);
    const QString joinedLower = activity->commands.join(u" ; "_s).toLower();
    const bool callsVerifyBridge =
        joinedLower.contains(u"127.0.0.1"_s) && (joinedLower.contains(u"/verify"_s) || joinedLower.contains(u":4782"_s));
    // Tested before the success check below, which returns for every non-zero exit code and would
    // hide this case.
    if (exitCode && *exitCode != 0 && callsVerifyBridge) {
        session->setPendingShellNotice(
            u"Orvane verify bridge is not reachable via shell (exit code %1). Do not curl 127.0.0.1 and do not look "
            u"for a verify MCP — call the **orvane_verify** custom tool with no args, or continue editing "
            u"app/page.tsx and components, then open site preview. Orvane installs dependencies and verifies there."_s
                .arg(*exitCode));
        return;
    }
    // Success needs both signs: the activity says so and an exit code of 0 was found. An unknown
    // exit code gives no notice.
    if (!activity->isSuccess || !exitCode || *exitCode != 0)
        return;
    if (AiAgentThrashHelper::classifyShellCommands(activity->commands) == u"npm_install"_s) {
        session->setPendingShellNotice(
            u"npm install finished successfully (exit code 0). Orvane also installs dependencies when site preview "
            u"opens — do not run npm install again. Proceed with the **orvane_verify** custom tool (not an MCP) / "
            u"web check."_s);
        // Returns before the completion count, so a plain install does not add to it.
        return;
    }
    const QString line = commandLine(*activity);
    qint64 count = 0;
    // Lower case makes "NPM test" and "npm test" share one count. A blank line stays at 0 and so
    // cannot reach the limit of 2.
    if (!line.isEmpty())
        count = session->countShellCompletion(line.toLower());
    // An event still marked running although its activity reports success gets the notice at once;
    // otherwise it waits for a count of 2.
    if (isRunningStatus(lowerStatus(event)) || count >= 2) {
        session->setPendingShellNotice(u"Shell command finished (exit code 0): `"_s + line
                                       + u"`. Do not poll the terminal or rerun it — call the **orvane_verify** "
                                         u"custom tool (not an MCP) / web check."_s);
    }
}
