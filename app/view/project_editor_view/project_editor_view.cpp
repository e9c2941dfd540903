/*
 * Builds the editor screen, picks which of three stacked pages it shows, and passes changes in the
 * application's controllers on to the bootstrap and the exit flow. The account, project and
 * navigator controllers hold the state; their changed signals lead back to rebuild() or
 * refreshModeBar(), which read it again instead of relying on signal arguments. rebuild() chooses
 * the page and, when a project is open, starts the workspace bootstrap. Leaving, popping and
 * quitting end in the shared ProjectEditorWorkspaceExit. Construction and destruction order
 * matter, because the bootstrap refers to the exit object and the shell to the split widths.
 */
#include "view/project_editor_view/project_editor_view.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/find_in_file_controller/controller_find_in_file.h"
#include "controller/find_in_files_controller/controller_find_in_files.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/project_controller/controller_project.h"
#include "controller/support_controller/controller_support.h"
#include "infra/app_lifecycle/app_exit_request_hook.h"
#include "infra/app_lifecycle/app_lifecycle_helper.h"
#include "infra/crash/guarded_scope.h"
#include "services/project/firebase_console_launcher_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "model/ide/ide_session_split_layout.h"
#include "services/ide/ide_keymap.h"
#include "services/scrivel/frame_scheduler.h"
#include "view/account_banned_view/account_banned_view.h"
#include "view/project_editor_view/project_editor_neighbours.h"
#include "view/project_editor_view/project_editor_workspace_exit.h"
#include "widgets/project_editor_view/changed_on_disk_dialog.h"
#include "widgets/project_editor_view/command_palette/ide_command_palette_layer.h"
#include "widgets/project_editor_view/find_in_files/find_in_files_overlay_layer.h"
#include "widgets/background_handler/orvane_desktop_window_close_gate.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
#include "widgets/ide_settings/ide_settings_dialog.h"
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/project_editor_view/shell/project_editor_shell_widget.h"
#include "view/dashboard_view/ide_settings_dialog_app_neighbours.h"

