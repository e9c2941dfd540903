/*
 * Drives the leave-to-dashboard and quit flows of ProjectEditorWorkspaceExit against fakes that
 * write their calls into one shared string list, so a test can check the order of steps as well as
 * their presence. A test sets answers and hanging steps on the fakes, starts a flow as a task,
 * moves the fake clock on and then reads the log, the questions asked and the exit code. Time
 * limits are reached by advancing the clock, not by waiting. Steps that hang are held by a
 * PendingVoid, which the tests complete later.
 */
#include "view/project_editor_view/project_editor_workspace_exit.h"

#include "support/fake_clock.h"
#include "support/pending_result.h"
#include "support/project_editor_fakes.h"
#include "support/start_task.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

using namespace std::chrono_literals;

namespace {

using namespace project_editor_test;

ProjectModel project(const QString& id)
{
    ProjectModel model;
    model.uid = id;
    return model;
}

// Records every outside call in order; each answer and each hanging step is
// set by the test.
struct ExitFixture {
    // Declared before the fakes because members are built in declaration order and the fakes'
    // initialisers use it. The fakes write into this very list, so a copied fixture would share
    // the fakes but not see their entries.
    QStringList log;
    std::shared_ptr<FakeEditorScreen> screen = std::make_shared<FakeEditorScreen>(log);
    std::shared_ptr<FakeEditorPrompts> prompts = std::make_shared<FakeEditorPrompts>(log);
    std::shared_ptr<FakeEditorSelection> selection = std::make_shared<FakeEditorSelection>(log);
    std::shared_ptr<FakeEditorSessions> sessions = std::make_shared<FakeEditorSessions>(log);
    std::shared_ptr<FakeEditorToolchain> toolchain = std::make_shared<FakeEditorToolchain>(log);
    std::shared_ptr<FakeEditorFiles> files = std::make_shared<FakeEditorFiles>(log);
    std::shared_ptr<FakeEditorWorkspaceServices> workspace = std::make_shared<FakeEditorWorkspaceServices>(log);
    std::shared_ptr<FakeEditorAssistant> assistant = std::make_shared<FakeEditorAssistant>(log);
    std::shared_ptr<FakeEditorAssistantContext> assistantContext = std::make_shared<FakeEditorAssistantContext>(log);
    std::shared_ptr<FakeEditorApplication> application = std::make_shared<FakeEditorApplication>(log);

    ExitFixture()
    {
        screen->unmountOnPop = true;
        // The uid turns up in log entries such as "clearUnclean:p1", so the teardown test can tell
        // which project was cleaned up.
        selection->selected = project("p1");
    }

    // Shares the pointers rather than copies of the fakes, so a test can change an answer after
    // the exit object was built and the next flow sees it. The values are matched by position, so
    // their order must follow the fields of Neighbours.
    ProjectEditorWorkspaceExit::Neighbours neighbours()
    {
        return {screen, prompts, selection, sessions, toolchain, files, workspace, assistant, assistantContext,
                application};
    }

