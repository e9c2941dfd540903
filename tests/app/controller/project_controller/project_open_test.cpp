/*
 * Follows a project from the choice to open it to work in the editor: who may open it, in which
 * folder and in which order of steps, then the warm-up, the current project's selection and disk
 * link, and the task progress panel. The neighbours are fakes that record their calls in order and
 * can hold a step at a gate, so a test compares event lists and releases the work itself, draining
 * the event loop after each release. Time limits run on a fake clock that the test advances. The
 * progress helper and the disk read cache keep static state, so it is reset around the tests that
 * use it.
 */
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_task_controller/controller_ide_task.h"
#include "controller/project_controller/controller_project.h"
#include "support/console_capture.h"
#include "support/coro_test.h"
#include "support/current_project_fakes.h"
#include "support/fake_clock.h"
#include "support/pending_result.h"
#include "support/project_open_fakes.h"
#include "support/start_task.h"
#include "support/temp_tree.h"
#include "services/ide/ide_task_progress_helper.h"
#include "services/project/project_disk_read_cache.h"
#include "services/project/project_editor_open_helper.h"
#include "services/project/project_open_warmup_helper.h"
#include "widgets/project_editor_view/ide_task_progress_panel.h"

#include <QTemporaryDir>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// By default the owner is the sole member and no local folder is recorded; a test that needs a
// folder sets `localDiskPath` itself.
ProjectModel projectToOpen(const QString& owner = "owner", const QStringList& members = {"owner"})
{
    ProjectModel model;
    model.uid = "p1";
    model.name = "Shop";
    model.typeId = "web_basic";
    model.ownerUid = owner;
    model.memberUids = members;
    return model;
}

// --- Opening --------------------------------------------------------------------------

using OpenFakes = FakeProjectOpenNeighbours;

// The progress helper's state is static and outlives a test, so it is cleared on both sides: a
// task left behind by one test would otherwise still count in the next.
class ProjectOpen : public ::testing::Test {
protected:
    void SetUp() override { IdeTaskProgressHelper::resetForTesting(); }
    void TearDown() override { IdeTaskProgressHelper::resetForTesting(); }
};

} // namespace

TEST_F(ProjectOpen, DashboardAndSupportDeskEntriesDiffer)
{
    QObject screen;
    // A dev who is not a member: refused on the dashboard, opened as support from the desk.
    OpenFakes fakes;
    fakes.uid = "staff";
    fakes.role = UserRole::dev;
    const auto refused = runTask(ProjectEditorOpenHelper::open(fakes.neighbours(),
        &screen, projectToOpen(), ProjectEditorOpenEntry::dashboard));
    EXPECT_FALSE(refused.opened);
    EXPECT_EQ(refused.message, ProjectEditorOpenHelper::refusedMessage);
    // `selectedAsSupport` is an optional, so this says that no project was selected at all, not
    // that one was selected without support.
    EXPECT_FALSE(fakes.selectedAsSupport);

    // Same user, same project, same fakes: the entry point alone turns the refusal into a support
    // session.
    const auto support = runTask(ProjectEditorOpenHelper::openExistingProject(fakes.neighbours(), &screen, projectToOpen()));
    EXPECT_TRUE(support.opened);
    EXPECT_EQ(fakes.selectedAsSupport, true);
    // These fakes also served the refused attempt, so the exact list shows as well that the
    // refusal ran none of the recorded steps.
    EXPECT_EQ(fakes.workspaceRequiredMembership, false);
    // No folder recorded in the document: the session looks for the managed one.
    EXPECT_EQ(fakes.events, (QStringList{"unclean", "sourceOfTruth", "git", "fetch", "skills", "warmup", "restore"}));

    // A member on the dashboard: not as support, membership required.
    OpenFakes member;
    member.uid = "owner";
    const auto opened = runTask(ProjectEditorOpenHelper::open(member.neighbours(),
        &screen, projectToOpen(), ProjectEditorOpenEntry::dashboard));
    EXPECT_TRUE(opened.opened);
    EXPECT_EQ(member.selectedAsSupport, false);
    EXPECT_EQ(member.workspaceRequiredMembership, true);

    // The screen closes after the workspace step: the desk stops, the dashboard goes on.
    for (const ProjectEditorOpenEntry entry : {ProjectEditorOpenEntry::supportDesk, ProjectEditorOpenEntry::dashboard}) {
        OpenFakes closing;
        closing.uid = "owner";
        // On the heap, because the screen has to be able to go away while open() is still running.
        auto* gone = new QObject();
        closing.closeAfterWorkspace = gone;
        const auto outcome = runTask(ProjectEditorOpenHelper::open(closing.neighbours(), gone, projectToOpen(), entry));
        EXPECT_FALSE(outcome.opened);
        // Neither entry reports the project as opened, so the warm-up event is what tells them
        // apart: present for the dashboard, absent for the support desk.
        EXPECT_EQ(closing.events.contains("warmup"), entry == ProjectEditorOpenEntry::dashboard);
    }
    // Nobody signed in: refused.
    OpenFakes nobody;
    nobody.uid.clear();
    nobody.role.reset();
    // The answer is the same as for a signed-in user without access, so callers have one refusal
    // text to handle.
    EXPECT_EQ(runTask(ProjectEditorOpenHelper::open(nobody.neighbours(),
        &screen, projectToOpen(), ProjectEditorOpenEntry::dashboard)).message,
              ProjectEditorOpenHelper::refusedMessage);
}

