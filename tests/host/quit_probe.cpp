// A child program for the quit tests: the real program's window, plug-ins and
// quit path (host::runUntilQuit), with one child process started through the
// process plug-in and one value written to the key-value store. It prints
// "ready <child pid>" once both are in place. With --sweep-only it only runs
// the start-up sweep of a killed run's children and exits.

#include "main_window.h"
#include "controller/app_controllers/app_controllers.h"
#include "quit_signals.h"

#include "infra/locale/get_storage_helper.h"
#include "process/orvane_safe_process_plugin.h"
#include "widgets/common/ui_utils/crash/orvane_application.h"

#include <QTimer>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    OrvaneApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane Rezidez"));
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    if (app.arguments().contains(QStringLiteral("--sweep-only"))) {
        host::MainWindow window; // its process plug-in sweeps what the run file names
        return 0;
    }

    host::MainWindow window;
    window.setUp();
    const QVariantMap started = window.processPlugin().startProcess(
        {{QStringLiteral("executable"), QStringLiteral("/bin/sleep")}, {QStringLiteral("arguments"), QStringList{"300"}}});
    const qint64 pid = started.value(QStringLiteral("pid")).toLongLong();

    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, pid] {
        if (!appContainer().read(localKeyValueStore).isReady())
            return;
        poll->stop();
        appContainer().read(localKeyValueStore).setByKey(QStringLiteral("quit_probe"), QStringLiteral("flushed"));
        std::printf("ready %lld\n", pid);
        std::fflush(stdout);
    });
    poll->start(20);
    return host::runUntilQuit(window);
}
