#include "quit_signals.h"

#include "main_window.h"

#include "main/app_main.h"
#include "infra/logging/start_trace.h"
#include "process/orvane_safe_process_plugin.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace host {

namespace {

int writeEnd = -1;

void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // Nothing else here: only async-signal-safe calls.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

void installQuitSignals(std::function<void()> quit)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        std::perror("installQuitSignals: socketpair");
        return;
    }
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    writeEnd = fds[1];
    const int readEnd = fds[0];

    auto* notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, QCoreApplication::instance());
    auto started = std::make_shared<bool>(false);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [readEnd, started, quit = std::move(quit)] {
        char bytes[16];
        while (::read(readEnd, bytes, sizeof bytes) > 0) {
        }
        if (*started)
            return;
        *started = true;
        quit();
    });

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

int runUntilQuit(MainWindow& window)
{
    installQuitSignals([&window] { AppMain::quitOrderly(&window); });
    window.show();
    StartTrace::mark("shown");
    const int status = QCoreApplication::exec(); // closing the last window quits
    // Every child process still tracked is stopped, with its descendants; what
    // the library would start while they stop (a restart after a child ended)
    // is refused, so nothing outlives the program.
    window.processPlugin().refuseNewProcesses();
    QCoro::waitFor(window.processPlugin().terminateTrackedProcesses());
    return status;
}

} // namespace host
