/*
 * Drives the save dialog, its panes and its branch menu, mostly against real temporary git
 * repositories. The widgets share the application's git controller and editor session, so a test
 * that attaches a repository must refresh the controller before it reads state and detach it at
 * the end, after its widgets are gone. Questions open as modal routes on the test window, where
 * the tests find them and press their buttons. Work that finishes later is awaited by turning the
 * event loop, and results are then checked in the files or in git itself.
 */
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "services/git/git_workflow_helper.h"
#include "model/sync/project_cloud_sync_status.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/popup_menu/orvane_popup_menu_action_row.h"
#include "widgets/common/popup_menu/orvane_popup_menu_row.h"
#include "widgets/project_editor_view/cloud_sync/cloud_sync_conflict_pane.h"
#include "widgets/project_editor_view/cloud_sync/cloud_sync_panes.h"
#include "widgets/project_editor_view/cloud_sync/save_dialog_branch_controls.h"
#include "widgets/project_editor_view/cloud_sync/cloud_sync_toolbar_widget.h"
#include "widgets/project_editor_view/cloud_sync/project_cloud_sync_dialog_widget.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/start_task.h"
#include "support/temp_git_repository.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The uid is set, which makes this a shared project. The conflict test clears it to keep the
// settled merge local.
ProjectModel sampleProject()
{
    ProjectModel project;
    project.uid = QStringLiteral("p-save");
    project.name = QStringLiteral("notes_app");
    return project;
}

// The label is set on the controller that the dialogs share, and the destructor clears it even
// when an ASSERT leaves the test early. It clears to no label and does not restore an earlier one,
// so these scopes must not be nested.
struct GitBusyScope {
    explicit GitBusyScope(const QString& label) { appContainer().read(projectGitController).setBusy(label); }
    ~GitBusyScope() { appContainer().read(projectGitController).setBusy(std::nullopt); }
};

// The marker keeps a file that cannot be opened distinct from an empty one.
QString readOrMissing(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QStringLiteral("<missing>");
}

} // namespace

TEST(ProjectCloudSyncDialog, EscapeIsRefusedWhileTheControllerIsBusy)
{
    ProjectCloudSyncDialogWidget dialog(editorAppControllers(), sampleProject(), nullptr);
    {
        // The busy label ends with this block, so the checks after it show that the same dialog
        // becomes closable again without being rebuilt.
        GitBusyScope busy(ControllerProjectGit::savingLabel);
        EXPECT_FALSE(dialog.rules().mayClose);
        EXPECT_FALSE(dialog.requestClose());
        EXPECT_TRUE(dialog.rules().savingShown);
        EXPECT_EQ(dialog.saveButton()->text(), QStringLiteral("Saving\u2026"));
        EXPECT_FALSE(dialog.saveButton()->isEnabled());
        EXPECT_FALSE(dialog.fetchButton()->isEnabled());
    }
    EXPECT_TRUE(dialog.rules().mayClose);
    EXPECT_TRUE(dialog.requestClose());
    drainEvents();
}

// Escape goes where the focus is in the dialog's route: on the route's own
// frame (where the focus lands when the dialog opens) or on a button of the
// dialog. Either way it is refused while the controller is busy and closes
// the dialog once it may close.
TEST(ProjectCloudSyncDialog, EscapeWhereverTheFocusIsInTheDialogClosesItOnceItMayClose)
{
    QWidget window;
    window.resize(1280, 900);
    window.show();
    // QApplication::focusWidget() is null unless a window of the application is active, and the
    // keys below are sent to that widget.
    QApplication::setActiveWindow(&window);
    drainEvents();
    for (const bool onAButton : {false, true}) {
        SCOPED_TRACE(onAButton ? "the focus on the Fetch button" : "the focus as the dialog opened");
        // The dialog's task lasts until the dialog closes, so it is started and not awaited. The
        // shared flag turns true when the task ends.
        const std::shared_ptr<bool> closed = startTask(showProjectCloudSyncDialog(&window, editorAppControllers(), sampleProject()));
        drainEvents();
        // Looks the dialog up afresh each time and skips invisible ones, because a closed dialog
        // may remain a child of the window for a while, and the second pass must not pick up the
        // first pass's dialog.
        const auto shown = [&]() -> ProjectCloudSyncDialogWidget* {
            for (auto* dialog : window.findChildren<ProjectCloudSyncDialogWidget*>())
                if (dialog->isVisible())
                    return dialog;
            return nullptr;
        };
        ASSERT_TRUE(shown());
        if (onAButton)
            shown()->fetchButton()->setFocus();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && OrvaneModalRoute::of(focus)) << "the focus is not in the dialog's route";
        {
            GitBusyScope busy(ControllerProjectGit::savingLabel);
            QTest::keyClick(focus, Qt::Key_Escape);
            drainEvents();
            EXPECT_TRUE(shown()) << "closed while the controller is busy";
        }
        // The focus is read again because the refused Escape and the drained events may have moved
        // it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        drainEvents();
        EXPECT_FALSE(shown()) << "Escape left the dialog open";
        EXPECT_TRUE(*closed);
    }
}