TEST_F(ProjectOpen, OnlyTheOwnerWorksInTheFolderTheProjectNames)
{
    QObject screen;
    QTemporaryDir ownersFolder; // the owner's folder, here on this computer too
    ProjectModel shared = projectToOpen("owner", {"owner", "member"});
    shared.localDiskPath = ownersFolder.path();
    for (const QString& uid : {QStringLiteral("owner"), QStringLiteral("member")}) {
        SCOPED_TRACE(uid.toStdString());
        OpenFakes fakes;
        fakes.uid = uid;
        EXPECT_TRUE(runTask(ProjectEditorOpenHelper::open(fakes.neighbours(), &screen, shared,
                                                          ProjectEditorOpenEntry::dashboard)).opened);
        // The folder exists on this computer in both rounds, so the user decides and not the path:
        // the owner gets the recorded folder, the member gets none although the document names it.
        EXPECT_EQ(fakes.selectedFolder, uid == QStringLiteral("owner") ? std::optional(ownersFolder.path()) : std::nullopt);
    }
}

// Three ways of not opening, told apart by the outcome: a toolchain cancel leaves `resumeArgs`
// empty, an unfinished creation fills it, and a foreign folder gives its text in `message`.
TEST_F(ProjectOpen, ToolchainCancelResumeAndForeignFolder)
{
    QObject screen;
    OpenFakes fakes;
    fakes.uid = "owner";
    fakes.toolchainReady = false;
    const auto cancelled = runTask(ProjectEditorOpenHelper::open(fakes.neighbours(),
        &screen, projectToOpen(), ProjectEditorOpenEntry::dashboard));
    EXPECT_FALSE(cancelled.opened);
    EXPECT_FALSE(cancelled.resumeArgs);
    EXPECT_FALSE(fakes.selectedAsSupport); // nothing selected

    fakes.toolchainReady = true;
    // Stands for a project whose creation stopped at the setup step; the caller is to continue
    // there instead of entering the editor.
    fakes.decision.resume = CreateProjectResumeArgs{projectToOpen(), CreateProjectResumeStep::setup, std::nullopt};
    const auto resume = runTask(ProjectEditorOpenHelper::open(fakes.neighbours(),
        &screen, projectToOpen(), ProjectEditorOpenEntry::dashboard));
    EXPECT_FALSE(resume.opened);
    ASSERT_TRUE(resume.resumeArgs);
    EXPECT_EQ(resume.resumeArgs->step, CreateProjectResumeStep::setup);
    // The resume decision comes after the selection, so the project is already selected here,
    // while the warm-up has not been started.
    EXPECT_TRUE(fakes.selectedAsSupport.has_value());
    EXPECT_FALSE(fakes.events.contains("warmup"));

    // Replaces the whole decision, so the resume arguments set above do not carry over into this
    // case.
    fakes.decision = {std::nullopt, QString("The project folder /x holds files …")};
    const auto foreign = runTask(ProjectEditorOpenHelper::open(fakes.neighbours(),
        &screen, projectToOpen(), ProjectEditorOpenEntry::dashboard));
    EXPECT_FALSE(foreign.opened);
    EXPECT_EQ(foreign.message, QString("The project folder /x holds files …"));
}

