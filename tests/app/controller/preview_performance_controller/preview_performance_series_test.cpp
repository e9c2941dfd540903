/*
 * Checks the arithmetic behind the performance charts: summary figures of a series, memory change
 * per second, the dropping of unusable values, and the text shown for them. Samples are built at
 * millisecond offsets from one fixed UTC time, so rates and kept times can be compared exactly.
 * The helper is called through static functions, and no test depends on another.
 */
#include "controller/preview_performance_controller/preview_performance_series_helper.h"

#include <gtest/gtest.h>

#include <limits>

using Helper = PreviewPerformanceSeriesHelper;

namespace {

const QDateTime t0(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// An empty memory value stands for a sample taken without a memory reading.
PreviewPerformanceSample memoryAt(qint64 ms, std::optional<double> memory)
{
    PreviewPerformanceSample sample;
    sample.at = t0.addMSecs(ms);
    sample.memoryMb = memory;
    return sample;
}

} // namespace

TEST(PreviewPerformanceSeries, StatsTakeP95ByRoundedIndexAndLastFromTheUnsortedInput)
{
    struct Row {
        QList<double> values;
        double p95;
        double last;
    };
    // Filled from high to low so that the last input value, 1, differs from the last sorted value,
    // 20. Stats that sorted the caller's order away would report the wrong one.
    QList<double> twenty;
    for (int i = 20; i >= 1; --i)
        twenty.append(i); // newest is 1
    QList<double> ten;
    for (int i = 1; i <= 10; ++i)
        ten.append(i);
    const QList<Row> rows{
        {{5}, 5, 5},
        {twenty, 19, 1},  // index round(19 × 0.95) = 18 of the sorted copy
        {ten, 10, 10},    // round(8.55) = 9: the largest
        {{7, 3}, 7, 3},   // round(0.95) = 1: the larger
    };
    for (const Row& row : rows) {
        const PerformanceSeriesStats stats = Helper::stats(row.values);
        EXPECT_EQ(stats.p95, row.p95) << row.values.size();
        EXPECT_EQ(stats.last, row.last) << row.values.size();
    }
    const PerformanceSeriesStats single = Helper::stats({5});
    EXPECT_EQ(single.min, 5);
    EXPECT_EQ(single.max, 5);
    EXPECT_EQ(single.avg, 5);
    // An empty list gives stats without a last value, not a zero.
    EXPECT_FALSE(Helper::stats({}).last.has_value());
}

TEST(PreviewPerformanceSeries, RamChangePerSecondSpansGapsAndSkipsPairsWithoutTime)
{
    // 100 MB at 0 s, 110 MB at 1 s: 10 MB/s.
    PerformanceSeriesData series = Helper::ramDeltaMbPerSecondWithTimes({memoryAt(0, 100), memoryAt(1000, 110)});
    ASSERT_EQ(series.values.size(), 1);
    EXPECT_EQ(Helper::formatValue(series.values[0], 2), QStringLiteral("10.00"));
    EXPECT_EQ(series.times[0], t0.addMSecs(1000));

    // A sample without memory is skipped: the change is taken over the whole gap.
    series = Helper::ramDeltaMbPerSecondWithTimes(
        {memoryAt(0, 100), memoryAt(1000, std::nullopt), memoryAt(2000, std::numeric_limits<double>::quiet_NaN()),
         memoryAt(4000, 140)});
    ASSERT_EQ(series.values.size(), 1);
    // (140 - 100) MB over 4 s is 10 MB/s. NaN is skipped just like a missing value; if it took
    // part, the result would be NaN as well.
    EXPECT_DOUBLE_EQ(series.values[0], 10.0);

    // Two samples in the same millisecond add nothing; the later becomes the
    // previous one.
    series = Helper::ramDeltaMbPerSecondWithTimes({memoryAt(0, 100), memoryAt(0, 150), memoryAt(500, 160)});
    ASSERT_EQ(series.values.size(), 1);
    // (160 - 150) MB over 0.5 s is 20 MB/s. Measured from the first sample's 100 it would be 120.
    EXPECT_DOUBLE_EQ(series.values[0], 20.0);

    // A change needs two samples, so a single one yields an empty series.
    EXPECT_TRUE(Helper::ramDeltaMbPerSecondWithTimes({memoryAt(0, 100)}).values.isEmpty());
}

TEST(PreviewPerformanceSeries, SeriesKeepOnlyFiniteValuesWithTheirTimes)
{
    // The getter picks the value, and a sample whose value is missing or infinite loses its time
    // too. Values and times therefore stay paired by index.
    const PerformanceSeriesData series = Helper::seriesWithTimes(
        {memoryAt(0, 1), memoryAt(1000, std::nullopt), memoryAt(2000, std::numeric_limits<double>::infinity()),
         memoryAt(3000, 4)},
        [](const PreviewPerformanceSample& sample) { return sample.memoryMb; });
    EXPECT_EQ(series.values, (QList<double>{1, 4}));
    EXPECT_EQ(series.times, (QList<QDateTime>{t0, t0.addMSecs(3000)}));
}

TEST(PreviewPerformanceSeries, StatsLineAndValueFormat)
{
    EXPECT_EQ(Helper::statsLine(Helper::stats({}), 1, QStringLiteral("MB")), QStringLiteral("No samples yet"));
    // An empty unit must leave no stray space after the numbers.
    EXPECT_EQ(Helper::statsLine(Helper::stats({3}), 0, QString()),
              QStringLiteral("now 3 · avg 3 · p95 3 · max 3"));
    // The average is 1241 / 3 = 413.67, shown as 413.7. The p95 index is round(2 × 0.95) = 2, the
    // largest of three, and "now" is the last input, 412.
    EXPECT_EQ(Helper::statsLine(Helper::stats({398, 431, 412}), 1, QStringLiteral("MB")),
              QStringLiteral("now 412.0 MB · avg 413.7 MB · p95 431.0 MB · max 431.0 MB"));
    EXPECT_EQ(Helper::formatValue(std::nullopt, 1), QStringLiteral("—"));
    EXPECT_EQ(Helper::formatValue(std::numeric_limits<double>::quiet_NaN(), 1), QStringLiteral("—"));
    EXPECT_EQ(Helper::formatValue(2.346, 2), QStringLiteral("2.35"));
}
