/*
 * Builds one terminal panel over a ControllerIdeTerminal whose command runner gives canned
 * answers, so no process is started. The commands go through the controller's own runCommand():
 * two in the first session that finish, and one in the third that stays running. The order of the
 * calls makes the picture: path, output, draft, further sessions, and last the selection of the
 * first tab.
 */
#include "main/terminal_screenshots.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_terminal_controller/controller_ide_terminal.h"
#include "controller/project_controller/controller_project.h"
#include "infra/crash/guarded_scope.h"
#include "widgets/project_editor_view/bottom_panel/ide_terminal_panel_widget.h"

#include <QMainWindow>

#include <QCoro/QCoroTimer>

namespace {

// Answers the canned output of a few commands; "flutter run" keeps running.
class CannedRunner final : public IdeTerminalCommandRunner {
public:
    // The two known commands never suspend, so all their lines are delivered before run() returns.
    // Every other command falls into the last branch and stays open.
    QCoro::Task<AiToolResult> run(QString command, std::function<void(const QString&)> onLine, QString) override
    {
        AiToolResult result;
        result.command = command;
        // The escape character starts the ANSI colour codes: "[32m" turns the text green and "[0m"
        // resets it.
        const QChar esc(0x1B);
        if (command == QLatin1String("flutter test")) {
            onLine(QStringLiteral("00:02 +1: loading test/widget_test.dart"));
            onLine(esc + QStringLiteral("[32m00:03 +4: All tests passed!") + esc + QStringLiteral("[0m"));
        } else if (command == QLatin1String("git status")) {
            onLine(QStringLiteral("fatal: not a git repository (or any of the parent directories): .git"));
            result.error = QStringLiteral("Exit code 128");
        } else {
            onLine(QStringLiteral("Launching lib/main.dart on Web Server in debug mode..."));
            // Suspending for an hour keeps the command unfinished while the picture is taken.
            auto waiting = QCoro::sleepFor(std::chrono::hours(1));
            co_await waiting;
        }
        co_return result;
    }
};

QWidget* terminalPanel(QMainWindow*)
{
    auto& session = appContainer().read(ideSessionController);
    // Set before the commands because each of them reads the path back from the session. The
    // session is the application's own, so the path remains after this view.
    session.setLastExportPath(QStringLiteral("/home/ada/projects/shop_app"), false);
    auto* terminal = new ControllerIdeTerminal(std::make_shared<CannedRunner>());
    // A new controller already has an active session, so only two more are created for the three
    // tabs.
    const QString first = terminal->activeSessionId();
    terminal->appendLine(QStringLiteral("Resolving dependencies... Got dependencies!"));
    GuardedScope::start(terminal->runCommand(QStringLiteral("flutter test"), session.lastExportPath(), first));
    GuardedScope::start(terminal->runCommand(QStringLiteral("git status"), session.lastExportPath(), first));
    terminal->setDraftCommand(QStringLiteral("git log --oneline"), first);
    const QString second = terminal->createSession();
    const QString third = terminal->createSession();
    GuardedScope::start(terminal->runCommand(QStringLiteral("flutter run -d web-server"), session.lastExportPath(), third));
    // Selected after the other two sessions exist, so the panel opens on the tab with the finished
    // output.
    terminal->selectSession(first);
    (void)second;
    auto* panel = new IdeTerminalPanelWidget(*terminal, session, appContainer().read(projectController));
    terminal->setParent(panel);
    panel->setMinimumSize(720, 300);
    return panel;
}

} // namespace

ScreenshotViews terminalScreenshotViews()
{
    return {{QStringLiteral("terminal-panel"), terminalPanel}};
}