    // The log without the fire-and-forget stops of the lock and presence,
    // which every commitment starts again.
    QStringList ordered() const
    {
        // Order is kept and nothing else is dropped: a log of flush, stopLock, pop comes out as
        // flush, pop. Tests that must prove nothing was stopped compare the raw log instead.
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
    // Declared after the clock it refers to, so it is built later and destroyed earlier. The same
    // holds for the fixture below it.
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
        // Empty for the busy question, whose label is then not compared.
        QString confirmLabel;
        bool discards;
        // True when the AI turn must be stopped before the editor goes, not merely at some point
        // in the flow.
        bool aborts;
    };
    const auto leave = WorkspaceExitKind::leaveToDashboard;
    const auto quit = WorkspaceExitKind::quitApp;
    // A single question covers several reasons. In the last row a turn is running, isolated edits
    // exist and the app is quitting, yet just the busy question is expected, and its answer also
    // allows the edits to be discarded.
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
        // A new fixture per row keeps the log and questions of one row out of the next; the clock
        // is shared and simply runs on.
        ExitFixture fx;
        fx.assistant->pendingTurnWork = c.aiBusy;
        fx.assistant->isolatedEdits = c.isolated;
        ProjectEditorWorkspaceExit exit(fx.neighbours());
        auto finished = startTask(exit.handleWorkspaceExit(c.kind));
        clock.advance(10ms);
        ASSERT_TRUE(*finished);
        ASSERT_EQ(fx.log.value(0), "flush"); // saves come before any question
        EXPECT_EQ(fx.log.value(1), "persistTabs");
        if (c.question.isEmpty()) {
            EXPECT_TRUE(fx.prompts->questions.isEmpty());
        } else {
            // Must stop the test on failure, since the next lines read the first question.
            ASSERT_EQ(fx.prompts->questions.size(), 1);
            EXPECT_EQ(fx.prompts->questions[0].title, c.question);
            if (!c.confirmLabel.isEmpty()) {
                EXPECT_EQ(fx.prompts->questions[0].confirmLabel, c.confirmLabel);
            }
        }
        EXPECT_EQ(fx.log.contains("discardWorktrees"), c.discards);
        // Before the editor goes; a leave also stops any turn again behind the dashboard.
        const qsizetype firstAbort = fx.log.indexOf("abortAi");
        const qsizetype gone = fx.log.indexOf(c.kind == quit ? "end" : "pop");
        // An idle leave does log abortAi, but during the teardown after the pop. There firstAbort
        // is greater than gone, the condition is false and matches an aborts value of false. A
        // missing abort gives -1 and is false too.
        EXPECT_EQ(firstAbort >= 0 && firstAbort < gone, c.aborts);
        if (c.kind == quit) {
            EXPECT_EQ(fx.application->exitCode, 0);
            EXPECT_FALSE(fx.log.contains("pop"));
        } else {
            // The fake's exit code stays at -1 as long as no exit was carried out, which tells a
            // leave from a quit that ended with 0.
            EXPECT_EQ(fx.application->exitCode, -1);
            EXPECT_TRUE(fx.log.contains("pop"));
            EXPECT_TRUE(fx.log.contains("clearProject"));
            EXPECT_TRUE(fx.log.contains("detachLanguage"));
        }
    }
}

TEST_F(WorkspaceExitTest, RefusedQuestionsKeepTheEditorAndAskAgain)
{
    // Refuses the plain quit question. The same exit object is then used for a second flow, which
    // can run only if the first refusal cleared the in-progress state.
    f.prompts->confirmAnswer = false;
    ProjectEditorWorkspaceExit exit(f.neighbours());
    auto first = startTask(exit.handleWorkspaceExit(WorkspaceExitKind::quitApp));
    clock.advance(1ms);
    ASSERT_TRUE(*first);
    EXPECT_FALSE(exit.workspaceExitInProgress());
    EXPECT_FALSE(exit.blocksSystemExitDuringWorkspaceLeave());
    EXPECT_EQ(f.application->exitCode, -1);

    // "Wait for AI" keeps the turn running: no abort, no stop.
    f.assistant->pendingTurnWork = true;
    f.prompts->busyAnswer = LeaveWorkspaceAction::waitForAi;
    // Clears the log so that the second flow can be compared in full. The questions are not
    // cleared, so the final count of two covers both flows.
    f.log.clear();
    auto second = startTask(exit.handleWorkspaceExit(WorkspaceExitKind::leaveToDashboard));
    clock.advance(1ms);
    ASSERT_TRUE(*second);
    // Compares the raw log, so a stopLock or stopPresence after the answer would fail here as
    // well.
    EXPECT_EQ(f.log, QStringList({"flush", "persistTabs", "ask:busy"}));
    EXPECT_FALSE(exit.leavingWorkspace());
    EXPECT_EQ(f.prompts->questions.size(), 2);
}

