/*
 * Drives the creation of a project at four levels: the view state alone, the decision whether and
 * where an unfinished project resumes, single widgets, and the whole view under mouse and key
 * events. A flow leads from the details through the runtime check, the project document and
 * provisioning to the editor, with a Firebase step in between for Flutter types. The neighbours
 * are fakes that record calls as counters and event strings, and whose fields may be rescripted
 * between runs. Coroutines run to their end with runTask, or are parked at a gate where a test has
 * to act halfway. The resume tests install process-wide neighbours and must remove them again at
 * the end.
 */
#include "support/coro_test.h"
#include "controller/app_controllers/app_controllers.h"
#include "support/create_project_fakes.h"
#include "support/fake_clock.h"
#include "support/pending_result.h"
#include "support/start_task.h"
#include "support/temp_tree.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "firebase/store/local_document_backend.h"
#include "infra/clock/app_store_clock.h"
#include "orvane/platform/plugin_registry.h"
#include "infra/progress/monotonic_progress_fraction.h"
#include "services/project/firebase_project_setup_helper.h"
#include "services/project/create_project_resume_helper.h"
#include "services/runtime/runtime_component_drivers.h"
#include "view/create_project_view/create_project_view.h"
#include "widgets/common/interactive/guarded_buttons.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/create_project/create_project_stack_widgets.h"
#include "widgets/create_project/create_project_step_rail_widget.h"
#include "widgets/popup/runtime_task_progress_row_widget.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "support/qt_printers.h"
#include "infra/locale/get_storage_helper.h"

#include <gtest/gtest.h>

namespace {

// The screen's neighbours as recorders; each test scripts what it needs.
using Fakes = FakeCreateProjectNeighbours;

// The fixed uid shows up again in the expected events such as "begin p1". The disk path stays
// unset, so a test can see the flow fill it in.
ProjectModel sampleProject(const QString& typeId)
{
    ProjectModel project;
    project.uid = QStringLiteral("p1");
    project.name = QStringLiteral("shop");
    project.typeId = typeId;
    return project;
}

} // namespace

TEST(CreateProjectFlow, WebProjectRunsToTheEditorAndAFailedShareOffersRetry)
{
    // Declared before the state, and so destroyed after it. The neighbours keep referring to this
    // object, which is why fields changed later still take effect.
    Fakes fakes;
    fakes.created = sampleProject("web_basic");
    fakes.provisionResult.root = QStringLiteral("/managed/p1");
    fakes.shareFailure = QStringLiteral("offline");
    CreateProjectViewState state(fakes.neighbours());
    state.setSelectedTypeId("web_basic");
    // A type alone is not enough: the name is still empty.
    EXPECT_FALSE(state.canContinueBasics());
    state.setName("My Shop");
    EXPECT_TRUE(state.canContinueBasics());
    EXPECT_EQ(state.stepLabels(), (QStringList{"Details", "Setup"}));

    // Records the step and phase at each change, because after runTask returns only the final
    // phase can still be read.
    QList<std::pair<CreateProjectStep, CreateProjectPhase>> seen;
    QObject::connect(&state, &CreateProjectViewState::changed, [&] { seen.append({state.step(), state.phase()}); });
    runTask(state.startCreateFlow());
    // Only the first three events have a fixed order: the runtimes come before the document, and
    // the document before provisioning. The name reaches the backend formatted, "My Shop" as
    // "my_shop". Later events are checked by presence alone.
    EXPECT_EQ(fakes.events.mid(0, 3), (QStringList{"runtime", "create my_shop web_basic", "begin p1"}));
    EXPECT_TRUE(seen.contains(std::pair{CreateProjectStep::provisioning, CreateProjectPhase::runtime}));
    EXPECT_TRUE(seen.contains(std::pair{CreateProjectStep::provisioning, CreateProjectPhase::project}));
    EXPECT_EQ(state.phase(), CreateProjectPhase::opening);
    EXPECT_EQ(fakes.editors, 1);
    ASSERT_TRUE(fakes.selected);
    // The root that provisioning returned becomes the disk path of the project handed to the
    // editor.
    EXPECT_EQ(fakes.selected->localDiskPath, QString("/managed/p1"));
    EXPECT_TRUE(fakes.events.contains("deleteGit"));
    EXPECT_TRUE(fakes.events.contains("unclean p1"));
    EXPECT_EQ(fakes.abortCalls, 0);
    // The failed first share: a notice with Retry; the project stays.
    ASSERT_EQ(fakes.notices, QStringList{"The first version was not saved: offline"});
    ASSERT_TRUE(fakes.retry);
    // Lets the next share succeed. The retry is a plain callback that only starts the work, so
    // events have to be processed before the second call can be counted; a success adds no further
    // notice.
    fakes.shareFailure.reset();
    fakes.retry();
    QCoreApplication::processEvents();
    EXPECT_EQ(fakes.shareCalls, 2);
    EXPECT_EQ(fakes.notices.size(), 1);
}