TEST_F(ProjectOpen, TheEditorOpensWhileGitAndTheWarmUpRunOn)
{
    QObject screen;
    OpenFakes fakes;
    fakes.uid = "owner";
    fakes.holdGit = true;
    fakes.holdWarmup = true;
    // runTask returns although both gates are still closed, which shows that open() waits for
    // neither git nor the warm-up.
    const auto outcome = runTask(ProjectEditorOpenHelper::open(fakes.neighbours(), &screen, projectToOpen(),
                                                               ProjectEditorOpenEntry::dashboard));
    EXPECT_TRUE(outcome.opened);
    // Both started; the remote fetch, which needs git attached, still waits.
    EXPECT_EQ(fakes.events, (QStringList{"unclean", "sourceOfTruth", "git", "skills", "warmup", "restore"}));
    // Completing git lets the fetch go ahead. It now comes last, whereas with git free it was
    // recorded before "skills".
    fakes.gitGate.complete(1);
    drainEvents();
    EXPECT_EQ(fakes.events.last(), "fetch");
    // Released so that the held warm-up is not left suspended when `fakes` goes out of scope.
    fakes.warmupGate.complete(1);
    drainEvents();
}

namespace {

// What the warm-up starts, recorded with whether the folder's listing was
// cached by then.
class RecordingWarmupTargets final : public ProjectWarmupTargets {
public:
    explicit RecordingWarmupTargets(bool wanted) : m_wanted(wanted) {}
    bool stillWanted(const QString&) override { return m_wanted; }
    void attachCodebaseIndex(const QString& root) override
    {
        // The 1 is the same as in the warmupForEditor call below. An empty listing means the index
        // was attached before the warm-up's reads had filled the cache, and the different label
        // then fails the comparison of `started`.
        started << (ProjectDiskReadCache::cachedDiskPaths(1, root).isEmpty() ? "index before the reads" : "index");
    }
    QCoro::Task<void> refreshCodebaseIndex() override
    {
        started << "refresh";
        co_return;
    }
    void attachLanguageServices(const QString&, const QString& typeId) override { started << "language " + typeId; }
    QStringList started;

private:
    bool m_wanted;
};

} // namespace

TEST_F(ProjectOpen, TheWarmUpStartsTheIndexAndLanguagesAfterItsReadsForAFolderStillOpen)
{
    QTemporaryDir folder;
    // The folder needs a file: the listing of an empty one would be empty too, and would look like
    // an index attached before the reads.
    writeTreeFile(folder.filePath("app/page.tsx"), "export default function Page() {}\n");
    for (const bool wanted : {true, false}) {
        SCOPED_TRACE(wanted);
        // A listing left by an earlier round or test would let an index that started too early
        // pass as "index".
        ProjectDiskReadCache::invalidate();
        const auto targets = std::make_shared<RecordingWarmupTargets>(wanted);
        runTask(ProjectOpenWarmupHelper::warmupForEditor(targets, 1, {}, projectToOpen(), "p1", folder.path()));
        // With `wanted` false the folder counts as no longer open, and nothing may be started for
        // it. With true, the order is part of the check: attach, refresh, then the language
        // services of the project's type.
        EXPECT_EQ(targets->started, (wanted ? QStringList{"index", "refresh", "language web_basic"} : QStringList{}));
    }
    // The cache is static, so entries for the temporary folder would outlast the folder itself.
    ProjectDiskReadCache::invalidate();
}

// --- Current project ---------------------------------------------------------------------

using ProjectFakes = FakeCurrentProject;

