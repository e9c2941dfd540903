#include "view/project_editor_view/project_editor_view.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/cursor_workspace_controller/controller_cursor_workspace.h"
#include "controller/editor_language_controller/controller_editor_language.h"
#include "controller/find_in_file_controller/controller_find_in_file.h"
#include "controller/find_in_files_controller/controller_find_in_files.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "controller/project_editor_presence_controller/controller_project_editor_presence.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "controller/support_controller/controller_support.h"
#include "model/ide/ide_session_split_layout.h"
#include "services/scrivel/frame_scheduler.h"
#include "services/ai/ai_runtime_launch_helper.h"
#include "infra/app_lifecycle/app_exit_request_hook.h"
#include "infra/app_lifecycle/app_lifecycle_helper.h"
#include "services/ide/editor_workspace_readiness_helper.h"
#include "services/ide/ide_keymap.h"
#include "services/project/project_collaborator_workspace_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"
#include "services/runtime/runtime_bootstrap_coordinator.h"
#include "view/account_banned_view/account_banned_view.h"
#include "services/ai/skills/orvane_skill_project_loader.h"
#include "infra/async/event_loop_yield.h"
#include "infra/crash/guarded_scope.h"
#include "services/ide/ide_task_progress_helper.h"
#include "services/project/preview_lifecycle_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/window/window_manager.h"
#include "view/project_editor_view/project_editor_workspace_exit.h"
#include "widgets/background_handler/orvane_desktop_window_close_gate.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"
#include "widgets/project_editor_view/shell/project_editor_shell_widget.h"
#include "widgets/project_editor_view/workspace_leave_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWindow>

namespace {

ProjectEditorWorkspaceExit::Hooks applicationExitHooks(ProjectEditorView* view)
{
    QPointer<ProjectEditorView> self = view;
    ProjectEditorWorkspaceExit::Hooks h;
    h.mounted = [self] { return !self.isNull(); };
    h.rebuild = [self] {
        if (self)
            self->refreshModeBar();
    };
    h.flushPendingDiskSaves = [] { return appContainer().read(ideSessionController).flushPendingDiskSaves(); };
    h.persistOpenEditorFilesNow = [] { appContainer().read(ideSessionController).persistOpenEditorFilesNow(); };
    h.aiBusy = [] {
        const ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
        return assistant.hasPendingChatTurnWork() || assistant.isOptimizingPrompt();
    };
    h.isolatedEditsPending = [] { return appContainer().read(aiAssistantController).hasPendingWorktreeApply(); };
    h.confirm = [self](WorkspaceExitQuestion question) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        ConfirmDialogOptions options;
        options.title = question.title;
        options.message = question.message;
        options.confirmLabel = question.confirmLabel;
        options.cancelLabel = question.cancelLabel;
        options.tone = question.warning ? OrvaneDialogTone::Warning : OrvaneDialogTone::Neutral;
        options.routeName = OrvaneModalRoute::workspaceExitRouteName;
        options.kindKey = QStringLiteral("workspaceExit");
        auto asking = showOrvaneConfirmDialog(self, options);
        co_return co_await asking;
    };
    h.confirmBusyAi = [self](WorkspaceExitKind kind, bool isolated) -> QCoro::Task<LeaveWorkspaceAction> {
        auto asking = showBusyAiLeaveDialog(self, kind, isolated);
        co_return co_await asking;
    };
    h.discardAllWorktreesForProject = [] {
        return appContainer().read(aiAssistantController).discardAllWorktreesForProject();
    };
    h.abortActiveTurnForWorkspaceLeave = [] {
        return appContainer().read(aiAssistantController).abortActiveTurnForWorkspaceLeave();
    };
    h.runTaskProgress = [](std::function<QCoro::Task<void>()> action, QString title,
                           QString detail) -> QCoro::Task<void> {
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
    };
    h.updateTaskProgress = [](QString title) { IdeTaskProgressHelper::updateMessage(title); };
    h.dismissTaskProgress = [] { IdeTaskProgressHelper::dismissSafely(); };
    h.stopAllPreviewBuilds = [] { return PreviewLifecycleHelper::stopAllPreviewBuilds(); };
    h.stopEditorLockSession = [] { return appContainer().read(projectEditorLockController).stopSession(); };
    h.stopEditorPresenceSession = [] { return appContainer().read(projectEditorPresenceController).stopSession(); };
    h.endOfFrame = []() -> QCoro::Task<void> {
        co_await yieldToEventLoop();
    };
    h.popView = [self] {
        if (self)
            appContainer().read(navigatorController).popView(self);
    };
    h.goToDashboard = [self] {
        if (self)
            appContainer().read(navigatorController).goToDashboardView(self);
    };
    h.selectedProjectId = []() -> std::optional<QString> {
        const auto& project = appContainer().read(projectController).selectedProject();
        return project ? std::optional<QString>(project->uid) : std::nullopt;
    };
    h.clearProject = [] { appContainer().read(projectController).clearProject(); };
    h.clearUncleanEditorSession = [](QString id) {
        appContainer().read(projectSyncController).clearUncleanEditorSession(id);
    };
    h.stopWatchingRemoteChanges = [] { appContainer().read(projectSyncController).stopWatchingRemoteChanges(); };
    h.resetCursorWorkspace = [] { appContainer().read(cursorWorkspaceController).reset(); };
    h.resetEditorState = [] { return appContainer().read(ideSessionController).resetEditorState(); };
    h.clearSkillsForClosedProject = [] { OrvaneSkillProjectLoader::clearForClosedProject(); };
    h.resetChatSessionState = [] { appContainer().read(aiAssistantController).resetSessionState(); };
    h.detachEditorLanguage = [] { return appContainer().read(editorLanguageController).detach(); };
    const OrvaneDesktopWindowCloseGate::TerminateSteps steps =
        OrvaneDesktopWindowCloseGate::applicationHooks(WindowManager::instance()).terminate;
    h.liftClosePrevention = steps.liftClosePrevention;
    h.exitApplication = steps.exitApplication;
    h.destroyWindow = steps.destroyWindow;
    h.endProcess = steps.endProcess;
    return h;
}

