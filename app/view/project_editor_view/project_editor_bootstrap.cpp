/*
 * Opens a project as one coroutine of ordered awaits, and turns later session, lifecycle and focus
 * events into calls on the neighbours. bootstrapWorkspace records the project id and queues
 * runBootstrap for after the next frame; a repeated call with the same id takes a short path
 * instead. The object can be destroyed during an await, so code that resumes tests a lifetime
 * token before it touches a member, and then usually the mounted or leaving state. One timer holds
 * disk reloads back while the assistant is at work.
 */
#include "view/project_editor_view/project_editor_bootstrap.h"

#include "services/ai/context/orvane_skill_content_loader.h"
#include "infra/async/shared_future.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "view/project_editor_view/project_editor_workspace_exit.h"
#include "infra/logging/log_categories.h"

#include <QDebug>

namespace {

// Text of nothing but whitespace counts as missing: "  " gives none, while " u1 " gives "u1".
std::optional<QString> trimmedOrNone(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

ProjectEditorBootstrap::ProjectEditorBootstrap(Neighbours neighbours, ProjectEditorWorkspaceExit& exit)
    : m_n(std::move(neighbours)), m_exit(exit)
{
}

ProjectEditorBootstrap::~ProjectEditorBootstrap()
{
    // The lifetime ends before the timer is stopped, so whatever still holds a token already sees
    // it as dead during the rest of the teardown.
    m_lifetime.end();
    if (m_deferredDiskReloadTimer)
        m_deferredDiskReloadTimer->stop();
}

bool ProjectEditorBootstrap::mounted() const
{
    // Code that resumes after a wait must test its own token first: this method reads members and
    // cannot be called on a destroyed object.
    return m_lifetime.token() && m_n.screen->mounted();
}

bool ProjectEditorBootstrap::leaving() const
{
    // The bootstrap steps use this wider test, while the event handlers below ask for
    // leavingWorkspace alone.
    return m_exit.leavingWorkspace() || m_exit.leaveStarted();
}

void ProjectEditorBootstrap::queuePostFrame(std::function<void()> action)
{
    if (m_postFrameQueued)
        return;
    m_postFrameQueued = true;
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto run = [this, alive, action = std::move(action)] {
        if (!alive)
            return;
        // Lowered before the action runs, so the action may itself queue the next one. It is
        // lowered as well when the screen is gone and the action is skipped.
        m_postFrameQueued = false;
        if (mounted())
            action();
    };
    m_n.screen->afterFrame(std::move(run));
}

void ProjectEditorBootstrap::afterFirstFrame()
{
    if (!mounted() || m_exit.leavingWorkspace())
        return;
    const std::optional<ProjectModel> project = m_n.selection->selectedProject();
    if (!project) {
        m_n.screen->popView();
        return;
    }
    const EditorSignedInUser user = m_n.selection->signedInUser();
    // Without a usable user id the integration refresh is skipped, but the prefetch below still
    // runs.
    if (const auto uid = trimmedOrNone(user.id))
        m_n.workbench->refreshIntegration(*uid, *project);
    m_n.assistantContext->prefetchOtherProjectsForComposer(project->uid);
}

void ProjectEditorBootstrap::noProjectSelected()
{
    // This check goes straight to the screen and not through queuePostFrame, so it neither takes
    // the single slot nor is dropped when the slot is in use. The selection is asked again after
    // the frame, because a project may have been chosen in the meantime.
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto check = [this, alive] {
        if (!alive || !mounted())
            return;
        if (m_n.selection->selectedProject())
            return;
        m_n.screen->goToDashboard();
    };
    m_n.screen->afterFrame(std::move(check));
}

void ProjectEditorBootstrap::bootstrapWorkspace(const ProjectModel& project, const std::optional<QString>& userId)
{
    if (leaving())
        return;
    // The id is recorded when an opening begins, not when it ends, so this short path also runs
    // while the full sequence is still under way. The calls here must therefore tolerate
    // repetition.
    if (m_bootstrappedProjectId == project.uid) {
        m_n.assistant->ensureChatSessionForOpenProject();
        GuardedScope::start(preloadProjectSkills(project));
        m_n.assistantContext->ensureStackInfrastructureForOpenProject();
        return;
    }
    m_bootstrappedProjectId = project.uid;
    // Called now and not in the queued action, so that no chat is made during the frame in
    // between, which loadChatForProject would later drop.
    m_n.assistant->beginProjectOpen();
    queuePostFrame([this, project, userId] { GuardedScope::start(runBootstrap(project, userId)); });
}

// The parameters are taken by value: the coroutine outlives the call that started it, and
// references would not survive the first await.
QCoro::Task<void> ProjectEditorBootstrap::runBootstrap(ProjectModel project, std::optional<QString> userId)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    if (!mounted() || leaving())
        co_return;
    // 1. The project type's toolchain.
    auto ensuring = m_n.toolchain->ensureRuntimeReady(project.typeId);
    const bool ready = co_await ensuring;
    if (!alive || !mounted() || leaving())
        co_return;
    if (!ready) {
        auto leavingTask = m_exit.performLeaveWorkspace();
        co_await leavingTask;
        co_return;
    }
    // 2. The signed-in user.
    const EditorSignedInUser user = m_n.selection->signedInUser();
    // 3. Edit lock and presence, once per project.
    if (m_exit.editorSessionProjectId() != project.uid) {
        // Stored before the lock is awaited, so another run for the same project skips this block
        // even while the lock is still being taken.
        m_exit.setEditorSessionProjectId(project.uid);
        auto locking = m_n.sessions->startLockSession(user.id, project);
        co_await locking;
        if (!alive)
            co_return;
        const QString displayName = user.displayName.value_or(QStringLiteral("User"));
        // Asked after the lock session has started, because presence announces whether the lock
        // lets this user edit.
        const bool canEdit = m_n.sessions->canEditProject();
        const bool support = m_n.selection->openedAsSupport();
        auto announcing = m_n.sessions->startPresenceSession(displayName, canEdit, support, user.id, project);
        co_await announcing;
        if (!alive || !mounted() || leaving())
            co_return;
    }
    // 4. The agent runtime.
    auto resetting = m_n.toolchain->resetRuntimeForProjectOpen(project.uid);
    co_await resetting;
    if (!alive || !mounted())
        co_return;
    // 5. The folder on disk becomes the session's source of truth.
    auto choosing = chooseDiskSourceOfTruth(project, userId);
    co_await choosing;
    if (!alive || !mounted())
        co_return;
    // 6. Source control.
    const std::optional<QString> root = m_n.folder->sessionRoot();
    auto attaching = m_n.sourceControl->attachGit(project.uid, root);
    co_await attaching;
    if (!alive || !mounted())
        co_return;
    m_n.sourceControl->fetchRemotesInBackground();
    // 7. The agent's workspace.
    m_n.workspace->attachCursorWorkspace(root);
    GuardedScope::start(m_n.workspace->refreshCursorStatus());
    // 8. The language services, once the folder is ready for analysis.
    SharedFuture<bool> readiness = startShared(readinessChain(project.typeId));
    // 9. Skills, then the assistant and the workbench.
    auto preloading = preloadProjectSkills(project);
    // The language chain started above runs alongside this preload, so a slow analysis of the
    // folder does not hold up the skills.
    const bool skillsLoaded = co_await preloading;
    if (!alive || !mounted())
        co_return;
    if (!skillsLoaded) {
        auto leavingTask = m_exit.performLeaveWorkspace();
        co_await leavingTask;
        co_return;
    }
    m_n.assistant->loadChatForProject();
    m_n.assistantContext->ensureStackInfrastructureForOpenProject();
    m_n.workbench->ensureCommandsRegistered();
    m_n.workbench->reloadExtensionHost(root);
    // The result is awaited but not used: when the chain yields false, the project stays open
    // without language services attached.
    auto waiting = readiness.wait();
    co_await waiting;
}

// Yields false when there is no folder to analyse or the screen is gone. The services attach to
// the folder the readiness step returned, not to the session root read earlier.
QCoro::Task<bool> ProjectEditorBootstrap::readinessChain(QString projectTypeId)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto readying = m_n.workspace->ensureReadyForAnalysis();
    const std::optional<QString> analysisRoot = co_await readying;
    if (!analysisRoot || !alive || !mounted())
        co_return false;
    auto attaching = m_n.workspace->attachEditorLanguage(*analysisRoot, projectTypeId);
    co_await attaching;
    co_return true;
}

