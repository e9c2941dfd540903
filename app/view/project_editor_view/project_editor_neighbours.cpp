/*
 * Implements the editor's neighbour interfaces by forwarding to the application's controllers and
 * static helpers, and assembles them for the bootstrap, the exit flow and the shell. Most adapters
 * hold no state and look their controller up in the container when called. Those that need the
 * screen keep a QPointer to the view, which turns null once the view is destroyed, so a late call
 * can detect that. The factory at the end builds the adapters and gives the bootstrap and the exit
 * flow the same object wherever both need one.
 */
#include "view/project_editor_view/project_editor_neighbours.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/cursor_workspace_controller/controller_cursor_workspace.h"
#include "controller/editor_language_controller/controller_editor_language.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "controller/project_editor_presence_controller/controller_project_editor_presence.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "infra/async/event_loop_yield.h"
#include "controller/integration_controller/controller_integration.h"
#include "infra/crash/guarded_scope.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "services/ai/tools/ai_runtime_launch_helper.h"
#include "services/ai/context/orvane_skill_runtime.h"
#include "services/ide/editor_workspace_readiness_helper.h"
#include "services/ide/ide_task_progress_helper.h"
#include "services/ide/orvane_extension_host.h"
#include "services/project/preview_lifecycle_helper.h"
#include "services/project/project_collaborator_workspace_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"
#include "services/runtime/runtime_bootstrap_coordinator.h"
#include "services/scrivel/frame_scheduler.h"
#include "view/project_editor_view/development_editor_app_neighbours.h"
#include "view/project_editor_view/ai_file_diff_app_neighbours.h"
#include "view/project_editor_view/editor_controllers_app.h"
#include "view/project_editor_view/project_editor_view.h"
#include "widgets/background_handler/desktop_window_exit.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/ui_utils/window/window_manager.h"
#include "widgets/project_editor_view/workspace_leave_dialog.h"
#include "widgets/project_editor_view/command_palette/ide_workbench_command_bootstrap.h"
#include "infra/locale/get_storage_helper.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

// The editor's face of the assistant (ai_assistant_faces.h).
AiAssistantEditorFace& assistantController()
{
    // Looked up at each use, so the adapters below store no reference to the controller.
    return appContainer().read(aiAssistantController);
}

ControllerIdeSession& ideSession()
{
    // The session behind the folder, file and workspace adapters alike, so what one of them
    // changes in it the others see on their next call.
    return appContainer().read(ideSessionController);
}

// The adapter does not own the view and may outlive it. Its methods that need the view do nothing
// once it is gone.
class ApplicationEditorScreen final : public EditorScreen {
public:
    explicit ApplicationEditorScreen(ProjectEditorView* view) : m_view(view) {}

    // Mounted means that the view object still exists; whether it is visible at the moment is not
    // considered.
    bool mounted() override { return !m_view.isNull(); }
    void afterFrame(std::function<void()> action) override
    {
        // The callback takes a copy of the guarded pointer and not this adapter, so it does not
        // depend on the adapter's lifetime. An action whose view is gone by the time the frame is
        // drawn is dropped without notice to the caller.
        FrameScheduler::instance().addPostFrameCallback([view = m_view, action = std::move(action)] {
            if (view)
                action();
        });
    }
    // One yield to the event loop stands for the end of the frame; unlike afterFrame, this does
    // not go through FrameScheduler and does not look at the view.
    QCoro::Task<void> endOfFrame() override { co_await yieldToEventLoop(); }
    void rebuild() override
    {
        // Refreshes the mode bar alone, the part that shows the exit's state, and not the whole
        // view.
        if (m_view)
            m_view->refreshModeBar();
    }
    void popView() override
    {
        if (m_view)
            appContainer().read(navigatorController).popView(m_view);
    }
    void goToDashboard() override
    {
        if (m_view)
            appContainer().read(navigatorController).goToDashboardView(m_view);
    }

private:
    QPointer<ProjectEditorView> m_view;
};

// Shows messages, questions and progress on behalf of the bootstrap and the exit flow. The view
// serves as the place to show them and is not owned.
class ApplicationEditorPrompts final : public EditorPrompts {
public:
    explicit ApplicationEditorPrompts(ProjectEditorView* view) : m_view(view) {}

