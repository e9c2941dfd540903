#include "widgets/background_handler/orvane_desktop_window_close_gate.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "controller/project_editor_presence_controller/controller_project_editor_presence.h"
#include "infra/app_constant/app_constant.h"
#include "infra/clock/app_timeout.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "services/ide/ide_task_progress_helper.h"
#include "services/project/preview_lifecycle_helper.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/navigation_service/navigation_service.h"
#include "infra/logging/log_categories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QVBoxLayout>

namespace {

OrvaneDesktopWindowCloseGate::CloseHandler& closeHandler()
{
    static OrvaneDesktopWindowCloseGate::CloseHandler handler;
    return handler;
}

void ignoreFailure(const char* step, const std::function<void()>& action)
{
    try {
        if (action)
            action();
    } catch (...) {
        qCWarning(lcApp).noquote() << QStringLiteral("OrvaneDesktopWindowCloseGate: %1 failed: ").arg(QLatin1String(step))
                                 + ErrorText::of(std::current_exception());
    }
}

} // namespace

void OrvaneDesktopWindowCloseGate::setOnWindowCloseRequested(CloseHandler handler)
{
    closeHandler() = std::move(handler);
}

const OrvaneDesktopWindowCloseGate::CloseHandler& OrvaneDesktopWindowCloseGate::onWindowCloseRequested()
{
    return closeHandler();
}

OrvaneDesktopWindowCloseGate::Hooks OrvaneDesktopWindowCloseGate::applicationHooks(WindowManager* manager)
{
    Hooks hooks;
    hooks.hasPendingAiWork = [] {
        const ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
        return assistant.hasPendingChatTurnWork() || assistant.isOptimizingPrompt();
    };
    hooks.abortActiveTurnsForWorkspaceLeave = [] {
        return appContainer().read(aiAssistantController).abortActiveTurnForWorkspaceLeave();
    };
    hooks.confirm = [](QWidget* context, OrvaneConfirmDialogRequest request) {
        return showNavigatorConfirmDialog(context, std::move(request));
    };
    TerminateSteps& steps = hooks.terminate;
    steps.dismissTaskProgress = [] { IdeTaskProgressHelper::dismissSafely(); };
    steps.stopAllPreviewBuilds = [] { return PreviewLifecycleHelper::stopAllPreviewBuilds(); };
    steps.stopEditorLockSession = [] { return appContainer().read(projectEditorLockController).stopSession(); };
    steps.stopEditorPresenceSession = [] {
        return appContainer().read(projectEditorPresenceController).stopSession();
    };
    const std::weak_ptr<const void> alive = manager ? manager->lifetime() : std::weak_ptr<const void>();
    steps.liftClosePrevention = [manager, alive] {
        if (!alive.expired())
            manager->setPreventClose(false);
    };
    // quit() asks every window to close and then ends the event loop; the
    // host's main returns the loop's exit code, so the process ends once the
    // host has stopped its child processes.
    steps.exitApplication = [] { QCoreApplication::quit(); };
    steps.destroyWindow = [manager, alive] {
        if (!alive.expired())
            manager->destroy();
    };
    steps.endProcess = [](int exitCode) { QCoreApplication::exit(exitCode); };
    return hooks;
}

OrvaneDesktopWindowCloseGate::OrvaneDesktopWindowCloseGate(QWidget* child, WindowManager* manager, Hooks hooks,
                                                           QWidget* parent)
    : QWidget(parent), m_manager(manager), m_hooks(std::move(hooks))
{
    if (m_manager)
        m_managerLifetime = m_manager->lifetime();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    if (m_manager)
        m_manager->addListener(this);
}

OrvaneDesktopWindowCloseGate::~OrvaneDesktopWindowCloseGate()
{
    if (m_manager && !m_managerLifetime.expired())
        m_manager->removeListener(this);
}

void OrvaneDesktopWindowCloseGate::onWindowClose()
{
    // Runs on its own; each request asks (and may quit) once.
    GuardedScope::start(handleWindowClose());
}

namespace {
const QString quitDialogKind = QStringLiteral("quit");
} // namespace

