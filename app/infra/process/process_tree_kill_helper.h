#pragma once
// ProcessTreeKillHelper: stops a child together with every process below it
// (servers that start children of their own: dev servers, debug adapters,
// browsers).
//
// The tree is read once from a "ps" parent table and held as pid handles, so
// the signals sent after the grace period reach only processes that were seen
// at the start, never one that has since been given a recycled pid.

#include "infra/process/orvane_process.h"

#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

// Pid to parent pid, in the order the table listed them, each pid once.
using PidParentTable = QList<QPair<qint64, qint64>>;

class ProcessTreeKillHelper {
public:
    static constexpr std::chrono::milliseconds defaultGrace{2000};
    // How long to wait for the exit after the kill signal.
    static constexpr std::chrono::milliseconds killWait{400};
    // A tree holds at most this many pids.
    static constexpr int maxTreeSize = 256;

    // SIGTERM to the process (through its handle) and to its descendants; after
    // `grace` without an exit, SIGKILL to all of them. Never fails.
    static QCoro::Task<void> terminateOrvaneProcess(std::shared_ptr<OrvaneProcess> process,
                                                    std::chrono::milliseconds grace = defaultGrace);

    // SIGKILL at once to the process (through its handle) and to the
    // descendants it has when called; waits for nothing. Never fails.
    static QCoro::Task<void> killOrvaneProcessTree(std::shared_ptr<OrvaneProcess> process);

    // The pid and its descendants. Empty for a pid of 0 or below and for the
    // application's own pid; the pid alone when "ps" cannot be run or fails.
    static QCoro::Task<QList<qint64>> listDescendantPidsInclusive(qint64 pid);

    // Root first, then its descendants depth first (the last-listed child of a
    // parent before its siblings), each once, at most maxTreeSize, never `own`
    // nor anything below it. Empty for a root below 1 or equal to `own`.
    static QList<qint64> descendantPidsFromPpids(const PidParentTable& parents, qint64 root, qint64 own);

    // The parent of every process, from "ps"; nothing when it cannot be read.
    static QCoro::Task<std::optional<PidParentTable>> parentTable();

    // Reads "pid ppid" lines; other lines (a header, blank lines) are skipped; a
    // later line for the same pid replaces the earlier one.
    static PidParentTable parseUnixPidPpid(const QString& text);
};