    void showSnackBar(const QString& text, std::chrono::milliseconds duration) override
    {
        // The lookup may find no messenger, in which case the message is dropped and the caller is
        // not told. Callers must not rely on the user having seen it.
        if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::ofOrAnyWindow(m_view.data())) {
            OrvaneSnackBar snackBar;
            snackBar.content = text;
            snackBar.duration = duration;
            messenger->showSnackBar(snackBar);
        }
    }
    QCoro::Task<bool> confirm(WorkspaceExitQuestion question) override
    {
        const QPointer<ProjectEditorView> view = m_view;
        // A vanished view gives the same answer as a declined question, so a caller never takes it
        // for consent.
        if (!view)
            co_return false;
        ConfirmDialogOptions options;
        options.title = question.title;
        options.message = question.message;
        options.confirmLabel = question.confirmLabel;
        options.cancelLabel = question.cancelLabel;
        // The question knows just a warning flag, which is mapped here to one of two dialog tones.
        options.tone = question.warning ? OrvaneDialogTone::Warning : OrvaneDialogTone::Neutral;
        options.routeName = OrvaneModalRoute::workspaceExitRouteName;
        // The route name and the kind key are the same for every question asked through this
        // method, whatever its text.
        options.kindKey = QStringLiteral("workspaceExit");
        auto asking = showOrvaneConfirmDialog(view, options);
        co_return co_await asking;
    }
    QCoro::Task<LeaveWorkspaceAction> confirmBusyAi(WorkspaceExitKind kind, bool isolatedEditsPending) override
    {
        auto asking = showBusyAiLeaveDialog(m_view.data(), kind, isolatedEditsPending);
        co_return co_await asking;
    }
    QCoro::Task<void> runTaskProgress(std::function<QCoro::Task<void>()> action, QString title,
                                      QString detail) override
    {
        // The progress helper is a template over the result of its action, while this interface
        // runs actions without one. The wrapper below therefore returns true after the action has
        // finished, and that value is discarded. An exception from the action leaves the wrapper
        // instead of the value and so reaches the helper.
        IdeTaskProgressHelper::Options<bool> options;
        options.detail = detail;
        options.icon = QStringLiteral("smart_toy");
        auto running = IdeTaskProgressHelper::run<bool>(
            [action]() -> QCoro::Task<bool> {
                auto inner = action();
                co_await inner;
                co_return true;
            },
            title, options);
        co_await running;
    }
    // Updating and dismissing go to the helper's static functions without a handle from
    // runTaskProgress, so they need neither the view nor the task that was started.
    void updateTaskProgress(const QString& title) override { IdeTaskProgressHelper::updateMessage(title); }
    void dismissTaskProgress() override { IdeTaskProgressHelper::dismissSafely(); }

private:
    QPointer<ProjectEditorView> m_view;
};

class ApplicationEditorSelection final : public EditorSelection {
public:
    std::optional<ProjectModel> selectedProject() override
    {
        return appContainer().read(projectController).selectedProject();
    }
    // A missing part stays none instead of becoming an empty string, so callers can test for
    // presence. Without an account model both parts are none.
    EditorSignedInUser signedInUser() override
    {
        EditorSignedInUser user;
        const auto& model = appContainer().read(controllerAccount).userModel();
        if (!model)
            return user;
        const QString uid = model->uid();
        if (!uid.isEmpty())
            user.id = uid;
        // The name is trimmed for the test but kept as written: "   " gives none, for which the
        // bootstrap announces "User", while " Ann " keeps its spaces.
        if (model->userProvider && !model->userProvider->displayName.trimmed().isEmpty())
            user.displayName = model->userProvider->displayName;
        return user;
    }
    bool openedAsSupport() override { return appContainer().read(projectController).openedAsSupport(); }
    void clearProject() override { appContainer().read(projectController).clearProject(); }
};