OrvaneScaffoldMessenger* messengerFor(const QPointer<ProjectEditorView>& screen)
{
    return OrvaneScaffoldMessenger::ofOrAnyWindow(screen.data());
}

ProjectEditorBootstrap::Hooks applicationBootstrapHooks(ProjectEditorView* view)
{
    QPointer<ProjectEditorView> self = view;
    ProjectEditorBootstrap::Hooks h;
    auto assistant = []() -> ControllerAiAssistant& { return appContainer().read(aiAssistantController); };
    auto session = []() -> ControllerIdeSession& { return appContainer().read(ideSessionController); };
    h.mounted = [self] { return !self.isNull(); };
    h.afterFrame = [self](std::function<void()> action) {
        FrameScheduler::instance().addPostFrameCallback([self, action = std::move(action)] {
            if (self)
                action();
        });
    };
    h.ensureChatSessionForOpenProject = [assistant] { assistant().ensureSessionForOpenProject(); };
    h.ensureStackInfrastructureForOpenProject = [assistant] {
        assistant().ensureOrvaneStackInfrastructureForOpenProject();
    };
    h.ensureRuntimeReady = [self](QString typeId) {
        return RuntimeBootstrapCoordinator::ensureReadyBlocking(QPointer<QObject>(self.data()), typeId);
    };
    h.signedInUser = [] {
        EditorSignedInUser user;
        const auto& model = appContainer().read(controllerAccount).userModel();
        if (!model)
            return user;
        const QString uid = model->uid();
        if (!uid.isEmpty())
            user.id = uid;
        if (model->userProvider && !model->userProvider->displayName.trimmed().isEmpty())
            user.displayName = model->userProvider->displayName;
        return user;
    };
    h.startLockSession = [](std::optional<QString> uid, ProjectModel project) {
        return appContainer().read(projectEditorLockController).startSession(uid, project);
    };
    h.canEditProject = [] { return appContainer().read(projectEditorLockController).canEditProject(); };
    h.openedAsSupport = [] { return appContainer().read(projectController).openedAsSupport(); };
    h.startPresenceSession = [](QString name, bool canEdit, bool support, std::optional<QString> uid,
                                ProjectModel project) {
        return appContainer().read(projectEditorPresenceController)
            .startSession(name, canEdit, support, uid, project);
    };
    h.resetRuntimeForProjectOpen = [](QString id) { return AiRuntimeLaunchHelper::resetForProjectOpen(id); };
    h.folderMatchesProject = [](QString folder, ProjectModel project) {
        const QFileInfo info(folder);
        // The assistant's file models are not kept on the client yet: the
        // folder is checked against the project's name alone.
        return info.exists() && info.isDir()
            && ProjectWorkspaceHelper::diskPathMatchesProjectSources(folder, {}, project.name);
    };
    h.restoreProjectPathIfExists = [session](std::optional<QString> path, QString id) {
        return session().restoreProjectPathIfExists(path, id);
    };
    h.resolveSupportedProjectRoot = [](QString folder) { return ProjectDiskSyncHelper::resolveSupportedProjectRoot(folder); };
    h.saveMemberDiskPath = [](QString folder, QString uid, QString id) {
        ProjectCollaboratorWorkspaceHelper::saveMemberDiskPath(folder, uid, id);
    };
    h.ensureLocalWorkspace = [](QString uid, ProjectModel project) {
        return ProjectCollaboratorWorkspaceHelper::ensureLocalWorkspace(uid, project, true);
    };
    h.enableDiskSourceOfTruth = [session](QString folder) { session().enableDiskSourceOfTruth(folder); };
    h.sessionRoot = [session] { return session().lastExportPath(); };
    h.attachGit = [](QString id, std::optional<QString> root) {
        return appContainer().read(projectGitController).attachProject(id, root);
    };
    h.fetchRemotesInBackground = [] { appContainer().read(projectGitController).fetchRemotesInBackground(); };
    h.attachCursorWorkspace = [](std::optional<QString> root) {
        appContainer().read(cursorWorkspaceController).attachProject(root);
    };
    h.refreshCursorStatus = [] { return appContainer().read(cursorWorkspaceController).refreshStatus(true); };
    h.ensureReadyForAnalysis = [session]() -> QCoro::Task<std::optional<QString>> {
        co_return EditorWorkspaceReadinessHelper::ensureReadyForAnalysis(session().lastExportPath());
    };
    h.attachEditorLanguage = [](QString root, QString typeId) -> QCoro::Task<void> {
        appContainer().read(editorLanguageController).attachProject(root, typeId);
        co_return;
    };
    h.preloadSkills = [assistant](QString id, QString typeId) {
        return OrvaneSkillProjectLoader::preloadForOpenProject(assistant().projectSkillsEnabled(), id, typeId);
    };
    h.showSnackBar = [self](QString text, std::chrono::milliseconds duration) {
        if (OrvaneScaffoldMessenger* messenger = messengerFor(self)) {
            OrvaneSnackBar snackBar;
            snackBar.content = text;
            snackBar.duration = duration;
            messenger->showSnackBar(snackBar);
        }
    };
    h.loadChatForProject = [assistant] { assistant().loadForProject(); };
    // The workbench command table and the extension host are not built yet:
    // nothing registers or reloads.
    h.ensureCommandsRegistered = [] {};
    h.reloadExtensionHost = [](std::optional<QString>) {};
    h.hasPendingChatTurnWork = [assistant] { return assistant().hasPendingChatTurnWork(); };
    h.optimizingPrompt = [assistant] { return assistant().isOptimizingPrompt(); };
    h.reloadDiskFileModels = [assistant] { assistant().reloadDiskFileModels(); };
    h.refreshFromDisk = [session] { return session().refreshFromDisk(); };
    h.persistOpenEditorFilesNow = [session] { session().persistOpenEditorFilesNow(); };
    h.presenceResumed = [] { return appContainer().read(projectEditorPresenceController).onAppLifecycleResumed(); };
    h.presencePaused = [] { appContainer().read(projectEditorPresenceController).onAppLifecyclePaused(); };
    h.toolsResumed = [assistant] { assistant().onAppLifecycleResumed(); };
    h.toolsPaused = [assistant] { assistant().onAppLifecyclePaused(); };
    h.windowFocusGained = [assistant] { assistant().onWindowFocusGained(); };
    h.selectedProject = [] { return appContainer().read(projectController).selectedProject(); };
    h.popView = [self] {
        if (self)
            appContainer().read(navigatorController).popView(self);
    };
    h.goToDashboard = [self] {
        if (self)
            appContainer().read(navigatorController).goToDashboardView(self);
    };
    // The integrations are not built yet: nothing to refresh.
    h.refreshIntegration = [](QString, ProjectModel) {};
    h.prefetchOtherProjectsForComposer = [](QString id) {
        appContainer().read(projectSyncController).prefetchOtherProjectsForComposer(id);
    };
    return h;
}

} // namespace