// In the smallest window (1024 by 680) the panel stays whole inside the
// window, and it follows a resize.
TEST(ProjectCloudSyncDialog, ThePanelStaysInsideAShortWindow)
{
    QWidget window;
    window.resize(1024, 680);
    window.show();
    drainEvents();
    OrvaneModalRoute* route = openAppDialog(&window, [](OrvaneModalRoute& opened) -> QWidget* {
        return new ProjectCloudSyncDialogWidget(editorAppControllers(), sampleProject(), &opened);
    });
    drainEvents();
    auto* dialog = window.findChild<ProjectCloudSyncDialogWidget*>();
    ASSERT_TRUE(dialog);
    // The rectangle test alone would miss a panel cut off by a parent between it and the window.
    // visibleRegion is clipped by the parents, so comparing its size with the panel's catches that
    // case as well.
    const auto inside = [&] {
        const QRect shown(dialog->mapTo(&window, QPoint(0, 0)), dialog->size());
        return window.rect().contains(shown) && dialog->visibleRegion().boundingRect().size() == dialog->size();
    };
    EXPECT_TRUE(inside()) << dialog->height();
    window.resize(1280, 900);
    drainEvents();
    // At 900 high the window has room for the full height, so the panel has to grow back to it
    // after the short window.
    EXPECT_EQ(dialog->height(), ProjectCloudSyncDialogWidget::panelHeight);
    EXPECT_TRUE(inside());
    route->pop();
    drainEvents();
}

TEST(ProjectCloudSyncDialog, ChoosingTheOtherTabRaisesThePaneRevisionOnce)
{
    ProjectCloudSyncDialogWidget dialog(editorAppControllers(), sampleProject(), nullptr);
    EXPECT_EQ(dialog.tab(), ProjectCloudSyncDialogWidget::Tab::changes);
    // Choosing the tab that is already open changes nothing: the revision stays 0 here and goes to
    // 1 with the real change below.
    dialog.selectTab(ProjectCloudSyncDialogWidget::Tab::changes);
    EXPECT_EQ(dialog.paneRevision(), 0);
    dialog.selectTab(ProjectCloudSyncDialogWidget::Tab::history);
    EXPECT_EQ(dialog.paneRevision(), 1);
    EXPECT_EQ(dialog.tab(), ProjectCloudSyncDialogWidget::Tab::history);
    drainEvents();
}

TEST(CloudSyncToolbar, NothingShowsWhileNobodyIsSignedIn)
{
    CloudSyncToolbarWidget chip(editorAppControllers(), sampleProject(), false);
    EXPECT_TRUE(chip.isHidden());
}