TEST_F(WorkspaceExitTest, BusyLeaveAbortsWithinFiveSecondsThenReturnsToProjects)
{
    f.assistant->pendingTurnWork = true;
    f.assistant->isolatedEdits = true;
    // The abort never ends by itself, so the flow can get past it only through its own time limit.
    f.assistant->hangAbort = std::make_shared<PendingVoid>();
    ProjectEditorWorkspaceExit exit(f.neighbours());
    auto finished = startTask(exit.handleWorkspaceExit(WorkspaceExitKind::leaveToDashboard));
    // 4999 ms plus the 1 ms below make the five seconds allowed for the abort. Until then the
    // worktrees must stay, because discarding them comes after the turn was stopped or given up
    // on.
    clock.advance(4999ms);
    EXPECT_FALSE(*finished);
    EXPECT_FALSE(f.log.contains("discardWorktrees"));
    clock.advance(1ms);
    ASSERT_TRUE(*finished);
    EXPECT_EQ(f.prompts->progressTitles, QStringList({"Stopping Orvane AI…", "Returning to Projects…"}));
    EXPECT_EQ(f.prompts->questions[0].message,
              "Orvane AI is still responding. Wait for it to finish, or go back to Projects now — you can retry the "
              "message later. Isolated agent edits that were not applied will be discarded.");
    const QStringList order = f.ordered();
    EXPECT_LT(order.indexOf("discardWorktrees"), order.indexOf("pop"));
    EXPECT_LT(order.indexOf("pop"), order.indexOf("clearProject"));
    // Stays true after the task has finished, and the refusal of the system quit below is checked
    // in this state.
    EXPECT_TRUE(exit.leaveStarted());
    // A system quit during the leave is refused and starts nothing.
    f.screen->shown = true;
    f.log.clear();
    EXPECT_EQ(exit.didRequestAppExit(), AppExitResponse::cancel);
    // Gives a flow that was wrongly started a chance to reach the log before it is checked for
    // being empty.
    clock.advance(1ms);
    EXPECT_TRUE(f.log.isEmpty());
    // Lets anything still waiting for the abort finish while the fixture is alive.
    f.assistant->hangAbort->complete();
}

TEST_F(WorkspaceExitTest, QuitReachesExitZeroWhenEverySessionStopHangs)
{
    f.sessions->hangLock = std::make_shared<PendingVoid>();
    f.sessions->hangPresence = std::make_shared<PendingVoid>();
    f.workspace->hangDetach = std::make_shared<PendingVoid>();
    ProjectEditorWorkspaceExit exit(f.neighbours());
    // Declines the platform's request but starts the quit flow itself, which later ends the
    // application on its own.
    EXPECT_EQ(exit.didRequestAppExit(), AppExitResponse::cancel);
    clock.advance(1ms);
    // The stops run one after another with two seconds each. The checks therefore stand at 2000,
    // 4000 and 6000 ms, for the lock, the presence and the language services, and the exit code
    // may change only at the last one.
    clock.advance(1999ms);
    EXPECT_EQ(f.application->exitCode, -1);
    clock.advance(2000ms); // presence
    EXPECT_EQ(f.application->exitCode, -1);
    clock.advance(2000ms); // language services
    EXPECT_EQ(f.application->exitCode, 0);
    EXPECT_TRUE(exit.systemExitAllowed());
    // Once shutting down, the platform's own request is let through.
    EXPECT_EQ(exit.didRequestAppExit(), AppExitResponse::exit);
    const QStringList order = f.ordered();
    // Compares the tail from stopPreviews to the end as a whole. detachLanguage is in it although
    // it hangs, because the fake logs the call and not its completion.
    EXPECT_EQ(order.mid(order.indexOf("stopPreviews")),
              QStringList({"stopPreviews", "detachLanguage", "liftClosePrevention", "exitApplication",
                           "destroyWindow", "end"}));
    f.sessions->hangLock->complete();
    f.sessions->hangPresence->complete();
    f.workspace->hangDetach->complete();
}

TEST_F(WorkspaceExitTest, FailedBootstrapLeaveStillFlushesWithinItsBound)
{
    f.files->hangFlush = std::make_shared<PendingVoid>();
    ProjectEditorWorkspaceExit exit(f.neighbours());
    // Calls the leave directly, without the questions of handleWorkspaceExit, so the flush seen
    // here comes from the leave itself.
    auto finished = startTask(exit.performLeaveWorkspace());
    clock.advance(1ms);
    EXPECT_EQ(f.ordered().value(0), "flush");
    EXPECT_FALSE(f.log.contains("pop"));
    // With the 1 ms above this passes the limit, and the editor goes although the flush has not
    // ended.
    clock.advance(ProjectEditorWorkspaceExit::leaveFlushTimeout);
    EXPECT_TRUE(*finished);
    EXPECT_TRUE(f.log.contains("pop"));
    f.files->hangFlush->complete();
}