// Joins two controllers, one for the edit lock and one for presence. The methods are not
// coroutines themselves: they return the controller's own task, so its completion or exception
// reaches the awaiting caller directly. Neither controller starts the other here; the order, lock
// before presence, is kept by the bootstrap.
class ApplicationEditorSessions final : public EditorSessions {
public:
    QCoro::Task<void> startLockSession(std::optional<QString> userId, ProjectModel project) override
    {
        return appContainer().read(projectEditorLockController).startSession(userId, project);
    }
    bool canEditProject() override { return appContainer().read(projectEditorLockController).canEditProject(); }
    QCoro::Task<void> stopLockSession() override
    {
        return appContainer().read(projectEditorLockController).stopSession();
    }
    QCoro::Task<void> startPresenceSession(QString displayName, bool canEdit, bool openedAsSupport,
                                           std::optional<QString> userId, ProjectModel project) override
    {
        return appContainer().read(projectEditorPresenceController)
            .startSession(displayName, canEdit, openedAsSupport, userId, project);
    }
    QCoro::Task<void> stopPresenceSession() override
    {
        return appContainer().read(projectEditorPresenceController).stopSession();
    }
    QCoro::Task<void> presenceResumed() override
    {
        // Resuming yields a task, which the bootstrap starts without waiting for it, while pausing
        // below is a plain call that is over when it returns.
        return appContainer().read(projectEditorPresenceController).onAppLifecycleResumed();
    }
    void presencePaused() override { appContainer().read(projectEditorPresenceController).onAppLifecyclePaused(); }
};

class ApplicationEditorToolchain final : public EditorToolchain {
public:
    explicit ApplicationEditorToolchain(ProjectEditorView* view) : m_view(view) {}

    QCoro::Task<bool> ensureRuntimeReady(QString projectTypeId) override
    {
        // The view is handed over as a guarded pointer and not a raw one, because it can be
        // destroyed while the toolchain is still being set up.
        return RuntimeBootstrapCoordinator::ensureReadyBlocking(QPointer<QObject>(m_view.data()), projectTypeId);
    }
    QCoro::Task<void> resetRuntimeForProjectOpen(QString projectId) override
    {
        // The sidecar is taken from the agent runtime at the moment of the call, not when the
        // adapter is built.
        return AiRuntimeLaunchHelper::resetForProjectOpen(projectId, appContainer().read(cursorAgentRuntime).sidecar());
    }
    // Takes no project id, so the request is not limited to the project on the screen.
    QCoro::Task<void> stopAllPreviewBuilds() override { return PreviewLifecycleHelper::stopAllPreviewBuilds(); }

private:
    QPointer<ProjectEditorView> m_view;
};

class ApplicationEditorProjectFolder final : public EditorProjectFolder {
public:
    bool folderMatchesProject(const QString& folder, const ProjectModel& project) override
    {
        // The cheap tests come first: a missing path or a plain file is rejected before its
        // contents are compared with the project.
        const QFileInfo info(folder);
        // The assistant's file models are not kept on the client yet: the
        // folder is checked against the project's name alone.
        return info.exists() && info.isDir()
            && ProjectWorkspaceHelper::diskPathMatchesProjectSources(folder, {}, project.name);
    }
    std::optional<QString> resolveSupportedProjectRoot(const QString& folder) override
    {
        // Gives none when the folder belongs to no supported project. The bootstrap then falls
        // back to the linked path itself, whereas resolveLinkedDiskPath below goes on to the
        // member's folder.
        return ProjectDiskSyncHelper::resolveSupportedProjectRoot(folder);
    }
    QCoro::Task<void> restoreProjectPathIfExists(std::optional<QString> localDiskPath, QString projectId) override
    {
        return ideSession().restoreProjectPathIfExists(localDiskPath, projectId);
    }
    void saveMemberDiskPath(const QString& folder, const QString& userId, const QString& projectId) override
    {
        // The path goes to the local key-value store together with both ids, since it belongs to
        // one member's view of one project. ensureLocalWorkspace is given the same store.
        ProjectCollaboratorWorkspaceHelper::saveMemberDiskPath(appContainer().read(localKeyValueStore),
                                                               folder, userId, projectId);
    }
    QCoro::Task<std::optional<QString>> ensureLocalWorkspace(QString userId, ProjectModel project) override
    {
        return ProjectCollaboratorWorkspaceHelper::ensureLocalWorkspace(appContainer().read(localKeyValueStore),
                                                                        userId, project, true);
    }
    void enableDiskSourceOfTruth(const QString& folder) override { ideSession().enableDiskSourceOfTruth(folder); }
    // The session's last export path serves as its root. It is none until the session has one, and
    // callers pass that on as it is.
    std::optional<QString> sessionRoot() override { return ideSession().lastExportPath(); }
};