TEST(CloudSyncChangesPane, DiscardingAFileAsksFirstAndThenRestoresItsSavedText)
{
    TempGitRepository repo;
    repo.write("lib/a.dart", "saved\n");
    repo.commit();
    repo.write("lib/a.dart", "edited\n");
    ControllerProjectGit& git = appContainer().read(projectGitController);
    ControllerIdeSession& session = appContainer().read(ideSessionController);
    session.setLastExportPath(repo.root(), false);
    runTask(git.attachProject(QString(), repo.root()));
    // The refresh finishes before the pane is built, so the single edited file is there to be
    // listed after one drain of events.
    runTask(git.refresh());
    {
        // The window lives in an inner block so that the pane is destroyed before the controller
        // is detached from the repository below.
        QWidget window;
        window.resize(1000, 700);
        auto* pane = new CloudSyncChangesPane(editorAppControllers(), &window);
        pane->resize(window.size());
        window.show();
        drainEvents();
        ASSERT_EQ(pane->changes().size(), 1);
        // A copy, because the pane's list empties once the discard succeeds while this value is
        // still used to ask again.
        const CloudPushFileChangeView change = pane->changes().first();
        auto* files = pane->findChild<CloudSyncChangedFilesPane*>();
        ASSERT_NE(files, nullptr);
        // The rows of the list are painted and not widgets, so the signal is emitted directly in
        // place of a click. The result is the topmost route, or null when no question was opened.
        auto askDiscard = [&] {
            Q_EMIT files->discardRequested(change);
            drainEvents();
            return OrvaneModalRoute::topOf(&window);
        };

        // The pane checks its own permission: even with the signal emitted, no question opens
        // until setCanDiscard(true).
        EXPECT_EQ(askDiscard(), nullptr) << "not while discarding is not allowed";
        pane->setCanDiscard(true);
        OrvaneModalRoute* asked = askDiscard();
        ASSERT_NE(asked, nullptr);
        bool titled = false;
        for (const QLabel* label : asked->findChildren<QLabel*>())
            titled = titled || label->text() == "Discard changes to a.dart?";
        EXPECT_TRUE(titled);
        asked->findChild<QPushButton*>("orvane.dialogCancel")->click();
        drainEvents();
        // The question alone must not touch the disk; the file keeps its edit until the confirm
        // button is pressed.
        EXPECT_EQ(readOrMissing(repo.path("lib/a.dart")), "edited\n");

        asked = askDiscard();
        ASSERT_NE(asked, nullptr);
        asked->findChild<QPushButton*>("orvane.dialogConfirm")->click();
        // Confirming starts work that ends later, so the loop turns until the pane has no change
        // left before the file is read.
        processEventsWhile([&] { return !pane->changes().isEmpty(); });
        EXPECT_EQ(readOrMissing(repo.path("lib/a.dart")), "saved\n");
        EXPECT_TRUE(pane->changes().isEmpty());
    }
    // The controller and the session outlive this test, so they are detached here, before the
    // local repository object goes out of scope.
    runTask(git.attachProject(QString(), std::nullopt));
    session.setLastExportPath(QString(), false);
    drainEvents();
}

TEST(CloudSyncHistoryPane, TheUndoQuestionSaysThePreviousVersionComesBackForEveryoneAndUnsavedEditsGo)
{
    TempGitRepository repo;
    repo.write("lib/a.dart", "first\n");
    repo.commit("first");
    repo.write("lib/a.dart", "second\n");
    // The commit id is kept to show later that cancelling left the branch where it was.
    const QString head = repo.commit("second");
    ControllerProjectGit& git = appContainer().read(projectGitController);
    runTask(git.attachProject(QString(), repo.root()));
    runTask(git.refresh());
    {
        QWidget window;
        window.resize(1000, 700);
        auto* pane = new CloudSyncHistoryPane(editorAppControllers(), &window);
        pane->resize(window.size());
        pane->setCanUndo(true);
        window.show();
        drainEvents();
        auto* versions = pane->findChild<CloudSyncVersionHistoryListPane*>();
        ASSERT_NE(versions, nullptr);
        const CloudPushHistorySummary newest = git.historySummaries().first();
        Q_EMIT versions->undoRequested(newest);
        drainEvents();
        OrvaneModalRoute* asked = OrvaneModalRoute::topOf(&window);
        ASSERT_NE(asked, nullptr);
        QStringList texts;
        for (const QLabel* label : asked->findChildren<QLabel*>())
            texts << label->text();
        // The expected time goes through the dialog's formatter, so the text does not depend on
        // when the test runs. Joining all labels frees the check from knowing which label holds
        // the sentence.
        EXPECT_TRUE(texts.join(" | ").contains("This will undo the save from " + formatProjectCloudLastSynced(newest.savedAt) +
                                   " and restore project files to how they were before it, for everyone on this "
                                   "project. Unsaved edits in the editor are discarded."))
            << texts.join(" | ").toStdString();
        asked->findChild<QPushButton*>("orvane.dialogCancel")->click();
        drainEvents();
        EXPECT_EQ(repo.head(), head) << "cancelled: nothing undone";
    }
    runTask(git.attachProject(QString(), std::nullopt));
    drainEvents();
}