// The first version is shared only after Firebase is connected, so the share counter marks the
// moment when the flow may go on to the editor.
TEST(CreateProjectFlow, FlutterTypeStopsAtFirebaseUntilConnected)
{
    Fakes fakes;
    // With the runtimes already in place the flow skips their check, and no "runtime" event is
    // recorded.
    fakes.runtimesDone = true;
    fakes.created = sampleProject("flutter_app");
    fakes.provisionResult.root = QStringLiteral("/managed/p1");
    CreateProjectViewState state(fakes.neighbours());
    // No type is selected here: the initial choice is already a Flutter type, hence the third
    // label.
    state.setName("app");
    EXPECT_EQ(state.stepLabels(), (QStringList{"Details", "Setup", "Firebase"}));
    runTask(state.startCreateFlow());
    EXPECT_FALSE(fakes.events.contains("runtime"));
    EXPECT_EQ(state.step(), CreateProjectStep::firebase);
    // The index counts from zero, so 2 is the "Firebase" label.
    EXPECT_EQ(state.railIndex(), 2);
    EXPECT_EQ(fakes.shareCalls, 0);

    // Going back keeps the provisioned project. The setup step then offers a way forward that
    // returns to Firebase without running the flow a second time.
    runTask(state.stopFirebaseAndGoBack());
    EXPECT_EQ(state.step(), CreateProjectStep::provisioning);
    EXPECT_EQ(state.phase(), CreateProjectPhase::project);
    EXPECT_TRUE(state.showsContinueToFirebase());
    state.continueToFirebase();
    EXPECT_EQ(state.step(), CreateProjectStep::firebase);

    // The panel reporting that it is done does not settle the matter: the state asks for the
    // connection of the project's root itself, and on a negative answer shows a message and stays
    // on the step.
    runTask(state.onFirebasePanelDone());
    EXPECT_EQ(fakes.snacks, QStringList{"Firebase setup was not completed."});
    EXPECT_EQ(state.step(), CreateProjectStep::firebase);
    EXPECT_EQ(fakes.firebaseRoots, QStringList{"/managed/p1"});
    fakes.firebaseConnected = true;
    runTask(state.onFirebasePanelDone());
    EXPECT_EQ(fakes.shareCalls, 1);
    EXPECT_EQ(fakes.editors, 1);
}

// The same state object runs three times, so each failure must also leave it fit for another
// start.
TEST(CreateProjectFlow, FailuresReturnToDetailsWithTheirMessage)
{
    Fakes fakes;
    fakes.runtimesDone = true;
    CreateProjectViewState state(fakes.neighbours());
    state.setSelectedTypeId("web_basic");
    state.setName("shop");
    // No created project is scripted, so creation yields nothing and the general message appears.
    runTask(state.startCreateFlow());
    EXPECT_EQ(state.step(), CreateProjectStep::basics);
    EXPECT_EQ(fakes.snacks, QStringList{"Could not create project."});

    fakes.created = sampleProject("web_basic");
    // No root, then the label of the step that failed, then the reason; the message below is put
    // together from the last two.
    fakes.provisionResult = {std::nullopt, "Applying project name", "disk full"};
    runTask(state.startCreateFlow());
    EXPECT_EQ(state.step(), CreateProjectStep::basics);
    // One clean-up after two failures: the first run had created no project and so had nothing to
    // abort.
    EXPECT_EQ(fakes.abortCalls, 1);
    EXPECT_EQ(fakes.snacks.last(), "Could not set up the project. Applying project name failed: disk full");
    EXPECT_EQ(state.name(), "shop");

    // A failed runtime check ends quietly through the clean-up, without a document.
    fakes.runtimesDone = false;
    fakes.runtimesReady = false;
    // The counter runs on from the earlier attempts, so the check compares it with its value
    // before this run.
    const int creates = fakes.createCalls;
    runTask(state.startCreateFlow());
    EXPECT_EQ(fakes.createCalls, creates);
    EXPECT_EQ(state.step(), CreateProjectStep::basics);
}

