#include "view/project_editor_view/project_editor_workspace_exit.h"

#include "support/fake_clock.h"
#include "support/pending_result.h"
#include "support/start_task.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

using namespace std::chrono_literals;

namespace {

QCoro::Task<void> done()
{
    co_return;
}

// Records every outside call in order; each answer and each hanging step is
// set by the test.
struct ExitFixture {
    QStringList log;
    bool mounted = true;
    bool aiBusy = false;
    bool isolated = false;
    bool confirmAnswer = true;
    LeaveWorkspaceAction busyAnswer = LeaveWorkspaceAction::leaveWithoutSaving;
    std::optional<QString> selected = QStringLiteral("p1");
    QList<WorkspaceExitQuestion> questions;
    QList<QString> progressTitles;
    std::shared_ptr<PendingVoid> hangFlush, hangAbort, hangLock, hangPresence, hangDetach;
    int exitCode = -1;

    std::function<QCoro::Task<void>()> step(const QString& name, std::shared_ptr<PendingVoid>* hang = nullptr)
    {
        return [this, name, hang]() -> QCoro::Task<void> {
            log << name;
            if (hang && *hang)
                return (*hang)->get();
            return done();
        };
    }
    std::function<void()> call(const QString& name)
    {
        return [this, name] { log << name; };
    }

    ProjectEditorWorkspaceExit::Hooks hooks()
    {
        ProjectEditorWorkspaceExit::Hooks h;
        h.mounted = [this] { return mounted; };
        h.flushPendingDiskSaves = step("flush", &hangFlush);
        h.persistOpenEditorFilesNow = call("persistTabs");
        h.aiBusy = [this] { return aiBusy; };
        h.isolatedEditsPending = [this] { return isolated; };
        h.confirm = [this](WorkspaceExitQuestion q) -> QCoro::Task<bool> {
            questions << q;
            log << QStringLiteral("ask:") + q.title;
            co_return confirmAnswer;
        };
        h.confirmBusyAi = [this](WorkspaceExitKind kind, bool isolatedPending) -> QCoro::Task<LeaveWorkspaceAction> {
            WorkspaceExitQuestion q;
            q.title = QStringLiteral("AI is still working");
            q.message = ProjectEditorWorkspaceExit::busyAiMessage(kind, isolatedPending);
            questions << q;
            log << QStringLiteral("ask:busy");
            co_return busyAnswer;
        };
        h.discardAllWorktreesForProject = step("discardWorktrees");
        h.abortActiveTurnForWorkspaceLeave = step("abortAi", &hangAbort);
        h.runTaskProgress = [this](std::function<QCoro::Task<void>()> action, QString title,
                                   QString) -> QCoro::Task<void> {
            progressTitles << title;
            auto running = action();
            co_await running;
        };
        h.updateTaskProgress = [this](QString title) { progressTitles << title; };
        h.stopAllPreviewBuilds = step("stopPreviews");
        h.stopEditorLockSession = step("stopLock", &hangLock);
        h.stopEditorPresenceSession = step("stopPresence", &hangPresence);
        h.popView = [this] {
            log << QStringLiteral("pop");
            mounted = false;
        };
        h.goToDashboard = call("dashboard");
        h.selectedProjectId = [this] { return selected; };
        h.clearProject = [this] {
            log << QStringLiteral("clearProject");
            selected.reset();
        };
        h.clearUncleanEditorSession = [this](QString id) { log << QStringLiteral("clearUnclean:") + id; };
        h.stopWatchingRemoteChanges = call("stopRemoteWatch");
        h.resetCursorWorkspace = call("resetCursor");
        h.resetEditorState = step("resetSession");
        h.clearSkillsForClosedProject = call("clearSkills");
        h.resetChatSessionState = call("resetChat");
        h.detachEditorLanguage = step("detachLanguage", &hangDetach);
        h.liftClosePrevention = call("liftClosePrevention");
        h.exitApplication = call("exitApplication");
        h.destroyWindow = call("destroyWindow");
        h.endProcess = [this](int code) {
            log << QStringLiteral("end");
            exitCode = code;
        };
        return h;
    }

    // The log without the fire-and-forget stops of the lock and presence,
    // which every commitment starts again.
    QStringList ordered() const
    {
        QStringList out;
        for (const QString& entry : log)
            if (entry != QLatin1String("stopLock") && entry != QLatin1String("stopPresence"))
                out << entry;
        return out;
    }
};

class WorkspaceExitTest : public ::testing::Test {
protected:
    FakeClock clock;
    FakeClockScope scope{clock};
    ExitFixture f;
};

} // namespace