namespace {

// The git controller and the editor session on `repo` for as long as it lives.
class AttachedRepository {
public:
    // Both tasks are awaited, so conflict() and hasLocalEdits() can be read as soon as the object
    // exists. Whatever the repository should show must be prepared before this is constructed,
    // since the refresh here is what picks it up.
    explicit AttachedRepository(const TempGitRepository& repo)
    {
        session().setLastExportPath(repo.root(), false);
        runTask(git().attachProject(QString(), repo.root()));
        runTask(git().refresh());
    }
    // Declare this object after the repository and before the window: locals are destroyed in
    // reverse, so the widgets go first, then the controller is detached, and the repository goes
    // last.
    ~AttachedRepository()
    {
        runTask(git().attachProject(QString(), std::nullopt));
        session().setLastExportPath(QString(), false);
        drainEvents();
    }
    static ControllerProjectGit& git() { return appContainer().read(projectGitController); }
    static ControllerIdeSession& session() { return appContainer().read(ideSessionController); }
};

// Two files that "side" and main both changed, merged with the merge waiting.
void conflictOnTwoFiles(TempGitRepository& repo)
{
    // The shared base commit matters. Both branches then replace the same single line of each
    // file, which git cannot merge by itself, so both files end in conflict.
    repo.write("lib/a.dart", "base a\n").write("lib/b.dart", "base b\n");
    repo.commit("first");
    repo.git({"switch", "-q", "-c", "side"});
    repo.write("lib/a.dart", "theirs a\n").write("lib/b.dart", "theirs b\n");
    repo.commit("side");
    repo.git({"switch", "-q", "main"});
    repo.write("lib/a.dart", "mine a\n").write("lib/b.dart", "mine b\n");
    repo.commit("main");
    const QString root = repo.root();
    GitWorkflowHelper runner;
    // A failed ASSERT returns from this helper alone, so the caller checks conflict() for itself.
    // The runner may be captured by reference because runTask finishes the merge before the
    // function returns.
    ASSERT_EQ(runTask(GitAiReconcileHelper::applyIncoming(
                          runner, [&runner, root] { return runner.mergeBranch("side", root); }, root))
                  .kind,
              GitReconcileKind::conflict);
}

} // namespace