TEST(CreateProjectFlow, CancelCleansUpOnceAndKeepsTheFields)
{
    Fakes fakes;
    fakes.runtimesDone = true;
    fakes.created = sampleProject("web_basic");
    // Parks the flow inside provisioning, so the test can press buttons while it is still running.
    fakes.holdProvision = true;
    CreateProjectViewState state(fakes.neighbours());
    state.setSelectedTypeId("web_basic");
    state.setName("shop");
    state.setIconPath(QStringLiteral("/icons/a.png"));
    const auto done = startTask(state.startCreateFlow());
    // startTask returns once the flow is suspended. One waiter at the gate proves that it got as
    // far as provisioning, after the document was created.
    ASSERT_EQ(fakes.provisionGate.waiting(), 1);
    // A second press while the flow runs creates nothing.
    runTask(state.startCreateFlow());
    EXPECT_EQ(fakes.createCalls, 1);

    // Cancelling marks the token and stops the installers at once, but the flow itself is still
    // suspended. It cleans up only when the gate opens, so the abort counter is read after that.
    state.cancelProvisioning();
    EXPECT_TRUE(fakes.lastToken->isCancelled());
    EXPECT_EQ(fakes.installCancels, 1);
    fakes.provisionGate.complete(1);
    EXPECT_TRUE(processEventsUntil(*done));
    EXPECT_EQ(fakes.abortCalls, 1);
    EXPECT_EQ(state.step(), CreateProjectStep::basics);
    // The phase is back at its starting value, so the next attempt begins with the runtimes again.
    EXPECT_EQ(state.phase(), CreateProjectPhase::runtime);
    EXPECT_FALSE(state.pendingProject());
    EXPECT_EQ(state.name(), "shop");
    EXPECT_EQ(state.iconPath(), QString("/icons/a.png"));
    EXPECT_EQ(state.selectedTypeId(), "web_basic");
}

// The three blocks share one set of fakes, so the counters add up from block to block.
TEST(CreateProjectFlow, ResumedScreens)
{
    Fakes fakes{}; // value-initialised: g++ 12 at -O2 takes a member for uninitialised otherwise
    fakes.runtimesDone = true;
    fakes.provisionResult.root = QStringLiteral("/managed/p1");
    ProjectModel project = sampleProject("web_basic");
    project.name = "My Shop";
    {
        // A resumed setup opens directly in the project phase, past the details and the runtimes.
        // The stored name "My Shop" is formatted to "my_shop" as if it had been typed.
        CreateProjectViewState state(fakes.neighbours(), CreateProjectResumeArgs{project, CreateProjectResumeStep::setup, {}});
        EXPECT_EQ(state.step(), CreateProjectStep::provisioning);
        EXPECT_EQ(state.phase(), CreateProjectPhase::project);
        EXPECT_EQ(state.statusDetail(), QString("Finishing project setup…"));
        EXPECT_EQ(state.name(), "my_shop");
        state.attach();
        // A second attach must not start a second flow; the single editor opened below proves it.
        state.attach();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(fakes.editors, 1);
        EXPECT_EQ(fakes.abortCalls, 0);
    }
    {
        fakes.holdProvision = true;
        CreateProjectViewState state(fakes.neighbours(), CreateProjectResumeArgs{project, CreateProjectResumeStep::setup, {}});
        const auto done = startTask(state.resumeSetupFlow());
        state.cancelProvisioning();
        // A resumed screen has no details step to return to, so cancelling leaves it, and does so
        // while provisioning is still held at the gate.
        EXPECT_EQ(fakes.leaves, 1);
        fakes.provisionGate.complete(1);
        EXPECT_TRUE(processEventsUntil(*done));
        // A resumed project is never cleaned up.
        EXPECT_EQ(fakes.abortCalls, 0);
    }
    {
        // The root comes with the arguments, so this screen starts at the Firebase step without
        // provisioning. Going back leaves the screen, which brings the shared counter from 1 to 2.
        CreateProjectViewState state(fakes.neighbours(),
                                     CreateProjectResumeArgs{sampleProject("flutter_app"), CreateProjectResumeStep::firebase,
                                                             QString("/managed/p1")});
        EXPECT_EQ(state.step(), CreateProjectStep::firebase);
        runTask(state.stopFirebaseAndGoBack());
        EXPECT_EQ(fakes.leaves, 2);
    }
}

