#include "view/project_editor_view/project_editor_view.h"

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
#include "controller/project_sync_controller/controller_project_sync.h"
#include "controller/support_controller/controller_support.h"
#include "model/ide/ide_session_split_layout.h"
#include "utils/helper/ai/skills/orvane_skill_project_loader.h"
#include "utils/helper/async/event_loop_yield.h"
#include "utils/helper/crash/guarded_scope.h"
#include "utils/helper/ide/ide_task_progress_helper.h"
#include "utils/helper/project/preview_lifecycle_helper.h"
#include "utils/helper/theme_helper/theme_helper.h"
#include "utils/ui/window/window_manager.h"
#include "view/project_editor_view/project_editor_workspace_exit.h"
#include "widgets/background_handler/orvane_desktop_window_close_gate.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"
#include "widgets/project_editor_view/shell/project_editor_shell_widget.h"
#include "widgets/project_editor_view/workspace_leave_dialog.h"

#include <QPointer>
#include <QVBoxLayout>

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

} // namespace

ProjectEditorView::ProjectEditorView(QWidget* parent)
    : QWidget(parent)
    , m_splitLayout(std::make_unique<IdeSessionSplitLayout>())
    , m_modeBar(nullptr)
    , m_shell(nullptr)
{
    setObjectName(QStringLiteral("ProjectEditorView"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeHelper::schemeBackground.toQColor());
    setPalette(palette);
    m_exit = std::make_unique<ProjectEditorWorkspaceExit>(applicationExitHooks(this));

    auto* column = new QVBoxLayout(this);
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
    m_modeBar = new IdeSessionModeBarWidget(std::move(actions), this);
    column->addWidget(m_modeBar);
    auto* body = new QVBoxLayout();
    body->setContentsMargins(margin, 0, margin, 0);
    m_shell = new ProjectEditorShellWidget(*m_splitLayout, this);
    body->addWidget(m_shell);
    column->addLayout(body, 1);

    // The window's close runs the editor's quit flow while the screen lives.
    QPointer<ProjectEditorView> self = this;
    OrvaneDesktopWindowCloseGate::setOnWindowCloseRequested([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto quitting = self->workspaceExit().handleWorkspaceExit(WorkspaceExitKind::quitApp);
        co_await quitting;
    });
    connect(&appContainer().read(projectController), &ControllerProject::changed, this,
            &ProjectEditorView::refreshModeBar);
    connect(&appContainer().read(navigatorController), &ControllerNavigator::changed, this,
            &ProjectEditorView::refreshModeBar);
    refreshModeBar();
}

ProjectEditorView::~ProjectEditorView()
{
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
    const ProjectEditorWorkspaceExit& exit = *m_exit;
    if (exit.leaveStarted())
        return true;
    const ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
    const bool busy = exit.workspaceExitInProgress() || exit.blocksSystemExitDuringWorkspaceLeave()
        || assistant.hasPendingChatTurnWork() || assistant.isOptimizingPrompt();
    if (!busy)
        return true;
    if (!exit.leavingWorkspace() && !exit.workspaceExitInProgress() && !exit.blocksSystemExitDuringWorkspaceLeave())
        leaveWorkspace();
    return false;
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