TEST(SaveDialogConflict, TheConflictScreenTakesAChoicePerFileAndItsSaveSettlesTheMerge)
{
    TempGitRepository repo;
    conflictOnTwoFiles(repo);
    AttachedRepository attached(repo);
    ASSERT_TRUE(AttachedRepository::git().conflict());
    {
        QWidget window;
        window.resize(1100, 720);
        // Not shared: the settled merge stays on this computer.
        ProjectModel local = sampleProject();
        local.uid.clear();
        auto* dialog = new ProjectCloudSyncDialogWidget(editorAppControllers(), local, nullptr, &window);
        window.show();
        CloudSyncConflictPane* pane = dialog->conflictPane();
        // The versions are loaded after the pane appears, so the loop turns until the view of
        // one's own version exists and has its diff.
        ASSERT_TRUE(processEventsWhile([&] { return !pane->mineView() || pane->mineView()->diffView() == nullptr; }));
        EXPECT_TRUE(dialog->showsConflict()) << "the conflict screen stands in for the tabs";
        EXPECT_EQ(pane->paths(), (QStringList{"lib/a.dart", "lib/b.dart"}));
        // The first conflicted path is selected without a click, and the keep button below acts on
        // that selection.
        EXPECT_EQ(pane->selectedPath(), "lib/a.dart");
        // Fetching, discarding and changing branch are all held back while the merge waits to be
        // settled.
        EXPECT_FALSE(dialog->fetchButton()->isEnabled());
        EXPECT_FALSE(dialog->discardButton()->isEnabled());
        EXPECT_FALSE(dialog->branchButton()->isEnabled());
        EXPECT_FALSE(dialog->state().conflictChoicesComplete);

        QTest::mouseClick(pane->keepMineButton(), Qt::LeftButton);
        EXPECT_EQ(pane->choiceLabel("lib/a.dart"), "Mine");
        QTest::mouseClick(pane->rowFor("lib/b.dart"), Qt::LeftButton);
        EXPECT_EQ(pane->selectedPath(), "lib/b.dart");
        // Choosing another file loads its versions anew, and the edit button stays disabled until
        // they are there.
        ASSERT_TRUE(processEventsWhile([&] { return !pane->editButton()->isEnabled(); }));
        QTest::mouseClick(pane->editButton(), Qt::LeftButton);
        EXPECT_TRUE(GitAiReconcileHelper::hasConflictMarkers(pane->mergedEditor()->toPlainText()))
            << "the file with both versions marked, to edit";
        EXPECT_EQ(pane->choiceLabel("lib/b.dart"), "Markers left");
        // A file whose text still has conflict markers does not count as chosen. With a.dart on
        // "Mine" and b.dart on "Markers left" the choices are incomplete; replacing the text of
        // b.dart completes them.
        EXPECT_FALSE(dialog->state().conflictChoicesComplete);
        pane->mergedEditor()->setPlainText("both b\n");
        EXPECT_EQ(pane->choiceLabel("lib/b.dart"), "Edited");
        EXPECT_TRUE(dialog->state().conflictChoicesComplete);

        // What the dialog's Save hands the controller.
        EXPECT_EQ(runTask(AttachedRepository::git().settleConflict(pane->choices())), std::nullopt);
        // The dialog hears of the settled merge at the controller's next refresh.
        EXPECT_TRUE(processEventsWhile([&] { return dialog->showsConflict(); }));
        // Read from HEAD and not from the working files, so the chosen text must have been
        // committed.
        EXPECT_EQ(repo.git({"show", "HEAD:lib/a.dart"}), "mine a\n");
        EXPECT_EQ(repo.git({"show", "HEAD:lib/b.dart"}), "both b\n");
        // %P prints the parent ids separated by blanks. A merge commit has two parents and splits
        // into 2 parts, while an ordinary commit would give 1.
        EXPECT_EQ(repo.git({"log", "-1", "--format=%P"}).split(' ').size(), 2) << "the merge is complete";
    }
}

