#include "view/project_editor_view/project_editor_view.h"
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/find_in_file_controller/controller_find_in_file.h"
#include "controller/find_in_files_controller/controller_find_in_files.h"
#include "widgets/project_editor_view/find_in_files/find_in_files_overlay_layer.h"
#include "controller/project_controller/controller_project.h"
#include "services/scrivel/find_controller.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "infra/app_lifecycle/app_exit_request_hook.h"
#include "view/project_editor_view/project_editor_workspace_exit.h"
#include "widgets/common/dialog/orvane_modal_route.h"

#include <QApplication>
#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The screen in a shown window, without its bootstrap (the bootstrap's own
// order is covered on its hooks).
struct ShownEditor {
    ShownEditor()
    {
        window.resize(1100, 720);
        view = new ProjectEditorView(&window, ProjectEditorView::Bootstrap::off);
        view->resize(window.size());
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        drainEvents();
    }
    QWidget window;
    ProjectEditorView* view;
};

} // namespace

TEST(ProjectEditorView, ShowsAnEmptySurfaceWithoutAProjectAndBindsTheFindShortcuts)
{
    ControllerProject& projects = appContainer().read(projectController);
    projects.clearProject();
    ShownEditor shown;
    EXPECT_EQ(shown.view->face(), ProjectEditorView::Face::empty);

    ProjectModel project;
    project.uid = "p1";
    project.name = "Aurora";
    runTask(projects.selectProject(project, false, false));
    drainEvents();
    EXPECT_EQ(shown.view->face(), ProjectEditorView::Face::editor);

    FindController find(nullptr);
    ControllerFindInFile& inFile = appContainer().read(findInFileController);
    inFile.bindScriv(&find);
    ControllerFindInFiles& inFiles = appContainer().read(findInFilesController);
    inFiles.hide();
    QTest::keyClick(shown.window.windowHandle(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(inFile.isBarVisible()) << "Command+F opens the find bar";
    QTest::keyClick(shown.window.windowHandle(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(inFiles.visible()) << "Command+Shift+F opens find in files";
    const auto* overlay = shown.view->findChild<FindInFilesOverlayLayer*>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_NE(overlay->panel(), nullptr);
    inFiles.hide();
    EXPECT_FALSE(overlay->isVisible());
    inFile.unbindScriv(&find);
    projects.clearProject();
    drainEvents();
}

TEST(ProjectEditorView, APlatformQuitRequestRunsTheQuitFlow)
{
    ShownEditor shown;
    EXPECT_FALSE(shown.view->exitRequests().answerExitRequest()) << "the editor holds the quit";
    drainEvents();
    EXPECT_TRUE(shown.view->workspaceExit().workspaceExitInProgress());
    OrvaneModalRoute* question = OrvaneModalRoute::topOf(&shown.window);
    ASSERT_NE(question, nullptr) << "the quit confirmation is asked";
    question->pop();
    drainEvents();
    EXPECT_FALSE(shown.view->workspaceExit().workspaceExitInProgress()) << "declined: the editor stays";
}
