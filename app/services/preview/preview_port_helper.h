#pragma once
// Loopback ports of the system's own servers: whether one is free, and freeing
// it. Only a listener that descends from this program (a child the process
// layer started, or one of its children) is ever signalled, and never this
// program itself: a port held by another program stays as it is and the
// caller learns so ("Port N is in use by another program").
//
// The ports: 3847 the Flutter web-server device, 3850 the static web preview,
// 3851 the web dev server, 9223 remote debugging of preview browsers, 47825
// the Firebase sign-in redirect; 3848 and 3849 are only ever freed.

#include "infra/process/process_tree_kill_helper.h"
#include "services/preview/preview_state_error.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <array>
#include <chrono>

class PreviewPortHelper {
public:
    static constexpr int ensureAttempts = 10;
    static constexpr std::chrono::milliseconds attemptStep{100};
    static constexpr std::chrono::milliseconds forcePause{120};
    static constexpr std::chrono::milliseconds bindSettle{40};
    static constexpr std::chrono::seconds lsofLimit{10};

    struct Listeners {
        QList<qint64> own;     // descendants of this program, may be signalled
        QList<qint64> foreign; // another program's, never signalled
    };

    static bool isValidPort(int port) { return port >= 1 && port <= 65535; }
    // True when a server socket can be bound on 127.0.0.1 at the port.
    static QCoro::Task<bool> isLoopbackPortAvailable(int port);
    // The listeners lsof finds on the port, split by whether they descend
    // from this program; this program's own pid is in neither list. Without
    // a process table every listener counts as foreign.
    static QCoro::Task<Listeners> listeners(int port);
    // Nothing when nobody listens. Otherwise SIGTERM to this program's
    // listeners, then, after forcePause, SIGKILL to those still listening. Fails with "Port N is in use by another program"
    // when another program listens; nothing is signalled then.
    static QCoro::Task<void> releaseLoopbackPort(int port);
    // Completes once the port is free. Fails as releaseLoopbackPort does, and
    // with "Preview port N is still in use. Stop other previews and try
    // again." when it is still taken after ensureAttempts releases.
    static QCoro::Task<void> ensureLoopbackPortAvailable(int port);

    // Whole numbers above 0 of the lines, each once, without `ownPid`.
    static QList<qint64> parsePidLines(const QString& output, qint64 ownPid);
    // Splits `pids` by whether the table leads from each up to `ancestor`.
    static Listeners splitByAncestor(const QList<qint64>& pids, const PidParentTable& table, qint64 ancestor);
    static QString inUseByAnotherProgramText(int port);
    static QString stillInUseText(int port, const QString& lastError);

    PreviewPortHelper() = delete;
};

class PreviewPortException : public PreviewStateError {
public:
    using PreviewStateError::PreviewStateError;
};

// The remains of a shared runner of web previews: its stop-all frees ports
// 3848 and 3849 (and pauses stopAllPause when it ended a listener there).
// Stop-alls run one after another, in the order called.
class WebPreviewRunner {
public:
    static constexpr std::chrono::milliseconds stopAllPause{150};
    static constexpr std::array<int, 2> sharedRunnerPorts{3848, 3849};
    static QCoro::Task<void> stopAll();
    // The same on other ports, in this order (the tests' free ones).
    static QCoro::Task<void> stopAll(QList<int> ports);

    WebPreviewRunner() = delete;
};