// Without a user id just the project's linked path is considered. With one, the linked path is
// tried first and the member's managed copy is the fallback. The method can end with no folder
// enabled, and the bootstrap goes on regardless.
QCoro::Task<void> ProjectEditorBootstrap::chooseDiskSourceOfTruth(ProjectModel project, std::optional<QString> userId)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    // The coroutine keeps its own share of the folder neighbour, so the lambda does not reach it
    // through this object.
    const std::shared_ptr<EditorProjectFolder> disk = m_n.folder;
    auto matches = [&disk, &project](const QString& folder) {
        return !folder.isEmpty() && disk->folderMatchesProject(folder, project);
    };
    const QString localPath = project.localDiskPath.value_or(QString()).trimmed();
    if (!userId || userId->isEmpty()) {
        auto restoring = disk->restoreProjectPathIfExists(project.localDiskPath, project.uid);
        co_await restoring;
        if (!alive)
            co_return;
        if (project.localDiskPath && matches(*project.localDiskPath))
            disk->enableDiskSourceOfTruth(*project.localDiskPath);
        co_return;
    }
    // A linked /work/app/lib becomes /work/app if that is the supported root holding it; with no
    // such root the linked path itself is tried. Without a link the candidate stays empty, which
    // matches rejects.
    QString candidate;
    if (!localPath.isEmpty())
        candidate = disk->resolveSupportedProjectRoot(localPath).value_or(localPath);
    if (matches(candidate)) {
        disk->saveMemberDiskPath(candidate, *userId, project.uid);
        disk->enableDiskSourceOfTruth(candidate);
        co_return;
    }
    auto ensuring = disk->ensureLocalWorkspace(*userId, project);
    const std::optional<QString> folder = co_await ensuring;
    if (!alive)
        co_return;
    if (folder)
        disk->enableDiskSourceOfTruth(*folder);
}