ProjectEditorView::ProjectEditorView(QWidget* parent, Bootstrap bootstrap)
    : QWidget(parent)
    , m_splitLayout(std::make_unique<IdeSessionSplitLayout>())
    , m_faces(nullptr)
    , m_editorPage(nullptr)
    , m_emptyPage(nullptr)
    , m_modeBar(nullptr)
    , m_shell(nullptr)
    , m_bootstrapEnabled(bootstrap == Bootstrap::on)
{
    setObjectName(QStringLiteral("ProjectEditorView"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeHelper::schemeBackground.toQColor());
    setPalette(palette);
    m_exit = std::make_unique<ProjectEditorWorkspaceExit>(applicationExitHooks(this));
    m_bootstrap = std::make_unique<ProjectEditorBootstrap>(applicationBootstrapHooks(this), *m_exit);

    m_faces = new QStackedLayout(this);
    m_faces->setContentsMargins(0, 0, 0, 0);
    m_editorPage = new QWidget(this);
    auto* column = new QVBoxLayout(m_editorPage);
    column->setContentsMargins(0, 0, 0, margin);
    column->setSpacing(0);
    IdeSessionModeBarWidget::Actions actions;
    actions.onLeave = [this] { leaveWorkspace(); };
    actions.onPublish = [this] { appContainer().read(navigatorController).goToPublishView(this); };
    actions.onSupport = [this] {
        const auto& project = appContainer().read(projectController).selectedProject();
        GuardedScope::start(appContainer().read(navigatorController).openSupportView(
            this, std::nullopt, project ? std::optional<QString>(project->uid) : std::nullopt));
    };
    m_modeBar = new IdeSessionModeBarWidget(std::move(actions), m_editorPage);
    column->addWidget(m_modeBar);
    auto* body = new QVBoxLayout();
    body->setContentsMargins(margin, 0, margin, 0);
    m_shell = new ProjectEditorShellWidget(*m_splitLayout, m_editorPage);
    body->addWidget(m_shell);
    column->addLayout(body, 1);
    m_faces->addWidget(m_editorPage);
    // The surface shown while no project is selected, on the way back.
    m_emptyPage = new QWidget(this);
    m_emptyPage->setAutoFillBackground(true);
    QPalette surface = m_emptyPage->palette();
    surface.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    m_emptyPage->setPalette(surface);
    m_faces->addWidget(m_emptyPage);

    // The window's close runs the editor's quit flow while the screen lives.
    QPointer<ProjectEditorView> self = this;
    OrvaneDesktopWindowCloseGate::setOnWindowCloseRequested([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto quitting = self->workspaceExit().handleWorkspaceExit(WorkspaceExitKind::quitApp);
        co_await quitting;
    });
    // So does the platform's quit request.
    m_exitRequests = std::make_unique<AppExitRequestHook>([self] {
        return !self || self->workspaceExit().didRequestAppExit() == AppExitResponse::exit;
    });
    OrvaneNavigator::setPopGuard(this, [self] { return !self || self->allowPop(); });
    installShortcuts();

    connect(&appContainer().read(projectController), &ControllerProject::changed, this,
            &ProjectEditorView::onSelectedProjectChanged);
    connect(&appContainer().read(controllerAccount), &ControllerAccount::changed, this, &ProjectEditorView::rebuild);
    connect(&appContainer().read(navigatorController), &ControllerNavigator::changed, this,
            &ProjectEditorView::refreshModeBar);
    m_hadProject = appContainer().read(projectController).selectedProject().has_value();
    if (m_bootstrapEnabled) {
        connect(&appContainer().read(ideSessionController), &ControllerIdeSession::changed, this,
                &ProjectEditorView::onIdeSessionChanged);
        const ControllerIdeSession& session = appContainer().read(ideSessionController);
        m_diskRecord = IdeSessionDiskRecord{session.lastExportPath(), session.diskRevision(),
                                            session.diskSourceOfTruth()};
        connect(&AppLifecycleHelper::instance(), &AppLifecycleHelper::lifecycleStateChanged, this,
                [this](AppLifecycleState state) { m_bootstrap->didChangeAppLifecycleState(state); });
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            if (window)
                m_bootstrap->onWindowFocus();
        });
        FrameScheduler::instance().addPostFrameCallback([self] {
            if (self)
                self->bootstrap().afterFirstFrame();
        });
    }
    rebuild();
}

