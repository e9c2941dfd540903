// The Save dialog's History tab and branch menu against real git in a
// temporary repository, the change-kind badge and the Fetch button's sync
// arrows.

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "infra/clock/app_clock.h"
#include "orvane/platform/firebase/firebase_auth.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/popup_menu/orvane_popup_menu_action_row.h"
#include "widgets/common/popup_menu/orvane_popup_menu_row.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/project_editor_view/cloud_sync/save_dialog_branch_controls.h"
#include "widgets/project_editor_view/cloud_sync/cloud_sync_change_kind_icon.h"
#include "widgets/project_editor_view/cloud_sync/cloud_sync_panes.h"
#include "widgets/project_editor_view/cloud_sync/project_cloud_sync_dialog_widget.h"
#include "widgets/project_editor_view/cloud_sync/save_dialog_sync_icon.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/start_task.h"
#include "support/temp_git_repository.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

ControllerProjectGit& git()
{
    return appContainer().read(projectGitController);
}

// The git controller and the editor session on `repo` for as long as it lives.
class Attached {
public:
    // The project is attached before the refresh, so the refresh reads this repository's log. Both
    // tasks run to their end here, and a pane built afterwards finds the history loaded.
    explicit Attached(const TempGitRepository& repo)
    {
        appContainer().read(ideSessionController).setLastExportPath(repo.root(), false);
        runTask(git().attachProject(QString(), repo.root()));
        runTask(git().refresh());
    }
    // Declare this after the repository and before any pane or dialog: the widgets then go first,
    // the controller lets go of the folder next, and the temporary repository is removed last.
    // Draining delivers what detaching queued while the repository still exists.
    ~Attached()
    {
        runTask(git().attachProject(QString(), std::nullopt));
        appContainer().read(ideSessionController).setLastExportPath(QString(), false);
        drainEvents();
    }
};

// Sets the busy label without running any git work, so a test can hold the busy state for as long
// as it needs. The end clears the label instead of restoring an earlier one, so scopes must not be
// nested.
struct BusyScope {
    explicit BusyScope(const QString& label) { git().setBusy(label); }
    ~BusyScope() { git().setBusy(std::nullopt); }
};

// Three saves: a.dart, then b.dart, then c.dart added.
QStringList threeSaves(TempGitRepository& repo)
{
    // The hashes are returned oldest first, while historySummaries() lists the newest first. With
    // three saves shas.at(2) is therefore version 0, shas.at(1) is version 1 and shas.at(0) is
    // version 2.
    QStringList shas;
    repo.write("lib/a.dart", "a\n");
    shas << repo.commit("first");
    repo.write("lib/b.dart", "b\n");
    shas << repo.commit("second");
    repo.write("lib/c.dart", "c\n");
    shas << repo.commit("third");
    return shas;
}

QStringList pathsOf(const QList<CloudPushFileChangeView>& files)
{
    QStringList out;
    for (const CloudPushFileChangeView& file : files)
        out << file.path;
    return out;
}

// A shown History pane in a window of its own.
struct ShownPane {
    // The window is the parent of the pane and deletes it, so the raw pointer needs no clean-up
    // and is valid as long as this struct.
    ShownPane()
    {
        window.resize(1100, 700);
        pane = new CloudSyncHistoryPane(editorAppControllers(), &window);
        pane->resize(window.size());
        pane->setCanUndo(true);
        window.show();
    }
    // The selected id can change before the files of that version have arrived, so both are
    // awaited. A version without changed files would not count as settled; use it for versions
    // that touch at least one file.
    bool settled(const QString& selectedId)
    {
        return processEventsWhile([&] { return pane->selectedId() != selectedId || pane->files().isEmpty(); });
    }
    QWidget window;
    CloudSyncHistoryPane* pane = nullptr;
};

} // namespace