TEST_F(WorkspaceExitTest, TeardownStopsWhenAnotherProjectIsOpened)
{
    f.assistant->hangAbort = std::make_shared<PendingVoid>();
    ProjectEditorWorkspaceExit exit(f.neighbours());
    auto finished = startTask(exit.handleWorkspaceExit(WorkspaceExitKind::leaveToDashboard));
    clock.advance(1ms);
    // The leave is finished for its caller while the abort still hangs: the rest of the teardown
    // runs on behind the dashboard.
    ASSERT_TRUE(*finished);
    ASSERT_TRUE(f.log.contains("abortAi"));
    // Must come before the abort completes, because the teardown goes on from there and then finds
    // that p2 is selected. Cleaning up after that point would hit the newly opened project.
    f.selection->selected = project("p2"); // opened while the turn is being stopped
    f.assistant->hangAbort->complete();
    clock.advance(1ms);
    EXPECT_FALSE(f.log.contains("clearUnclean:p1"));
    EXPECT_FALSE(f.log.contains("resetSession"));
    EXPECT_FALSE(f.log.contains("detachLanguage"));

    // Without a new project the teardown flushes again before the session resets.
    ExitFixture g;
    ProjectEditorWorkspaceExit second(g.neighbours());
    auto leaving = startTask(second.handleWorkspaceExit(WorkspaceExitKind::leaveToDashboard));
    clock.advance(1ms);
    ASSERT_TRUE(*leaving);
    const QStringList order = g.ordered();
    // Starts at clearProject to leave out the steps before the pop, including the first flush. The
    // flush listed here is the second one and must precede resetSession.
    EXPECT_EQ(order.mid(order.indexOf("clearProject")),
              QStringList({"clearProject", "abortAi", "clearUnclean:p1", "stopPreviews", "flush", "stopRemoteWatch",
                           "resetCursor", "resetSession", "clearSkills", "resetChat", "detachLanguage"}));
}

TEST_F(WorkspaceExitTest, ARefusedPopStartsTheLeaveFlowOnce)
{
    ProjectEditorWorkspaceExit exit(f.neighbours());
    EXPECT_TRUE(exit.allowPop()) << "nothing running: the route pops";
    EXPECT_TRUE(f.log.isEmpty());

    f.assistant->pendingTurnWork = true;
    f.prompts->busyAnswer = LeaveWorkspaceAction::waitForAi;
    // The call both answers the route and starts the leave flow, which runs until the question is
    // answered with waiting and then ends.
    EXPECT_FALSE(exit.allowPop());
    clock.advance(1ms);
    EXPECT_EQ(f.log, QStringList({"flush", "persistTabs", "ask:busy"})) << "the pop became the leave flow";

    f.log.clear();
    // Holds the flow at its first step, so the second allowPop below meets a flow that is still
    // running.
    f.files->hangFlush = std::make_shared<PendingVoid>();
    f.prompts->busyAnswer = LeaveWorkspaceAction::leaveWithoutSaving;
    EXPECT_FALSE(exit.allowPop());
    EXPECT_FALSE(exit.allowPop()) << "refused again while the flow runs";
    // Checked without advancing the clock: the flow runs inside the call as far as the hanging
    // flush. A second flow would have logged a second flush.
    EXPECT_EQ(f.log, QStringList{"flush"}) << "no second flow";
    f.files->hangFlush->complete();
    clock.advance(6s);
    EXPECT_TRUE(f.log.contains("pop"));
    EXPECT_TRUE(exit.allowPop()) << "once the leave started, the route may go";
}

