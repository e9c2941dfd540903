#pragma once
// Snapshots of a child's process tree, taken with pgrep one parent at a time,
// and the signalling of such a snapshot. A snapshot is turned into pid handles
// straight away, so a signal sent later (after a grace period) can only reach
// the processes that were seen, never a process that got one of their pids since.

#include "orvane/platform/pid_handle.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <vector>

namespace orvane::process {

// A snapshot holds at most this many processes.
inline constexpr int maxTreeSize = 256;

// The ids of pgrep's output: one decimal 32-bit id per line, in order; lines that
// are empty or not such a number are skipped; output that is not UTF-8 gives none.
QList<qint64> parseChildPidList(const QByteArray& output);

// The direct children of `pid`, from "/usr/bin/pgrep -P <pid>"; none when pgrep
// cannot be run. Blocks while pgrep runs.
QList<qint64> pgrepChildPids(qint64 pid);

using ChildPidSource = std::function<QList<qint64>(qint64 pid)>;

struct TreeNode {
    qint64 pid = 0;
    qint64 parent = 0; // 0 for the root
    bool operator==(const TreeNode&) const = default;
};

// The root and its descendants, breadth first, each once, never `own` (nor
// anything reached only through it), at most maxTreeSize. Empty for a root of 0
// or below and for `own` itself.
QList<TreeNode> snapshotTree(qint64 root, qint64 own, const ChildPidSource& childPids);

// Handles on the processes of a snapshot; a process that has gone, or whose
// parent is no longer the one the walk saw, is left out. The root is opened
// with `rootParent` as its expected parent (0: no check).
std::vector<orvane::platform::PidHandle> openTree(const QList<TreeNode>& tree, qint64 rootParent);

// Sends `signal` to each handle in order, skipping the process `except`.
void signalTree(const std::vector<orvane::platform::PidHandle>& tree, int signal, qint64 except = 0);

} // namespace orvane::process
