#pragma once
// A self-contained chart card: title, a large current value with its unit, a
// subtitle, and a small line chart with three value labels on its right edge.
// Moving the pointer over the chart selects the nearest point; the card then
// shows that point's value and time in place of the value and the subtitle.
// The card knows nothing of where its numbers come from.
//
// Invariant: the hovered index is read against the lists of the moment; when
// new lists are shorter than it, the hover is dropped rather than read past
// their end.

#include "infra/theme_helper/palette_color.h"

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QWidget>

#include <array>
#include <optional>

class QLabel;

enum class SparklineCardVariant { dashboard, inset };

struct SparklineConfig {
    SparklineCardVariant variant = SparklineCardVariant::dashboard;
    std::optional<double> cardHeight;  // 136 for dashboard, 128 for inset
    std::optional<double> chartHeight; // 76 for dashboard, 72 for inset
    QString title;
    QString valueLabel;
    QString unit;
    QString subtitle;
    QList<double> values;
    QList<QDateTime> times; // hovering needs as many as values
    std::optional<QDateTime> startTime;
    PaletteColor color;
    std::optional<double> minY;
    std::optional<double> maxY;
    bool showGrid = false;
    int decimals = 1;
};

class IdePerformanceSparklineWidget : public QWidget {
    Q_OBJECT
public:
    // Width of the label column at the chart's right edge.
    static constexpr double labelColumn = 34;

    explicit IdePerformanceSparklineWidget(SparklineConfig config, QWidget* parent = nullptr);

    void setConfig(SparklineConfig config);
    const SparklineConfig& config() const { return m_config; }
    std::optional<int> hoverIndex() const { return m_hoverIndex; }
    // What the card shows now (the hovered value or the value label; the
    // hovered time or the subtitle).
    QString shownValue() const;
    QString shownSubtitle() const;
    QWidget* chartArea() const { return m_chart; }

    // The index the pointer at x selects in a chart `chartWidth` wide, or none
    // when the plot has no width.
    static std::optional<int> hoverIndexAt(double x, double chartWidth, int count);
    static QString formatHoverTime(const QDateTime& time, const std::optional<QDateTime>& startTime,
                                   const QList<QDateTime>& times);
    static QString formatAxis(double value, int decimals);

    struct Bounds {
        double lo = 0;
        double hi = 1;
    };
    // From the fixed bounds or the data; a flat range gets hi = lo + 1.
    static Bounds boundsFor(const QList<double>& values, std::optional<double> minY, std::optional<double> maxY);
    // The axis's labels, top, middle and bottom. The middle one is left empty
    // when it would repeat a neighbour or round a count (0.5 on an axis of
    // whole numbers would read as a second 1 or 0).
    static std::array<QString, 3> axisLabels(Bounds bounds, int decimals);
    // The line's points in a chart area of the given size (a single value is
    // drawn as two equal ones).
    static QList<QPointF> plotPoints(const QList<double>& values, Bounds bounds, double width, double height);

    // Called by the chart area.
    void updateHover(double x, double chartWidth);
    void clearHover();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshTexts();
    bool canHover() const;
    friend class SparklineChartArea;

    SparklineConfig m_config;
    std::optional<int> m_hoverIndex;
    QLabel* m_title = nullptr;
    QLabel* m_value = nullptr;
    QLabel* m_unit = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_chart = nullptr;
};
