#include "widgets/preview/ide_performance_sparkline_widget.h"

#include "infra/theme_helper/orvane_palette.h"

#include <QTest>

#include <gtest/gtest.h>

using Card = IdePerformanceSparklineWidget;

namespace {

const QDateTime start(QDate(2026, 3, 5), QTime(14, 3), Qt::LocalTime);

SparklineConfig seriesOf(int count)
{
    SparklineConfig config;
    config.title = QStringLiteral("BUILD RAM");
    config.valueLabel = QStringLiteral("412.0");
    config.unit = QStringLiteral("MB");
    config.subtitle = QStringLiteral("now 412.0 MB");
    config.color = OrvanePalette::primary;
    config.startTime = start;
    for (int i = 0; i < count; ++i) {
        config.values.append(100 + i);
        config.times.append(start.addSecs(i));
    }
    return config;
}

} // namespace

TEST(SparklineChart, ThePointerSelectsTheNearestPointAcrossThePlot)
{
    // A chart 234 wide has a plot of 200 (34 for the labels).
    struct Row {
        double x;
        int count;
        std::optional<int> index;
    };
    const QList<Row> rows{
        {0, 5, 0},      {200, 5, 4}, {260, 5, 4}, // beyond the plot: still the last
        {-10, 5, 0},    {74, 5, 1},  {76, 5, 2},  // round(x / 200 × 4)
        {150, 1, 0},    // fewer than 2 values: the first
    };
    for (const Row& row : rows)
        EXPECT_EQ(Card::hoverIndexAt(row.x, 234, row.count), row.index) << row.x << " of " << row.count;
    EXPECT_EQ(Card::hoverIndexAt(10, 34, 5), std::nullopt) << "a plot without width selects nothing";

    // Through the pointer: the card shows the hovered value and its offset.
    Card card(seriesOf(5));
    card.resize(234 + 24, 136);
    card.show();
    QWidget* chart = card.chartArea();
    ASSERT_EQ(chart->width(), 234);
    QTest::mouseMove(chart, QPoint(200, 10));
    EXPECT_EQ(card.hoverIndex(), 4);
    EXPECT_EQ(card.shownValue(), QStringLiteral("104.0"));
    EXPECT_EQ(card.shownSubtitle(), QStringLiteral("4s"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(chart, &leave);
    EXPECT_EQ(card.hoverIndex(), std::nullopt);
    EXPECT_EQ(card.shownValue(), QStringLiteral("412.0"));
    EXPECT_EQ(card.shownSubtitle(), QStringLiteral("now 412.0 MB"));
}

TEST(SparklineChart, NoHoverWithoutMatchingTimesAndNoReadPastAShortenedList)
{
    SparklineConfig config = seriesOf(5);
    config.times.removeLast();
    Card card(config);
    card.updateHover(100, 234);
    EXPECT_EQ(card.hoverIndex(), std::nullopt);
    EXPECT_EQ(card.shownValue(), QStringLiteral("412.0"));

    Card empty(seriesOf(0));
    empty.updateHover(100, 234);
    EXPECT_EQ(empty.hoverIndex(), std::nullopt);

    // The pointer rests on the last of ten points, then the lists shrink to three.
    Card resting(seriesOf(10));
    resting.updateHover(200, 234);
    ASSERT_EQ(resting.hoverIndex(), 9);
    resting.setConfig(seriesOf(3));
    EXPECT_EQ(resting.hoverIndex(), std::nullopt);
    EXPECT_EQ(resting.shownValue(), QStringLiteral("412.0"));
    resting.grab(); // paints with the shorter lists
}

TEST(SparklineChart, BoundsLabelsAndPoints)
{
    // A flat series gets an upper bound one above: labels 3.0, 2.5, 2.0.
    const Card::Bounds flat = Card::boundsFor({2, 2, 2}, std::nullopt, std::nullopt);
    EXPECT_EQ(flat.lo, 2);
    EXPECT_EQ(flat.hi, 3);
    EXPECT_EQ(Card::formatAxis(flat.hi, 1), QStringLiteral("3.0"));
    EXPECT_EQ(Card::formatAxis(flat.lo + (flat.hi - flat.lo) / 2, 1), QStringLiteral("2.5"));
    // Chart 234 × 76: plot 200 × 70, bottom line at 74; a flat line lies 1 above it.
    for (const QPointF& point : Card::plotPoints({2, 2, 2}, flat, 234, 76))
        EXPECT_DOUBLE_EQ(point.y(), 73);
    EXPECT_EQ(Card::boundsFor({5.0004, 5}, std::nullopt, std::nullopt).hi, 6) << "a range below 0.001 is flat";
    EXPECT_EQ(Card::boundsFor({5, 6}, 0.0, 120.0).hi, 120);

    // An axis of whole numbers from 0 to 1 has no middle label to say: never "1, 1, 0".
    using Labels = std::array<QString, 3>;
    EXPECT_EQ(Card::axisLabels({0, 1}, 0), (Labels{"1", "", "0"}));
    EXPECT_EQ(Card::axisLabels({0, 4}, 0), (Labels{"4", "2", "0"}));
    EXPECT_EQ(Card::axisLabels({0, 1}, 2), (Labels{"1.00", "0.50", "0.00"}));
    EXPECT_EQ(Card::axisLabels({0, 9.04}, 2), (Labels{"9.04", "4.52", "0.00"})) << "money is rounded to the cent";
    EXPECT_EQ(Card::axisLabels({0, 301}, 2), (Labels{"301", "", "0.00"}));
    EXPECT_EQ(Card::axisLabels({0, 0.01}, 2), (Labels{"0.01", "", "0.00"})) << "never a repeated label";

    EXPECT_EQ(Card::formatAxis(250, 2), QStringLiteral("250"));
    EXPECT_EQ(Card::formatAxis(99.5, 2), QStringLiteral("99.50"));

    // One value is a flat line across the whole plot.
    const QList<QPointF> one = Card::plotPoints({7}, Card::boundsFor({7}, std::nullopt, std::nullopt), 234, 76);
    ASSERT_EQ(one.size(), 2);
    EXPECT_EQ(one[0].x(), 0);
    EXPECT_EQ(one[1].x(), 200);
}

TEST(SparklineChart, HoverTimes)
{
    const QList<QDateTime> none;
    struct Row {
        qint64 offsetMs;
        QString shown;
    };
    for (const Row& row : QList<Row>{{250, "250ms"}, {59900, "59s"}, {61000, "1m 1s"}, {-5, "0s"}})
        EXPECT_EQ(Card::formatHoverTime(start.addMSecs(row.offsetMs), start, none), row.shown) << row.offsetMs;

    const QDateTime jan(QDate(2025, 1, 1), QTime(0, 0));
    const QDateTime feb(QDate(2025, 2, 1), QTime(0, 0));
    const QDateTime midMonth(QDate(2025, 2, 15), QTime(0, 0));
    EXPECT_EQ(Card::formatHoverTime(jan, std::nullopt, {jan, feb}), QStringLiteral("Jan 2025"));
    EXPECT_EQ(Card::formatHoverTime(jan, std::nullopt, {jan, feb, midMonth}), QStringLiteral("Jan 1, 2025"));
    EXPECT_EQ(Card::formatHoverTime(start, std::nullopt, {start}), QStringLiteral("Mar 5 · 14:03"));
}
