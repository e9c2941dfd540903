#include "view/project_editor_view/project_editor_workspace_exit.h"

#include "infra/app_constant/app_constant.h"
#include "infra/clock/app_timeout.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"

#include <QDebug>

namespace {

void logIgnored(const char* step)
{
    qInfo().noquote() << QStringLiteral("ProjectEditorView: %1 failed: ").arg(QLatin1String(step))
                             + ErrorText::of(std::current_exception());
}

// Awaits `make()` within `limit` (none when zero); failures and time-outs are
// logged and dropped.
QCoro::Task<void> awaitIgnoringFailure(const char* step, std::function<QCoro::Task<void>()> make,
                                       std::chrono::milliseconds limit = std::chrono::milliseconds::zero())
{
    if (!make)
        co_return;
    try {
        if (limit.count() > 0) {
            auto bounded = awaitWithTimeout(make(), limit);
            co_await bounded;
        } else {
            auto task = make();
            co_await task;
        }
    } catch (...) {
        logIgnored(step);
    }
}

void callIgnoringFailure(const char* step, const std::function<void()>& action)
{
    try {
        if (action)
            action();
    } catch (...) {
        logIgnored(step);
    }
}

void startStop(const std::function<QCoro::Task<void>()>& stop, const char* step)
{
    if (!stop)
        return;
    GuardedScope::start(awaitIgnoringFailure(step, stop));
}

bool noProjectSelected(const ProjectEditorWorkspaceExit::Hooks& hooks)
{
    return !hooks.selectedProjectId || !hooks.selectedProjectId().has_value();
}

} // namespace

ProjectEditorWorkspaceExit::ProjectEditorWorkspaceExit(Hooks hooks)
    : m_hooks(std::move(hooks)), m_state(std::make_shared<State>())
{
}

bool ProjectEditorWorkspaceExit::mounted() const
{
    return !m_hooks.mounted || m_hooks.mounted();
}

void ProjectEditorWorkspaceExit::rebuildIfMounted()
{
    if (mounted() && m_hooks.rebuild)
        m_hooks.rebuild();
}

bool ProjectEditorWorkspaceExit::refusesPop() const
{
    const State& s = *m_state;
    return !s.leaveStarted && !s.systemExitAllowed;
}

bool ProjectEditorWorkspaceExit::blocksSystemExitDuringWorkspaceLeave() const
{
    const State& s = *m_state;
    if (s.systemExitAllowed)
        return false;
    if (s.leaveStarted || s.workspaceExitInProgress || s.workspaceExitFlowActive)
        return true;
    return s.leavingWorkspace;
}

bool ProjectEditorWorkspaceExit::allowPop()
{
    const State& s = *m_state;
    if (s.leaveStarted)
        return true;
    const bool aiBusy = m_hooks.aiBusy && m_hooks.aiBusy();
    if (!s.workspaceExitInProgress && !s.workspaceExitFlowActive && !aiBusy)
        return true;
    if (!s.leavingWorkspace && !s.workspaceExitInProgress && !s.workspaceExitFlowActive)
        GuardedScope::start(handleWorkspaceExit(WorkspaceExitKind::leaveToDashboard));
    return false;
}

AppExitResponse ProjectEditorWorkspaceExit::didRequestAppExit()
{
    if (m_state->systemExitAllowed || !mounted())
        return AppExitResponse::exit;
    if (!blocksSystemExitDuringWorkspaceLeave())
        GuardedScope::start(handleWorkspaceExit(WorkspaceExitKind::quitApp));
    return AppExitResponse::cancel;
}

QString ProjectEditorWorkspaceExit::busyAiMessage(WorkspaceExitKind kind, bool isolatedEditsPending)
{
    QString message = kind == WorkspaceExitKind::quitApp
        ? QStringLiteral("Orvane AI is still responding. Wait for it to finish, or quit now — you can retry the "
                         "message later.")
        : QStringLiteral("Orvane AI is still responding. Wait for it to finish, or go back to Projects now — you can "
                         "retry the message later.");
    if (isolatedEditsPending)
        message += QStringLiteral(" Isolated agent edits that were not applied will be discarded.");
    return message;
}

