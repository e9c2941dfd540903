#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "model/sync/project_cloud_sync_status.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/project_editor_view/cloud_sync/cloud_sync_panes.h"
#include "widgets/project_editor_view/cloud_sync/cloud_sync_toolbar_widget.h"
#include "widgets/project_editor_view/cloud_sync/project_cloud_sync_dialog_widget.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/temp_git_repository.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

ProjectModel sampleProject()
{
    ProjectModel project;
    project.uid = QStringLiteral("p-save");
    project.name = QStringLiteral("notes_app");
    return project;
}

struct BusyScope {
    explicit BusyScope(const QString& label) { appContainer().read(projectGitController).setBusy(label); }
    ~BusyScope() { appContainer().read(projectGitController).setBusy(std::nullopt); }
};

QString readText(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QStringLiteral("<missing>");
}

} // namespace

TEST(ProjectCloudSyncDialog, EscapeIsRefusedWhileTheControllerIsBusy)
{
    ProjectCloudSyncDialogWidget dialog(sampleProject(), nullptr);
    {
        BusyScope busy(ControllerProjectGit::savingLabel);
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

TEST(ProjectCloudSyncDialog, ChoosingTheOtherTabRaisesThePaneRevisionOnce)
{
    ProjectCloudSyncDialogWidget dialog(sampleProject(), nullptr);
    EXPECT_EQ(dialog.tab(), ProjectCloudSyncDialogWidget::Tab::changes);
    dialog.selectTab(ProjectCloudSyncDialogWidget::Tab::changes);
    EXPECT_EQ(dialog.paneRevision(), 0);
    dialog.selectTab(ProjectCloudSyncDialogWidget::Tab::history);
    EXPECT_EQ(dialog.paneRevision(), 1);
    EXPECT_EQ(dialog.tab(), ProjectCloudSyncDialogWidget::Tab::history);
    drainEvents();
}

TEST(CloudSyncToolbar, NothingShowsWhileNobodyIsSignedIn)
{
    CloudSyncToolbarWidget chip(sampleProject(), false);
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
    runTask(git.refresh());
    {
        QWidget window;
        window.resize(1000, 700);
        auto* pane = new CloudSyncChangesPane(&window);
        pane->resize(window.size());
        window.show();
        drainEvents();
        ASSERT_EQ(pane->changes().size(), 1);
        const CloudPushFileChangeView change = pane->changes().first();
        auto* files = pane->findChild<CloudSyncChangedFilesPane*>();
        ASSERT_NE(files, nullptr);
        auto askDiscard = [&] {
            Q_EMIT files->discardRequested(change);
            drainEvents();
            return OrvaneModalRoute::topOf(&window);
        };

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
        EXPECT_EQ(readText(repo.path("lib/a.dart")), "edited\n");

        asked = askDiscard();
        ASSERT_NE(asked, nullptr);
        asked->findChild<QPushButton*>("orvane.dialogConfirm")->click();
        processEventsWhile([&] { return !pane->changes().isEmpty(); });
        EXPECT_EQ(readText(repo.path("lib/a.dart")), "saved\n");
        EXPECT_TRUE(pane->changes().isEmpty());
    }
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
    const QString head = repo.commit("second");
    ControllerProjectGit& git = appContainer().read(projectGitController);
    runTask(git.attachProject(QString(), repo.root()));
    runTask(git.refresh());
    {
        QWidget window;
        window.resize(1000, 700);
        auto* pane = new CloudSyncHistoryPane(&window);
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
