#include "process_tree.h"

#include "process_launch.h"

#include <QSet>
#include <QStringDecoder>

#include <deque>
#include <limits>

namespace orvane::process {

QList<qint64> parseChildPidList(const QByteArray& output)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(output);
    if (decoder.hasError())
        return {};
    QList<qint64> pids;
    for (const QString& rawLine : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        bool ok = false;
        const qint64 value = line.toLongLong(&ok);
        if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
            continue;
        pids << value;
    }
    return pids;
}

QList<qint64> pgrepChildPids(qint64 pid)
{
    const std::optional<QByteArray> output =
        captureOutput(QStringLiteral("/usr/bin/pgrep"), {QStringLiteral("-P"), QString::number(pid)});
    return output ? parseChildPidList(*output) : QList<qint64>{};
}

QList<TreeNode> snapshotTree(qint64 root, qint64 own, const ChildPidSource& childPids)
{
    QList<TreeNode> result;
    if (root <= 0 || root == own)
        return result;
    std::deque<TreeNode> queue{{root, 0}};
    QSet<qint64> seen;
    while (!queue.empty()) {
        const TreeNode node = queue.front();
        queue.pop_front();
        if (node.pid <= 0 || node.pid == own || seen.contains(node.pid))
            continue;
        seen.insert(node.pid);
        result << node;
        if (result.size() >= maxTreeSize)
            break;
        for (qint64 child : childPids(node.pid))
            queue.push_back({child, node.pid});
    }
    return result;
}

std::vector<orvane::platform::PidHandle> openTree(const QList<TreeNode>& tree, qint64 rootParent)
{
    std::vector<orvane::platform::PidHandle> handles;
    handles.reserve(tree.size());
    for (const TreeNode& node : tree) {
        auto handle = orvane::platform::PidHandle::open(node.pid, node.parent > 0 ? node.parent : rootParent);
        if (handle.isValid())
            handles.push_back(std::move(handle));
    }
    return handles;
}

void signalTree(const std::vector<orvane::platform::PidHandle>& tree, int signal, qint64 except)
{
    for (const auto& handle : tree)
        if (handle.pid() != except)
            handle.signal(signal); // a process that has gone is simply skipped
}

} // namespace orvane::process