QCoro::Task<void> ProjectEditorWorkspaceExit::handleWorkspaceExit(WorkspaceExitKind kind)
{
    State& s = *m_state;
    if (s.leaveStarted || s.workspaceExitInProgress || s.workspaceExitFlowActive)
        co_return;
    s.workspaceExitInProgress = true;
    s.workspaceExitFlowActive = true;
    rebuildIfMounted();
    std::exception_ptr failure;
    try {
        auto flow = runExitFlow(kind);
        co_await flow;
    } catch (...) {
        failure = std::current_exception();
    }
    s.workspaceExitFlowActive = false;
    if (!s.leavingWorkspace)
        s.workspaceExitInProgress = false;
    if (mounted() && !s.leaveStarted && m_hooks.rebuild)
        m_hooks.rebuild();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ProjectEditorWorkspaceExit::runExitFlow(WorkspaceExitKind kind)
{
    // The user waits here on purpose: no bound, nothing is dropped.
    if (m_hooks.flushPendingDiskSaves) {
        auto flush = m_hooks.flushPendingDiskSaves();
        co_await flush;
    }
    if (m_hooks.persistOpenEditorFilesNow)
        m_hooks.persistOpenEditorFilesNow();
    m_state->flushedThisExit = true;

    const bool aiBusy = m_hooks.aiBusy && m_hooks.aiBusy();
    const bool isolated = m_hooks.isolatedEditsPending && m_hooks.isolatedEditsPending();
    const bool quit = kind == WorkspaceExitKind::quitApp;

    if (!aiBusy && !isolated) {
        if (quit) {
            WorkspaceExitQuestion question;
            question.title = QStringLiteral("Close %1?").arg(AppConstant::appName);
            question.message = QStringLiteral("Are you sure you want to close the app?");
            question.confirmLabel = QStringLiteral("Yes");
            question.cancelLabel = QStringLiteral("No");
            auto asking = m_hooks.confirm(question);
            const bool yes = co_await asking;
            if (!yes || !mounted())
                co_return;
        }
        suspendEditorLockSession();
        auto completing = completeWorkspaceExit(kind);
        co_await completing;
        co_return;
    }
    if (!aiBusy) {
        WorkspaceExitQuestion question;
        question.title = QStringLiteral("Isolated agent edits not applied");
        question.message = QStringLiteral("Some conversations have agent changes in isolated worktrees. Leaving will "
                                          "discard those edits unless you apply them first.");
        question.confirmLabel = quit ? QStringLiteral("Discard and quit") : QStringLiteral("Discard and leave");
        question.cancelLabel = QStringLiteral("Cancel");
        question.warning = true;
        auto asking = m_hooks.confirm(question);
        const bool yes = co_await asking;
        if (!yes || !mounted())
            co_return;
        if (m_hooks.discardAllWorktreesForProject) {
            auto discarding = m_hooks.discardAllWorktreesForProject();
            co_await discarding;
        }
        auto completing = completeWorkspaceExit(kind);
        co_await completing;
        co_return;
    }
    if (!m_hooks.confirmBusyAi || !mounted())
        co_return;
    auto asking = m_hooks.confirmBusyAi(kind, isolated);
    const LeaveWorkspaceAction action = co_await asking;
    if (!mounted() || action != LeaveWorkspaceAction::leaveWithoutSaving)
        co_return;
    const QString detail = quit
        ? QStringLiteral("Orvane AI is still working. Stopping the turn, then quitting. Your files on disk stay as "
                         "they are.")
        : QStringLiteral("Orvane AI is still working. Stopping the turn, then returning to Projects. Your files on "
                         "disk stay as they are.");
    auto finish = [this, kind, isolated]() { return finishLeave(kind, isolated); };
    if (m_hooks.runTaskProgress) {
        auto running = m_hooks.runTaskProgress(finish, QStringLiteral("Stopping Orvane AI…"), detail);
        co_await running;
    } else {
        auto running = finish();
        co_await running;
    }
}

QCoro::Task<void> ProjectEditorWorkspaceExit::finishLeave(WorkspaceExitKind kind, bool isolatedEditsPending)
{
    suspendEditorLockSession();
    auto aborting = abortAiForWorkspaceLeave();
    co_await aborting;
    if (!mounted()) {
        auto completing = completeWorkspaceExit(kind);
        co_await completing;
        co_return;
    }
    if (isolatedEditsPending && m_hooks.discardAllWorktreesForProject) {
        auto discarding = m_hooks.discardAllWorktreesForProject();
        co_await discarding;
        if (!mounted()) {
            auto completing = completeWorkspaceExit(kind);
            co_await completing;
            co_return;
        }
    }
    if (kind == WorkspaceExitKind::leaveToDashboard)
        markLeavingWorkspace();
    if (mounted() && m_hooks.updateTaskProgress)
        m_hooks.updateTaskProgress(kind == WorkspaceExitKind::quitApp ? QStringLiteral("Leaving Orvane Rezidez…")
                                                                      : QStringLiteral("Returning to Projects…"));
    auto completing = completeWorkspaceExit(kind);
    co_await completing;
}

QCoro::Task<void> ProjectEditorWorkspaceExit::abortAiForWorkspaceLeave()
{
    auto aborting = awaitIgnoringFailure("stopping the assistant", m_hooks.abortActiveTurnForWorkspaceLeave,
                                         aiAbortTimeout);
    co_await aborting;
}

QCoro::Task<void> ProjectEditorWorkspaceExit::completeWorkspaceExit(WorkspaceExitKind kind)
{
    suspendEditorLockSession();
    if (kind == WorkspaceExitKind::leaveToDashboard) {
        auto leaving = performLeaveWorkspace();
        co_await leaving;
        co_return;
    }
    const Hooks hooks = m_hooks; // the view may go while the quit runs
    callIgnoringFailure("dismissing the task progress", hooks.dismissTaskProgress);
    auto previews = awaitIgnoringFailure("stopping previews", hooks.stopAllPreviewBuilds);
    co_await previews;
    m_state->systemExitAllowed = true;
    markLeavingWorkspace();
    auto lock = awaitIgnoringFailure("stopping the edit lock", hooks.stopEditorLockSession, sessionStopTimeout);
    co_await lock;
    auto presence = awaitIgnoringFailure("stopping presence", hooks.stopEditorPresenceSession, sessionStopTimeout);
    co_await presence;
    // Language servers are child processes: detach them so none outlives the app.
    auto detaching = awaitIgnoringFailure("detaching the language services", hooks.detachEditorLanguage,
                                          sessionStopTimeout);
    co_await detaching;
    callIgnoringFailure("lifting the close prevention", hooks.liftClosePrevention);
    callIgnoringFailure("exiting the application", hooks.exitApplication);
    callIgnoringFailure("destroying the window", hooks.destroyWindow);
    if (hooks.endProcess)
        hooks.endProcess(0);
}

QCoro::Task<void> ProjectEditorWorkspaceExit::flushBounded()
{
    if (m_state->flushedThisExit)
        co_return;
    m_state->flushedThisExit = true;
    auto flushing = awaitIgnoringFailure("flushing pending saves", m_hooks.flushPendingDiskSaves, leaveFlushTimeout);
    co_await flushing;
    callIgnoringFailure("persisting the open tabs", m_hooks.persistOpenEditorFilesNow);
}

QCoro::Task<void> ProjectEditorWorkspaceExit::performLeaveWorkspace()
{
    if (m_state->leaveStarted)
        co_return;
    m_state->leaveStarted = true;
    markLeavingWorkspace();
    rebuildIfMounted();
    auto flushing = flushBounded();
    co_await flushing;
    auto leaving = performLeaveWorkspaceAsync();
    co_await leaving;
}

QCoro::Task<void> ProjectEditorWorkspaceExit::performLeaveWorkspaceAsync()
{
    const Hooks hooks = m_hooks; // popping the view may end this object
    const std::optional<QString> projectId = hooks.selectedProjectId ? hooks.selectedProjectId() : std::nullopt;
    const bool wasMounted = mounted();
    try {
        callIgnoringFailure("dismissing the task progress", hooks.dismissTaskProgress);
        if (hooks.endOfFrame) {
            auto frame = hooks.endOfFrame();
            co_await frame;
        }
        if ((!hooks.mounted || hooks.mounted()) && hooks.popView)
            hooks.popView();
        if (hooks.clearProject)
            hooks.clearProject();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("ProjectEditorView: leave teardown failed — ")
                                  + ErrorText::of(std::current_exception());
        if (wasMounted && (!hooks.mounted || hooks.mounted()))
            callIgnoringFailure("going to the dashboard", hooks.goToDashboard);
        callIgnoringFailure("clearing the project", hooks.clearProject);
    }
    GuardedScope::start(tearDownEditorWorkspaceAfterNavigate(hooks, projectId));
}

QCoro::Task<void> ProjectEditorWorkspaceExit::tearDownEditorWorkspaceAfterNavigate(Hooks hooks,
                                                                                   std::optional<QString> projectId)
{
    // Another project opened meanwhile keeps its bindings: check before each group.
    if (!noProjectSelected(hooks))
        co_return;
    auto aborting =
        awaitIgnoringFailure("stopping the assistant", hooks.abortActiveTurnForWorkspaceLeave, aiAbortTimeout);
    co_await aborting;
    if (!noProjectSelected(hooks))
        co_return;
    startStop(hooks.stopEditorLockSession, "stopping the edit lock");
    startStop(hooks.stopEditorPresenceSession, "stopping presence");
    if (projectId && hooks.clearUncleanEditorSession)
        callIgnoringFailure("clearing the unclean session", [&] { hooks.clearUncleanEditorSession(*projectId); });
    auto previews = awaitIgnoringFailure("stopping previews", hooks.stopAllPreviewBuilds);
    co_await previews;
    if (!noProjectSelected(hooks))
        co_return;
    // Saves queued after the leave's own flush (a late edit, a debounce that
    // fired during the navigation) must reach disk before the session resets.
    auto flushing =
        awaitIgnoringFailure("flushing pending saves", hooks.flushPendingDiskSaves, leaveFlushTimeout);
    co_await flushing;
    if (!noProjectSelected(hooks))
        co_return;
    callIgnoringFailure("stopping the remote watch", hooks.stopWatchingRemoteChanges);
    callIgnoringFailure("resetting the agent workspace", hooks.resetCursorWorkspace);
    auto resetting = awaitIgnoringFailure("resetting the editor session", hooks.resetEditorState);
    co_await resetting;
    callIgnoringFailure("clearing the project skills", hooks.clearSkillsForClosedProject);
    callIgnoringFailure("resetting the chat session", hooks.resetChatSessionState);
    auto detaching = awaitIgnoringFailure("detaching the language services", hooks.detachEditorLanguage);
    co_await detaching;
}

void ProjectEditorWorkspaceExit::markLeavingWorkspace()
{
    if (m_state->leavingWorkspace)
        return;
    suspendEditorLockSession();
    m_state->leavingWorkspace = true;
    rebuildIfMounted();
}

void ProjectEditorWorkspaceExit::suspendEditorLockSession()
{
    m_state->editorSessionProjectId.reset();
    startStop(m_hooks.stopEditorLockSession, "stopping the edit lock");
    startStop(m_hooks.stopEditorPresenceSession, "stopping presence");
}