#include <QGuiApplication>
#include <QPointer>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWindow>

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
    // This call receives the view while m_exit, m_bootstrap and the child widgets are still null,
    // so it may keep the pointer but must not use the view's accessors yet.
    const ProjectEditorApplicationNeighbours neighbours = projectEditorApplicationNeighbours(this);
    m_exit = std::make_unique<ProjectEditorWorkspaceExit>(neighbours.exit);
    // The bootstrap is given the exit object by reference, so m_exit has to exist first and the
    // destructor has to drop the bootstrap before it.
    m_bootstrap = std::make_unique<ProjectEditorBootstrap>(neighbours.bootstrap, *m_exit);

    m_faces = new QStackedLayout(this);
    m_faces->setContentsMargins(0, 0, 0, 0);
    m_editorPage = new QWidget(this);
    auto* column = new QVBoxLayout(m_editorPage);
    // The 8 pixel bottom margin belongs to the whole page, while the side margins are set on the
    // body layout below, so the mode bar spans the full width and the shell is inset.
    column->setContentsMargins(0, 0, 0, margin);
    column->setSpacing(0);
    m_modeBar = new IdeSessionModeBarWidget(neighbours.shell.controllers, m_editorPage);
    connect(m_modeBar, &IdeSessionModeBarWidget::leaveRequested, this, [this] { leaveWorkspace(); });
    connect(m_modeBar, &IdeSessionModeBarWidget::publishRequested, this,
            [this] { appContainer().read(navigatorController).goToPublishView(this); });
    connect(m_modeBar, &IdeSessionModeBarWidget::supportRequested, this, [this] {
        const auto& project = appContainer().read(projectController).selectedProject();
        GuardedScope::start(appContainer().read(navigatorController).openSupportView(
            this, std::nullopt, project ? std::optional<QString>(project->uid) : std::nullopt));
    });
    connect(m_modeBar, &IdeSessionModeBarWidget::billingRequested, this,
            [this] { appContainer().read(navigatorController).goToBillingView(this); });
    connect(m_modeBar, &IdeSessionModeBarWidget::firebaseRequested, this, [] {
        const auto& project = appContainer().read(projectController).selectedProject();
        GuardedScope::start(FirebaseConsoleLauncherHelper::openConsole(project ? std::optional<QString>(project->uid)
                                                                               : std::nullopt));
    });
    connect(m_modeBar, &IdeSessionModeBarWidget::settingsRequested, this, [this] {
        GuardedScope::start(showIdeSettingsDialog(this, ideSettingsDialogAppNeighbours(),
                                                  appContainer().read(projectController).selectedProject()));
    });
    column->addWidget(m_modeBar);
    auto* body = new QVBoxLayout();
    body->setContentsMargins(margin, 0, margin, 0);
    m_shell = new ProjectEditorShellWidget(*m_splitLayout, neighbours.shell, m_editorPage);
    body->addWidget(m_shell);
    // With stretch 1 against the mode bar's 0, the shell takes the height the bar leaves over.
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
    // The handler is stored outside the view, so it captures a QPointer, which reads null once the
    // view is gone. The capture lives in the closure, not in the coroutine's frame, so it is read
    // before the co_await and must not be used after it.
    OrvaneDesktopWindowCloseGate::setOnWindowCloseRequested([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto quitting = self->workspaceExit().handleWorkspaceExit(WorkspaceExitKind::quitApp);
        co_await quitting;
    });
    // So does the platform's quit request.
    m_exitRequests = std::make_unique<AppExitRequestHook>([self] {
        // With the screen gone there is nothing to hold back, so the quit is allowed; otherwise
        // the exit flow's answer decides.
        return !self || self->workspaceExit().didRequestAppExit() == AppExitResponse::exit;
    });
    // The guard answers at once with a bool; a refused pop is followed up inside the exit flow.
    OrvaneNavigator::setPopGuard(this, [self] { return !self || self->allowPop(); });
    installShortcuts();
    new FindInFilesOverlayLayer(appContainer().read(findInFilesController), appContainer().read(ideSessionController),
                                appContainer().read(ideSettingsController), this);
    // The palette's leave action is a task, yet it finishes as soon as leaveWorkspace() has
    // started the exit. Awaiting it does not mean that the workspace has been left.
    m_palette = new IdeCommandPaletteLayer(this, neighbours.shell.controllers, ideSettingsDialogAppNeighbours(),
                                           [self]() -> QCoro::Task<void> {
        if (self)
            self->leaveWorkspace();
        co_return;
    });

    // These controllers belong to the application, not to the screen. Passing this as the receiver
    // makes Qt drop the connections when the view is destroyed.
    connect(&appContainer().read(projectController), &ControllerProject::changed, this,
            &ProjectEditorView::onSelectedProjectChanged);
    connect(&appContainer().read(controllerAccount), &ControllerAccount::changed, this, &ProjectEditorView::rebuild);
    connect(&appContainer().read(navigatorController), &ControllerNavigator::changed, this,
            &ProjectEditorView::refreshModeBar);
    // Records the starting state for the first selection change: a screen opened with a project
    // that is then cleared reports true to false.
    m_hadProject = appContainer().read(projectController).selectedProject().has_value();
    if (m_bootstrapEnabled) {
        connect(&appContainer().read(ideSessionController), &ControllerIdeSession::changed, this,
                &ProjectEditorView::onIdeSessionChanged);
        const ControllerIdeSession& session = appContainer().read(ideSessionController);
        // Seeds the comparison in onIdeSessionChanged(), so a first session signal that leaves
        // these three values alone is ignored.
        m_diskRecord = IdeSessionDiskRecord{session.lastExportPath(), session.diskRevision(),
                                            session.diskSourceOfTruth()};
        connect(&appContainer().read(appLifecycleHelper), &AppLifecycleHelper::lifecycleStateChanged, this,
                [this](AppLifecycleState state) { m_bootstrap->didChangeAppLifecycleState(state); });
        // Qt sends a null window when focus leaves the application, so the bootstrap hears of
        // focus gained and not of focus lost. A dialog of this application that takes focus counts
        // too.
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            if (window)
                m_bootstrap->onWindowFocus();
        });
        FrameScheduler::instance().addPostFrameCallback([self] {
            if (self)
                self->bootstrap().afterFirstFrame();
        });
    }
    // Runs last because it needs the pages, the mode bar and the bootstrap, and it sets the first
    // face without waiting for a signal.
    rebuild();
}

// Members are destroyed before QWidget's destructor deletes the child widgets. Without the
// explicit delete, the shell would still be alive when m_splitLayout, which it refers to, is
// freed.
ProjectEditorView::~ProjectEditorView()
{
    // The bootstrap's timer and queued work go first; the exit's handlers after.
    m_bootstrap.reset();
    m_exitRequests.reset();
    // An empty function replaces the handler set in the constructor.
    OrvaneDesktopWindowCloseGate::setOnWindowCloseRequested({});
    // The shell's splits refer to the shared widths: they go first.
    delete m_shell;
    // Deleting a child also removes it from its parent, so QWidget will not delete it again; the
    // null keeps shell() from returning a dangling pointer.
    m_shell = nullptr;
}

ProjectEditorView* ProjectEditorView::create()
{
    // The view has no parent, so the caller has to give it one or delete it.
    return new ProjectEditorView();
}

void ProjectEditorView::leaveWorkspace()
{
    // The exit is started and not awaited: this returns while the leave may still be running.
    GuardedScope::start(m_exit->handleWorkspaceExit(WorkspaceExitKind::leaveToDashboard));
}

bool ProjectEditorView::allowPop()
{
    return m_exit->allowPop();
}

void ProjectEditorView::showFace(Face face)
{
    m_face = face;
    // The banned page is built when first needed and then kept, so repeated rebuilds for a banned
    // user reuse it.
    if (face == Face::banned && !m_bannedPage) {
        m_bannedPage = AccountBannedView::create();
        m_faces->addWidget(m_bannedPage);
    }
    m_faces->setCurrentWidget(face == Face::editor ? m_editorPage : face == Face::empty ? m_emptyPage : m_bannedPage);
}