// A save that fails or hangs never keeps the user in: the flow asks about the
// files still not on disk, then leaves or quits, or stays, as answered.
TEST_F(WorkspaceExitTest, UnsavedFilesAskLeaveWithoutSavingOrStay)
{
    struct Case {
        const char* name;
        WorkspaceExitKind kind;
        bool failFlush;
        bool hangFlush;
        bool leave; // the answer
        const char* end; // the step that shows the editor went; empty: it stays
    };
    const auto leave = WorkspaceExitKind::leaveToDashboard;
    const auto quit = WorkspaceExitKind::quitApp;
    const QList<Case> cases = {
        {"failed save, quit", quit, true, false, true, "end"},
        {"failed save, leave", leave, true, false, true, "pop"},
        {"failed save, stay", quit, true, false, false, ""},
        {"hanging save, leave", leave, false, true, true, "pop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExitFixture fx;
        fx.files->failFlush = c.failFlush;
        if (c.hangFlush)
            fx.files->hangFlush = std::make_shared<PendingVoid>();
        // Set apart from the result of the flush: the question is built from this list, with path
        // and reason joined by a dash.
        fx.files->unsaved = {{"lib/a.dart", "No space left on device"}, {"lib/b.dart", "Changed on disk"}};
        // One answer serves for the whole flow. False means "Stay", as in the third row, which
        // must leave the editor in place.
        fx.prompts->confirmAnswer = c.leave;
        ProjectEditorWorkspaceExit exit(fx.neighbours());
        auto finished = startTask(exit.handleWorkspaceExit(c.kind));
        clock.advance(1ms);
        // At 1 ms the flush is still within its time and nothing may be asked; once
        // leaveFlushTimeout has passed, the question appears as it does for a failed save.
        if (c.hangFlush) {
            EXPECT_TRUE(fx.prompts->questions.isEmpty()) << "the flush still has its time";
            clock.advance(ProjectEditorWorkspaceExit::leaveFlushTimeout);
        }
        clock.advance(10ms);
        ASSERT_TRUE(*finished);
        // One question: whoever chose to leave without saving is not asked to confirm the quit too.
        ASSERT_EQ(fx.prompts->questions.size(), 1);
        const WorkspaceExitQuestion& asked = fx.prompts->questions[0];
        EXPECT_EQ(asked.title, "Unsaved changes");
        EXPECT_EQ(asked.confirmLabel, "Leave without saving");
        EXPECT_EQ(asked.cancelLabel, "Stay");
        EXPECT_TRUE(asked.message.contains("lib/a.dart \u2014 No space left on device"));
        EXPECT_TRUE(asked.message.contains("lib/b.dart \u2014 Changed on disk"));
        if (QString(c.end).isEmpty()) {
            EXPECT_FALSE(fx.log.contains("pop"));
            EXPECT_FALSE(fx.log.contains("end"));
            EXPECT_FALSE(exit.workspaceExitInProgress()) << "staying leaves the editor usable";
        } else {
            EXPECT_TRUE(fx.log.contains(c.end));
        }
        if (fx.files->hangFlush)
            fx.files->hangFlush->complete();
    }

    // Without unsaved files nothing extra is asked, even when the flush failed.
    ExitFixture clean;
    // The failed flush alone is no reason to ask. The list of unsaved files is empty here, and
    // that decides it.
    clean.files->failFlush = true;
    ProjectEditorWorkspaceExit exit(clean.neighbours());
    auto finished = startTask(exit.handleWorkspaceExit(leave));
    clock.advance(10ms);
    ASSERT_TRUE(*finished);
    EXPECT_TRUE(clean.prompts->questions.isEmpty());
    EXPECT_TRUE(clean.log.contains("pop"));
}

TEST(WorkspaceExitMessage, NamesTheFirstFilesAndCountsTheRest)
{
    QList<EditorUnsavedFile> files;
    // Makes two files more than the message lists. With a limit of five that is seven files: f1 to
    // f5 are named and f6 and f7 become "and 2 more". The names checked below are fixed, so they
    // must change along with the limit.
    for (int i = 1; i <= ProjectEditorWorkspaceExit::unsavedFilesListed + 2; ++i)
        files.append({QStringLiteral("lib/f%1.dart").arg(i), QStringLiteral("Not saved yet")});
    const QString message =
        ProjectEditorWorkspaceExit::unsavedFilesMessage(files, WorkspaceExitKind::quitApp);
    EXPECT_TRUE(message.contains("lib/f5.dart"));
    EXPECT_FALSE(message.contains("lib/f6.dart"));
    EXPECT_TRUE(message.contains("and 2 more"));
    EXPECT_TRUE(message.endsWith("Quitting now loses these changes."));
}