// Each row gives a folder state and two remote facts, and expects one of three outcomes: a step to
// resume at, a message that refuses, or neither, in which case the project simply opens.
TEST(CreateProjectResume, DecisionRules)
{
    QTemporaryDir dir;
    // These two files are enough for the folder to count as a complete project. The Flutter rows
    // use the same folder, so there only the connection answer changes the outcome.
    const QString web = dir.filePath("web");
    writeTreeFile(web + "/package.json", "{}");
    writeTreeFile(web + "/app/page.tsx", "x");
    const QString empty = dir.filePath("empty");
    QDir().mkpath(empty);
    const QString foreign = dir.filePath("foreign");
    writeTreeFile(foreign + "/notes.txt", "mine");

    // An unset folder means that the project records no path at all, which differs from a recorded
    // path that no longer exists. An unset step means that nothing is resumed; the message flag
    // then tells opening from refusing.
    struct Row {
        const char* name;
        QString typeId;
        std::optional<QString> folder;
        bool remote;
        bool connected;
        std::optional<CreateProjectResumeStep> step;
        bool message;
    };
    const QList<Row> rows{
        {"healthy web folder", "web_basic", web, false, false, std::nullopt, false},
        {"flutter type without Firebase", "flutter_app", web, false, false, CreateProjectResumeStep::firebase, false},
        {"flutter type connected", "flutter_app", web, false, true, std::nullopt, false},
        {"missing folder with cloud versions", "web_basic", dir.filePath("gone"), true, false, std::nullopt, false},
        {"missing folder without cloud versions", "web_basic", dir.filePath("gone"), false, false,
         CreateProjectResumeStep::setup, false},
        {"no folder at all", "web_basic", std::nullopt, false, false, CreateProjectResumeStep::setup, false},
        {"empty folder", "web_basic", empty, false, false, CreateProjectResumeStep::setup, false},
        {"foreign files", "web_basic", foreign, false, false, std::nullopt, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CreateProjectResumeHelper::Neighbours n;
        // Finds no other root for the member, so the decision rests on the path recorded in the
        // project.
        n.resolveMemberProjectRoot = [](QString, ProjectModel) -> QCoro::Task<std::optional<QString>> {
            co_return std::nullopt;
        };
        // The captured value lives in the lambda and not in the coroutine's frame, so the lambda
        // has to stay alive until the task has finished.
        n.isFirebaseConnected = [connected = row.connected](QString, QString) -> QCoro::Task<bool> { co_return connected; };
        n.hasRemoteState = [remote = row.remote](QString) -> QCoro::Task<bool> { co_return remote; };
        CreateProjectResumeHelper::setNeighbours(n);
        ProjectModel project = sampleProject(row.typeId);
        project.localDiskPath = row.folder;
        const CreateProjectResumeDecision decision = runTask(CreateProjectResumeHelper::resolve(appContainer().read(localKeyValueStore), "u1", project));
        EXPECT_EQ(decision.resume ? std::optional(decision.resume->step) : std::nullopt, row.step);
        EXPECT_EQ(decision.message.has_value(), row.message);
    }
    // The neighbours are static, so they have to be taken out again or later tests would use this
    // loop's last row.
    CreateProjectResumeHelper::setNeighbours(std::nullopt);
    // Resolving must leave files it does not recognise untouched.
    EXPECT_TRUE(QFileInfo(foreign + "/notes.txt").isFile());
}

// A complete Flutter project opens when its link document records a live
// Firebase link; without one (or with a broken one) it resumes at the
// Firebase step. The project's own Firebase files do not count as a link.
TEST(CreateProjectResume, FlutterProjectsReadTheirConnectionFromTheLinkDocument)
{
    using namespace orvane::platform::firebase;
    QTemporaryDir dir;
    auto opened = LocalDocumentBackend::open(dir.filePath("documents.sqlite"), appStoreClock());
    ASSERT_TRUE(opened.ok());
    const std::shared_ptr<LocalDocumentBackend> backend = opened.value();
    // Two stores share one backend: this one, acting as the service, writes the fixtures, while
    // the one registered below acts as u1 and is what the application reads through.
    const auto service = backend->storeActingAs(ActingUser::service());
    const QString folder = dir.filePath("app");
    writeTreeFile(folder + "/pubspec.yaml", "name: app\n");
    // Present for all three rows. If this file counted as a link, "broken" and "none" would open
    // instead of resuming.
    writeTreeFile(folder + "/lib/firebase_options.dart", "projectId: 'from-files'\n");
    for (const char* id : {"live", "broken", "none"})
        ASSERT_TRUE(runTask(service->setDocument(QStringLiteral("Projects/") + id,
                                                 {{"ownerUid", "u1"},
                                                  {"memberUids", QVariantList{"u1"}},
                                                  {"memberRoles", QVariantMap{{"u1", "owner"}}}}))
                        .ok());
    ASSERT_TRUE(runTask(service->setDocument("Projects/live/FirebaseConfig/config",
                                             {{"firebaseProjectId", "shop-live"}, {"isConnected", true}}))
                    .ok());
    // Differs from the live document only in isConnected, so a recorded project id alone does not
    // make a connection.
    ASSERT_TRUE(runTask(service->setDocument("Projects/broken/FirebaseConfig/config",
                                             {{"firebaseProjectId", "shop-live"}, {"isConnected", false}}))
                    .ok());
    orvane::platform::PluginRegistry::instance().registerService<DocumentStore>(
        backend->storeActingAs(ActingUser::user(QStringLiteral("u1"))));

    const struct {
        const char* uid;
        std::optional<CreateProjectResumeStep> step;
    } rows[] = {
        {"live", std::nullopt},
        {"broken", CreateProjectResumeStep::firebase},
        {"none", CreateProjectResumeStep::firebase},
    };
    // Starts from the application's own neighbours to keep the real connection lookup under test;
    // only the member root and the remote state are replaced.
    CreateProjectResumeHelper::Neighbours n = CreateProjectResumeHelper::applicationNeighbours(appContainer().read(localKeyValueStore));
    n.resolveMemberProjectRoot = [](QString, ProjectModel) -> QCoro::Task<std::optional<QString>> {
        co_return std::nullopt;
    };
    n.hasRemoteState = [](QString) -> QCoro::Task<bool> { co_return false; };
    CreateProjectResumeHelper::setNeighbours(n);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.uid);
        ProjectModel project = sampleProject("flutter_app");
        project.uid = QString::fromLatin1(row.uid);
        // The folder is the same for each row and only the uid changes, so a different outcome can
        // come only from the link document.
        project.localDiskPath = folder;
        const CreateProjectResumeDecision decision = runTask(CreateProjectResumeHelper::resolve(appContainer().read(localKeyValueStore), "u1", project));
        EXPECT_EQ(decision.resume ? std::optional(decision.resume->step) : std::nullopt, row.step);
        EXPECT_FALSE(decision.message);
    }
    CreateProjectResumeHelper::setNeighbours(std::nullopt);
    // Taken out of the process-wide registry before the backend and the temporary folder holding
    // its database go out of scope.
    orvane::platform::PluginRegistry::instance().unregisterService<DocumentStore>();
}

