// The memory and CPU of a preview build's compiler processes, summed from a `ps` listing.
#include "services/preview/preview_build_process_stats_helper.h"

#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "infra/process/safe_process_helper.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

struct ProcessRow {
    qint64 pid = 0;
    qint64 ppid = 0;
    qint64 rssBytes = 0;
    // Empty when the column could not be read as a number; the sum then takes it as 0.
    std::optional<double> cpuPercent;
    QString command;
};

// The markers are compared as they stand, so they must be lower case and the caller must pass
// lowered text.
bool containsAnyMarker(const QString& lower, std::initializer_list<const char*> markers)
{
    for (const char* marker : markers)
        if (lower.contains(QLatin1String(marker)))
            return true;
    return false;
}

bool isBrowserProcess(const QString& lower)
{
    return containsAnyMarker(lower, {"chrome", "chromium", "msedge", "microsoft edge", "safari", "firefox", "brave"});
}

// The whole command line is searched, arguments included, so a `java` process counts when its
// arguments name gradle.
bool isCompiler(const QString& lower)
{
    return containsAnyMarker(lower, {"frontend_server", "kernel_worker", "kernel-service", "dart2js", "dart2wasm",
                                     "gen_snapshot", "flutter_tools.snapshot", "gradle", "kotlinc", "kotlin-compiler",
                                     "aapt2", "d8.jar", "r8.jar", "webpack", "turbopack", "next-swc", "next/dist",
                                     "esbuild", ".bin/tsc", "dart compile"});
}

QString normalisedPath(const QString& text)
{
    QString out = text.trimmed();
    out.replace(u'\\', u'/');
    return out.toLower();
}

std::optional<PreviewBuildProcessStats> sumCompilers(const QList<ProcessRow>& rows, qint64 rootPid,
                                                     const std::optional<QString>& projectPath)
{
    if (rows.isEmpty())
        return std::nullopt;
    QHash<qint64, ProcessRow> byPid;
    QHash<qint64, QList<qint64>> children;
    for (const ProcessRow& row : rows)
        byPid.insert(row.pid, row);
    // Without the root in the listing there is no result at all, even if other compilers name the
    // project.
    if (!byPid.contains(rootPid))
        return std::nullopt;
    for (const ProcessRow& row : rows)
        children[row.ppid].append(row.pid);

    // Walks down from the root with a stack of its own. The set of visited pids ends the walk even
    // if the listing holds a loop, such as a process given as its own parent.
    QSet<qint64> tree;
    QList<qint64> stack{rootPid};
    while (!stack.isEmpty()) {
        const qint64 pid = stack.takeLast();
        if (tree.contains(pid))
            continue;
        tree.insert(pid);
        const auto row = byPid.constFind(pid);
        if (row == byPid.constEnd())
            continue;
        if (isBrowserProcess(row->command.toLower()))
            continue; // a browser belongs to the tree; what it starts does not
        stack.append(children.value(pid));
    }

    // Path and command are normalised alike, so case and slash direction don't matter. An empty
    // project must be ruled out below, since every command contains the empty string.
    const QString project = projectPath ? normalisedPath(*projectPath) : QString();
    int count = 0;
    qint64 memory = 0;
    double cpu = 0;
    for (const ProcessRow& row : rows) {
        // This test comes first, so a command that also carries a compiler marker, such as
        // flutter_tools.snapshot run with debug_adapter, is left out. Its children were still
        // walked above and can count.
        if (PreviewBuildProcessStatsHelper::isIdeOrPreviewProcess(row.command))
            continue;
        if (!isCompiler(row.command.toLower()))
            continue;
        // A compiler outside the tree, such as a daemon that detached from its parent, still
        // counts when its command line names the project. Going over the rows, not the tree, adds
        // each row once even if both conditions hold.
        if (!tree.contains(row.pid) && (project.isEmpty() || !normalisedPath(row.command).contains(project)))
            continue;
        ++count;
        memory += row.rssBytes;
        cpu += row.cpuPercent.value_or(0);
    }
    if (count == 0 || memory < 1)
        return std::nullopt;
    // Bytes become MiB here. The CPU figure is a plain sum over processes and can pass 100: two
    // compilers at 80 give 160.
    return PreviewBuildProcessStats{double(memory) / 1048576.0, cpu};
}

} // namespace

bool PreviewBuildProcessStatsHelper::isIdeOrPreviewProcess(const QString& command)
{
    return containsAnyMarker(command.toLower(),
                             {"orvane_builder", "orvane builder", "analysis_server", "dart_language_server",
                              "language_server_snapshot", "debug_adapter", "chrome", "chromium", "msedge",
                              "microsoft edge", "safari", "firefox", "brave", "flutter_webview"});
}

std::optional<PreviewBuildProcessStats> PreviewBuildProcessStatsHelper::parseUnixPs(
    const std::optional<QString>& projectPath, qint64 rootPid, const QString& listing)
{
    // Four numeric columns, then the rest of the line as the command, spaces included. "412 1
    // 20480 3.5 java -jar x" gives pid 412, parent 1 and 20480 KiB, stored as 20971520 bytes.
    // Lines of another shape are skipped, among them any with a decimal comma in the CPU column.
    static const QRegularExpression line(u"^\\s*(\\d+)\\s+(\\d+)\\s+(\\d+)\\s+([\\d.]+)\\s+(.*)$"_s);
    QList<ProcessRow> rows;
    for (const QString& text : listing.split(u'\n')) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        ProcessRow row;
        row.pid = match.captured(1).toLongLong();
        row.ppid = match.captured(2).toLongLong();
        row.rssBytes = match.captured(3).toLongLong() * 1024;
        bool ok = false;
        const double cpu = match.captured(4).toDouble(&ok);
        // The pattern also lets through text such as "1.2.3", which is no number; the row is then
        // kept without a CPU value.
        if (ok)
            row.cpuPercent = cpu;
        row.command = match.captured(5).trimmed();
        rows.append(row);
    }
    return sumCompilers(rows, rootPid, projectPath);
}

QCoro::Task<std::optional<PreviewBuildProcessStats>> PreviewBuildProcessStatsHelper::readTree(
    std::optional<QString> projectPath, qint64 rootPid)
{
    if (rootPid <= 0)
        co_return std::nullopt;
    // A failure here is only logged at debug level and ends as none, so the caller cannot tell it
    // from a tree without compilers.
    try {
        // The "=" after each column name suppresses the header line. The order of the columns must
        // match the capture groups in parseUnixPs(), with the command last because it may contain
        // spaces.
        auto listing = SafeProcessHelper::runWithTimeout(u"ps"_s, {u"-axo"_s, u"pid=,ppid=,rss=,%cpu=,command="_s},
                                                         listingLimit);
        const ProcessResult result = co_await listing;
        if (result.exitCode != 0)
            co_return std::nullopt;
        co_return parseUnixPs(projectPath, rootPid, result.standardOutput);
    } catch (const std::exception& error) {
        qCDebug(lcPreview).noquote() << u"PreviewBuildProcessStatsHelper.readTree: "_s + ErrorText::of(error);
    } catch (...) {
        qCDebug(lcPreview).noquote() << u"PreviewBuildProcessStatsHelper.readTree: unknown error"_s;
    }
    co_return std::nullopt;
}