QCoro::Task<void> OrvaneDesktopWindowCloseGate::handleWindowClose()
{
    if (const CloseHandler& editorHandler = onWindowCloseRequested()) {
        const CloseHandler handler = editorHandler; // the editor may clear it while it runs
        QCoro::Task<void> handling = handler();
        co_await handling;
        co_return;
    }

    auto* context = qobject_cast<QWidget*>(NavigationService::navigatorKey().currentContext());
    if (!context)
        co_return;
    QPointer<OrvaneDesktopWindowCloseGate> self = this;
    const Hooks hooks = m_hooks; // the gate may go away while the question is open

    if (hooks.hasPendingAiWork()) {
        OrvaneConfirmDialogRequest request;
        request.title = QStringLiteral("AI is still working");
        request.message = QStringLiteral("Orvane AI is still responding. Quit now — you can retry the message later.");
        request.confirmLabel = QStringLiteral("Quit anyway");
        request.tone = OrvaneDialogTone::Warning;
        request.routeName = AppRoutes::workspaceExitModal;
        request.kindKey = quitDialogKind; // a second close request opens no second dialog
        auto confirmTask = hooks.confirm(context, request);
        if (!co_await confirmTask)
            co_return;
        try {
            auto abortActiveTurnsForWorkspaceLeaveTask = hooks.abortActiveTurnsForWorkspaceLeave();
            co_await abortActiveTurnsForWorkspaceLeaveTask;
        } catch (...) {
            qCWarning(lcApp).noquote() << QStringLiteral("OrvaneDesktopWindowCloseGate: abort failed: ")
                                     + ErrorText::of(std::current_exception());
        }
    } else {
        OrvaneConfirmDialogRequest request;
        request.title = QStringLiteral("Close %1?").arg(AppConstant::appName);
        request.message = QStringLiteral("Are you sure you want to close the app?");
        request.confirmLabel = QStringLiteral("Yes");
        request.cancelLabel = QStringLiteral("No");
        request.routeName = AppRoutes::workspaceExitModal;
        request.kindKey = quitDialogKind; // a second close request opens no second dialog
        auto confirmTask2 = hooks.confirm(context, request);
        if (!co_await confirmTask2)
            co_return;
    }
    auto terminateDesktopAppTask = terminateDesktopApp(hooks.terminate);
    co_await terminateDesktopAppTask;
}

QCoro::Task<void> OrvaneDesktopWindowCloseGate::quitWithoutQuestion()
{
    const TerminateSteps steps = m_hooks.terminate; // the gate goes away during the quit
    auto terminateStepsTask = terminateDesktopApp(steps);
    co_await terminateStepsTask;
}

QCoro::Task<void> OrvaneDesktopWindowCloseGate::terminateDesktopApp(TerminateSteps steps)
{
    ignoreFailure("dismissing the task progress", steps.dismissTaskProgress);
    try {
        if (steps.stopAllPreviewBuilds) {
            auto stopAllPreviewBuildsTask = steps.stopAllPreviewBuilds();
            co_await stopAllPreviewBuildsTask;
        }
    } catch (...) {
        qCWarning(lcApp).noquote() << QStringLiteral("OrvaneDesktopWindowCloseGate: stopping previews failed: ")
                                 + ErrorText::of(std::current_exception());
    }
    // One guarded block: a failure or time-out of the lock skips the presence.
    try {
        if (steps.stopEditorLockSession) {
            auto awaitWithTimeoutTask = awaitWithTimeout(steps.stopEditorLockSession(), sessionStopTimeout);
            co_await awaitWithTimeoutTask;
        }
        if (steps.stopEditorPresenceSession) {
            auto awaitWithTimeoutTask2 = awaitWithTimeout(steps.stopEditorPresenceSession(), sessionStopTimeout);
            co_await awaitWithTimeoutTask2;
        }
    } catch (...) {
        qCWarning(lcApp).noquote() << QStringLiteral("OrvaneDesktopWindowCloseGate: stopping the editor sessions failed: ")
                                 + ErrorText::of(std::current_exception());
    }
    ignoreFailure("lifting the close prevention", steps.liftClosePrevention);
    ignoreFailure("exiting the application", steps.exitApplication);
    ignoreFailure("destroying the window", steps.destroyWindow);
    if (steps.endProcess)
        steps.endProcess(0);
}