// Just OrvaneSkillLoadException becomes false; other exceptions pass to the caller. runBootstrap
// leaves the workspace on false, while the repeated call in bootstrapWorkspace ignores the result,
// so a failure there shows the message and the project stays open.
QCoro::Task<bool> ProjectEditorBootstrap::preloadProjectSkills(ProjectModel project)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    try {
        auto preloading = m_n.assistantContext->preloadSkills(project.uid, project.typeId);
        co_await preloading;
    } catch (const OrvaneSkillLoadException& error) {
        qCDebug(lcProject).noquote() << QStringLiteral("ProjectEditorView: skill preload failed — ") + error.toString();
        if (alive && mounted())
            m_n.prompts->showSnackBar(QStringLiteral("Could not load Orvane skills (%1 missing). Check your "
                                                     "connection and try again.")
                                          .arg(error.assets().size()),
                                      skillFailureSnackBarDuration);
        co_return false;
    }
    co_return true;
}

void ProjectEditorBootstrap::onIdeSessionChanged(const std::optional<IdeSessionDiskRecord>& previous,
                                                 const IdeSessionDiskRecord& next)
{
    if (!mounted())
        return;
    // The agent's workspace follows the path even when the disk is not the session's source of
    // truth; that condition limits just the reload below.
    const std::optional<QString> previousPath = previous ? previous->lastExportPath : std::nullopt;
    if (next.lastExportPath != previousPath)
        m_n.workspace->attachCursorWorkspace(next.lastExportPath);
    if (!next.diskSourceOfTruth)
        return;
    // With the same path, going from revision 4 to 5 reloads, while 5 to 5 does not. With no
    // previous record the reload goes ahead.
    if (previous && previous->lastExportPath == next.lastExportPath && previous->diskRevision == next.diskRevision)
        return;
    const bool busy = m_n.assistant->hasPendingChatTurnWork() || m_n.assistant->optimizingPrompt();
    if (busy) {
        scheduleDeferredDiskFileReload();
        return;
    }
    if (m_deferredDiskReloadTimer)
        m_deferredDiskReloadTimer->stop();
    // The reload below covers what a waiting timer would have done, so the timer is dropped.
    m_deferredDiskReloadTimer.reset();
    m_n.assistantContext->reloadDiskFileModels();
}