// Saves, open tabs and disk state belong to the IDE session, while the unclean-session mark and
// the remote watch belong to the sync controller. Stopping the watch therefore leaves pending
// saves alone, and flushing saves does not stop the watch.
class ApplicationEditorFiles final : public EditorFiles {
public:
    QCoro::Task<void> flushPendingDiskSaves() override { return ideSession().flushAllPendingDiskSaves(); }
    QList<EditorUnsavedFile> unsavedFiles() override
    {
        // Copies the path and reason of each entry into the interface's own type, in the same
        // order, so the exit flow need not know the session's type. The list is a snapshot: a save
        // that finishes later does not change it.
        QList<EditorUnsavedFile> files;
        for (const IdeUnsavedFile& file : ideSession().unsavedFiles())
            files.append({file.path, file.reason});
        return files;
    }
    void persistOpenEditorFilesNow() override { ideSession().persistOpenEditorFilesNow(); }
    QCoro::Task<void> refreshFromDisk() override { return ideSession().refreshFromDisk(); }
    QCoro::Task<void> resetEditorState() override { return ideSession().resetEditorState(); }
    void clearUncleanEditorSession(const QString& projectId) override
    {
        appContainer().read(projectSyncController).clearUncleanEditorSession(projectId);
    }
    void stopWatchingRemoteChanges() override
    {
        appContainer().read(projectSyncController).stopWatchingRemoteChanges();
    }
};

class ApplicationEditorSourceControl final : public EditorSourceControl {
public:
    QCoro::Task<void> attachGit(QString projectId, std::optional<QString> root) override
    {
        // A project without a folder is passed on as none, and the controller decides what
        // attaching then means.
        return appContainer().read(projectGitController).attachProject(projectId, root);
    }
    // No task comes back, so a caller can neither wait for the fetch nor learn how it ended.
    void fetchRemotesInBackground() override { appContainer().read(projectGitController).fetchRemotesInBackground(); }
};

// Covers two controllers that are attached and released separately: the agent's workspace and the
// editor's language services. Resetting the first does not detach the second, so leaving a project
// needs both calls.
class ApplicationEditorWorkspaceServices final : public EditorWorkspaceServices {
public:
    void attachCursorWorkspace(const std::optional<QString>& root) override
    {
        appContainer().read(cursorWorkspaceController).attachProject(root);
    }
    QCoro::Task<void> refreshCursorStatus() override
    {
        return appContainer().read(cursorWorkspaceController).refreshStatus(true);
    }
    void resetCursorWorkspace() override { appContainer().read(cursorWorkspaceController).reset(); }
    QCoro::Task<std::optional<QString>> ensureReadyForAnalysis() override
    {
        // The helper answers synchronously, and the coroutine just wraps its answer in a task to
        // fit the interface. The folder is read from the session at the call, so the disk step
        // must have come before it.
        co_return EditorWorkspaceReadinessHelper::ensureReadyForAnalysis(ideSession().lastExportPath());
    }
    QCoro::Task<void> attachEditorLanguage(QString root, QString projectTypeId) override
    {
        return appContainer().read(editorLanguageController).attachProject(root, projectTypeId);
    }
    QCoro::Task<void> detachEditorLanguage() override { return appContainer().read(editorLanguageController).detach(); }
};

// Forwards to the assistant's editor face under the names the screen uses; pending isolated edits,
// for instance, are worktrees still waiting to be applied. Nothing is cached, so each question is
// answered with the assistant's current state.
class ApplicationEditorAssistant final : public EditorAssistant {
public:
    void ensureChatSessionForOpenProject() override { assistantController().ensureSessionForOpenProject(); }
    void beginProjectOpen() override { assistantController().beginProjectOpen(); }
    void loadChatForProject() override { assistantController().loadForProject(); }
    bool hasPendingChatTurnWork() override { return assistantController().hasPendingChatTurnWork(); }
    bool optimizingPrompt() override { return assistantController().isOptimizingPrompt(); }
    bool isolatedEditsPending() override { return assistantController().hasPendingWorktreeApply(); }
    QCoro::Task<void> discardAllWorktreesForProject() override
    {
        return assistantController().discardAllWorktreesForProject();
    }
    QCoro::Task<void> abortActiveTurnForWorkspaceLeave() override
    {
        return assistantController().abortActiveTurnForWorkspaceLeave();
    }
    void resetChatSessionState() override { assistantController().resetSessionState(); }
};

