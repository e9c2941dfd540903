// The chart series and statistics of the build performance view, made from the performance session's samples.
#include "controller/preview_performance_controller/preview_performance_series_helper.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Rejects a missing value as well as NaN and infinity, so callers may dereference whatever passes.
bool isFinite(std::optional<double> value)
{
    return value && std::isfinite(*value);
}

} // namespace

PerformanceSeriesData PreviewPerformanceSeriesHelper::seriesWithTimes(const QList<PreviewPerformanceSample>& samples,
                                                                      const Selector& selector)
{
    PerformanceSeriesData series;
    for (const PreviewPerformanceSample& sample : samples) {
        const std::optional<double> value = selector(sample);
        // Value and time are skipped together, which keeps both lists of equal length.
        if (!isFinite(value))
            continue;
        series.values.append(*value);
        series.times.append(sample.at);
    }
    return series;
}

PerformanceSeriesData PreviewPerformanceSeriesHelper::ramDeltaMbPerSecondWithTimes(
    const QList<PreviewPerformanceSample>& samples)
{
    PerformanceSeriesData series;
    if (samples.size() < 2)
        return series;
    // Points into the caller's list, which stays unchanged during the loop, so no sample is
    // copied.
    const PreviewPerformanceSample* previous = nullptr;
    for (const PreviewPerformanceSample& sample : samples) {
        if (!isFinite(sample.memoryMb))
            continue;
        if (previous) {
            // With 400 MB at 0 s, no value at 1 s and 410 MB at 2 s, the single result is 10 / 2 =
            // 5 MB per second, timed at 2 s. A falling memory gives a negative rate.
            const double seconds = double(previous->at.msecsTo(sample.at)) / 1000.0;
            // Two samples with the same time, or a clock set back, would give a division by zero
            // or a reversed rate; such a pair yields no point, yet the later sample becomes the
            // base of the next one.
            if (seconds > 0) {
                series.values.append((*sample.memoryMb - *previous->memoryMb) / seconds);
                series.times.append(sample.at);
            }
        }
        previous = &sample;
    }
    return series;
}

// Expects finite values, as the series functions above deliver them: a NaN would break the
// ordering that the sort needs.
PerformanceSeriesStats PreviewPerformanceSeriesHelper::stats(const QList<double>& values)
{
    PerformanceSeriesStats result;
    if (values.isEmpty())
        return result;
    QList<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const qsizetype n = sorted.size();
    result.min = sorted.first();
    result.max = sorted.last();
    result.avg = std::accumulate(sorted.cbegin(), sorted.cend(), 0.0) / double(n);
    // std::round rounds halves away from zero.
    const qsizetype index = std::clamp<qsizetype>(qsizetype(std::round(double(n - 1) * 0.95)), 0, n - 1);
    // For 20 values the index is 19 * 0.95 = 18.05, rounded to 18, so the second largest is taken;
    // a single value is its own percentile.
    result.p95 = sorted.at(index);
    // Taken from the unsorted input, as the latest value is wanted: 3, 1, 2 gives 2, while the
    // sorted copy ends in 3.
    result.last = values.last();
    return result;
}

QString PreviewPerformanceSeriesHelper::formatValue(std::optional<double> value, int decimals)
{
    if (!isFinite(value))
        return QStringLiteral("—");
    // A negative number of decimals counts as 0.
    return QString::number(*value, 'f', std::max(0, decimals));
}

QString PreviewPerformanceSeriesHelper::statsLine(const PerformanceSeriesStats& stats, int decimals,
                                                  const QString& unit)
{
    if (!stats.last)
        return QStringLiteral("No samples yet");
    // The blank belongs to the unit, so values without a unit get no stray space.
    const QString u = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
    return QStringLiteral("now ") + formatValue(stats.last, decimals) + u + QStringLiteral(" · avg ")
           + formatValue(stats.avg, decimals) + u + QStringLiteral(" · p95 ") + formatValue(stats.p95, decimals) + u
           + QStringLiteral(" · max ") + formatValue(stats.max, decimals) + u;
}