TEST(CurrentProject, SelectResetsRecordsAndBindsTheFolder)
{
    QTemporaryDir dir;
    // The package.json marks `site` as the project's real root, so the folder bound below is
    // `site` and not the recorded parent.
    writeTreeFile(dir.filePath("site/package.json"), "{}");
    writeTreeFile(dir.filePath("site/app/page.tsx"), "x");
    ProjectFakes fakes;
    ControllerProject controller(fakes.dependencies());
    int notifications = 0;
    QObject::connect(&controller, &ControllerProject::changed, [&] { ++notifications; });
    ProjectModel withFolder = projectToOpen();
    withFolder.localDiskPath = dir.path(); // the site is one level down
    // The two flags come back below: the first as openedAsSupport(), the second as "nowatch" on
    // the folder event.
    runTask(controller.selectProject(withFolder, true, false));
    EXPECT_EQ(fakes.events, (QStringList{"reset", "recorded p1", "folder " + dir.filePath("site") + " nowatch", "tabs",
                                         "switch", "skills"}));
    EXPECT_TRUE(controller.openedAsSupport());
    // One selection notifies exactly twice; listeners have to cope with the first signal coming
    // before the last one.
    EXPECT_EQ(notifications, 2);

    fakes.events.clear();
    ProjectModel gone = projectToOpen();
    // This path was never created, so the recorded folder is missing on disk.
    gone.localDiskPath = dir.filePath("deleted");
    runTask(controller.selectProject(gone));
    // Gives work that the selection left in the event queue a turn before the events are read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fakes.events.contains("restore"));
    // The support flag belongs to one selection: this call did not ask for it, so the earlier true
    // must not linger.
    EXPECT_FALSE(controller.openedAsSupport());
    // A missing folder leads to a restore, not to a failed selection.
    ASSERT_TRUE(controller.selectedProject());

    controller.clearProject();
    EXPECT_FALSE(controller.selectedProject());
}

TEST(CurrentProject, LinkWritesOnlyForEditorsAndIsBoundedInTime)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    ProjectFakes fakes;
    ControllerProject controller(fakes.dependencies());

    // A view member: linked on this machine, the document is not written.
    fakes.uid = "viewer";
    ProjectModel shared = projectToOpen("owner", {"owner", "viewer"});
    shared.memberRoles = {{"owner", "owner"}, {"viewer", "view"}};
    // Nothing is selected yet, so the project and the viewer's role come from `known`.
    fakes.known = shared;
    runTask(controller.linkProjectFromDisk("d", "/managed/p1", "Shop", "p1", "web_basic"));
    EXPECT_TRUE(fakes.updates.isEmpty());
    EXPECT_EQ(fakes.savedDiskPaths, QStringList{"/managed/p1"});

    // Nobody signed in: nothing at all.
    fakes.uid.clear();
    runTask(controller.linkProjectFromDisk("d", "/other", "Shop", "p1", "web_basic"));
    // Still the one path saved for the viewer: "/other" was not recorded.
    EXPECT_EQ(fakes.savedDiskPaths.size(), 1);

    // The owner of the current project: local copy at once, the write bounded by 20 s.
    fakes.uid = "owner";
    fakes.known = projectToOpen();
    runTask(controller.selectProject(projectToOpen()));
    // The write will not finish by itself, so the time limit is what ends the call.
    fakes.holdUpdate = true;
    ConsoleCapture console;
    // Started and not awaited, since it cannot end before the clock moves. The empty last argument
    // leaves the project type open.
    const auto linked = startTask(controller.linkProjectFromDisk("desc", "/managed/p1", "Shop 2", "p1", ""));
    drainEvents();
    ASSERT_TRUE(controller.selectedProject());
    EXPECT_EQ(controller.selectedProject()->name, "Shop 2");
    // The project had "web_basic", yet an empty type in the call yields "flutter_app", in the
    // local copy as in the written update.
    EXPECT_EQ(controller.selectedProject()->typeId, "flutter_app");
    EXPECT_EQ(controller.selectedProject()->localDiskPath, QString("/managed/p1"));
    ASSERT_EQ(fakes.updates.size(), 1);
    EXPECT_EQ(fakes.updates[0].value("typeId"), "flutter_app");
    // The local copy is already changed while the call itself still waits for the write.
    EXPECT_FALSE(*linked);
    clock.advance(std::chrono::seconds(20));
    drainEvents();
    EXPECT_TRUE(*linked);
    EXPECT_TRUE(console.contains("ControllerProject.linkProjectFromDisk: Firestore update timed out for p1 — local disk "
                                 "path is still linked in memory."));
    // The timeout gives up the waiting only; the link in memory is not rolled back.
    EXPECT_EQ(controller.selectedProject()->localDiskPath, QString("/managed/p1"));
    // The write completes after the call has given up on it, so nothing stays suspended at the
    // gate.
    fakes.updateGate.complete(true);

    // Collaboration copies keep the local folder; another project's copy changes nothing.
    ProjectModel remote = projectToOpen();
    remote.name = "Renamed";
    // The incoming copy carries no folder, and this absence must not erase the one linked on this
    // machine.
    remote.localDiskPath.reset();
    controller.applyRemoteCollaborationFields(remote);
    EXPECT_EQ(controller.selectedProject()->name, "Renamed");
    EXPECT_EQ(controller.selectedProject()->localDiskPath, QString("/managed/p1"));
    // A different uid makes it another project's copy, so its name must not reach the selected
    // one.
    remote.uid = "other";
    remote.name = "Other";
    controller.applyRemoteCollaborationFields(remote);
    EXPECT_EQ(controller.selectedProject()->name, "Renamed");
}