// Three columns; the first frame selects the newest version and its first
// file; a new save keeps an older selection; a selection whose version goes
// moves to the newest.
TEST(CloudSyncHistoryPane, TheSelectionFollowsTheVersionLog)
{
    TempGitRepository repo;
    const QStringList shas = threeSaves(repo);
    Attached attached(repo);
    ShownPane shown;
    CloudSyncHistoryPane* pane = shown.pane;
    ASSERT_TRUE(shown.settled(shas.at(2)));
    EXPECT_EQ(pathsOf(pane->files()), QStringList{"lib/c.dart"});
    EXPECT_EQ(pane->selectedPath(), "lib/c.dart");
    QStringList titles;
    // Boxes that are hidden inside the pane are skipped, so the list holds the titles of the
    // columns on show. The last one is the bare file name, not its path.
    for (const CloudSyncPanelBox* box : pane->findChildren<CloudSyncPanelBox*>())
        if (box->isVisibleTo(pane))
            titles << box->title();
    EXPECT_EQ(titles, (QStringList{"Version history", "1 changed file", "c.dart"}));

    // An older version stays selected when a new save arrives at the top.
    auto selecting = startTask(pane->selectPush(git().historySummaries().at(1)));
    // The task sets the flag behind the pointer when it is done; events have to run until then,
    // because the files are loaded asynchronously.
    ASSERT_TRUE(processEventsWhile([&] { return !*selecting; }));
    EXPECT_EQ(pathsOf(pane->files()), QStringList{"lib/b.dart"});
    repo.write("lib/d.dart", "d\n");
    repo.commit("fourth");
    runTask(git().refresh());
    drainEvents();
    // The log is now fourth, third, second, first, so the selected version has moved from index 1
    // to index 2. The selection must follow the id and not the row, or "third" would be selected
    // here.
    EXPECT_EQ(pane->selectedId(), shas.at(1));

    // A selected version that leaves the log hands the selection to the newest.
    repo.git({"reset", "-q", "--hard", shas.at(0)});
    // After the hard reset the log holds just "first". The selected "second" is gone, and the
    // newest version left is shas.at(0) with lib/a.dart.
    runTask(git().refresh());
    ASSERT_TRUE(shown.settled(shas.at(0)));
    EXPECT_EQ(pathsOf(pane->files()), QStringList{"lib/a.dart"});
}

// Selecting one version and then another before the first's files arrive
// shows only the second's; the arrows move between the columns.
TEST(CloudSyncHistoryPane, OnlyTheLatestSelectionShowsAndTheArrowsMoveBetweenColumns)
{
    TempGitRepository repo;
    const QStringList shas = threeSaves(repo);
    Attached attached(repo);
    ShownPane shown;
    CloudSyncHistoryPane* pane = shown.pane;
    ASSERT_TRUE(shown.settled(shas.at(2)));
    const QList<CloudPushHistorySummary> versions = git().historySummaries();
    // Both selections start before the test processes events again: version 2 (lib/a.dart), then
    // version 1 (lib/b.dart). Waiting for both tasks matters, since a late answer to the first
    // could otherwise overwrite the files after the checks had passed.
    auto first = startTask(pane->selectPush(versions.at(2)));
    auto second = startTask(pane->selectPush(versions.at(1)));
    ASSERT_TRUE(processEventsWhile([&] { return !*first || !*second; }));
    drainEvents();
    EXPECT_EQ(pane->selectedId(), shas.at(1));
    EXPECT_EQ(pathsOf(pane->files()), QStringList{"lib/b.dart"});

    auto* files = pane->findChild<CloudSyncChangedFilesPane*>();
    auto* list = pane->findChild<CloudSyncVersionHistoryListPane*>();
    ASSERT_TRUE(files && list);
    // Left in the files column gives up the selected file, which empties the diff pane down to its
    // hint. Right in the version list enters the files column again and selects its first file.
    QTest::keyClick(files, Qt::Key_Left);
    drainEvents();
    EXPECT_EQ(pane->selectedPath(), std::nullopt);
    EXPECT_EQ(pane->diffPane()->message(), "Select a file to view changes");
    QTest::keyClick(list, Qt::Key_Right);
    ASSERT_TRUE(processEventsWhile([&] { return pane->selectedPath() != "lib/b.dart"; }));
}

