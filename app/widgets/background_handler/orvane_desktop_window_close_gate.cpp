/*
 * Turns a window close request into a handler call or a question, and on a yes into an ordered
 * shutdown. A listener callback starts a coroutine that first offers the request to one
 * process-wide handler slot; only when that slot is empty does the gate ask its own question.
 * Confirmation leads to terminateDesktopApp, which stops running work before it touches the window
 * and the event loop. The coroutines copy what they need out of the gate before they suspend,
 * because the gate can be destroyed while they wait.
 */
#include "widgets/background_handler/orvane_desktop_window_close_gate.h"

#include "infra/app_constant/app_constant.h"
#include "infra/clock/app_timeout.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/navigation_service/navigation_service.h"
#include "infra/logging/log_categories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// A single slot built on first use and shared by the setter and the getter: installing a handler
// replaces the previous one, and an empty function brings back the gate's own question.
OrvaneDesktopWindowCloseGate::CloseHandler& closeHandler()
{
    static OrvaneDesktopWindowCloseGate::CloseHandler handler;
    return handler;
}

// Catches exceptions of any type, so the next shutdown step still runs. It covers synchronous
// steps only; the awaited ones need their own try blocks.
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

OrvaneDesktopWindowCloseGate::OrvaneDesktopWindowCloseGate(QWidget* child, WindowManager* manager,
                                                           Neighbours neighbours, QWidget* parent)
    : QWidget(parent), m_manager(manager), m_neighbours(std::move(neighbours))
{
    // The raw pointer cannot tell whether the manager still exists, so its lifetime token is kept
    // beside it for the destructor.
    if (m_manager)
        m_managerLifetime = m_manager->lifetime();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    if (m_manager)
        m_manager->addListener(this);
}

// Deregisters so that the manager does not call a deleted gate. An expired token means the manager
// went first, and its pointer must not be used.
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
    // An installed handler takes over the whole request: once it finishes, neither the gate's
    // question nor its shutdown follows.
    if (const CloseHandler& editorHandler = onWindowCloseRequested()) {
        // A lambda coroutine reads its captures through the function object, so this copy has to
        // live until the await is over.
        const CloseHandler handler = editorHandler; // the editor may clear it while it runs
        QCoro::Task<void> handling = handler();
        co_await handling;
        co_return;
    }

    // With no current widget to ask on, the request is dropped and the window stays open.
    auto* context = qobject_cast<QWidget*>(NavigationService::navigatorKey().currentContext());
    if (!context)
        co_return;
    QPointer<OrvaneDesktopWindowCloseGate> self = this;
    const Neighbours neighbours = m_neighbours; // the gate may go away while the question is open

    // Without an assistant the plain question is asked. `questions` has no such check and must be
    // set.
    if (neighbours.assistant && neighbours.assistant->hasPendingWork()) {
        OrvaneConfirmDialogRequest request;
        request.title = QStringLiteral("AI is still working");
        request.message = QStringLiteral("Orvane AI is still responding. Quit now — you can retry the message later.");
        request.confirmLabel = QStringLiteral("Quit anyway");
        request.tone = OrvaneDialogTone::Warning;
        request.routeName = AppRoutes::workspaceExitModal;
        request.kindKey = quitDialogKind; // a second close request opens no second dialog
        auto confirmTask = neighbours.questions->confirm(context, request);
        if (!co_await confirmTask)
            co_return;
        // The user has already agreed to quit, so a failed abort is logged and the shutdown goes
        // on.
        try {
            auto abortActiveTurnsForWorkspaceLeaveTask = neighbours.assistant->abortActiveTurnsForWorkspaceLeave();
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
        auto confirmTask2 = neighbours.questions->confirm(context, request);
        if (!co_await confirmTask2)
            co_return;
    }
    auto terminateDesktopAppTask = terminateDesktopApp(neighbours.terminate);
    co_await terminateDesktopAppTask;
}

// Goes straight to the shutdown: neither the installed handler nor the assistant is consulted.
QCoro::Task<void> OrvaneDesktopWindowCloseGate::quitWithoutQuestion()
{
    const TerminateSteps steps = m_neighbours.terminate; // the gate goes away during the quit
    auto terminateStepsTask = terminateDesktopApp(steps);
    co_await terminateStepsTask;
}

// Takes `steps` by value so that the coroutine frame shares ownership; the two references below
// stay valid across every await. Both pointers are dereferenced unchecked.
QCoro::Task<void> OrvaneDesktopWindowCloseGate::terminateDesktopApp(TerminateSteps steps)
{
    CloseGateWork& work = *steps.work;
    CloseGateExit& exit = *steps.exit;
    ignoreFailure("dismissing the task progress", [&] { work.dismissTaskProgress(); });
    try {
        auto stopAllPreviewBuildsTask = work.stopAllPreviewBuilds();
        co_await stopAllPreviewBuildsTask;
    } catch (...) {
        qCWarning(lcApp).noquote() << QStringLiteral("OrvaneDesktopWindowCloseGate: stopping previews failed: ")
                                 + ErrorText::of(std::current_exception());
    }
    // One guarded block: a failure or time-out of the lock skips the presence.
    try {
        // The limits add up: two stops that each just make it take about 4 seconds, while a lock
        // that times out ends the block after 2.
        auto awaitWithTimeoutTask = awaitWithTimeout(work.stopEditorLockSession(), sessionStopTimeout);
        co_await awaitWithTimeoutTask;
        auto awaitWithTimeoutTask2 = awaitWithTimeout(work.stopEditorPresenceSession(), sessionStopTimeout);
        co_await awaitWithTimeoutTask2;
    } catch (...) {
        qCWarning(lcApp).noquote() << QStringLiteral("OrvaneDesktopWindowCloseGate: stopping the editor sessions failed: ")
                                 + ErrorText::of(std::current_exception());
    }
    // Has to come before exitApplication, since a quit first asks the windows to close and a
    // prevented close would stand in its way.
    ignoreFailure("lifting the close prevention", [&] { exit.liftClosePrevention(); });
    ignoreFailure("exiting the application", [&] { exit.exitApplication(); });
    ignoreFailure("destroying the window", [&] { exit.destroyWindow(); });
    exit.endProcess(0);
}
