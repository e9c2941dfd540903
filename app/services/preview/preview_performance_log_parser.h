#pragma once
// Metrics and readiness read out of single lines of a preview build's log.

#include <QString>

#include <optional>

class PreviewPerformanceLogParser {
public:
    // A dev server or debug session that says it serves the preview.
    static bool indicatesReady(const QString& line);
    // "GET /path 200 in 45ms": the request's latency.
    static std::optional<double> requestLatencyMs(const QString& line);
    // A compile, reload or restart line with its duration ("in 312ms", else
    // the line's last duration); none for ready lines and failed compiles.
    static std::optional<double> compileTimeMs(const QString& line);

    PreviewPerformanceLogParser() = delete;
};