// Undo: offered on the newest of two or more versions only; its question says
// what is lost; while it runs (here or started elsewhere) the pane takes no
// pointer input; afterwards the new newest is selected and the files are back.
TEST(CloudSyncHistoryPane, UndoAsksThenBlocksInputAndBringsThePreviousVersionBack)
{
    TempGitRepository one;
    one.write("lib/a.dart", "a\n");
    one.commit("only");
    {
        // The block ends this pane and this attachment before the next repository is attached;
        // both use the one git controller, and a later end of this scope would detach the second
        // repository.
        Attached attached(one);
        ShownPane shown;
        drainEvents();
        EXPECT_FALSE(shown.pane->undoOffered()) << "one version: nothing to undo";
    }

    TempGitRepository repo;
    const QStringList shas = threeSaves(repo);
    Attached attached(repo);
    ShownPane shown;
    CloudSyncHistoryPane* pane = shown.pane;
    ASSERT_TRUE(shown.settled(shas.at(2)));
    EXPECT_TRUE(pane->undoOffered());
    // Having enough versions is not sufficient: the pane also needs the permission given by
    // setCanUndo().
    pane->setCanUndo(false);
    EXPECT_FALSE(pane->undoOffered());
    pane->setCanUndo(true);

    {
        // No undo was started through this pane. It reads the running state from the controller's
        // busy label, which is how an undo started elsewhere blocks it too.
        BusyScope elsewhere(ControllerProjectGit::undoingLabel);
        EXPECT_TRUE(pane->undoRunning());
        EXPECT_TRUE(pane->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    EXPECT_FALSE(pane->testAttribute(Qt::WA_TransparentForMouseEvents));

    // An older version is never undone: no question, nothing changes.
    const QList<CloudPushHistorySummary> versions = git().historySummaries();
    // Calls the pane directly, past the rows that would not offer Undo here. The task must end by
    // itself without opening a dialog; had it asked, it would wait for an answer and the next line
    // would fail.
    auto older = startTask(pane->undoPush(versions.at(1)));
    ASSERT_TRUE(processEventsWhile([&] { return !*older; }));
    EXPECT_EQ(OrvaneModalRoute::topOf(&shown.window), nullptr);

    // The newest row's Undo, as the user presses it.
    auto* list = pane->findChild<CloudSyncVersionHistoryListPane*>();
    ASSERT_NE(list, nullptr);
    QWidget* newestRow = list->rowLayout()->itemAt(0)->widget();
    ASSERT_NE(newestRow, nullptr);
    // A row with Undo keeps 92 pixels free at its right end, the same figure the row text test
    // below subtracts. 46 pixels from the edge is the middle of that space.
    QTest::mouseClick(newestRow, Qt::LeftButton, {}, QPoint(newestRow->width() - 46, newestRow->height() / 2));
    OrvaneModalRoute* asked = nullptr;
    // The condition also stores the route it finds, so the pointer is set once the wait ends
    // successfully.
    ASSERT_TRUE(processEventsWhile([&] { return !(asked = OrvaneModalRoute::topOf(&shown.window)); }));
    asked->findChild<QPushButton*>("orvane.dialogConfirm")->click();
    const auto undone = [&] { return repo.head() == shas.at(1) && !pane->undoRunning(); };
    // Stops at whichever comes first, the undo seen running or the undo finished. A fast undo can
    // be over before the test sees it running, so the input check below is made just when it is
    // still under way.
    ASSERT_TRUE(processEventsWhile([&] { return !undone() && !pane->undoRunning(); }));
    if (!undone()) {
        EXPECT_TRUE(pane->testAttribute(Qt::WA_TransparentForMouseEvents)) << "no pointer input while it runs";
    }
    // The head moves before the pane has caught up, so the wait also covers the selection and the
    // files of the previous version.
    ASSERT_TRUE(processEventsWhile([&] { return !undone() || pane->selectedId() != shas.at(1) || pane->files().isEmpty(); }));
    EXPECT_FALSE(pane->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(repo.head(), shas.at(1));
    // The undo takes back the working folder as well as the log: the file added by "third" is gone
    // from disk.
    EXPECT_FALSE(QFile::exists(repo.path("lib/c.dart")));
    EXPECT_EQ(pane->selectedId(), shas.at(1));
    EXPECT_EQ(pathsOf(pane->files()), QStringList{"lib/b.dart"});
}

// The badge's colour and glyph per kind, probed where each glyph's strokes lie.
// Each line of a version row fits its room whole or is cut with an ellipsis;
// the badge shows only whole and clear of the age; whatever was cut is in the
// tooltip, and a row that shows everything has none.
TEST(CloudSyncVersionList, EntriesFitTheirRowOrAreCutWithTheWholeEntryInTheTooltip)
{
    // A fixed time is handed to the row text, so the ages and their widths do not change with the
    // day of the run.
    const QDateTime now = QDateTime::fromString("2026-12-29T12:00:00Z", Qt::ISODate);
    const QString longNote = "Add the login screen with e-mail and password fields, the remembered accounts list "
                             "and a reset link";
    const auto entry = [&](const QString& note, qint64 secondsAgo) {
        return CloudPushHistorySummary{"c1", now.addSecs(-secondsAgo), "Maya", 3, note};
    };
    // The last column says whether anything had to be cut. The usable right edge is the width less
    // 92 with Undo and less 10 without: 600 gives 590, 220 gives 128, 200 gives 108 and 60 gives
    // 50.
    const struct {
        const char* name;
        CloudPushHistorySummary entry;
        bool current, showUndo;
        double width;
        bool cut;
    } cases[] = {
        {"everything fits", entry("Fix the overflow", 120), true, false, 600, false},
        {"a long note", entry(longNote, 120), false, false, 600, true},
        {"a narrow current row with Undo", entry(longNote, 20 * 86400), true, true, 220, true},
        {"no room for the badge", entry("Fix", 20 * 86400), true, true, 200, true},
        {"hardly any room", entry("", 20 * 86400), false, false, 60, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CloudSyncVersionRowText row = cloudSyncVersionRowText(c.entry, c.current, c.showUndo, std::nullopt,
                                                                    c.width, now);
        const double right = c.width - (c.showUndo ? 92 : 10);
        const QFontMetricsF age(cloudSyncVersionRowFont(0));
        const QFontMetricsF detail(cloudSyncVersionRowFont(2));
        for (const QRectF& box : {row.ageBox, row.detailBox})
            EXPECT_LE(box.right(), right + 0.01);
        EXPECT_LE(age.horizontalAdvance(row.age), row.ageBox.width() + 0.01) << row.age.toStdString();
        EXPECT_LE(detail.horizontalAdvance(row.detail), row.detailBox.width() + 0.01) << row.detail.toStdString();
        // The badge may be left out altogether when it has no room. If present, it must start
        // after the drawn end of the age text, which can lie before the right edge of the age's
        // box.
        if (row.badge) {
            EXPECT_GE(row.badge->left(), row.ageBox.left() + age.horizontalAdvance(row.age));
            EXPECT_LE(row.badge->right(), right + 0.01);
        }
        // Leaving out the badge counts as a cut too: the short note "Fix" at width 200 still needs
        // a tooltip, which then names the badge because the row is the current one.
        EXPECT_EQ(!row.toolTip.isEmpty(), c.cut) << row.toolTip.toStdString();
        if (c.cut) {
            EXPECT_TRUE(row.toolTip.contains(c.entry.message)) << row.toolTip.toStdString();
            EXPECT_TRUE(row.toolTip.contains("3 file changes \u00B7 Maya")) << row.toolTip.toStdString();
            EXPECT_EQ(row.toolTip.contains(CloudSyncVersionRow::currentBadge), c.current);
        } else {
            EXPECT_EQ(row.detail, CloudSyncVersionRow::detailText(c.entry, std::nullopt));
            EXPECT_EQ(row.badge.has_value(), c.current);
        }
    }

    // The list's rows carry it: the long note's row tells it in full.
    CloudSyncVersionHistoryListPane list;
    // At width 240 the long note has to be cut while "Fix", one day old, fits whole, so exactly
    // one widget in the list may carry a tooltip.
    list.setInputs({entry(longNote, 120), entry("Fix", 86400)}, std::nullopt, std::nullopt, std::nullopt, false,
                   std::nullopt);
    list.resize(240, 300);
    list.show();
    QCoreApplication::processEvents();
    QStringList tips;
    for (const QWidget* row : list.findChildren<QWidget*>())
        if (!row->toolTip().isEmpty())
            tips << row->toolTip();
    ASSERT_EQ(tips.size(), 1) << tips.join(" | ").toStdString();
    EXPECT_TRUE(tips.first().contains(longNote));
}

// Paints each glyph on black and samples single pixels. Probes are fractions of the icon's side,
// so at 72 pixels the dot at 0.66, 0.24 is read at pixel 47, 17.
TEST(CloudSyncFileChangeKindIcon, EachKindHasItsColourAndGlyph)
{
    struct Probe {
        double x, y;
    };
    // The points are chosen to tell the glyphs apart: the upper arm is drawn for added and empty
    // for deleted, the dot is drawn for modified alone, and the centre is empty for modified
    // alone.
    const Probe centre{0.5, 0.5}, upperArm{0.5, 0.36}, dot{0.66, 0.24}, spark{0.48, 0.42};
    struct Case {
        CloudPushFileChangeKind kind;
        QColor colour;
        QList<Probe> drawn;
        QList<Probe> empty;
    };
    const QList<Case> cases = {
        {CloudPushFileChangeKind::added, QColor(0x3F, 0xB9, 0x50), {centre, upperArm}, {dot}},
        {CloudPushFileChangeKind::modified, QColor(0xFB, 0xB0, 0x3A), {dot, spark}, {centre}},
        {CloudPushFileChangeKind::deleted, QColor(0xEF, 0x44, 0x44), {centre}, {upperArm, dot}},
    };
    constexpr int size = 72;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(cloudSyncChangeKindColor(c.kind).toQColor().rgb(), c.colour.rgb());
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
            // The painter must be finished before the image is read, which the end of this block
            // ensures.
            QPainter painter(&image);
            paintCloudSyncChangeKind(painter, QRectF(0, 0, size, size), c.kind);
        }
        const auto near = [&](const Probe& p) {
            const QColor got = image.pixelColor(int(p.x * size), int(p.y * size));
            // Each channel may be off by up to 23, which leaves room for blended edges. The black
            // background stays well outside that: against the green of added, its green channel is
            // off by 185.
            return std::abs(got.red() - c.colour.red()) < 24 && std::abs(got.green() - c.colour.green()) < 24 &&
                   std::abs(got.blue() - c.colour.blue()) < 24;
        };
        for (const Probe& p : c.drawn)
            EXPECT_TRUE(near(p)) << p.x << "," << p.y;
        for (const Probe& p : c.empty)
            EXPECT_FALSE(near(p)) << p.x << "," << p.y;
    }
}

// The arrows turn once in 900 ms while spinning, stop upright and start over.
TEST(SaveDialogSyncIcon, TheArrowsTurnWhileFetchingAndStartUprightAgain)
{
    SaveDialogSyncIcon icon(Qt::white);
    EXPECT_EQ(icon.angle(), 0.0);
    icon.setSpinning(true);
    QVariantAnimation* turn = icon.animation();
    EXPECT_EQ(turn->state(), QAbstractAnimation::Running);
    EXPECT_EQ(turn->duration(), 900);
    EXPECT_EQ(turn->loopCount(), -1);
    // Moves the animation by hand instead of waiting: 450 of 900 ms is half a turn, or 180
    // degrees. The loop count of -1 above means it repeats until stopped.
    turn->setCurrentTime(450);
    EXPECT_DOUBLE_EQ(icon.angle(), 180.0);
    icon.setSpinning(false);
    EXPECT_EQ(turn->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(icon.angle(), 0.0);
    icon.setSpinning(true);
    // The second start begins at 0 and does not go on from the 450 ms reached before, so the
    // arrows do not jump.
    EXPECT_EQ(turn->currentLoopTime(), 0);
    EXPECT_EQ(icon.angle(), 0.0);

    // The dialog's Fetch button spins exactly while a fetch runs.
    ProjectModel project;
    project.uid = "p-fetch";
    ProjectCloudSyncDialogWidget dialog(editorAppControllers(), project, nullptr);
    EXPECT_FALSE(dialog.syncIcon()->spinning());
    {
        // The dialog starts no fetch here; its icon follows the controller's busy label, both when
        // it is set and when it is cleared.
        BusyScope fetching(ControllerProjectGit::fetchingLabel);
        EXPECT_TRUE(dialog.syncIcon()->spinning());
    }
    EXPECT_FALSE(dialog.syncIcon()->spinning());
    // Delivers queued events while the dialog still exists.
    drainEvents();
}

// The branch menu through its widgets: "New branch…" asks the name, makes the
// branch and changes to it; the main row changes back.
TEST(SaveDialogBranches, TheMenuMakesABranchChangesToItAndBack)
{
    TempGitRepository repo;
    threeSaves(repo);
    Attached attached(repo);
    // Branch actions are for a signed-in member who may edit the project.
    orvane::platform::firebase::AuthUser identity;
    identity.uid = "u-owner";
    const UserModel owner = UserModel::signUp(identity, AppClock::instance().nowUtc(), std::nullopt);
    ControllerAccount& account = appContainer().read(controllerAccount);
    ControllerAccount::Testing::holdUserModel(account, owner);
    // Signs out even when a failed ASSERT leaves the test early, so the shared account does not
    // keep this user. It is declared before the window, so the dialog is gone by the time the user
    // is removed.
    struct SignOut {
        ControllerAccount& account;
        ~SignOut() { ControllerAccount::Testing::holdUserModel(account, std::nullopt); }
    } signOut{account};
    QWidget window;
    window.resize(1100, 720);
    ProjectModel project;
    project.uid = "p-branches";
    // The owner, the member list and the role must all name the signed-in user's uid, since the
    // branch actions depend on that membership.
    project.ownerUid = owner.uid();
    project.memberUids = {owner.uid()};
    project.memberRoles = {{owner.uid(), "owner"}};
    auto* dialog = new ProjectCloudSyncDialogWidget(editorAppControllers(), project, nullptr, &window);
    window.show();
    drainEvents();
    // Returns null if no menu came up within the wait, so each caller asserts on the result before
    // using it.
    const auto openMenu = [&] {
        QTest::mouseClick(dialog->branchButton(), Qt::LeftButton);
        OrvaneModalRoute* menu = nullptr;
        processEventsWhile([&] { return !(menu = OrvaneModalRoute::topOf(&window)); });
        return menu;
    };
    // Asks git itself, so the checks do not rest on what the button claims; the trim removes the
    // newline of git's output.
    const auto branch = [&] { return repo.git({"branch", "--show-current"}).trimmed(); };

    OrvaneModalRoute* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    auto* newBranch = menu->findChild<OrvanePopupMenuActionRow*>();
    ASSERT_NE(newBranch, nullptr);
    QTest::mouseClick(newBranch->inkWell(), Qt::LeftButton);
    OrvaneModalRoute* naming = nullptr;
    // Right after the click the top route can still be the menu. The wait therefore looks for the
    // route that holds the name field and takes the top one afresh on each pass.
    ASSERT_TRUE(processEventsWhile([&] {
        naming = OrvaneModalRoute::topOf(&window);
        return !naming || !naming->findChild<OrvaneTextField*>("orvane.inputDialogField");
    }));
    QTest::keyClicks(naming->findChild<OrvaneTextField*>("orvane.inputDialogField")->lineEdit(), "feature");
    naming->findChild<QPushButton*>("orvane.dialogConfirm")->click();
    // Git changes branch before the dialog has caught up. The button must show the new name and be
    // enabled again, or the click that opens the menu next would have no effect.
    ASSERT_TRUE(processEventsWhile([&] {
        return branch() != "feature" || dialog->branchButton()->currentBranch() != "feature" ||
               !dialog->branchButton()->isEnabled();
    }));

    menu = openMenu();
    ASSERT_NE(menu, nullptr) << dialog->branchButton()->toolTip().toStdString() << " enabled "
                             << dialog->branchButton()->isEnabled();
    const QList<OrvanePopupMenuRow*> rows = menu->findChildren<OrvanePopupMenuRow*>();
    // One row per branch, main and the new feature; the "New branch…" entry is a different row
    // type and is not counted.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0)->options().label, "main");
    QTest::mouseClick(rows.at(0)->inkWell(), Qt::LeftButton);
    ASSERT_TRUE(processEventsWhile([&] { return branch() != "main"; }));
    // Changing back to main must leave the new branch in the repository.
    EXPECT_EQ(repo.git({"branch", "--list", "feature"}).trimmed(), "feature") << "the branch stays";
}