TEST(SaveDialogBranches, TheMenuListsBranchesWithTheirActionsAndAnswersWhatWasChosen)
{
    QWidget window;
    window.resize(900, 700);
    auto* button = new SaveDialogChangeBranchButton(&window);
    button->move(100, 40);
    // Being optional, it tells a menu that has not answered, or was dismissed, from one that has.
    std::optional<SaveBranchMenuResult> chosen;
    button->setOnResult([&](SaveBranchMenuResult result) { chosen = result; });
    window.show();

    button->setInputs("old", {"main", "feature", "old"}, false);
    EXPECT_EQ(button->toolTip(), "Branch actions unavailable");
    QTest::mouseClick(button, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(OrvaneModalRoute::topOf(&window), nullptr) << "no menu while branch actions are unavailable";

    button->setInputs("old", {"main", "feature", "old"}, true);
    EXPECT_EQ(button->toolTip(), "Change branch");
    const auto open = [&] {
        QTest::mouseClick(button, Qt::LeftButton);
        drainEvents();
        return OrvaneModalRoute::topOf(&window);
    };
    OrvaneModalRoute* menu = open();
    ASSERT_NE(menu, nullptr);
    // The rows are expected in the order of the names passed in: main, feature, old. The current
    // branch, old, is therefore row 2.
    const QList<OrvanePopupMenuRow*> rows = menu->findChildren<OrvanePopupMenuRow*>();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0)->options().label, "main");
    EXPECT_EQ(rows.at(0)->options().subtitle, "Default branch");
    EXPECT_TRUE(rows.at(0)->options().emphasized);
    EXPECT_TRUE(rows.at(2)->options().selected);
    EXPECT_EQ(rows.at(2)->options().trailing, nullptr) << "the current branch has no actions";
    // The row must have a trailing widget, so this cannot be called for the current branch, whose
    // trailing is null.
    const auto actionsOf = [](OrvanePopupMenuRow* row) {
        QStringList tips;
        for (const OrvaneInkWell* icon : row->options().trailing->findChildren<OrvaneInkWell*>())
            tips << icon->toolTip();
        return tips;
    };
    EXPECT_EQ(actionsOf(rows.at(0)), QStringList{"Bring main into old"}) << "main is never deleted";
    EXPECT_EQ(actionsOf(rows.at(1)), (QStringList{"Bring feature into old", "Delete feature"}));
    EXPECT_EQ(menu->findChildren<OrvanePopupMenuActionRow*>().size(), 1);

    // Each choice answers its kind and branch; a dismissed menu answers nothing.
    OrvaneInkWell* deleteFeature = nullptr;
    // The button is found by its tooltip, so the test does not depend on the order of the icons in
    // the row.
    for (OrvaneInkWell* icon : rows.at(1)->options().trailing->findChildren<OrvaneInkWell*>())
        if (icon->toolTip() == "Delete feature")
            deleteFeature = icon;
    ASSERT_NE(deleteFeature, nullptr);
    QTest::mouseClick(deleteFeature, Qt::LeftButton);
    ASSERT_TRUE(processEventsWhile([&] { return !chosen; }));
    EXPECT_EQ(*chosen, (SaveBranchMenuResult{SaveBranchMenuKind::remove, "feature"}));

    chosen.reset();
    menu = open();
    ASSERT_NE(menu, nullptr);
    // The menu was opened anew, so its rows are looked up again; those found earlier belong to the
    // menu that has closed.
    QTest::mouseClick(menu->findChildren<OrvanePopupMenuRow*>().at(1)->inkWell(), Qt::LeftButton);
    ASSERT_TRUE(processEventsWhile([&] { return !chosen; }));
    EXPECT_EQ(*chosen, (SaveBranchMenuResult{SaveBranchMenuKind::switchTo, "feature"}));

    chosen.reset();
    menu = open();
    ASSERT_NE(menu, nullptr);
    menu->pop();
    drainEvents();
    EXPECT_FALSE(chosen);

    // Main written with blanks around it keeps the default branch's rules.
    button->setInputs("feature", {" main ", "feature"}, true);
    menu = open();
    ASSERT_NE(menu, nullptr);
    OrvanePopupMenuRow* spaced = menu->findChildren<OrvanePopupMenuRow*>().at(0);
    EXPECT_EQ(spaced->options().subtitle, "Default branch");
    // The tooltip shows the name as written, so the blanks around main give two blanks on each
    // side of it. The absence of a delete action shows that the comparison with the default branch
    // ignores them.
    EXPECT_EQ(actionsOf(spaced), QStringList{"Bring  main  into feature"});
    menu->pop();
    drainEvents();
}

