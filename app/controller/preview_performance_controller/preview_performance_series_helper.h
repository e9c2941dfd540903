#pragma once
// The chart series and statistics of the build performance view, made from the
// performance session's samples. Pure functions over copies.

#include "controller/preview_performance_controller/controller_preview_performance.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Values and their times, of equal length, oldest first.
struct PerformanceSeriesData {
    QList<double> values;
    QList<QDateTime> times;
};

// All none for an empty series.
struct PerformanceSeriesStats {
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> avg;
    std::optional<double> p95;
    std::optional<double> last;
};

class PreviewPerformanceSeriesHelper {
public:
    using Selector = std::function<std::optional<double>(const PreviewPerformanceSample&)>;

    // The samples whose selected value is present and finite, with their times.
    static PerformanceSeriesData seriesWithTimes(const QList<PreviewPerformanceSample>& samples,
                                                 const Selector& selector);
    // The change of memory per second between consecutive samples that have a
    // memory value; a sample without one is skipped, so a change spans the gap.
    static PerformanceSeriesData ramDeltaMbPerSecondWithTimes(const QList<PreviewPerformanceSample>& samples);
    static PerformanceSeriesStats stats(const QList<double>& values);
    // "now 412.0 MB · avg 398.5 MB · p95 430.2 MB · max 431.0 MB", or
    // "No samples yet" when there is no last value.
    static QString statsLine(const PerformanceSeriesStats& stats, int decimals, const QString& unit);
    // Fixed digits; none, NaN and infinite values give "—".
    static QString formatValue(std::optional<double> value, int decimals);

    PreviewPerformanceSeriesHelper() = delete;
};
