// orvane_builder: the program the user starts.

#include "macos_control_click_monitor.h"
#include "main_window.h"
#include "program_start.h"
#include "quit_signals.h"

#include "main/app_main.h"
#include "infra/logging/start_trace.h"
#include "widgets/common/ui_utils/crash/orvane_application.h"
#include "process/orvane_safe_process_plugin.h"

#include <algorithm>
#include <QApplication>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

// --screenshot NAME OUT: show a registered view, save the window as a PNG, quit.
int screenshot(QApplication& app, QMainWindow& window, const QString& name, const QString& out)
{
    AppMain::ViewFactory factory = AppMain::screenshotView(name);
    if (!factory) {
        std::fprintf(stderr, "unknown view '%s'; known: %s\n", qPrintable(name),
                     qPrintable(AppMain::screenshotViewNames().join(QStringLiteral(", "))));
        return 2;
    }
    // A view that draws asynchronously asks for a longer wait before the
    // picture (its "screenshotDelayMs" property).
    int delayMs = 800;
    if (QWidget* view = factory(&window)) {
        window.setCentralWidget(view);
        delayMs = std::max(delayMs, view->property("screenshotDelayMs").toInt());
    }
    // ORVANE_SCREENSHOT_SIZE=WIDTHxHEIGHT takes the picture at another window size.
    QSize size(1440, 900);
    const QStringList asked = qEnvironmentVariable("ORVANE_SCREENSHOT_SIZE").split(u'x');
    if (asked.size() == 2 && asked[0].toInt() > 0 && asked[1].toInt() > 0)
        size = QSize(asked[0].toInt(), asked[1].toInt());
    window.resize(size);
    window.show();
    int status = 0;
    QTimer::singleShot(delayMs, &app, [&] {
        if (!window.grab().save(out)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
            status = 1;
        }
        app.quit();
    });
    app.exec();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    StartTrace::mark("main");
    host::beforeApplication();
    // Exceptions escaping event delivery are reported, not fatal.
    OrvaneApplication app(argc, argv);
    StartTrace::mark("application");
    QApplication::setApplicationVersion(QStringLiteral(ORVANE_APP_VERSION));

    host::MainWindow window;
    StartTrace::mark("window");
    window.setUp();
    StartTrace::mark("set-up");
    // The control-click monitor is installed here, once launching has finished.
    MacosControlClickMonitor::install();

    const QStringList args = app.arguments();
    const int shot = args.indexOf(QStringLiteral("--screenshot"));
    int status = 0;
    if (shot >= 0 && shot + 2 < args.size()) {
        // The empty main window, as the host shows it before any screen of the library.
        if (!AppMain::screenshotView(QStringLiteral("main")))
            AppMain::registerScreenshotView(QStringLiteral("main"), [](QMainWindow*) -> QWidget* { return nullptr; });
        status = screenshot(app, window, args.at(shot + 1), args.at(shot + 2));
        // Every child process still tracked is stopped, with its descendants.
        QCoro::waitFor(window.processPlugin().terminateTrackedProcesses());
    } else {
        status = host::runUntilQuit(window);
    }
    return status;
}
