#pragma once
// Size on disk of each component's managed copy. The walk never follows
// symbolic links and counts each exact path once; it runs on a worker thread.

#include "services/runtime/orvane_runtime_profile.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class OrvaneRuntimeDiskUsageHelper {
public:
    static std::optional<QString> managedPathFor(OrvaneRuntimeComponent component);
    static QCoro::Task<std::optional<qint64>> componentBytes(OrvaneRuntimeComponent component);
    // Absent or <= 0: "—"; below 0.1 MB "<0.1 MB"; from 100 MB whole MB; else one decimal.
    static QString formatBytes(std::optional<qint64> bytes);
    // Synchronous walk (run it off the UI thread).
    static qint64 directorySize(const QString& path);

    OrvaneRuntimeDiskUsageHelper() = delete;
};