class ApplicationEditorAssistantContext final : public EditorAssistantContext {
public:
    void ensureStackInfrastructureForOpenProject() override
    {
        assistantController().ensureOrvaneStackInfrastructureForOpenProject();
    }
    QCoro::Task<void> preloadSkills(QString projectId, QString projectTypeId) override
    {
        // Whether project skills are enabled is asked of the assistant at each preload, so a
        // changed setting counts from the next one. The loader is called even when they are
        // disabled and decides itself what to load. Its OrvaneSkillLoadException travels in the
        // returned task to preloadProjectSkills.
        return appContainer().read(orvaneSkillRuntime).projectLoader().preloadForOpenProject(
            assistantController().projectSkillsEnabled(), projectId, projectTypeId);
    }
    void clearSkillsForClosedProject() override
    {
        appContainer().read(orvaneSkillRuntime).projectLoader().clearForClosedProject();
    }
    void reloadDiskFileModels() override { assistantController().reloadDiskFileModels(); }
    void prefetchOtherProjectsForComposer(const QString& projectId) override
    {
        // Started in the guarded scope and not awaited: the screen does not wait for the
        // composer's list, and the caller gets no result.
        GuardedScope::start(appContainer().read(projectSyncController).prefetchOtherProjectsForComposer(projectId));
    }
};

// Only the assistant is told here. Sessions and files have adapters of their own, which the
// bootstrap calls beside this one.
class ApplicationEditorLifecycle final : public EditorLifecycle {
public:
    void toolsResumed() override { assistantController().onAppLifecycleResumed(); }
    void toolsPaused() override { assistantController().onAppLifecyclePaused(); }
    void windowFocusGained() override { assistantController().onWindowFocusGained(); }
};

class ApplicationEditorWorkbench final : public EditorWorkbench {
public:
    // Called on each full opening of a project, so registering must tolerate commands that are
    // already there.
    void ensureCommandsRegistered() override { IdeWorkbenchCommandBootstrap::ensureRegistered(editorAppControllers()); }
    // Not awaited: the editor opens while the extensions load.
    void reloadExtensionHost(const std::optional<QString>& root) override
    {
        GuardedScope::start(appContainer().read(orvaneExtensionHost).reload(root));
    }
    void refreshIntegration(const QString& userId, const ProjectModel& project) override
    {
        // Runs in the background like the extension reload; the first frame's handler goes on to
        // the prefetch at once.
        GuardedScope::start(appContainer().read(integrationController).refresh(userId, project));
    }
};

// The shell's project: the current-project controller, the folders on disk and
// the language services.
class ApplicationShellProject final : public ProjectEditorShellProject {
public:
    std::optional<ProjectModel> selectedProject() override
    {
        return appContainer().read(projectController).selectedProject();
    }
    // Looks for a folder without creating one: first the project's own link, then the folder known
    // for the signed-in member. None means that neither was found, or that there is no project.
    QCoro::Task<std::optional<QString>> resolveLinkedDiskPath(std::optional<ProjectModel> project) override
    {
        if (!project)
            co_return std::nullopt;
        const QString local = project->localDiskPath.value_or(QString()).trimmed();
        if (!local.isEmpty()) {
            // The link counts only if it resolves to a supported root that exists as a directory.
            // If /work/app has been deleted, the search goes on with the member's folder and the
            // stale link is not returned.
            if (const auto root = ProjectDiskSyncHelper::resolveSupportedProjectRoot(local); root && QDir(*root).exists())
                co_return root;
        }
        const auto& user = appContainer().read(controllerAccount).userModel();
        if (user) {
            auto resolving = ProjectCollaboratorWorkspaceHelper::resolveMemberProjectRoot(appContainer().read(localKeyValueStore),
                                                                                          user->uid(), *project);
            const std::optional<QString> member = co_await resolving;
            // An empty path is treated like a missing one, so a caller that receives a value can
            // use it as a folder.
            if (member && !member->isEmpty())
                co_return member;
        }
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> ensureProjectExport(QList<FileModel> files, QString projectId, QString name,
                                                            QString typeId) override
    {
        // The parameters are this call's own copies and are not needed afterwards, so they are
        // moved on; this spares copying the file list.
        return ProjectWorkspaceHelper::ensureProjectExport(std::move(files), std::move(projectId), std::move(name),
                                                           std::move(typeId));
    }
    QCoro::Task<void> attachExportedFolder(QString folder, QString typeId) override
    {
        // The language services get the root that the readiness check returned, which need not be
        // the exported folder itself. If there is none, the controller is given an empty root.
        const std::optional<QString> root = EditorWorkspaceReadinessHelper::ensureReadyForAnalysisRoot(folder);
        auto attaching = appContainer().read(editorLanguageController).attachProject(root.value_or(QString()), typeId);
        co_await attaching;
    }
};

// The assistant keeps no loading state for its files: they are read whenever
// asked, so the shell never waits for them.
class ApplicationShellAssistant final : public ProjectEditorShellAssistant {
public:
    QList<FileModel> fileModels() override { return assistantController().effectiveFileModels(); }
    bool isLoadingFiles() override { return false; }
};

// The end of the window close gate's quit, for the window of the screen's time.
class ApplicationEditorApplication final : public EditorApplication {
public:
    // The window manager is fetched once, when the adapter is built, and the exit helper works
    // with that one from then on.
    ApplicationEditorApplication() : m_exit(WindowManager::instance()) {}

