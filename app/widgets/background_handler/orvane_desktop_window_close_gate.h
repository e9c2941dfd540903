#pragma once
// Receives every request to close the window (closing stays prevented from
// start-up on) and decides whether and how the application quits: while the
// project editor is shown its own quit handler decides; otherwise the user is
// asked (about running AI work first, when there is any), and on confirmation
// the running work is stopped, the window closes and the process ends with
// exit code 0. Stopping the editor's lock and presence sessions is bounded by
// 2 seconds each; no failure on the way stops the quit.
//
// Both questions are workspace-exit modals, so the offline layer never covers them.

#include "widgets/common/ui_utils/window/window_manager.h"
#include "widgets/common/orvane_dialog/orvane_confirm_dialog.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

class OrvaneDesktopWindowCloseGate : public QWidget, public WindowManagerListener {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds sessionStopTimeout{2};

    // The process-wide close handler the project editor installs while it is
    // shown; absent by default.
    using CloseHandler = std::function<QCoro::Task<void>()>;
    static void setOnWindowCloseRequested(CloseHandler handler);
    static const CloseHandler& onWindowCloseRequested();

    // The quit, step by step.
    struct TerminateSteps {
        std::function<void()> dismissTaskProgress;
        std::function<QCoro::Task<void>()> stopAllPreviewBuilds;
        std::function<QCoro::Task<void>()> stopEditorLockSession;
        std::function<QCoro::Task<void>()> stopEditorPresenceSession;
        std::function<void()> liftClosePrevention;
        std::function<void()> exitApplication;
        std::function<void()> destroyWindow;
        std::function<void(int exitCode)> endProcess;
    };
    struct Hooks {
        // A chat turn busy or queued, or a prompt being rewritten with AI.
        std::function<bool()> hasPendingAiWork;
        std::function<QCoro::Task<void>()> abortActiveTurnsForWorkspaceLeave;
        std::function<QCoro::Task<bool>(QWidget* context, OrvaneConfirmDialogRequest request)> confirm;
        TerminateSteps terminate;
    };
    // The running application's: the assistant, the dialog kit, the editor's
    // sessions, the preview builds, `manager` and the application's exit.
    static Hooks applicationHooks(WindowManager* manager);

    OrvaneDesktopWindowCloseGate(QWidget* child, WindowManager* manager, Hooks hooks, QWidget* parent = nullptr);
    ~OrvaneDesktopWindowCloseGate() override;

    void onWindowClose() override;
    // One close request, from the question to the exit.
    QCoro::Task<void> handleWindowClose();

    static QCoro::Task<void> terminateDesktopApp(TerminateSteps steps);
    // The quit a confirmed close runs, without the question: for a request to
    // end that nobody can answer (a termination signal).
    QCoro::Task<void> quitWithoutQuestion();

private:
    WindowManager* m_manager;
    std::weak_ptr<const void> m_managerLifetime;
    Hooks m_hooks;
};