// --- Task progress --------------------------------------------------------------------------

namespace {

// Puts counters in place of the real dialog, so the tests can tell how often the panel was shown
// and dismissed while runs overlap.
class TaskProgress : public ::testing::Test {
protected:
    void SetUp() override
    {
        IdeTaskProgressHelper::resetForTesting();
        IdeTaskProgressHelper::DialogPresenter presenter;
        presenter.show = [this] {
            ++shows;
            return true;
        };
        presenter.dismiss = [this] {
            ++dismisses;
            // The closing is reported back within the dismissal, so the panel already counts as
            // hidden when the run has ended.
            IdeTaskProgressHelper::dialogClosed();
        };
        IdeTaskProgressHelper::setDialogPresenter(presenter);
    }
    // The helper was given lambdas that hold `this`, and in one test a pointer to `display`. Both
    // reach into the fixture, so the reset has to come before it is destroyed.
    void TearDown() override { IdeTaskProgressHelper::resetForTesting(); }

    // A run that ends when `pending` completes; its task has begun.
    std::shared_ptr<std::optional<int>> startPendingRun(PendingResult<int>& pending, const char* title)
    {
        // `pending` is captured by reference, so the caller must keep it alive until the run has
        // ended.
        auto run = startTask(IdeTaskProgressHelper::run<int>(
            [&pending]() -> QCoro::Task<int> {
                auto waiting = pending.get();
                co_return co_await waiting;
            },
            title));
        // Brings the task as far as its wait; the tests rely on this when they count calls or read
        // the title right after.
        drainEvents();
        return run;
    }

    QString shownPercent() const
    {
        // Without a running task there is no snapshot; the empty text then fails a comparison
        // instead of reading an empty optional.
        const auto snapshot = IdeTaskProgressHelper::currentSnapshot();
        return snapshot ? snapshot->resolvedPercentLabel() : QString();
    }

    int shows = 0;
    int dismisses = 0;
    // What the panel would show, when a test installs it.
    ControllerIdeTask display;
};

} // namespace

