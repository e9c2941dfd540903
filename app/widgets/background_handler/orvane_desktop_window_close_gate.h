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

// What a close request asks of the assistant: a chat turn busy or queued, or a
// prompt being rewritten with AI, is stopped before the quit.
class CloseGateAssistant {
public:
    virtual ~CloseGateAssistant() = default;
    virtual bool hasPendingWork() = 0;
    virtual QCoro::Task<void> abortActiveTurnsForWorkspaceLeave() = 0;
};

// The question before the quit.
class CloseGateQuestions {
public:
    virtual ~CloseGateQuestions() = default;
    virtual QCoro::Task<bool> confirm(QWidget* context, OrvaneConfirmDialogRequest request) = 0;
};

// The work a quit stops first, in this order.
class CloseGateWork {
public:
    virtual ~CloseGateWork() = default;
    virtual void dismissTaskProgress() = 0;
    virtual QCoro::Task<void> stopAllPreviewBuilds() = 0;
    virtual QCoro::Task<void> stopEditorLockSession() = 0;
    virtual QCoro::Task<void> stopEditorPresenceSession() = 0;
};

// The window and the process at the end of a quit, in this order
// (desktop_window_exit.h has the running application's).
class CloseGateExit {
public:
    virtual ~CloseGateExit() = default;
    virtual void liftClosePrevention() = 0;
    virtual void exitApplication() = 0;
    virtual void destroyWindow() = 0;
    virtual void endProcess(int exitCode) = 0;
};

class OrvaneDesktopWindowCloseGate : public QWidget, public WindowManagerListener {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds sessionStopTimeout{2};

    // The process-wide close handler the project editor installs while it is
    // shown; absent by default.
    using CloseHandler = std::function<QCoro::Task<void>()>;
    static void setOnWindowCloseRequested(CloseHandler handler);
    static const CloseHandler& onWindowCloseRequested();

    // The quit, step by step: the running work stopped, then the window and
    // the process ended (both are needed).
    struct TerminateSteps {
        std::shared_ptr<CloseGateWork> work;
        std::shared_ptr<CloseGateExit> exit;
    };
    struct Neighbours {
        std::shared_ptr<CloseGateAssistant> assistant;
        std::shared_ptr<CloseGateQuestions> questions;
        TerminateSteps terminate;
    };

    OrvaneDesktopWindowCloseGate(QWidget* child, WindowManager* manager, Neighbours neighbours,
                                 QWidget* parent = nullptr);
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
    Neighbours m_neighbours;
};
