#include "view/project_editor_view/project_editor_view.h"
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/find_in_file_controller/controller_find_in_file.h"
#include "controller/find_in_files_controller/controller_find_in_files.h"
#include "controller/project_controller/controller_project.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "view/project_editor_view/project_editor_workspace_exit.h"
#include "widgets/common/dialog/orvane_modal_route.h"

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

namespace {

// Eats quit events that get through, so nothing here ends the test program.
class QuitSink final : public QObject {
public:
    int seen = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Quit)
            return false;
        ++seen;
        return true;
    }
};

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

    const int inFile = appContainer().read(findInFileController).revealRequests();
    const int inFiles = appContainer().read(findInFilesController).revealRequests();
    QTest::keyClick(shown.window.windowHandle(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(shown.window.windowHandle(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(appContainer().read(findInFileController).revealRequests(), inFile + 1);
    EXPECT_EQ(appContainer().read(findInFilesController).revealRequests(), inFiles + 1);
    projects.clearProject();
    drainEvents();
}

TEST(ProjectEditorView, APlatformQuitRequestRunsTheQuitFlow)
{
    QuitSink sink;
    qApp->installEventFilter(&sink);
    {
        ShownEditor shown;
        QEvent quit(QEvent::Quit);
        QSpontaneKeyEvent::setSpontaneous(&quit);
        qApp->notify(qApp, &quit);
        drainEvents();
        EXPECT_EQ(sink.seen, 0) << "the editor holds the quit";
        EXPECT_TRUE(shown.view->workspaceExit().workspaceExitInProgress());
        OrvaneModalRoute* question = OrvaneModalRoute::topOf(&shown.window);
        ASSERT_NE(question, nullptr) << "the quit confirmation is asked";
        question->pop();
        drainEvents();
        EXPECT_FALSE(shown.view->workspaceExit().workspaceExitInProgress()) << "declined: the editor stays";
    }
    QEvent quit(QEvent::Quit);
    QSpontaneKeyEvent::setSpontaneous(&quit);
    qApp->notify(qApp, &quit);
    EXPECT_EQ(sink.seen, 1) << "without the editor, quits pass";
    qApp->removeEventFilter(&sink);
}