    // None of these calls leads to the next. The exit flow has to make them one by one, in the
    // order the interface declares them.
    void liftClosePrevention() override { m_exit.liftClosePrevention(); }
    void exitApplication() override { m_exit.exitApplication(); }
    void destroyWindow() override { m_exit.destroyWindow(); }
    void endProcess(int exitCode) override { m_exit.endProcess(exitCode); }

private:
    DesktopWindowExit m_exit;
};

} // namespace

// Builds a fresh set of adapters for one view and returns it by value. The adapters are held by
// shared pointers, so they live as long as the bootstrap, the exit flow or the shell still holds
// them, even after the view has gone.
ProjectEditorApplicationNeighbours projectEditorApplicationNeighbours(ProjectEditorView* view)
{
    // The adapters needed by both the bootstrap and the exit flow get a name here; those used by
    // one side are created in place below.
    const auto screen = std::make_shared<ApplicationEditorScreen>(view);
    const auto prompts = std::make_shared<ApplicationEditorPrompts>(view);
    const auto selection = std::make_shared<ApplicationEditorSelection>();
    const auto sessions = std::make_shared<ApplicationEditorSessions>();
    const auto toolchain = std::make_shared<ApplicationEditorToolchain>(view);
    const auto files = std::make_shared<ApplicationEditorFiles>();
    const auto workspace = std::make_shared<ApplicationEditorWorkspaceServices>();
    const auto assistant = std::make_shared<ApplicationEditorAssistant>();
    const auto assistantContext = std::make_shared<ApplicationEditorAssistantContext>();

    ProjectEditorApplicationNeighbours n;
    n.bootstrap.screen = screen;
    n.bootstrap.prompts = prompts;
    n.bootstrap.selection = selection;
    n.bootstrap.sessions = sessions;
    n.bootstrap.toolchain = toolchain;
    n.bootstrap.folder = std::make_shared<ApplicationEditorProjectFolder>();
    n.bootstrap.files = files;
    n.bootstrap.sourceControl = std::make_shared<ApplicationEditorSourceControl>();
    n.bootstrap.workspace = workspace;
    n.bootstrap.assistant = assistant;
    n.bootstrap.assistantContext = assistantContext;
    n.bootstrap.lifecycle = std::make_shared<ApplicationEditorLifecycle>();
    n.bootstrap.workbench = std::make_shared<ApplicationEditorWorkbench>();

    // The exit flow receives the very objects given to the bootstrap, so both ask the same screen
    // and prompts. The folder, source control, lifecycle and workbench stay with the bootstrap,
    // and the application's end belongs to the exit flow alone.
    n.exit.screen = screen;
    n.exit.prompts = prompts;
    n.exit.selection = selection;
    n.exit.sessions = sessions;
    n.exit.toolchain = toolchain;
    n.exit.files = files;
    n.exit.workspace = workspace;
    n.exit.assistant = assistant;
    n.exit.assistantContext = assistantContext;
    n.exit.application = std::make_shared<ApplicationEditorApplication>();

    // Fetched once and shared by the shell, the file diff and the development area, so that all
    // three work on the same set of controllers.
    const std::shared_ptr<EditorControllers> controllers = editorAppControllers();
    // The values are matched by position, so their order here must follow that of the shell's
    // neighbours.
    n.shell = {std::make_shared<ApplicationShellProject>(), std::make_shared<ApplicationShellAssistant>(), controllers,
               aiFileDiffAppNeighbours(controllers), developmentEditorAreaAppNeighbours(controllers)};
    return n;
}