TEST_F(WorkspaceExitTest, DialogMatrixForLeaveAndQuit)
{
    struct Case {
        WorkspaceExitKind kind;
        bool aiBusy;
        bool isolated;
        QString question; // empty: none
        QString confirmLabel;
        bool discards;
        bool aborts;
    };
    const auto leave = WorkspaceExitKind::leaveToDashboard;
    const auto quit = WorkspaceExitKind::quitApp;
    const QList<Case> cases = {
        {leave, false, false, {}, {}, false, false},
        {quit, false, false, "Close Orvane Rezidez?", "Yes", false, false},
        {leave, false, true, "Isolated agent edits not applied", "Discard and leave", true, false},
        {quit, false, true, "Isolated agent edits not applied", "Discard and quit", true, false},
        {leave, true, false, "AI is still working", {}, false, true},
        {quit, true, true, "AI is still working", {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question.toStdString() + (c.kind == quit ? " quit" : " leave"));
        ExitFixture fx;
        fx.aiBusy = c.aiBusy;
        fx.isolated = c.isolated;
        ProjectEditorWorkspaceExit exit(fx.hooks());
        auto finished = startTask(exit.handleWorkspaceExit(c.kind));
        clock.advance(10ms);
        ASSERT_TRUE(*finished);
        ASSERT_EQ(fx.log.value(0), "flush"); // saves come before any question
        EXPECT_EQ(fx.log.value(1), "persistTabs");
        if (c.question.isEmpty()) {
            EXPECT_TRUE(fx.questions.isEmpty());
        } else {
            ASSERT_EQ(fx.questions.size(), 1);
            EXPECT_EQ(fx.questions[0].title, c.question);
            if (!c.confirmLabel.isEmpty()) {
                EXPECT_EQ(fx.questions[0].confirmLabel, c.confirmLabel);
            }
        }
        EXPECT_EQ(fx.log.contains("discardWorktrees"), c.discards);
        // Before the editor goes; a leave also stops any turn again behind the dashboard.
        const qsizetype firstAbort = fx.log.indexOf("abortAi");
        const qsizetype gone = fx.log.indexOf(c.kind == quit ? "end" : "pop");
        EXPECT_EQ(firstAbort >= 0 && firstAbort < gone, c.aborts);
        if (c.kind == quit) {
            EXPECT_EQ(fx.exitCode, 0);
            EXPECT_FALSE(fx.log.contains("pop"));
        } else {
            EXPECT_EQ(fx.exitCode, -1);
            EXPECT_TRUE(fx.log.contains("pop"));
            EXPECT_TRUE(fx.log.contains("clearProject"));
            EXPECT_TRUE(fx.log.contains("detachLanguage"));
        }
    }
}

TEST_F(WorkspaceExitTest, RefusedQuestionsKeepTheEditorAndAskAgain)
{
    f.confirmAnswer = false;
    ProjectEditorWorkspaceExit exit(f.hooks());
    auto first = startTask(exit.handleWorkspaceExit(WorkspaceExitKind::quitApp));
    clock.advance(1ms);
    ASSERT_TRUE(*first);
    EXPECT_FALSE(exit.workspaceExitInProgress());
    EXPECT_FALSE(exit.blocksSystemExitDuringWorkspaceLeave());
    EXPECT_EQ(f.exitCode, -1);

    // "Wait for AI" keeps the turn running: no abort, no stop.
    f.aiBusy = true;
    f.busyAnswer = LeaveWorkspaceAction::waitForAi;
    f.log.clear();
    auto second = startTask(exit.handleWorkspaceExit(WorkspaceExitKind::leaveToDashboard));
    clock.advance(1ms);
    ASSERT_TRUE(*second);
    EXPECT_EQ(f.log, QStringList({"flush", "persistTabs", "ask:busy"}));
    EXPECT_FALSE(exit.leavingWorkspace());
    EXPECT_EQ(f.questions.size(), 2);
}

TEST_F(WorkspaceExitTest, BusyLeaveAbortsWithinFiveSecondsThenReturnsToProjects)
{
    f.aiBusy = true;
    f.isolated = true;
    f.hangAbort = std::make_shared<PendingVoid>();
    ProjectEditorWorkspaceExit exit(f.hooks());
    auto finished = startTask(exit.handleWorkspaceExit(WorkspaceExitKind::leaveToDashboard));
    clock.advance(4999ms);
    EXPECT_FALSE(*finished);
    EXPECT_FALSE(f.log.contains("discardWorktrees"));
    clock.advance(1ms);
    ASSERT_TRUE(*finished);
    EXPECT_EQ(f.progressTitles, QStringList({"Stopping Orvane AI…", "Returning to Projects…"}));
    EXPECT_EQ(f.questions[0].message,
              "Orvane AI is still responding. Wait for it to finish, or go back to Projects now — you can retry the "
              "message later. Isolated agent edits that were not applied will be discarded.");
    const QStringList order = f.ordered();
    EXPECT_LT(order.indexOf("discardWorktrees"), order.indexOf("pop"));
    EXPECT_LT(order.indexOf("pop"), order.indexOf("clearProject"));
    EXPECT_TRUE(exit.leaveStarted());
    // A system quit during the leave is refused and starts nothing.
    f.mounted = true;
    f.log.clear();
    EXPECT_EQ(exit.didRequestAppExit(), AppExitResponse::cancel);
    clock.advance(1ms);
    EXPECT_TRUE(f.log.isEmpty());
    f.hangAbort->complete();
}

TEST_F(WorkspaceExitTest, QuitReachesExitZeroWhenEverySessionStopHangs)
{
    f.hangLock = std::make_shared<PendingVoid>();
    f.hangPresence = std::make_shared<PendingVoid>();
    f.hangDetach = std::make_shared<PendingVoid>();
    ProjectEditorWorkspaceExit exit(f.hooks());
    EXPECT_EQ(exit.didRequestAppExit(), AppExitResponse::cancel);
    clock.advance(1ms);
    clock.advance(1999ms);
    EXPECT_EQ(f.exitCode, -1);
    clock.advance(2000ms); // presence
    EXPECT_EQ(f.exitCode, -1);
    clock.advance(2000ms); // language services
    EXPECT_EQ(f.exitCode, 0);
    EXPECT_TRUE(exit.systemExitAllowed());
    // Once shutting down, the platform's own request is let through.
    EXPECT_EQ(exit.didRequestAppExit(), AppExitResponse::exit);
    const QStringList order = f.ordered();
    EXPECT_EQ(order.mid(order.indexOf("stopPreviews")),
              QStringList({"stopPreviews", "detachLanguage", "liftClosePrevention", "exitApplication",
                           "destroyWindow", "end"}));
    f.hangLock->complete();
    f.hangPresence->complete();
    f.hangDetach->complete();
}

TEST_F(WorkspaceExitTest, FailedBootstrapLeaveStillFlushesWithinItsBound)
{
    f.hangFlush = std::make_shared<PendingVoid>();
    ProjectEditorWorkspaceExit exit(f.hooks());
    auto finished = startTask(exit.performLeaveWorkspace());
    clock.advance(1ms);
    EXPECT_EQ(f.ordered().value(0), "flush");
    EXPECT_FALSE(f.log.contains("pop"));
    clock.advance(ProjectEditorWorkspaceExit::leaveFlushTimeout);
    EXPECT_TRUE(*finished);
    EXPECT_TRUE(f.log.contains("pop"));
    f.hangFlush->complete();
}

TEST_F(WorkspaceExitTest, TeardownStopsWhenAnotherProjectIsOpened)
{
    f.hangAbort = std::make_shared<PendingVoid>();
    ProjectEditorWorkspaceExit exit(f.hooks());
    auto finished = startTask(exit.handleWorkspaceExit(WorkspaceExitKind::leaveToDashboard));
    clock.advance(1ms);
    ASSERT_TRUE(*finished);
    ASSERT_TRUE(f.log.contains("abortAi"));
    f.selected = QStringLiteral("p2"); // opened while the turn is being stopped
    f.hangAbort->complete();
    clock.advance(1ms);
    EXPECT_FALSE(f.log.contains("clearUnclean:p1"));
    EXPECT_FALSE(f.log.contains("resetSession"));
    EXPECT_FALSE(f.log.contains("detachLanguage"));

    // Without a new project the teardown flushes again before the session resets.
    ExitFixture g;
    ProjectEditorWorkspaceExit second(g.hooks());
    auto leaving = startTask(second.handleWorkspaceExit(WorkspaceExitKind::leaveToDashboard));
    clock.advance(1ms);
    ASSERT_TRUE(*leaving);
    const QStringList order = g.ordered();
    EXPECT_EQ(order.mid(order.indexOf("clearProject")),
              QStringList({"clearProject", "abortAi", "clearUnclean:p1", "stopPreviews", "flush", "stopRemoteWatch",
                           "resetCursor", "resetSession", "clearSkills", "resetChat", "detachLanguage"}));
}

TEST_F(WorkspaceExitTest, ARefusedPopStartsTheLeaveFlowOnce)
{
    ProjectEditorWorkspaceExit exit(f.hooks());
    EXPECT_TRUE(exit.allowPop()) << "nothing running: the route pops";
    EXPECT_TRUE(f.log.isEmpty());

    f.aiBusy = true;
    f.busyAnswer = LeaveWorkspaceAction::waitForAi;
    EXPECT_FALSE(exit.allowPop());
    clock.advance(1ms);
    EXPECT_EQ(f.log, QStringList({"flush", "persistTabs", "ask:busy"})) << "the pop became the leave flow";

    f.log.clear();
    f.hangFlush = std::make_shared<PendingVoid>();
    f.busyAnswer = LeaveWorkspaceAction::leaveWithoutSaving;
    EXPECT_FALSE(exit.allowPop());
    EXPECT_FALSE(exit.allowPop()) << "refused again while the flow runs";
    EXPECT_EQ(f.log, QStringList{"flush"}) << "no second flow";
    f.hangFlush->complete();
    clock.advance(6s);
    EXPECT_TRUE(f.log.contains("pop"));
    EXPECT_TRUE(exit.allowPop()) << "once the leave started, the route may go";
}