ProjectEditorView::~ProjectEditorView()
{
    // The bootstrap's timer and queued work go first; the exit's handlers after.
    m_bootstrap.reset();
    m_exitRequests.reset();
    OrvaneDesktopWindowCloseGate::setOnWindowCloseRequested({});
    // The shell's splits refer to the shared widths: they go first.
    delete m_shell;
    m_shell = nullptr;
}

ProjectEditorView* ProjectEditorView::create()
{
    return new ProjectEditorView();
}

void ProjectEditorView::leaveWorkspace()
{
    GuardedScope::start(m_exit->handleWorkspaceExit(WorkspaceExitKind::leaveToDashboard));
}

bool ProjectEditorView::allowPop()
{
    return m_exit->allowPop();
}

void ProjectEditorView::showFace(Face face)
{
    m_face = face;
    if (face == Face::banned && !m_bannedPage) {
        m_bannedPage = AccountBannedView::create();
        m_faces->addWidget(m_bannedPage);
    }
    m_faces->setCurrentWidget(face == Face::editor ? m_editorPage : face == Face::empty ? m_emptyPage : m_bannedPage);
}

void ProjectEditorView::rebuild()
{
    const auto& user = appContainer().read(controllerAccount).userModel();
    if (user && user->isBanned) {
        showFace(Face::banned);
        return;
    }
    const auto& project = appContainer().read(projectController).selectedProject();
    if (!project) {
        showFace(Face::empty);
        // A leave clears the project itself on its way to the dashboard.
        if (m_bootstrapEnabled && !m_exit->leavingWorkspace())
            m_bootstrap->noProjectSelected();
        return;
    }
    showFace(Face::editor);
    if (m_bootstrapEnabled) {
        const QString uid = user ? user->uid() : QString();
        m_bootstrap->bootstrapWorkspace(*project, uid.isEmpty() ? std::nullopt : std::optional<QString>(uid));
    }
    refreshModeBar();
}