void ProjectEditorBootstrap::scheduleDeferredDiskFileReload()
{
    if (m_deferredDiskReloadTimer)
        m_deferredDiskReloadTimer->stop();
    // A new timer restarts the delay: changes at 0 ms and 500 ms, both while the assistant is
    // busy, lead to one attempt at 1200 ms.
    m_deferredDiskReloadTimer = AppClock::instance().createTimer();
    const LifetimeGuard::Token alive = m_lifetime.token();
    m_deferredDiskReloadTimer->start(deferredDiskReloadDelay, false, [this, alive] {
        if (!alive)
            return;
        // Dropped on the next turn of the loop: this callback belongs to it.
        GuardedScope::post(nullptr, [timer = std::shared_ptr<AppTimer>(std::move(m_deferredDiskReloadTimer))] {});
        if (!mounted() || m_exit.leavingWorkspace())
            return;
        if (m_n.assistant->hasPendingChatTurnWork()) {
            // The member was emptied above, so scheduling again does not stop or destroy the timer
            // whose callback is running.
            scheduleDeferredDiskFileReload();
            return;
        }
        m_n.assistantContext->reloadDiskFileModels();
    });
}

bool ProjectEditorBootstrap::deferredDiskReloadPending() const
{
    return m_deferredDiskReloadTimer && m_deferredDiskReloadTimer->isActive();
}

void ProjectEditorBootstrap::onSelectedProjectChanged(bool hadProject, bool hasProject)
{
    if (hadProject && !hasProject && mounted() && !m_exit.leavingWorkspace())
        m_n.screen->popView();
}

void ProjectEditorBootstrap::didChangeAppLifecycleState(AppLifecycleState state)
{
    if (!mounted())
        return;
    switch (state) {
    case AppLifecycleState::resumed: {
        const LifetimeGuard::Token alive = m_lifetime.token();
        // The state is tested when the frame has been drawn, not when the event arrives, since the
        // screen may be left in between.
        auto resume = [this, alive] {
            if (!alive || !mounted() || m_exit.leavingWorkspace())
                return;
            GuardedScope::start(m_n.files->refreshFromDisk());
            GuardedScope::start(m_n.sessions->presenceResumed());
            m_n.lifecycle->toolsResumed();
            m_n.assistant->ensureChatSessionForOpenProject();
        };
        m_n.screen->afterFrame(std::move(resume));
        break;
    }
    case AppLifecycleState::paused:
    case AppLifecycleState::hidden:
        // Done at once, not after a frame as on resume, because a paused or hidden application may
        // draw no further frame.
        m_n.files->persistOpenEditorFilesNow();
        m_n.sessions->presencePaused();
        m_n.lifecycle->toolsPaused();
        break;
    case AppLifecycleState::inactive:
    case AppLifecycleState::detached:
        break;
    }
}

void ProjectEditorBootstrap::onWindowFocus()
{
    if (mounted() && !m_exit.leavingWorkspace())
        m_n.lifecycle->windowFocusGained();
}
