#pragma once
// Loopback ports of the system's own servers: whether one is free, and freeing
// it. Only a listener the caller vouches for (its tracked child, or a server
// that proved to be its own) is ever signalled, and never this program: a port
// held by another program stays as it is and the caller learns so.
//
// Least form for the agent sidecar: the preview runs that will also free their
// ports through it (Flutter web, static and dev servers, the browser's
// debugging port) come with the preview issue, which adds the port gate and
// the stop-all operations here.

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <stdexcept>

class PreviewPortHelper {
public:
    // Whether a listener's pid may be signalled.
    using ListenerFilter = std::function<bool(qint64 pid)>;

    static constexpr int ensureAttempts = 10;
    static constexpr std::chrono::milliseconds attemptStep{100};
    static constexpr std::chrono::milliseconds forcePause{120};
    static constexpr std::chrono::milliseconds bindSettle{40};

    static bool isValidPort(int port) { return port >= 1 && port <= 65535; }
    // True when a server socket can be bound on 127.0.0.1 at the port.
    static QCoro::Task<bool> isLoopbackPortAvailable(int port);
    // The pids lsof lists as listening on the port; empty when lsof fails or
    // finds none. This program's own pid is never listed.
    static QCoro::Task<QList<qint64>> listeningPids(int port);
    // Whole numbers above 0 of the lines, each once, without `ownPid`.
    static QList<qint64> parsePidLines(const QString& output, qint64 ownPid);
    // SIGTERM to every listener `mayStop` accepts, then, after forcePause,
    // SIGKILL to those of them still listening. Never fails.
    static QCoro::Task<void> releaseLoopbackPort(int port, ListenerFilter mayStop);
    // Completes once the port is free. Fails with "Port N is in use by another
    // program" when a listener `mayStop` refuses holds it, and with "Preview
    // port N is still in use. Stop other previews and try again." when it is
    // still taken after ensureAttempts releases.
    static QCoro::Task<void> ensureLoopbackPortAvailable(int port, ListenerFilter mayStop);

    static QString inUseByAnotherProgramText(int port);

    PreviewPortHelper() = delete;
};

class PreviewPortException : public std::runtime_error {
public:
    explicit PreviewPortException(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};