TEST(CreateProjectControls, SizesLabelsAndLockedTiles)
{
    // The expected sides agree with a third of the width less 12, held between 52 and 64: 180
    // gives (180 - 12) / 3 = 56, while 100 is raised to 52 and 400 cut to 64.
    for (const auto& [width, side] : QList<std::pair<int, int>>{{100, 52}, {168, 52}, {180, 56}, {204, 64}, {400, 64}})
        EXPECT_EQ(CreateProjectStackIconGrid::tileSide(width), side) << width;
    // The fraction is rounded to a whole percentage and held between 0 and 100: 0.005 is half a
    // percent and goes up to 1%, 0.004 goes down to 0%, and 1.7 stops at 100%.
    for (const auto& [value, label] : QList<std::pair<double, QString>>{
             {0.004, "0%"}, {0.005, "1%"}, {0.996, "100%"}, {1.7, "100%"}, {-1, "0%"}})
        EXPECT_EQ(CreateProjectProgressRing::percentLabel(value), label) << value;
    // The panels stand side by side from a width of 640 on, that value included.
    EXPECT_FALSE(CreateProjectBasicsPanels::sideBySide(639));
    EXPECT_TRUE(CreateProjectBasicsPanels::sideBySide(640));
    EXPECT_EQ(createProjectWizardTitle(ProjectType::fromId("web_basic")), QString("Web · Web Basic"));
    EXPECT_EQ(createProjectWizardTitle(ProjectType::fromId("flutter_game")), QString("Game"));

    Fakes fakes;
    CreateProjectViewState state(fakes.neighbours());
    state.setName("x");
    // A locked type is refused without an error, and the initial selection stays.
    state.setSelectedTypeId("web_scroll");
    EXPECT_EQ(state.selectedTypeId(), "flutter_app");

    QString tapped;
    const ProjectType& locked = ProjectType::fromId("web_scroll");
    // The callback would fill in the id, so an empty string after the click shows that the tile
    // swallowed it. The lock also wins over the marked look and the hand cursor.
    CreateProjectStackOptionTile tile(locked, true, [&] { tapped = locked.id; }, 64);
    tile.show();
    QTest::mouseClick(&tile, Qt::LeftButton);
    EXPECT_TRUE(tapped.isEmpty());
    EXPECT_FALSE(tile.isMarked());
    EXPECT_EQ(tile.cursor().shape(), Qt::ArrowCursor);
    CreateProjectStackDetailPanel panel(locked);
    const auto labels = panel.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* l) { return l->text() == CreateProjectStackDetailPanel::lockedLine; }));
}

