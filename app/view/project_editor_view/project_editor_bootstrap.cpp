#include "view/project_editor_view/project_editor_bootstrap.h"

#include "services/ai/skills/orvane_skill_content_loader.h"
#include "infra/async/shared_future.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "view/project_editor_view/project_editor_workspace_exit.h"

#include <QDebug>

namespace {

void call(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

std::optional<QString> trimmedOrNone(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

ProjectEditorBootstrap::ProjectEditorBootstrap(Hooks hooks, ProjectEditorWorkspaceExit& exit)
    : m_hooks(std::move(hooks)), m_exit(exit), m_alive(std::make_shared<bool>(true))
{
}

ProjectEditorBootstrap::~ProjectEditorBootstrap()
{
    *m_alive = false;
    if (m_deferredDiskReloadTimer)
        m_deferredDiskReloadTimer->stop();
}

bool ProjectEditorBootstrap::mounted() const
{
    return *m_alive && (!m_hooks.mounted || m_hooks.mounted());
}

bool ProjectEditorBootstrap::leaving() const
{
    return m_exit.leavingWorkspace() || m_exit.leaveStarted();
}

void ProjectEditorBootstrap::queuePostFrame(std::function<void()> action)
{
    if (m_postFrameQueued)
        return;
    m_postFrameQueued = true;
    std::weak_ptr<bool> alive = m_alive;
    auto run = [this, alive, action = std::move(action)] {
        const auto live = alive.lock();
        if (!live || !*live)
            return;
        m_postFrameQueued = false;
        if (mounted())
            action();
    };
    if (m_hooks.afterFrame)
        m_hooks.afterFrame(std::move(run));
    else
        run();
}

void ProjectEditorBootstrap::afterFirstFrame()
{
    if (!mounted() || m_exit.leavingWorkspace())
        return;
    const std::optional<ProjectModel> project = m_hooks.selectedProject ? m_hooks.selectedProject() : std::nullopt;
    if (!project) {
        call(m_hooks.popView);
        return;
    }
    const EditorSignedInUser user = m_hooks.signedInUser ? m_hooks.signedInUser() : EditorSignedInUser{};
    if (const auto uid = trimmedOrNone(user.id); uid && m_hooks.refreshIntegration)
        m_hooks.refreshIntegration(*uid, *project);
    if (m_hooks.prefetchOtherProjectsForComposer)
        m_hooks.prefetchOtherProjectsForComposer(project->uid);
}

void ProjectEditorBootstrap::noProjectSelected()
{
    std::weak_ptr<bool> alive = m_alive;
    auto check = [this, alive] {
        const auto live = alive.lock();
        if (!live || !*live || !mounted())
            return;
        if (m_hooks.selectedProject && m_hooks.selectedProject())
            return;
        call(m_hooks.goToDashboard);
    };
    if (m_hooks.afterFrame)
        m_hooks.afterFrame(std::move(check));
    else
        check();
}

void ProjectEditorBootstrap::bootstrapWorkspace(const ProjectModel& project, const std::optional<QString>& userId)
{
    if (leaving())
        return;
    if (m_bootstrappedProjectId == project.uid) {
        call(m_hooks.ensureChatSessionForOpenProject);
        GuardedScope::start(preloadProjectSkills(project));
        call(m_hooks.ensureStackInfrastructureForOpenProject);
        return;
    }
    m_bootstrappedProjectId = project.uid;
    queuePostFrame([this, project, userId] { GuardedScope::start(runBootstrap(project, userId)); });
}

QCoro::Task<void> ProjectEditorBootstrap::runBootstrap(ProjectModel project, std::optional<QString> userId)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!mounted() || leaving())
        co_return;
    // 1. The project type's toolchain.
    if (m_hooks.ensureRuntimeReady) {
        auto ensuring = m_hooks.ensureRuntimeReady(project.typeId);
        const bool ready = co_await ensuring;
        if (!*alive || !mounted() || leaving())
            co_return;
        if (!ready) {
            auto leavingTask = m_exit.performLeaveWorkspace();
            co_await leavingTask;
            co_return;
        }
    }
    // 2. The signed-in user.
    const EditorSignedInUser user = m_hooks.signedInUser ? m_hooks.signedInUser() : EditorSignedInUser{};
    // 3. Edit lock and presence, once per project.
    if (m_exit.editorSessionProjectId() != project.uid) {
        m_exit.setEditorSessionProjectId(project.uid);
        if (m_hooks.startLockSession) {
            auto locking = m_hooks.startLockSession(user.id, project);
            co_await locking;
            if (!*alive)
                co_return;
        }
        if (m_hooks.startPresenceSession) {
            const QString displayName = user.displayName.value_or(QStringLiteral("User"));
            const bool canEdit = m_hooks.canEditProject && m_hooks.canEditProject();
            const bool support = m_hooks.openedAsSupport && m_hooks.openedAsSupport();
            auto announcing = m_hooks.startPresenceSession(displayName, canEdit, support, user.id, project);
            co_await announcing;
        }
        if (!*alive || !mounted() || leaving())
            co_return;
    }
    // 4. The agent runtime.
    if (m_hooks.resetRuntimeForProjectOpen) {
        auto resetting = m_hooks.resetRuntimeForProjectOpen(project.uid);
        co_await resetting;
        if (!*alive || !mounted())
            co_return;
    }
    // 5. The folder on disk becomes the session's source of truth.
    auto choosing = chooseDiskSourceOfTruth(project, userId);
    co_await choosing;
    if (!*alive || !mounted())
        co_return;
    // 6. Source control.
    const std::optional<QString> root = m_hooks.sessionRoot ? m_hooks.sessionRoot() : std::nullopt;
    if (m_hooks.attachGit) {
        auto attaching = m_hooks.attachGit(project.uid, root);
        co_await attaching;
        if (!*alive || !mounted())
            co_return;
    }
    call(m_hooks.fetchRemotesInBackground);
    // 7. The agent's workspace.
    if (m_hooks.attachCursorWorkspace)
        m_hooks.attachCursorWorkspace(root);
    if (m_hooks.refreshCursorStatus)
        GuardedScope::start(m_hooks.refreshCursorStatus());
    // 8. The language services, once the folder is ready for analysis.
    SharedFuture<bool> readiness = startShared(readinessChain(project.typeId));
    // 9. Skills, then the assistant and the workbench.
    auto preloading = preloadProjectSkills(project);
    const bool skillsLoaded = co_await preloading;
    if (!*alive || !mounted())
        co_return;
    if (!skillsLoaded) {
        auto leavingTask = m_exit.performLeaveWorkspace();
        co_await leavingTask;
        co_return;
    }
    call(m_hooks.loadChatForProject);
    call(m_hooks.ensureStackInfrastructureForOpenProject);
    call(m_hooks.ensureCommandsRegistered);
    if (m_hooks.reloadExtensionHost)
        m_hooks.reloadExtensionHost(root);
    auto waiting = readiness.wait();
    co_await waiting;
}

QCoro::Task<bool> ProjectEditorBootstrap::readinessChain(QString projectTypeId)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_hooks.ensureReadyForAnalysis)
        co_return false;
    auto readying = m_hooks.ensureReadyForAnalysis();
    const std::optional<QString> analysisRoot = co_await readying;
    if (!analysisRoot || !*alive || !mounted() || !m_hooks.attachEditorLanguage)
        co_return false;
    auto attaching = m_hooks.attachEditorLanguage(*analysisRoot, projectTypeId);
    co_await attaching;
    co_return true;
}

