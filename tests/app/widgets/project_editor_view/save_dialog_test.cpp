#include "controller/app_controllers/app_controllers.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "widgets/project_editor_view/cloud_sync/cloud_sync_toolbar_widget.h"
#include "widgets/project_editor_view/cloud_sync/project_cloud_sync_dialog_widget.h"
#include "support/fake_clock.h"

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