TEST(SaveDialogBranches, AChangeWithUnsavedWorkAsksWhetherItGoesAlong)
{
    TempGitRepository repo;
    repo.write("lib/a.dart", "saved\n");
    repo.commit();
    // The branch is created before the edit, so side has "saved" in the file and differs visibly
    // from the unsaved text on main.
    repo.git({"branch", "side"});
    repo.write("lib/a.dart", "unsaved\n");
    AttachedRepository attached(repo);
    ControllerProjectGit& git = AttachedRepository::git();
    ASSERT_TRUE(git.hasLocalEdits());
    QWidget window;
    window.resize(1100, 720);
    auto* dialog = new ProjectCloudSyncDialogWidget(editorAppControllers(), sampleProject(), nullptr, &window);
    window.show();
    drainEvents();

    struct Row {
        const char* answer; // the button pressed on the question, or none
        QString branchAfter;
        QString fileAfter;
    };
    // The order of the rows matters. Cancelling leaves main with the unsaved text, which is the
    // state the second row starts from; the second row moves to side and sets the edit aside.
    for (const Row& row : {Row{"orvane.dialogCancel", "main", "unsaved\n"},
                           Row{"save_dialog_keep_here", "side", "saved\n"}}) {
        SCOPED_TRACE(row.answer);
        // The task waits for an answer that the test gives further down, so it is started here and
        // its end is awaited through the flag.
        auto changing = startTask(dialog->onBranchMenuResult({SaveBranchMenuKind::switchTo, "side"}));
        OrvaneModalRoute* question = nullptr;
        // The condition assigns as it checks: the loop turns while no route is open, and question
        // holds the route once the wait succeeds.
        ASSERT_TRUE(processEventsWhile([&] { return !(question = OrvaneModalRoute::topOf(&window)); }));
        bool titled = false;
        for (const QLabel* label : question->findChildren<QLabel*>())
            titled = titled || label->text() == "Change to side?";
        EXPECT_TRUE(titled);
        question->findChild<QPushButton*>(row.answer)->click();
        ASSERT_TRUE(processEventsWhile([&] { return !*changing; }));
        EXPECT_EQ(repo.git({"branch", "--show-current"}).trimmed(), row.branchAfter);
        QFile file(repo.path("lib/a.dart"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(file.readAll()), row.fileAfter);
    }
    // The unsaved text is not lost by the change: it sits in a git stash entry whose label names
    // the branch it was left on.
    EXPECT_TRUE(repo.git({"stash", "list"}).contains("orvane-leave-on:main")) << "kept on main";
}

// A save of thousands of new files lists them all: the rows are painted, not
// made widgets one by one, and a click still meets the row under it, scrolled
// or not, on its name or on its discard button.
TEST(CloudSyncChangedFilesPane, ThousandsOfFilesArePaintedRowsAndAClickMeetsTheRowUnderIt)
{
    QList<CloudPushFileChangeView> files;
    for (int i = 0; i < 5000; ++i)
        files.append({QStringLiteral("src/f%1.ts").arg(i), CloudPushFileChangeKind::added});
    CloudSyncChangedFilesPane pane;
    pane.resize(400, 600);
    // The last argument names the file whose discard is already under way, f2, which the click on
    // row 2 relies on.
    pane.setInputs(false, files, files.at(0).path, true, QStringLiteral("src/f2.ts"));
    pane.show();
    drainEvents();
    // A widget for each row would give thousands of children, so this low bound shows that the
    // rows are painted.
    EXPECT_LT(pane.findChildren<QWidget*>().size(), 20);

    QStringList selected, discarded;
    QObject::connect(&pane, &CloudSyncChangedFilesPane::selectRequested,
                     [&](const CloudPushFileChangeView& change) { selected << change.path; });
    QObject::connect(&pane, &CloudSyncChangedFilesPane::discardRequested,
                     [&](const CloudPushFileChangeView& change) { discarded << change.path; });
    // Row i starts at 8 + 42 * i in the unscrolled list, so row 3 starts at 134 and a click 20
    // below that, at 154, falls inside it.
    constexpr int margin = 8, step = 42;
    // x from the right edge of the rows when negative.
    const auto clickAt = [&](int x, int y) {
        // Finds the widget the rows are painted on and maps the point into it, so y includes the
        // scroll offset. After scrolling by 42000, y 28 in the pane becomes 42028 there, which is
        // 20 into row 1000.
        QWidget* rows = pane.childAt(QPoint(100, y));
        ASSERT_NE(rows, nullptr);
        const QPoint at = rows->mapFrom(&pane, QPoint(100, y));
        QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(x < 0 ? rows->width() + x : x, at.y()));
    };
    clickAt(100, margin + 3 * step + 20);
    // Twenty from the right edge is on the discard button, so this click reports a discard and no
    // selection.
    clickAt(-20, margin + 4 * step + 20);
    clickAt(-20, margin + 2 * step + 20); // the row being discarded takes no second discard
    // This is y 49, the last pixel of row 1's step. The painted row ends before its step does, so
    // neither signal may come.
    clickAt(100, margin + step - 1);      // between two rows
    EXPECT_EQ(selected, QStringList{"src/f3.ts"});
    EXPECT_EQ(discarded, QStringList{"src/f4.ts"});

    // One step per row brings row 1000 to where row 0 was. With 5000 rows the scroll range is long
    // enough for this value to be reached.
    pane.findChild<QScrollArea*>()->verticalScrollBar()->setValue(1000 * step);
    drainEvents();
    clickAt(100, margin + 20);
    EXPECT_EQ(selected.last(), "src/f1000.ts");
}
