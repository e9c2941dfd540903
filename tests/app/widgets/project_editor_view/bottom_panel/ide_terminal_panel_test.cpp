/*
 * Drives the terminal panel with simulated key presses against a fake runner that notes commands
 * and folders and keeps a run open until the test calls finish(). Keys go into the input, Return
 * sends the command through the terminal controller to the runner, and the result comes back in
 * the panel's HTML. The tests switch sessions on the controller and read the effect from the
 * widgets. Where an effect may arrive through the event queue, they process events before checking
 * it.
 */
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "widgets/project_editor_view/bottom_panel/ide_terminal_panel_widget.h"

#include "support/coro_test.h"
#include "support/fake_terminal_runner.h"
#include "support/start_task.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Members are built in the order they are declared, so the runner and the terminal must stand
// before the panel that takes them, and the panel before the two lookups by object name.
// Destruction runs the other way: the panel goes before the terminal it refers to.
class IdeTerminalPanelTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeTerminalRunner> runner = std::make_shared<FakeTerminalRunner>();
    ControllerIdeTerminal terminal{runner};
    ControllerIdeSession& session = appContainer().read(ideSessionController);
    IdeTerminalPanelWidget panel{terminal, session, appContainer().read(projectController)};
    QLineEdit* input = panel.findChild<QLineEdit*>("terminal-input");
    QToolButton* run = panel.findChild<QToolButton*>("terminal-run");

    void SetUp() override
    {
        // The session comes from appContainer(), not from the fixture, so the path is set for each
        // test. Its last part, shop_app, is what the prompt shows.
        session.setLastExportPath("/work/shop_app", false);
        panel.resize(700, 300);
        panel.show();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(IdeTerminalPanelTest, EachSessionKeepsItsOwnDraftWithTheCaretAtItsEnd)
{
    const QString first = terminal.activeSessionId();
    QTest::keyClicks(input, "git log");
    const QString second = terminal.createSession();
    QCoreApplication::processEvents();
    EXPECT_EQ(input->text(), "");
    QTest::keyClicks(input, "flutter");

    terminal.selectSession(first);
    EXPECT_EQ(input->text(), "git log");
    // The caret belongs behind the last of the seven characters of "git log", so that typing goes
    // on where it stopped. No events are processed after selectSession(), so the switch has to
    // reach the input at once.
    EXPECT_EQ(input->cursorPosition(), 7);
    terminal.selectSession(second);
    EXPECT_EQ(input->text(), "flutter");
    EXPECT_EQ(terminal.sessions().at(0).draftCommand, "git log");
}

TEST_F(IdeTerminalPanelTest, EnterRunsInTheProjectFolderAndBusyDisablesEverySession)
{
    EXPECT_TRUE(panel.outputHtml().contains("Run dart, flutter, git, or gh commands in the project root."));
    EXPECT_FALSE(run->isVisibleTo(&panel)) << "no input, no run button";
    QTest::keyClicks(input, "  git status ");
    EXPECT_TRUE(run->isVisibleTo(&panel));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(runner->commands, QStringList{"git status"});
    EXPECT_EQ(runner->folders, QStringList{"/work/shop_app"});
    EXPECT_EQ(input->text(), "");

    // The first command is still open because finish() has not been called. A session created now
    // is disabled as well and shows the running text, since busy holds for the terminal as a
    // whole.
    terminal.createSession();
    QCoreApplication::processEvents();
    EXPECT_FALSE(input->isEnabled());
    EXPECT_TRUE(panel.outputHtml().contains("Running\u2026"));

    runner->finish(QString(), "Exit code 128");
    QCoreApplication::processEvents();
    EXPECT_TRUE(input->isEnabled());
    // The new session is still the active one; the result belongs to the session at index 0, which
    // ran the command.
    terminal.selectSession(terminal.sessions().at(0).id);
    const QString html = panel.outputHtml();
    EXPECT_TRUE(html.contains("@shop_app "));
    EXPECT_TRUE(html.contains("git status"));
    EXPECT_TRUE(html.contains("Exit code 128"));
    EXPECT_FALSE(html.contains("Running\u2026"));
}

// The user types one command after another without touching the mouse: the
// input has the focus again once each has run.
TEST_F(IdeTerminalPanelTest, TheInputKeepsTheFocusFromOneCommandToTheNext)
{
    panel.activateWindow();
    input->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(input->hasFocus());
    for (const QString& command : {QStringLiteral("git status"), QStringLiteral("git log")}) {
        QTest::keyClicks(input, command);
        QTest::keyClick(input, Qt::Key_Return);
        QCoreApplication::processEvents();
        // Qt takes the focus from a widget when it is disabled, so the panel has to give it back
        // after the run.
        EXPECT_FALSE(input->isEnabled()) << "the input waits while the command runs";
        runner->finish("done");
        QCoreApplication::processEvents();
        EXPECT_TRUE(input->hasFocus()) << qPrintable(command);
    }
    EXPECT_EQ(runner->commands, (QStringList{"git status", "git log"}));
}

// A user who goes on to another field while the command runs keeps it: the
// end of the run does not pull the focus back into the terminal.
TEST_F(IdeTerminalPanelTest, TheEndOfARunLeavesTheFocusWhereTheUserWentMeanwhile)
{
    panel.activateWindow();
    input->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(input->hasFocus());
    QTest::keyClicks(input, "git status");
    QTest::keyClick(input, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_FALSE(input->isEnabled());
    auto* elsewhere = new QLineEdit(&panel);
    elsewhere->show();
    elsewhere->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(elsewhere->hasFocus());
    runner->finish("done");
    QCoreApplication::processEvents();
    EXPECT_TRUE(elsewhere->hasFocus());
    EXPECT_TRUE(input->isEnabled());
}

// The hint names the commands of the open project's kind.
TEST_F(IdeTerminalPanelTest, TheHintFitsTheProjectsKind)
{
    ControllerProject& projects = appContainer().read(projectController);
    ProjectModel project;
    project.uid = "p-web";
    project.name = "Shop";
    project.typeId = "web_basic";
    runTask(projects.selectProject(project, false, false));
    EXPECT_TRUE(panel.outputHtml().contains("Run git, npm, npx, or node commands in the project root."));
    EXPECT_FALSE(panel.outputHtml().contains("flutter"));
    project.typeId = "flutter_app";
    runTask(projects.selectProject(project, false, false));
    EXPECT_TRUE(panel.outputHtml().contains("Run dart, flutter, git, or gh commands in the project root."));
    // The project controller comes from the container too, so the selection is cleared rather than
    // left for a later test.
    projects.clearProject();
}