void ProjectEditorView::onSelectedProjectChanged()
{
    const bool hasProject = appContainer().read(projectController).selectedProject().has_value();
    const bool hadProject = std::exchange(m_hadProject, hasProject);
    if (m_bootstrapEnabled)
        m_bootstrap->onSelectedProjectChanged(hadProject, hasProject);
    rebuild();
}

void ProjectEditorView::onIdeSessionChanged()
{
    const ControllerIdeSession& session = appContainer().read(ideSessionController);
    const IdeSessionDiskRecord next{session.lastExportPath(), session.diskRevision(), session.diskSourceOfTruth()};
    if (m_diskRecord == next)
        return;
    const std::optional<IdeSessionDiskRecord> previous = std::exchange(m_diskRecord, next);
    m_bootstrap->onIdeSessionChanged(previous, next);
}

void ProjectEditorView::installShortcuts()
{
    const auto bind = [this](IdeKeyBindingId id, std::function<void()> action) {
        const ShortcutActivator activator = IdeKeymap::activatorFor(id);
        // The keymap's meta is the Command key, Qt's Control; its control is Qt's Meta.
        int modifiers = 0;
        if (activator.meta)
            modifiers |= Qt::ControlModifier;
        if (activator.shift)
            modifiers |= Qt::ShiftModifier;
        if (activator.alt)
            modifiers |= Qt::AltModifier;
        if (activator.control)
            modifiers |= Qt::MetaModifier;
        auto* shortcut = new QShortcut(QKeySequence(QKeyCombination(Qt::KeyboardModifiers(modifiers), activator.key)),
                                       this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
    };
    bind(IdeKeyBindingId::findInFile, [] { appContainer().read(findInFileController).reveal(); });
    bind(IdeKeyBindingId::findInFiles, [] { appContainer().read(findInFilesController).reveal(); });
    bind(IdeKeyBindingId::save, [this] { manualSave(); });
    bind(IdeKeyBindingId::goToDefinition,
         [] { OrvaneScrivEditorWidget::runOnActiveEditor(OrvaneScrivEditorWidget::Command::goToDefinition); });
    bind(IdeKeyBindingId::findReferences,
         [] { OrvaneScrivEditorWidget::runOnActiveEditor(OrvaneScrivEditorWidget::Command::findReferences); });
}

void ProjectEditorView::manualSave()
{
    GuardedScope::start(appContainer().read(ideSessionController).flushPendingDiskSaves());
}

void ProjectEditorView::refreshModeBar()
{
    if (!m_modeBar)
        return;
    IdeSessionModeBarInputs inputs;
    inputs.project = appContainer().read(projectController).selectedProject();
    inputs.title = inputs.project ? inputs.project->name : QString();
    const auto& user = appContainer().read(controllerAccount).userModel();
    inputs.signedInUid = user ? user->uid() : QString();
    inputs.routeStack = appContainer().read(navigatorController).routeStack();
    inputs.supportUnread = appContainer().read(supportController).hasSupportUnread();
    m_modeBar->setInputs(inputs);
}