QCoro::Task<void> ProjectEditorBootstrap::chooseDiskSourceOfTruth(ProjectModel project, std::optional<QString> userId)
{
    const std::shared_ptr<bool> alive = m_alive;
    auto matches = [this, &project](const QString& folder) {
        return !folder.isEmpty() && m_hooks.folderMatchesProject && m_hooks.folderMatchesProject(folder, project);
    };
    auto enable = [this](const QString& folder) {
        if (m_hooks.enableDiskSourceOfTruth)
            m_hooks.enableDiskSourceOfTruth(folder);
    };
    const QString localPath = project.localDiskPath.value_or(QString()).trimmed();
    if (!userId || userId->isEmpty()) {
        if (m_hooks.restoreProjectPathIfExists) {
            auto restoring = m_hooks.restoreProjectPathIfExists(project.localDiskPath, project.uid);
            co_await restoring;
            if (!*alive)
                co_return;
        }
        if (project.localDiskPath && matches(*project.localDiskPath))
            enable(*project.localDiskPath);
        co_return;
    }
    QString candidate;
    if (!localPath.isEmpty()) {
        const std::optional<QString> resolved =
            m_hooks.resolveSupportedProjectRoot ? m_hooks.resolveSupportedProjectRoot(localPath) : std::nullopt;
        candidate = resolved.value_or(localPath);
    }
    if (matches(candidate)) {
        if (m_hooks.saveMemberDiskPath)
            m_hooks.saveMemberDiskPath(candidate, *userId, project.uid);
        enable(candidate);
        co_return;
    }
    if (!m_hooks.ensureLocalWorkspace)
        co_return;
    auto ensuring = m_hooks.ensureLocalWorkspace(*userId, project);
    const std::optional<QString> folder = co_await ensuring;
    if (!*alive)
        co_return;
    if (folder)
        enable(*folder);
}