TEST_F(TaskProgress, ProgressNeverMovesBackAndLogLinesAreFiltered)
{
    PendingResult<int> gate;
    const auto result = startTask(IdeTaskProgressHelper::run<int>(
        [&]() -> QCoro::Task<int> {
            auto waiting = gate.get();
            co_return co_await waiting;
        },
        "Exporting"));
    drainEvents();
    EXPECT_TRUE(IdeTaskProgressHelper::isDialogVisible());
    EXPECT_EQ(shownPercent(), "0%");
    struct Step {
        double fraction;
        QString percent;
    };
    // In order: 0.6 shows 60%; 0.4 lies below what was reached and changes nothing; 1.7 is capped
    // at 100%; -1 cannot lower it again.
    for (const Step& step : {Step{0.6, "60%"}, Step{0.4, "60%"}, Step{1.7, "100%"}, Step{-1, "100%"}}) {
        IdeTaskProgressHelper::updateProgress("detail", step.fraction);
        EXPECT_EQ(shownPercent(), step.percent) << step.fraction;
    }

    // The colour codes are stripped, and the tag and the empty braces after the first line do not
    // count, so the title is not simply the last line.
    IdeTaskProgressHelper::updateFromLog("\x1b[32m✓ Built web bundle\x1b[0m\n[info]\n{}\n\n");
    EXPECT_EQ(IdeTaskProgressHelper::currentSnapshot()->title, "✓ Built web bundle");
    // No line here may become the title: a tag, braces, blanks, bare punctuation, a two-letter
    // word and a routine Firebase notice. The earlier title stays.
    IdeTaskProgressHelper::updateFromLog("[tag]\n{}\n  \n:,\nab\nFetching available Firebase projects\n");
    EXPECT_EQ(IdeTaskProgressHelper::currentSnapshot()->title, "✓ Built web bundle");
    IdeTaskProgressHelper::updateFromLog(QString(100, QLatin1Char('x')));
    // A long line is cut to 77 characters plus the ellipsis, 78 in all.
    EXPECT_EQ(IdeTaskProgressHelper::currentSnapshot()->title, QString(77, QLatin1Char('x')) + QChar(0x2026));
    // Covers more than colours: the first sequence is a cursor command with a question mark, the
    // second has two parameters.
    EXPECT_EQ(IdeTaskProgressHelper::stripAnsi("\x1b[?25l\x1b[1;31mred\x1b[0m"), "red");
    EXPECT_FALSE(IdeTaskProgressHelper::isMeaningfulTaskLine("{\"a\": 1}"));
    EXPECT_TRUE(IdeTaskProgressHelper::isMeaningfulTaskLine("Deploying hosting"));

    gate.complete(7);
    drainEvents();
    // The outer pointer is shared with the running task, the optional inside is filled when it
    // ends; hence the check here and the double dereference after it.
    ASSERT_TRUE(*result);
    EXPECT_EQ(**result, 7);
    EXPECT_FALSE(IdeTaskProgressHelper::isDialogVisible());
    EXPECT_FALSE(IdeTaskProgressHelper::currentSnapshot());
    EXPECT_EQ(dismisses, 1);
}

TEST_F(TaskProgress, DoneAndFailedHoldFor900ms)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    IdeTaskProgressHelper::Options<int> options;
    options.onSuccess = [](const int& n) { return QString("Exported %1 files").arg(n); };
    // The task itself ends at once, so whatever still shows after the drain is the hold and not
    // the work.
    const auto done = startTask(IdeTaskProgressHelper::run<int>([]() -> QCoro::Task<int> { co_return 12; }, "Exporting",
                                                                options));
    drainEvents();
    ASSERT_TRUE(IdeTaskProgressHelper::currentSnapshot());
    EXPECT_EQ(IdeTaskProgressHelper::currentSnapshot()->title, "Exported 12 files");
    EXPECT_EQ(shownPercent(), "Done");
    EXPECT_EQ(IdeTaskProgressHelper::currentSnapshot()->fraction, 1.0);
    // 899 ms and then 1 ms more pin the limit exactly: the result is withheld just before 900 ms
    // and delivered at it.
    clock.advance(std::chrono::milliseconds(899));
    EXPECT_FALSE(*done);
    clock.advance(std::chrono::milliseconds(1));
    drainEvents();
    EXPECT_TRUE(*done);
    EXPECT_FALSE(IdeTaskProgressHelper::isDialogVisible());

    IdeTaskProgressHelper::Options<int> failing;
    failing.onError = [](const QString&) { return QString("Export failed"); };
    bool threw = false;
    // Kept in a named variable because the coroutine reaches `threw` and `failing` through the
    // closure; a temporary would be gone while the run waits out its 900 ms.
    const auto body = [&]() -> QCoro::Task<void> {
        try {
            auto running = IdeTaskProgressHelper::run<int>(
                []() -> QCoro::Task<int> {
                    throw std::runtime_error("disk full");
                    // Never reached, but it makes the lambda a coroutine, so the exception travels
                    // inside the task instead of leaving the call directly.
                    co_return 0;
                },
                "Exporting", failing);
            co_await running;
        } catch (const std::runtime_error& error) {
            threw = QString(error.what()) == "disk full";
        }
    };
    const auto failed = startTask(body());
    drainEvents();
    EXPECT_EQ(shownPercent(), "Failed");
    // A failure resets the bar to zero, whereas success leaves it at 1.0.
    EXPECT_EQ(IdeTaskProgressHelper::currentSnapshot()->fraction, 0.0);
    EXPECT_FALSE(threw); // the error reaches the caller after the 900 ms
    clock.advance(std::chrono::milliseconds(900));
    drainEvents();
    EXPECT_TRUE(*failed);
    EXPECT_TRUE(threw);
}

