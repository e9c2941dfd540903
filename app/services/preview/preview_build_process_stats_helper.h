#pragma once
// The memory and CPU of a preview build's compiler processes, summed from a
// `ps` listing: the compilers of the build's process tree (the walk does not
// go below a browser), and compilers elsewhere whose command line names the
// project folder. The IDE's own processes and browsers never count.

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

struct PreviewBuildProcessStats {
    double memoryMb = 0;
    std::optional<double> cpuPercent;
};

class PreviewBuildProcessStatsHelper {
public:
    static constexpr std::chrono::seconds listingLimit{10};

    // Runs `ps`; none for a root pid below 1 and on every failure (written to
    // the console).
    static QCoro::Task<std::optional<PreviewBuildProcessStats>> readTree(std::optional<QString> projectPath,
                                                                         qint64 rootPid);
    // The same for a listing of "pid ppid rss(KiB) %cpu command" lines.
    static std::optional<PreviewBuildProcessStats> parseUnixPs(const std::optional<QString>& projectPath,
                                                               qint64 rootPid, const QString& listing);
    static bool isIdeOrPreviewProcess(const QString& command);

    PreviewBuildProcessStatsHelper() = delete;
};
