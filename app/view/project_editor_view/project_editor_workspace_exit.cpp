/*
 * Takes the user out of the project editor, either to the dashboard or by ending the process.
 * handleWorkspaceExit admits one flow at a time; runExitFlow saves, asks its questions and picks a
 * branch, and completeWorkspaceExit does the actual leaving. The flags in State tie these steps to
 * allowPop and didRequestAppExit, which read them to let a request through, refuse it or start a
 * flow. Teardown steps mostly run through two helpers that log a failure and carry on. On the
 * dashboard route the view is popped first, and a detached static coroutine then unbinds the
 * editor.
 */
#include "view/project_editor_view/project_editor_workspace_exit.h"

#include "infra/app_constant/app_constant.h"
#include "infra/clock/app_timeout.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"

#include <QDebug>

namespace {

// Reads std::current_exception(), so it must be called from inside a catch block, as both helpers
// below do.
void logIgnored(const char* step)
{
    qCWarning(lcProject).noquote() << QStringLiteral("ProjectEditorView: %1 failed: ").arg(QLatin1String(step))
                             + ErrorText::of(std::current_exception());
}

// Awaits `make()` within `limit` (none when zero); failures and time-outs are
// logged and dropped.
QCoro::Task<void> awaitIgnoringFailure(const char* step, std::function<QCoro::Task<void>()> make,
                                       std::chrono::milliseconds limit = std::chrono::milliseconds::zero())
{
    // make() is called inside the try as well, so an exception thrown before a task even exists is
    // logged like one that comes out of the await. The callable is a by-value parameter and lives
    // in the coroutine frame, which keeps its captures alive across the suspension.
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

// The synchronous counterpart. The action has finished by the time this returns, so a reference is
// enough here and callers may capture locals by reference.
void callIgnoringFailure(const char* step, const std::function<void()>& action)
{
    try {
        action();
    } catch (...) {
        logIgnored(step);
    }
}

// Starts the stop without waiting for it. The callable is moved into the coroutine, so it outlives
// this call, and two stops started in a row have no guaranteed order of completion.
void startStop(std::function<QCoro::Task<void>()> stop, const char* step)
{
    GuardedScope::start(awaitIgnoringFailure(step, std::move(stop)));
}

// The edit lock and presence stop on their own, each ignoring its failure.
void startSessionStops(const std::shared_ptr<EditorSessions>& sessions)
{
    // Each lambda holds its own shared_ptr, which keeps the sessions object alive until the
    // detached stop ends, even when the view goes first. No limit is passed, so these stops may
    // take as long as they need.
    startStop([sessions] { return sessions->stopLockSession(); }, "stopping the edit lock");
    startStop([sessions] { return sessions->stopPresenceSession(); }, "stopping presence");
}

// The uid is copied out, so the result stays valid after the selection is cleared.
std::optional<QString> selectedProjectId(EditorSelection& selection)
{
    const std::optional<ProjectModel> project = selection.selectedProject();
    return project ? std::optional<QString>(project->uid) : std::nullopt;
}

bool noProjectSelected(EditorSelection& selection)
{
    return !selectedProjectId(selection).has_value();
}

} // namespace

ProjectEditorWorkspaceExit::ProjectEditorWorkspaceExit(Neighbours neighbours)
    : m_n(std::move(neighbours)), m_state(std::make_shared<State>())
{
}

bool ProjectEditorWorkspaceExit::mounted() const
{
    return m_n.screen->mounted();
}

void ProjectEditorWorkspaceExit::rebuildIfMounted()
{
    if (mounted())
        m_n.screen->rebuild();
}

bool ProjectEditorWorkspaceExit::refusesPop() const
{
    // A pop is refused from the start, before any exit begins; only a started leave or a permitted
    // quit turns this to false.
    const State& s = *m_state;
    return !s.leaveStarted && !s.systemExitAllowed;
}

bool ProjectEditorWorkspaceExit::blocksSystemExitDuringWorkspaceLeave() const
{
    const State& s = *m_state;
    // Must come before the other flags: a quit sets systemExitAllowed while its own flow is still
    // active, and the checks below would otherwise make it block itself.
    if (s.systemExitAllowed)
        return false;
    if (s.leaveStarted || s.workspaceExitInProgress || s.workspaceExitFlowActive)
        return true;
    return s.leavingWorkspace;
}

bool ProjectEditorWorkspaceExit::allowPop()
{
    const State& s = *m_state;
    // performLeaveWorkspaceAsync pops the view after leaveStarted is set, so a guard that still
    // refused at this point would stop the leave's own navigation.
    if (s.leaveStarted)
        return true;
    const bool aiBusy = this->aiBusy();
    if (!s.workspaceExitInProgress && !s.workspaceExitFlowActive && !aiBusy)
        return true;
    // With no exit running, this point is reached only because the assistant is busy. The flow
    // started here asks before it stops the turn, and pops the view itself later, so this request
    // is refused either way. While an exit is already running, the request is just dropped.
    if (!s.leavingWorkspace && !s.workspaceExitInProgress && !s.workspaceExitFlowActive)
        GuardedScope::start(handleWorkspaceExit(WorkspaceExitKind::leaveToDashboard));
    return false;
}

AppExitResponse ProjectEditorWorkspaceExit::didRequestAppExit()
{
    // With no screen there is nobody to ask, so the application may close. Otherwise the request
    // is cancelled even when this call starts the quit flow, because that flow asks its questions
    // asynchronously and ends the process itself.
    if (m_state->systemExitAllowed || !mounted())
        return AppExitResponse::exit;
    if (!blocksSystemExitDuringWorkspaceLeave())
        GuardedScope::start(handleWorkspaceExit(WorkspaceExitKind::quitApp));
    return AppExitResponse::cancel;
}

bool ProjectEditorWorkspaceExit::aiBusy() const
{
    return m_n.assistant->hasPendingChatTurnWork() || m_n.assistant->optimizingPrompt();
}

QCoro::Task<void> ProjectEditorWorkspaceExit::handleWorkspaceExit(WorkspaceExitKind kind)
{
    State& s = *m_state;
    if (s.leaveStarted || s.workspaceExitInProgress || s.workspaceExitFlowActive)
        co_return;
    // Both flags are set before the first co_await, so a second request that arrives while a
    // dialog is open returns at the check above instead of opening another.
    s.workspaceExitInProgress = true;
    s.workspaceExitFlowActive = true;
    rebuildIfMounted();
    std::exception_ptr failure;
    try {
        auto flow = runExitFlow(kind);
        co_await flow;
    } catch (...) {
        // The exception is kept rather than left to escape, so that the flags are reset and the
        // screen rebuilt before the caller sees it.
        failure = std::current_exception();
    }
    s.workspaceExitFlowActive = false;
    // After "Stay" or "Cancel" leavingWorkspace is still false, so both flags clear and the user
    // can try again. Once the leave is committed, workspaceExitInProgress stays set and later
    // requests keep being turned away.
    if (!s.leavingWorkspace)
        s.workspaceExitInProgress = false;
    if (mounted() && !s.leaveStarted)
        m_n.screen->rebuild();
    if (failure)
        std::rethrow_exception(failure);
}

QString ProjectEditorWorkspaceExit::unsavedFilesMessage(const QList<EditorUnsavedFile>& files, WorkspaceExitKind kind)
{
    QString message = files.size() == 1 ? QStringLiteral("This file has changes that are not saved to disk:")
                                        : QStringLiteral("These files have changes that are not saved to disk:");
    // With seven files the loop lists the first five and the line after it adds "and 2 more". With
    // exactly five, all are listed and no count follows.
    for (qsizetype i = 0; i < files.size() && i < unsavedFilesListed; ++i)
        message += QStringLiteral("\n\u2022 %1 \u2014 %2").arg(files[i].path, files[i].reason);
    if (files.size() > unsavedFilesListed)
        message += QStringLiteral("\n\u2022 and %1 more").arg(files.size() - unsavedFilesListed);
    message += kind == WorkspaceExitKind::quitApp ? QStringLiteral("\nQuitting now loses these changes.")
                                                  : QStringLiteral("\nLeaving now loses these changes.");
    return message;
}

// Three branches follow the unsaved-files question: nothing pending completes at once, isolated
// edits alone are discarded after a confirmation, and a busy assistant goes through finishLeave
// under a progress display. A refused question or a vanished screen returns early, before any
// session is stopped.
QCoro::Task<void> ProjectEditorWorkspaceExit::runExitFlow(WorkspaceExitKind kind)
{
    // Saves first, bounded: a save that fails or hangs leaves its file among
    // the unsaved ones below instead of keeping the user in.
    const std::shared_ptr<EditorFiles> files = m_n.files;
    auto flush = awaitIgnoringFailure(
        "flushing pending saves", [files] { return files->flushPendingDiskSaves(); }, leaveFlushTimeout);
    co_await flush;
    callIgnoringFailure("persisting the open tabs", [files] { files->persistOpenEditorFilesNow(); });
    // Set even when the flush failed or timed out, so that flushBounded does not make the user
    // wait up to another five seconds. This flow does not read the flag itself, so a new attempt
    // after "Stay" saves again.
    m_state->flushedThisExit = true;

    const bool quit = kind == WorkspaceExitKind::quitApp;
    QList<EditorUnsavedFile> unsaved;
    callIgnoringFailure("listing unsaved files", [&] { unsaved = files->unsavedFiles(); });
    const bool askedAboutUnsaved = !unsaved.isEmpty();
    if (askedAboutUnsaved) {
        if (!mounted())
            co_return;
        WorkspaceExitQuestion question;
        question.title = QStringLiteral("Unsaved changes");
        question.message = unsavedFilesMessage(unsaved, kind);
        question.confirmLabel = QStringLiteral("Leave without saving");
        question.cancelLabel = QStringLiteral("Stay");
        question.warning = true;
        auto asking = m_n.prompts->confirm(question);
        const bool leave = co_await asking;
        // The screen can go while the dialog is open, so mounted() is checked again after the
        // answer, here and after the questions below.
        if (!leave || !mounted())
            co_return;
    }

    // Read only after the unsaved-files question, since a turn may have ended or begun while that
    // dialog was open.
    const bool aiBusy = this->aiBusy();
    const bool isolated = m_n.assistant->isolatedEditsPending();

    if (!aiBusy && !isolated) {
        // Whoever just chose to leave without saving is not asked again.
        if (quit && !askedAboutUnsaved) {
            WorkspaceExitQuestion question;
            question.title = QStringLiteral("Close %1?").arg(AppConstant::appName);
            question.message = QStringLiteral("Are you sure you want to close the app?");
            question.confirmLabel = QStringLiteral("Yes");
            question.cancelLabel = QStringLiteral("No");
            auto asking = m_n.prompts->confirm(question);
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
        auto asking = m_n.prompts->confirm(question);
        const bool yes = co_await asking;
        if (!yes || !mounted())
            co_return;
        // Not wrapped in the ignoring helper: a failure here reaches handleWorkspaceExit before
        // anything is completed, so the editor stays open and the error goes on to the caller.
        auto discarding = m_n.assistant->discardAllWorktreesForProject();
        co_await discarding;
        auto completing = completeWorkspaceExit(kind);
        co_await completing;
        co_return;
    }
    if (!mounted())
        co_return;
    auto asking = m_n.prompts->confirmBusyAi(kind, isolated);
    const LeaveWorkspaceAction action = co_await asking;
    // Only leaveWithoutSaving goes on; any other answer ends the flow with the turn still running.
    if (!mounted() || action != LeaveWorkspaceAction::leaveWithoutSaving)
        co_return;
    const QString detail = quit
        ? QStringLiteral("Orvane AI is still working. Stopping the turn, then quitting. Your files on disk stay as "
                         "they are.")
        : QStringLiteral("Orvane AI is still working. Stopping the turn, then returning to Projects. Your files on "
                         "disk stay as they are.");
    // A named local of this coroutine, so the callable and its captures last until the await on
    // the progress run has ended.
    auto finish = [this, kind, isolated]() { return finishLeave(kind, isolated); };
    auto running = m_n.prompts->runTaskProgress(finish, QStringLiteral("Stopping Orvane AI…"), detail);
    co_await running;
}

QCoro::Task<void> ProjectEditorWorkspaceExit::finishLeave(WorkspaceExitKind kind, bool isolatedEditsPending)
{
    suspendEditorLockSession();
    auto aborting = abortAiForWorkspaceLeave();
    co_await aborting;
    // The user has already confirmed by now, so a screen that went away does not cancel the exit
    // as it does in runExitFlow; it goes straight to completion.
    if (!mounted()) {
        auto completing = completeWorkspaceExit(kind);
        co_await completing;
        co_return;
    }
    if (isolatedEditsPending) {
        auto discarding = m_n.assistant->discardAllWorktreesForProject();
        co_await discarding;
        if (!mounted()) {
            auto completing = completeWorkspaceExit(kind);
            co_await completing;
            co_return;
        }
    }
    // A quit is marked later, in completeWorkspaceExit, once systemExitAllowed is set.
    if (kind == WorkspaceExitKind::leaveToDashboard)
        markLeavingWorkspace();
    if (mounted())
        m_n.prompts->updateTaskProgress(kind == WorkspaceExitKind::quitApp
                                            ? QStringLiteral("Leaving Orvane Rezidez…")
                                            : QStringLiteral("Returning to Projects…"));
    auto completing = completeWorkspaceExit(kind);
    co_await completing;
}

QCoro::Task<void> ProjectEditorWorkspaceExit::abortAiForWorkspaceLeave()
{
    const std::shared_ptr<EditorAssistant> assistant = m_n.assistant;
    // A turn that does not stop within five seconds is logged and left behind, so it cannot hold
    // up the exit. The local shared_ptr keeps the assistant alive for the wait.
    auto aborting = awaitIgnoringFailure(
        "stopping the assistant", [assistant] { return assistant->abortActiveTurnForWorkspaceLeave(); },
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
    const Neighbours n = m_n; // the view may go while the quit runs
    callIgnoringFailure("dismissing the task progress", [&n] { n.prompts->dismissTaskProgress(); });
    // No limit is passed here, unlike for the three stops below, so the quit waits until the
    // preview builds have stopped.
    auto previews =
        awaitIgnoringFailure("stopping previews", [&n] { return n.toolchain->stopAllPreviewBuilds(); });
    co_await previews;
    // From here didRequestAppExit answers exit, so a close request that arrives during the
    // shutdown is let through. It is set before markLeavingWorkspace, whose rebuild then already
    // sees the new state.
    m_state->systemExitAllowed = true;
    markLeavingWorkspace();
    // markLeavingWorkspace has just started the same stops without waiting. Awaiting them here
    // gives them time before the process ends: two seconds each for lock, presence and language
    // services, so about six at worst.
    auto lock = awaitIgnoringFailure(
        "stopping the edit lock", [&n] { return n.sessions->stopLockSession(); }, sessionStopTimeout);
    co_await lock;
    auto presence = awaitIgnoringFailure(
        "stopping presence", [&n] { return n.sessions->stopPresenceSession(); }, sessionStopTimeout);
    co_await presence;
    // Language servers are child processes: detach them so none outlives the app.
    auto detaching = awaitIgnoringFailure(
        "detaching the language services", [&n] { return n.workspace->detachEditorLanguage(); },
        sessionStopTimeout);
    co_await detaching;
    callIgnoringFailure("lifting the close prevention", [&n] { n.application->liftClosePrevention(); });
    callIgnoringFailure("exiting the application", [&n] { n.application->exitApplication(); });
    callIgnoringFailure("destroying the window", [&n] { n.application->destroyWindow(); });
    // Reached even if lifting the prevention, exiting and destroying the window all threw, since
    // each of those failures is only logged.
    n.application->endProcess(0);
}

QCoro::Task<void> ProjectEditorWorkspaceExit::flushBounded()
{
    // After runExitFlow the flag is already set and this returns at once. The flush runs here when
    // performLeaveWorkspace is called directly, without the questions.
    if (m_state->flushedThisExit)
        co_return;
    m_state->flushedThisExit = true;
    const std::shared_ptr<EditorFiles> files = m_n.files;
    auto flushing = awaitIgnoringFailure(
        "flushing pending saves", [files] { return files->flushPendingDiskSaves(); }, leaveFlushTimeout);
    co_await flushing;
    callIgnoringFailure("persisting the open tabs", [files] { files->persistOpenEditorFilesNow(); });
}

QCoro::Task<void> ProjectEditorWorkspaceExit::performLeaveWorkspace()
{
    if (m_state->leaveStarted)
        co_return;
    // Set before the first await and never cleared, so the leave runs once per object. It also
    // opens allowPop for the navigation that follows.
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
    const Neighbours n = m_n; // popping the view may end this object
    // Taken before clearProject() below, after which the teardown could no longer learn which
    // project was open.
    const std::optional<QString> projectId = selectedProjectId(*n.selection);
    const bool wasMounted = mounted();
    try {
        callIgnoringFailure("dismissing the task progress", [&n] { n.prompts->dismissTaskProgress(); });
        auto frame = n.screen->endOfFrame();
        co_await frame;
        // Checked again because the screen may have been unmounted while the frame was awaited.
        if (n.screen->mounted())
            n.screen->popView();
        // The teardown goes ahead only while no project is selected. If this project stayed
        // selected, it would take it for a newly opened one and return at its first check, which
        // is why the catch block clears the selection too.
        n.selection->clearProject();
    } catch (...) {
        qCDebug(lcProject).noquote() << QStringLiteral("ProjectEditorView: leave teardown failed — ")
                                  + ErrorText::of(std::current_exception());
        if (wasMounted && n.screen->mounted())
            callIgnoringFailure("going to the dashboard", [&n] { n.screen->goToDashboard(); });
        callIgnoringFailure("clearing the project", [&n] { n.selection->clearProject(); });
    }
    // Started rather than awaited, because this object may already be gone. The function is static
    // and takes its arguments by value, so it needs nothing from the view.
    GuardedScope::start(tearDownEditorWorkspaceAfterNavigate(n, projectId));
}

QCoro::Task<void> ProjectEditorWorkspaceExit::tearDownEditorWorkspaceAfterNavigate(Neighbours n,
                                                                                   std::optional<QString> projectId)
{
    EditorSelection& selection = *n.selection;
    // Another project opened meanwhile keeps its bindings: check before each group.
    if (!noProjectSelected(selection))
        co_return;
    // When the leave came through finishLeave, the turn was already aborted once; after a direct
    // performLeaveWorkspace this is the first attempt. The abort therefore has to cope with there
    // being no turn left to stop.
    auto aborting = awaitIgnoringFailure(
        "stopping the assistant", [&n] { return n.assistant->abortActiveTurnForWorkspaceLeave(); }, aiAbortTimeout);
    co_await aborting;
    if (!noProjectSelected(selection))
        co_return;
    startSessionStops(n.sessions);
    // Without an id no project was open when the leave began, so there is no session record to
    // clear.
    if (projectId)
        callIgnoringFailure("clearing the unclean session", [&] { n.files->clearUncleanEditorSession(*projectId); });
    auto previews = awaitIgnoringFailure("stopping previews", [&n] { return n.toolchain->stopAllPreviewBuilds(); });
    co_await previews;
    if (!noProjectSelected(selection))
        co_return;
    // Saves queued after the leave's own flush (a late edit, a debounce that
    // fired during the navigation) must reach disk before the session resets.
    auto flushing = awaitIgnoringFailure(
        "flushing pending saves", [&n] { return n.files->flushPendingDiskSaves(); }, leaveFlushTimeout);
    co_await flushing;
    if (!noProjectSelected(selection))
        co_return;
    callIgnoringFailure("stopping the remote watch", [&n] { n.files->stopWatchingRemoteChanges(); });
    callIgnoringFailure("resetting the agent workspace", [&n] { n.workspace->resetCursorWorkspace(); });
    // Neither the reset nor the detaching below has a time limit; the navigation is already over,
    // so a slow one keeps no dialog open.
    auto resetting =
        awaitIgnoringFailure("resetting the editor session", [&n] { return n.files->resetEditorState(); });
    co_await resetting;
    callIgnoringFailure("clearing the project skills", [&n] { n.assistantContext->clearSkillsForClosedProject(); });
    callIgnoringFailure("resetting the chat session", [&n] { n.assistant->resetChatSessionState(); });
    auto detaching =
        awaitIgnoringFailure("detaching the language services", [&n] { return n.workspace->detachEditorLanguage(); });
    co_await detaching;
}

void ProjectEditorWorkspaceExit::markLeavingWorkspace()
{
    // Later calls do nothing. The flag is set before the rebuild so that the screen is drawn in
    // its leaving state.
    if (m_state->leavingWorkspace)
        return;
    suspendEditorLockSession();
    m_state->leavingWorkspace = true;
    rebuildIfMounted();
}

// One exit can come here several times: an idle quit does so from runExitFlow,
// completeWorkspaceExit and markLeavingWorkspace, then awaits both stops once more.
// stopLockSession and stopPresenceSession must therefore accept repeated calls.
void ProjectEditorWorkspaceExit::suspendEditorLockSession()
{
    m_state->editorSessionProjectId.reset();
    startSessionStops(m_n.sessions);
}