TEST_F(TaskProgress, OverlappingTasksShareThePanelUntilTheLastEnds)
{
    PendingResult<int> first, second;
    const auto a = startPendingRun(first, "First");
    // A run started inside another run's task must not wait for it.
    const auto b = startPendingRun(second, "Second");
    EXPECT_EQ(IdeTaskProgressHelper::runningTasks(), 2);
    EXPECT_EQ(second.calls(), 1);
    EXPECT_EQ(IdeTaskProgressHelper::currentSnapshot()->title, "Second");
    // Goes to the newest run, the second one, so this 40% has to survive the end of the first.
    IdeTaskProgressHelper::updateProgress("Copying", 0.4);

    // The first ends: the panel stays, still showing the second.
    first.complete(1);
    drainEvents();
    EXPECT_TRUE(*a);
    EXPECT_EQ(dismisses, 0);
    EXPECT_TRUE(IdeTaskProgressHelper::isDialogVisible());
    EXPECT_EQ(IdeTaskProgressHelper::currentSnapshot()->title, "Second");
    EXPECT_EQ(shownPercent(), "40%");

    second.complete(2);
    drainEvents();
    EXPECT_TRUE(*b);
    EXPECT_EQ(dismisses, 1);
    // Two runs, yet one show and one dismissal: the second run joined the panel that was already
    // up.
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(IdeTaskProgressHelper::isDialogVisible());
}

TEST_F(TaskProgress, TheDisplayFollowsTheNewestRunAndClearsAfterTheLast)
{
    // The display is fed in addition to the dialog presenter and holds its own snapshot, which the
    // checks below read instead of the helper's.
    IdeTaskProgressHelper::setProgressDisplay(&display);
    PendingResult<int> first, second;
    const auto a = startPendingRun(first, "First");
    const auto b = startPendingRun(second, "Second");
    IdeTaskProgressHelper::updateProgress("Copying", 0.4);
    ASSERT_TRUE(display.snapshot());
    EXPECT_EQ(display.snapshot()->title, "Second");
    EXPECT_EQ(display.snapshot()->detail, "Copying");
    EXPECT_EQ(display.snapshot()->resolvedPercentLabel(), "40%");

    first.complete(1);
    drainEvents();
    EXPECT_TRUE(*a);
    EXPECT_TRUE(display.active()) << "cleared while a run still goes on";
    // The end of the older run must neither clear the display nor bring its own title back.
    EXPECT_EQ(display.snapshot()->title, "Second");

    second.complete(2);
    drainEvents();
    EXPECT_TRUE(*b);
    EXPECT_FALSE(display.active());
    EXPECT_FALSE(display.snapshot());
}

TEST(TaskPanel, ShowsTheSnapshot)
{
    // The widths fit 42% of the available width, held between 400 and 640: 800 would give 336 and
    // is raised to 400, 1200 gives 504, and 2000 would give 840 and is cut to 640.
    EXPECT_EQ(IdeTaskProgressPanel::cardWidth(800), 400);
    EXPECT_EQ(IdeTaskProgressPanel::cardWidth(1200), 504);
    EXPECT_EQ(IdeTaskProgressPanel::cardWidth(2000), 640);
    // Without a fraction the percent text stays empty instead of claiming 0%.
    IdeTaskProgressPanel panel({"Opening project…", "", "sync", std::nullopt, std::nullopt});
    EXPECT_EQ(panel.titleText(), "Opening project…");
    EXPECT_EQ(panel.detailText(), "");
    EXPECT_EQ(panel.percentText(), "");
    panel.setSnapshot({"Opening project…", "Loading workspace…", "sync", 0.18, std::nullopt});
    EXPECT_EQ(panel.detailText(), "Loading workspace…");
    EXPECT_EQ(panel.percentText(), "18%");
    // The bar counts in thousandths, so 0.18 becomes 180 while the label reads 18%.
    EXPECT_EQ(panel.barValue(), 180);
}