QCoro::Task<bool> ProjectEditorBootstrap::preloadProjectSkills(ProjectModel project)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_hooks.preloadSkills)
        co_return true;
    try {
        auto preloading = m_hooks.preloadSkills(project.uid, project.typeId);
        co_await preloading;
    } catch (const OrvaneSkillLoadException& error) {
        qDebug().noquote() << QStringLiteral("ProjectEditorView: skill preload failed — ") + error.toString();
        if (*alive && mounted() && m_hooks.showSnackBar)
            m_hooks.showSnackBar(QStringLiteral("Could not load Orvane skills (%1 missing). Check your connection "
                                                "and try again.")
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
    const std::optional<QString> previousPath = previous ? previous->lastExportPath : std::nullopt;
    if (next.lastExportPath != previousPath && m_hooks.attachCursorWorkspace)
        m_hooks.attachCursorWorkspace(next.lastExportPath);
    if (!next.diskSourceOfTruth)
        return;
    if (previous && previous->lastExportPath == next.lastExportPath && previous->diskRevision == next.diskRevision)
        return;
    const bool busy = (m_hooks.hasPendingChatTurnWork && m_hooks.hasPendingChatTurnWork())
        || (m_hooks.optimizingPrompt && m_hooks.optimizingPrompt());
    if (busy) {
        scheduleDeferredDiskFileReload();
        return;
    }
    if (m_deferredDiskReloadTimer)
        m_deferredDiskReloadTimer->stop();
    m_deferredDiskReloadTimer.reset();
    call(m_hooks.reloadDiskFileModels);
}

void ProjectEditorBootstrap::scheduleDeferredDiskFileReload()
{
    if (m_deferredDiskReloadTimer)
        m_deferredDiskReloadTimer->stop();
    m_deferredDiskReloadTimer = AppClock::instance().createTimer();
    std::weak_ptr<bool> alive = m_alive;
    m_deferredDiskReloadTimer->start(deferredDiskReloadDelay, false, [this, alive] {
        const auto live = alive.lock();
        if (!live || !*live)
            return;
        // Dropped on the next turn of the loop: this callback belongs to it.
        GuardedScope::post(nullptr, [timer = std::shared_ptr<AppTimer>(std::move(m_deferredDiskReloadTimer))] {});
        if (!mounted() || m_exit.leavingWorkspace())
            return;
        if (m_hooks.hasPendingChatTurnWork && m_hooks.hasPendingChatTurnWork()) {
            scheduleDeferredDiskFileReload();
            return;
        }
        call(m_hooks.reloadDiskFileModels);
    });
}

bool ProjectEditorBootstrap::deferredDiskReloadPending() const
{
    return m_deferredDiskReloadTimer && m_deferredDiskReloadTimer->isActive();
}

void ProjectEditorBootstrap::onSelectedProjectChanged(bool hadProject, bool hasProject)
{
    if (hadProject && !hasProject && mounted() && !m_exit.leavingWorkspace())
        call(m_hooks.popView);
}

void ProjectEditorBootstrap::didChangeAppLifecycleState(AppLifecycleState state)
{
    if (!mounted())
        return;
    switch (state) {
    case AppLifecycleState::resumed: {
        std::weak_ptr<bool> alive = m_alive;
        auto resume = [this, alive] {
            const auto live = alive.lock();
            if (!live || !*live || !mounted() || m_exit.leavingWorkspace())
                return;
            if (m_hooks.refreshFromDisk)
                GuardedScope::start(m_hooks.refreshFromDisk());
            if (m_hooks.presenceResumed)
                GuardedScope::start(m_hooks.presenceResumed());
            call(m_hooks.toolsResumed);
            call(m_hooks.ensureChatSessionForOpenProject);
        };
        if (m_hooks.afterFrame)
            m_hooks.afterFrame(std::move(resume));
        else
            resume();
        break;
    }
    case AppLifecycleState::paused:
    case AppLifecycleState::hidden:
        call(m_hooks.persistOpenEditorFilesNow);
        call(m_hooks.presencePaused);
        call(m_hooks.toolsPaused);
        break;
    case AppLifecycleState::inactive:
    case AppLifecycleState::detached:
        break;
    }
}

void ProjectEditorBootstrap::onWindowFocus()
{
    if (mounted() && !m_exit.leavingWorkspace())
        call(m_hooks.windowFocusGained);
}