void ProjectEditorView::rebuild()
{
    // The ban is tested before the project, so a banned account with a project open reaches
    // neither the editor face nor the bootstrap.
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
        // This runs again on each account change while a project is open, so bootstrapWorkspace()
        // must accept repeated calls for the same project. A signed-out user and an empty uid both
        // arrive as nullopt.
        m_bootstrap->bootstrapWorkspace(*project, uid.isEmpty() ? std::nullopt : std::optional<QString>(uid));
    }
    refreshModeBar();
}

void ProjectEditorView::onSelectedProjectChanged()
{
    const bool hasProject = appContainer().read(projectController).selectedProject().has_value();
    // Stores the new state and yields the old one in a single step. Switching straight from one
    // project to another gives true and true, so the flags alone do not reveal a switch.
    const bool hadProject = std::exchange(m_hadProject, hasProject);
    if (m_bootstrapEnabled)
        m_bootstrap->onSelectedProjectChanged(hadProject, hasProject);
    // The bootstrap hears of the transition before rebuild() calls its bootstrapWorkspace() or
    // noProjectSelected().
    rebuild();
}

void ProjectEditorView::onIdeSessionChanged()
{
    const ControllerIdeSession& session = appContainer().read(ideSessionController);
    const IdeSessionDiskRecord next{session.lastExportPath(), session.diskRevision(), session.diskSourceOfTruth()};
    // The session signals many kinds of change; only a difference in path, revision or source of
    // truth goes further. If the revision moves from 4 to 5, the bootstrap gets both records; if
    // just the selected file changes, the records match and nothing happens.
    if (m_diskRecord == next)
        return;
    // The new record is stored before the bootstrap is called, so a session signal raised during
    // that call with the same values stops at the comparison above.
    const std::optional<IdeSessionDiskRecord> previous = std::exchange(m_diskRecord, next);
    m_bootstrap->onIdeSessionChanged(previous, next);
}

void ProjectEditorView::installShortcuts()
{
    const auto bind = [this](IdeKeyBindingId id, std::function<void()> action) {
        // The key is looked up once, when the screen is built, and the QShortcut keeps that
        // sequence for the life of the view.
        const ShortcutActivator activator = IdeKeymap::activatorFor(id);
        auto* shortcut = new QShortcut(QKeySequence(QKeyCombination(activator.qtModifiers(), activator.key)), this);
        // Window context lets the shortcut fire whichever child of the window has focus, so it
        // works from the mode bar as well as from an editor.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
    };
    bind(IdeKeyBindingId::findInFile, [] { appContainer().read(findInFileController).reveal(); });
    bind(IdeKeyBindingId::findInFiles, [] { appContainer().read(findInFilesController).reveal(); });
    bind(IdeKeyBindingId::save, [this] { manualSave(); });
    // The editor commands go through a static call that finds its target when the key is pressed,
    // so the shortcuts hold no pointer to an editor that may since have closed.
    bind(IdeKeyBindingId::goToDefinition,
         [] { OrvaneScrivEditorWidget::runOnActiveEditor(OrvaneScrivEditorWidget::Command::goToDefinition); });
    bind(IdeKeyBindingId::findReferences,
         [] { OrvaneScrivEditorWidget::runOnActiveEditor(OrvaneScrivEditorWidget::Command::findReferences); });
    bind(IdeKeyBindingId::renameSymbol,
         [] { OrvaneScrivEditorWidget::runOnActiveEditor(OrvaneScrivEditorWidget::Command::renameSymbol); });
    bind(IdeKeyBindingId::formatDocument,
         [] { OrvaneScrivEditorWidget::runOnActiveEditor(OrvaneScrivEditorWidget::Command::formatDocument); });
}

void ProjectEditorView::manualSave()
{
    ControllerIdeSession& session = appContainer().read(ideSessionController);
    // A failed save stays with its file and is shown on its tab and in a
    // notice; it never ends the flush or reaches the crash report.
    GuardedScope::start(session.flushAllPendingDiskSaves());
    // The file on screen changed on disk: saving it needs the user's choice.
    if (const std::optional<QString> selected = session.selectedFilePath(); selected && session.isChangedOnDisk(*selected))
        GuardedScope::start(askAboutChangedOnDisk(this, session, *selected));
}

void ProjectEditorView::refreshModeBar()
{
    // The bar is null until the constructor has made it.
    if (!m_modeBar)
        return;
    // The inputs are gathered afresh each time and handed over as one set, so nothing from a
    // previous user or project lingers. Signed out, the uid is empty and the token balance keeps
    // its default.
    IdeSessionModeBarInputs inputs;
    inputs.project = appContainer().read(projectController).selectedProject();
    inputs.title = inputs.project ? inputs.project->name : QString();
    const auto& user = appContainer().read(controllerAccount).userModel();
    inputs.signedInUid = user ? user->uid() : QString();
    if (user)
        inputs.tokenBalance = user->tokenBalance;
    inputs.routeStack = appContainer().read(navigatorController).routeStack();
    inputs.supportUnread = appContainer().read(supportController).hasSupportUnread();
    m_modeBar->setInputs(inputs);
}