TEST(CreateProjectControls, IconPickerDecodesSmallAndShowsPlaceholderForBadFiles)
{
    QTemporaryDir dir;
    // Large and not square on purpose: the result must come out as a square of 144 pixels whatever
    // the shape of the source.
    QImage big(3000, 2000, QImage::Format_RGB32);
    big.fill(Qt::red);
    ASSERT_TRUE(big.save(dir.filePath("big.png")));
    const auto decoded = CreateProjectIconPicker::decodeIcon(dir.filePath("big.png"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(144, 144));

    // An icon path whose file is gone still counts as a chosen icon. The placeholder is shown, but
    // Change and Remove stay on offer, so the user can get rid of the path.
    CreateProjectIconPicker missing(dir.filePath("gone.png"), {}, {});
    EXPECT_TRUE(missing.showsPlaceholder());
    EXPECT_EQ(missing.buttonText(), "Change");
    EXPECT_TRUE(missing.showsRemove());
    CreateProjectIconPicker none(std::nullopt, {}, {});
    EXPECT_EQ(none.buttonText(), "Upload icon");
    EXPECT_FALSE(none.showsRemove());
}

TEST(CreateProjectScreen, ContinueFollowsTheFormattedName)
{
    Fakes fakes;
    // Without the ability to import, the button for opening an existing project is hidden.
    fakes.canImport = false;
    CreateProjectView view(std::nullopt, fakes.neighbours());
    view.resize(1200, 800);
    view.show();
    EXPECT_FALSE(view.continueButton()->hasAction());
    EXPECT_FALSE(view.openExistingButton()->isVisible());
    QLineEdit* edit = view.nameField()->lineEdit();
    ASSERT_TRUE(edit);
    edit->setFocus();
    // Spaces and exclamation marks are all dropped by the formatting, so the field stays empty and
    // Continue has no action. The single letter typed next is what enables it.
    QTest::keyClicks(edit, "  !!");
    EXPECT_EQ(view.nameField()->text(), "");
    EXPECT_FALSE(view.continueButton()->hasAction());
    QTest::keyClicks(edit, "a");
    EXPECT_EQ(view.state().name(), "a");
    EXPECT_TRUE(view.continueButton()->hasAction());
    EXPECT_EQ(view.rail()->labels(), (QStringList{"Details", "Setup", "Firebase"}));
}

TEST(CreateProjectScreen, TheLineUnderTheSetupRingShowsNoSecondPercentage)
{
    using C = OrvaneRuntimeComponent;
    using S = OrvaneRuntimeTaskStatus;
    // Computes the overall progress with the application's own function, so each state carries a
    // real percentage that the line could wrongly repeat.
    const auto stateOf = [](QList<OrvaneRuntimeTaskItem> items) {
        OrvaneRuntimeBootstrapState state;
        state.items = std::move(items);
        state.overallProgress = OrvaneRuntimeBootstrapState::overallProgressOf(state.items);
        return std::optional(state);
    };
    const OrvaneRuntimeTaskItem downloading(C::nodeJs, S::running, "22", std::nullopt, 0.42, QString("19.0 MB / 45.0 MB"));
    const OrvaneRuntimeTaskItem ready(C::git, S::ready, "2", QString("2.39"), 1);
    const OrvaneRuntimeTaskItem checking(C::npm, S::checking, "10");
    const QString detail = "Working on Node.js…";
    struct Row {
        const char* name;
        std::optional<OrvaneRuntimeBootstrapState> runtime;
        QString detail;
        QString line;
    };
    // A component being checked takes precedence over a detail text and over a running download.
    // With no detail the line falls back to "Installing…", and with no state at all to
    // "Checking…".
    const QList<Row> rows{
        {"downloading: the detail, not \"N% overall\"", stateOf({downloading, ready}), detail, detail},
        {"downloading without a detail", stateOf({downloading}), "", "Installing…"},
        {"all ready: the detail, not \"100% overall\"", stateOf({ready}), "All preview runtimes are up to date.",
         "All preview runtimes are up to date."},
        {"checking keeps its label", stateOf({checking, downloading}), detail, "Checking…"},
        {"no state yet", std::nullopt, "", "Checking…"},
    };
    for (const Row& row : rows) {
        const QString line = CreateProjectView::runtimeStatusLine(row.runtime, row.detail);
        EXPECT_EQ(line, row.line) << row.name;
        // Checked apart from the exact text, so the rule still holds if someone changes the
        // expected wording in a row.
        EXPECT_FALSE(line.contains('%')) << row.name;
    }
}

// A Flutter stack on a machine without the SDK and without the network: the
// setup step stays with the runtimes' table, says what is missing and what
// to do, and Retry runs the check again; going back returns to the details.
TEST(CreateProjectScreen, AFailedRuntimeSaysWhatIsMissingAndOffersRetry)
{
    using C = OrvaneRuntimeComponent;
    using S = OrvaneRuntimeTaskStatus;
    Fakes fakes;
    fakes.created = sampleProject("flutter_app");
    OrvaneRuntimeBootstrapState failed;
    // One row for each way a run can leave a component: failed, ready, reported ready though
    // skipped, still pending, and stopped while checking. The test below tells them apart by what
    // each row displays.
    failed.items = {OrvaneRuntimeTaskItem(C::flutterSdk, S::failed, "3.44.4", std::nullopt, 0,
                                          QString("Bad state: Could not read Flutter releases metadata.")),
                    OrvaneRuntimeTaskItem(C::git, S::ready, "2", QString("2.39"), 1),
                    OrvaneRuntimeTaskItem(C::flutterDoctor, S::ready, "", RuntimeComponentDrivers::skippedVersion, 1,
                                          QString("Skipped — Flutter SDK missing")),
                    OrvaneRuntimeTaskItem(C::firebaseCli, S::pending, "15"),
                    OrvaneRuntimeTaskItem(C::gcloudSdk, S::checking, "…")};
    fakes.failedRuntimes = failed;
    CreateProjectView view(std::nullopt, fakes.neighbours());
    view.resize(1200, 800);
    view.show();
    view.state().setName("shop");
    ASSERT_EQ(view.state().selectedTypeId(), "flutter_app");
    QTest::mouseClick(view.continueButton(), Qt::LeftButton);
    drainEvents();

    // A failure that comes with a runtimes table keeps the setup step open. The plain failed check
    // in FailuresReturnToDetailsWithTheirMessage has no table to show and goes back to the
    // details.
    EXPECT_EQ(view.state().step(), CreateProjectStep::provisioning) << "the step stays";
    EXPECT_EQ(fakes.createCalls, 0);
    const QString texts = view.visibleTexts().join('\n');
    EXPECT_TRUE(texts.contains("Flutter SDK is not installed and could not be set up.")) << qPrintable(texts);
    EXPECT_TRUE(texts.contains("Could not read Flutter releases metadata.")) << qPrintable(texts);
    EXPECT_TRUE(texts.contains("Install the Flutter SDK from https://docs.flutter.dev/get-started/install, or set "
                               "\"flutterSdkPath\""))
        << qPrintable(texts);
    EXPECT_TRUE(texts.contains("Git")) << "the rest of the table stays";
    // Rows the run never reached say so, and only what is there shows a check.
    QHash<OrvaneRuntimeComponent, const RuntimeTaskProgressRow*> rows;
    // Hidden rows are left out, and the map is keyed by component, so a count of five means five
    // different components are on show.
    for (const RuntimeTaskProgressRow* row : view.findChildren<RuntimeTaskProgressRow*>())
        if (row->isVisible())
            rows.insert(row->item().component, row);
    ASSERT_EQ(rows.size(), 5);
    // Pending and checking both read "Not run", because the run has ended and neither will go any
    // further.
    EXPECT_EQ(rows[C::firebaseCli]->trailingText(), "Not run");
    EXPECT_EQ(rows[C::gcloudSdk]->trailingText(), "Not run");
    EXPECT_TRUE(rows[C::git]->indicator()->showsReadyCheck());
    EXPECT_FALSE(rows[C::flutterDoctor]->indicator()->showsReadyCheck()) << "skipped: it did not run";
    EXPECT_FALSE(rows[C::firebaseCli]->indicator()->showsReadyCheck());
    for (const char* button : {"Retry", "Open install page", "Cancel and go back"})
        EXPECT_TRUE(view.visibleTexts().contains(button)) << button;

    // Once the SDK is there, Retry goes on to the project.
    fakes.failedRuntimes.reset();
    auto* retry = view.findChild<GuardedElevatedButton*>("retryRuntimes");
    ASSERT_TRUE(retry);
    QTest::mouseClick(retry, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(fakes.createCalls, 1);
    EXPECT_FALSE(view.state().runtimeFailure());
}

// Unlike cancelling during provisioning, the flow has already ended here and only its failure is
// still on show. Cancelling therefore needs no gate to open and leads straight back to the
// details.
TEST(CreateProjectFlow, LeavingAFailedRuntimeCheckReturnsToTheDetails)
{
    Fakes fakes;
    OrvaneRuntimeBootstrapState failed;
    failed.items = {OrvaneRuntimeTaskItem(OrvaneRuntimeComponent::nodeJs, OrvaneRuntimeTaskStatus::failed, "22",
                                          std::nullopt, 0, QString("Failed to download Node.js (404)."))};
    fakes.failedRuntimes = failed;
    CreateProjectViewState state(fakes.neighbours());
    state.setSelectedTypeId("web_basic");
    state.setName("shop");
    runTask(state.startCreateFlow());
    // ASSERT, because the next check dereferences the failure.
    ASSERT_TRUE(state.runtimeFailure());
    EXPECT_EQ(state.runtimeFailure()->remedy,
              "Install Node.js from https://nodejs.org so that node is on the PATH, then press Retry.");
    state.cancelProvisioning();
    drainEvents();
    EXPECT_EQ(state.step(), CreateProjectStep::basics);
    EXPECT_FALSE(state.runtimeFailure());
    EXPECT_EQ(state.name(), "shop");
}

TEST(CreateProjectScreen, AStackThatCannotBeCreatedIsLockedAndNotPreselected)
{
    Fakes fakes;
    fakes.runtimesDone = true;
    // Takes out the usual initial choice and the other Flutter type, so the view has to look
    // further for its preselection.
    fakes.uncreatableTypes = {"flutter_app", "flutter_game"};
    fakes.created = sampleProject("web_basic");
    fakes.provisionResult.root = QStringLiteral("/managed/p1");
    CreateProjectView view(std::nullopt, fakes.neighbours());
    view.resize(1200, 800);
    view.show();
    drainEvents();
    CreateProjectViewState& state = view.state();
    // The first stack that can be created is chosen, and a locked one cannot be.
    EXPECT_EQ(state.selectedTypeId(), "web_basic");
    // The refused choice leaves the earlier selection in place and does not clear it.
    state.setSelectedTypeId("flutter_game");
    EXPECT_EQ(state.selectedTypeId(), "web_basic");
    drainEvents();
    QMap<QString, const CreateProjectStackOptionTile*> tiles;
    for (const CreateProjectStackOptionTile* tile : view.findChildren<CreateProjectStackOptionTile*>())
        tiles.insert(tile->type().id, tile);
    // Locked types keep their tile, so all five are present. "web_scroll" is locked by its own
    // type and not by the fakes' list.
    ASSERT_EQ(tiles.size(), 5);
    for (const char* locked : {"flutter_app", "flutter_game", "web_scroll"})
        EXPECT_FALSE(tiles.value(locked)->isAvailable()) << locked;
    EXPECT_TRUE(tiles.value("web_basic")->isMarked());
    EXPECT_TRUE(tiles.value("web_premium")->isAvailable());

    // Continuing creates the preselected stack, with no failure.
    state.setName("shop");
    // The preselection must be a real one: the flow creates "web_basic" without the test ever
    // having chosen a type that was accepted.
    runTask(state.startCreateFlow());
    EXPECT_TRUE(fakes.events.contains("create shop web_basic"));
    EXPECT_TRUE(fakes.snacks.isEmpty());
}
