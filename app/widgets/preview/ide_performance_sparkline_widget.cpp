/*
 * Paints a chart card whose state is one configuration and an optional hovered index, which the
 * chart area reads straight from the card. A new configuration is stored first, then a hover it
 * cannot serve is dropped, and then the texts and the painting follow. Pointer moves go the other
 * way: the area passes x and its full width to the card, which picks an index, rewrites its labels
 * and asks the area to repaint. The static helpers do the geometry and formatting, and both the
 * drawing and the hover selection subtract the same label column, so a marker sits where the
 * pointer selected it.
 */
#include "widgets/preview/ide_performance_sparkline_widget.h"

#include "infra/theme_helper/preview_theme_roles.h"
#include "infra/theme_helper/type_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// These heights apply only when the configuration gives none of its own.
constexpr double dashboardCardHeight = 136;
constexpr double dashboardChartHeight = 76;
constexpr double insetCardHeight = 128;
constexpr double insetChartHeight = 72;
// The plot runs from y = 4 to 2 above the area's lower edge. For an area 76 high, h is 70 and the
// bottom line is at 74. Both paintEvent and plotPoints derive their geometry from these two
// constants.
constexpr double plotTop = 4;
constexpr double plotFreeSpace = 6; // 4 above, 2 below
// A span below this counts as flat, and boundsFor widens it so that plotPoints does not divide by
// zero.
constexpr double flatRange = 0.001;
constexpr double axisLabelPointSize = 8.5;

// Fixed English names, so the hover dates do not change with the system's locale.
const char* const monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString monthName(const QDate& date)
{
    // An invalid date has month 0; the clamp makes it "Jan" instead of an index before the array.
    return QString::fromLatin1(monthNames[std::clamp(date.month(), 1, 12) - 1]);
}

bool atMidnight(const QDateTime& time)
{
    // Midnight is taken to mean that the time stands for a whole day, or for a whole month when it
    // is the first.
    return time.time() == QTime(0, 0);
}

QFont cardFont(double pixelSize, int weight)
{
    QFont font;
    font.setPixelSize(int(std::lround(pixelSize)));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Changes one role in a copy of the label's palette, so its other colours stay as they are.
void setTextColor(QLabel* label, QColor color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

// The chart of the card: painted from the card's configuration and hover.
class SparklineChartArea final : public QWidget {
public:
    explicit SparklineChartArea(IdePerformanceSparklineWidget* card) : QWidget(card), m_card(card)
    {
        // Without tracking, Qt sends move events only while a button is held, and hovering would
        // not work.
        setMouseTracking(true);
        // The area leaves most of its pixels unpainted, so Qt must keep drawing the card behind
        // it.
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    // The width passed includes the label column; hoverIndexAt takes it off.
    void mouseMoveEvent(QMouseEvent* event) override { m_card->updateHover(event->position().x(), width()); }
    void leaveEvent(QEvent*) override { m_card->clearHover(); }
    void paintEvent(QPaintEvent*) override;

private:
    void drawLabel(QPainter& painter, const QString& text, double x, double y) const;

    IdePerformanceSparklineWidget* m_card;
};

// Draws one axis label in the column that starts at x. The y is that of the line the label belongs
// to, not of the text's top or baseline.
void SparklineChartArea::drawLabel(QPainter& painter, const QString& text, double x, double y) const
{
    QFont font;
    font.setPointSizeF(axisLabelPointSize);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(PreviewThemeRole::sparklineAxisLabel.toQColor());
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, IdePerformanceSparklineWidget::labelColumn);
    // Centred on its line, and kept inside the area so the top and bottom
    // labels are not cut.
    const double top = std::clamp(y - metrics.height() / 2, 0.0, std::max(0.0, height() - metrics.height()));
    // Drawing at a point places the text's baseline there, hence the ascent added to the top edge.
    painter.drawText(QPointF(x + 2, top + metrics.ascent()), shown);
}

void SparklineChartArea::paintEvent(QPaintEvent*)
{
    const SparklineConfig& config = m_card->m_config;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width() - IdePerformanceSparklineWidget::labelColumn;
    const double h = height() - plotFreeSpace;
    const double bottom = h + plotTop;
    if (config.showGrid) {
        painter.setPen(QPen(PreviewThemeRole::sparklineGrid.toQColor(), 1));
        // Five lines, from the top of the plot to its bottom: in an area 76 high they lie at 4,
        // 21.5, 39, 56.5 and 74.
        for (int i = 0; i <= 4; ++i) {
            const double y = plotTop + i / 4.0 * h;
            painter.drawLine(QPointF(0, y), QPointF(w, y));
        }
    }
    // With no values there is a guide line at 65% of the plot and a dash at both ends of the axis.
    // Returning here matters, since the code below takes the first and last point.
    if (config.values.isEmpty()) {
        painter.setPen(QPen(PreviewThemeRole::sparklineEmptyGuide.toQColor(), 1));
        const double y = plotTop + 0.65 * h;
        painter.drawLine(QPointF(0, y), QPointF(w, y));
        drawLabel(painter, QStringLiteral("—"), w, plotTop);
        drawLabel(painter, QStringLiteral("—"), w, bottom);
        return;
    }
    const auto bounds = IdePerformanceSparklineWidget::boundsFor(config.values, config.minY, config.maxY);
    const std::array<QString, 3> labels = IdePerformanceSparklineWidget::axisLabels(bounds, config.decimals);
    drawLabel(painter, labels[0], w, plotTop);
    if (!labels[1].isEmpty())
        drawLabel(painter, labels[1], w, plotTop + h / 2);
    drawLabel(painter, labels[2], w, bottom);

    // Takes the area's full size, because plotPoints subtracts the label column and the free space
    // itself; passing w and h would subtract them twice.
    const QList<QPointF> points = IdePerformanceSparklineWidget::plotPoints(config.values, bounds, width(), height());
    const QColor color = config.color.toQColor();
    QPainterPath line;
    QPainterPath fill;
    // The fill starts on the bottom line under the first point, follows the values and comes back
    // down at the right edge, while the line path stays open.
    fill.moveTo(points.first().x(), bottom);
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (i == 0)
            line.moveTo(points[i]);
        else
            line.lineTo(points[i]);
        fill.lineTo(points[i]);
    }
    fill.lineTo(w, bottom);
    fill.closeSubpath();
    // Filled before the line is stroked, so the line lies on top of the tint.
    painter.fillPath(fill, config.color.at(0.14).toQColor());
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Drawing a path also fills it with the current brush, so the brush must be off for an open
    // line.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);

    const std::optional<int> hover = m_card->m_hoverIndex;
    painter.setPen(Qt::NoPen);
    // The index is tested again against the values being painted; one outside them falls back to
    // the marker on the last point.
    if (hover && *hover >= 0 && *hover < config.values.size()) {
        // A single value is drawn as two: its marker sits on the line's start.
        const QPointF at = points.at(std::min<qsizetype>(*hover, points.size() - 1));
        painter.setPen(QPen(config.color.at(0.35).toQColor(), 1));
        painter.drawLine(QPointF(at.x(), plotTop), QPointF(at.x(), bottom));
        painter.setPen(Qt::NoPen);
        painter.setBrush(config.color.at(0.22).toQColor());
        painter.drawEllipse(at, 4.5, 4.5);
        painter.setBrush(color);
        painter.drawEllipse(at, 3.2, 3.2);
    } else {
        // Without a hover the newest end of the line is marked, with a wider halo than a hovered
        // point has.
        const QPointF at = points.last();
        painter.setBrush(color);
        painter.drawEllipse(at, 3.2, 3.2);
        painter.setBrush(config.color.at(0.22).toQColor());
        painter.drawEllipse(at, 5.5, 5.5);
    }
}

IdePerformanceSparklineWidget::IdePerformanceSparklineWidget(SparklineConfig config, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 6);
    column->setSpacing(1);
    m_title = new QLabel(this);
    m_title->setFont(cardFont(TypeScale::micro, QFont::Bold));
    setTextColor(m_title, PreviewThemeRole::sparklineTitle.toQColor());
    column->addWidget(m_title);
    auto* valueRow = new QHBoxLayout;
    valueRow->setSpacing(4);
    m_value = new QLabel(this);
    m_value->setFont(cardFont(TypeScale::title + 2, QFont::DemiBold));
    m_unit = new QLabel(this);
    m_unit->setFont(cardFont(TypeScale::caption, QFont::Normal));
    setTextColor(m_unit, PreviewThemeRole::sparklineUnit.toQColor());
    // The value and the unit have different font sizes; the shared baseline keeps them reading as
    // one line.
    valueRow->addWidget(m_value, 0, Qt::AlignBaseline);
    valueRow->addWidget(m_unit, 0, Qt::AlignBaseline);
    valueRow->addStretch(1);
    column->addLayout(valueRow);
    m_subtitle = new QLabel(this);
    m_subtitle->setFont(cardFont(TypeScale::micro, QFont::Normal));
    m_subtitle->setWordWrap(true);
    column->addWidget(m_subtitle);
    column->addStretch(1);
    m_chart = new SparklineChartArea(this);
    m_chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The factor of 100 against 1 for the spacer above gives the chart nearly all spare height
    // until it reaches its maximum. What is left over then goes to the spacer, so the chart stays
    // at the bottom of the card.
    column->addWidget(m_chart, 100);
    // Comes last because it writes to the labels and the chart created above, which have no texts
    // or height limit until then.
    setConfig(std::move(config));
}

// The configuration is replaced as a whole, and before anything else, since canHover and
// refreshTexts read the stored one.
void IdePerformanceSparklineWidget::setConfig(SparklineConfig config)
{
    m_config = std::move(config);
    const bool dashboard = m_config.variant == SparklineCardVariant::dashboard;
    setFixedHeight(int(std::lround(m_config.cardHeight.value_or(dashboard ? dashboardCardHeight : insetCardHeight))));
    // The chart takes its height unless a two-line subtitle needs some of it:
    // the card's height holds.
    m_chart->setMaximumHeight(
        int(std::lround(m_config.chartHeight.value_or(dashboard ? dashboardChartHeight : insetChartHeight))));
    // New lists may be shorter than the point the pointer rests on.
    if (m_hoverIndex && (!canHover() || *m_hoverIndex >= m_config.values.size()))
        m_hoverIndex.reset();
    // Runs after the hover check, because the texts depend on whether a point is still selected.
    refreshTexts();
    update();
    m_chart->update();
}

// Each value needs its own time, as the hover text shows both. Five values with four times turn
// hovering off for the whole chart, not just for the last point.
bool IdePerformanceSparklineWidget::canHover() const
{
    return !m_config.values.isEmpty() && m_config.times.size() == m_config.values.size();
}

// Picks the nearest of count points spread evenly over the plot. With a chart 234 wide and 5
// points the plot is 200 wide: x = 120 gives 0.6 * 4 = 2.4, so index 2. An x of 230, over the
// labels, is clamped to 200 and gives index 4.
std::optional<int> IdePerformanceSparklineWidget::hoverIndexAt(double x, double chartWidth, int count)
{
    const double w = chartWidth - labelColumn;
    if (w <= 0 || count <= 0)
        return std::nullopt;
    // A single value is drawn as a line across the whole plot, so it is selected from any x.
    if (count < 2)
        return 0;
    const double clamped = std::clamp(x, 0.0, w);
    return std::clamp(int(std::lround(clamped / w * (count - 1))), 0, count - 1);
}

void IdePerformanceSparklineWidget::updateHover(double x, double chartWidth)
{
    if (!canHover()) {
        clearHover();
        return;
    }
    const std::optional<int> index = hoverIndexAt(x, chartWidth, int(m_config.values.size()));
    // Many moves stay on the same point; leaving here spares them the new texts and a repaint. A
    // chart too narrow for a plot gives no index and leaves the hover as it was.
    if (!index || index == m_hoverIndex)
        return;
    m_hoverIndex = index;
    refreshTexts();
    m_chart->update();
}

void IdePerformanceSparklineWidget::clearHover()
{
    // Nothing was selected, so the texts and the chart already show the resting state.
    if (!m_hoverIndex)
        return;
    m_hoverIndex.reset();
    refreshTexts();
    m_chart->update();
}

QString IdePerformanceSparklineWidget::shownValue() const
{
    return m_value->text();
}

QString IdePerformanceSparklineWidget::shownSubtitle() const
{
    return m_subtitle->text();
}

// The one place that writes the labels' texts, either from the hovered point or from the
// configuration. It must run after each change of the configuration or of the hovered index.
void IdePerformanceSparklineWidget::refreshTexts()
{
    m_title->setText(m_config.title);
    const QColor color = m_config.color.toQColor();
    setTextColor(m_value, color);
    m_unit->setText(m_config.unit);
    // Both lists are tested because both are read at this index below, and reading past the end of
    // a list is not allowed.
    const bool hovered = m_hoverIndex && *m_hoverIndex < m_config.values.size()
                         && *m_hoverIndex < m_config.times.size();
    if (hovered) {
        const int index = *m_hoverIndex;
        // Negative decimals count as 0.
        m_value->setText(QString::number(m_config.values.at(index), 'f', std::max(0, m_config.decimals)));
        m_subtitle->setText(formatHoverTime(m_config.times.at(index), m_config.startTime, m_config.times));
        // A hover time gets one line and the ordinary subtitle two, which limits the height the
        // text can take from the chart.
        m_subtitle->setMaximumHeight(QFontMetrics(m_subtitle->font()).height());
        setTextColor(m_subtitle, m_config.color.at(0.85).toQColor());
    } else {
        m_value->setText(m_config.valueLabel);
        m_subtitle->setText(m_config.subtitle);
        m_subtitle->setMaximumHeight(QFontMetrics(m_subtitle->font()).lineSpacing() * 2);
        setTextColor(m_subtitle, PreviewThemeRole::sparklineSubtitle.toQColor());
    }
}

// With a start time the result is the time since then, cut to whole seconds: 450 ms gives "450ms",
// 12900 ms "12s" and 187000 ms "3m 7s". Minutes are not turned into hours, so 3700 seconds read
// "61m 40s". Without a start time the result is a calendar date, whose form depends on the point
// and on the other times of the list.
QString IdePerformanceSparklineWidget::formatHoverTime(const QDateTime& time, const std::optional<QDateTime>& startTime,
                                                       const QList<QDateTime>& times)
{
    if (startTime) {
        const qint64 ms = startTime->msecsTo(time);
        // A point before the start is shown as the start itself, not as a negative time.
        if (ms < 0)
            return QStringLiteral("0s");
        if (ms < 1000)
            return QString::number(ms) + QStringLiteral("ms");
        const qint64 seconds = ms / 1000;
        if (seconds < 60)
            return QString::number(seconds) + QStringLiteral("s");
        return QString::number(seconds / 60) + QStringLiteral("m ") + QString::number(seconds % 60) + QStringLiteral("s");
    }
    const QDate date = time.date();
    if (atMidnight(time)) {
        // A point reads as month and year only if all times of the list are midnights on the
        // first. A single time on the 15th makes the points at midnight show their day too.
        const bool monthly = std::all_of(times.cbegin(), times.cend(), [](const QDateTime& t) {
            return atMidnight(t) && t.date().day() == 1;
        });
        if (monthly)
            return monthName(date) + QLatin1Char(' ') + QString::number(date.year());
        return monthName(date) + QLatin1Char(' ') + QString::number(date.day()) + QStringLiteral(", ")
               + QString::number(date.year());
    }
    return monthName(date) + QLatin1Char(' ') + QString::number(date.day()) + QStringLiteral(" · ")
           + time.toString(QStringLiteral("HH:mm"));
}

// From 100 upwards decimals are dropped to fit the narrow column: 128.4 becomes "128". The test
// uses the value before rounding, so 99.96 with one decimal becomes "100.0".
QString IdePerformanceSparklineWidget::formatAxis(double value, int decimals)
{
    return QString::number(value, 'f', std::abs(value) >= 100 ? 0 : std::max(0, decimals));
}

// With no decimals, 0 to 4 gives 4, 2, 0, while 0 to 3 leaves out the middle, as 1.5 is not whole.
// With one decimal, 0 to 1 gives 1.0, 0.5, 0.0.
std::array<QString, 3> IdePerformanceSparklineWidget::axisLabels(Bounds bounds, int decimals)
{
    const double middle = bounds.lo + (bounds.hi - bounds.lo) / 2;
    const QString top = formatAxis(bounds.hi, decimals);
    const QString bottom = formatAxis(bounds.lo, decimals);
    QString said = formatAxis(middle, decimals);
    // Whole numbers are counts: half of one is not rounded into another count.
    const bool whole = std::abs(middle) >= 100 || decimals <= 0;
    // The tolerance lets a middle that is whole but for a floating-point error keep its label.
    if ((whole && std::abs(std::round(middle) - middle) > 1e-9) || said == top || said == bottom)
        said.clear();
    return {top, said, bottom};
}

IdePerformanceSparklineWidget::Bounds IdePerformanceSparklineWidget::boundsFor(const QList<double>& values,
                                                                               std::optional<double> minY,
                                                                               std::optional<double> maxY)
{
    Bounds bounds;
    // With no data a missing upper bound is one above the lower: a minimum of 5 alone gives 5 to
    // 6. The return also keeps the search below from dereferencing the end of an empty list.
    if (values.isEmpty())
        return {minY.value_or(0), maxY.value_or(minY.value_or(0) + 1)};
    const auto [smallest, largest] = std::minmax_element(values.cbegin(), values.cend());
    // A fixed bound replaces its own side only: values from 3 to 8 with a minimum of 0 give 0 to
    // 8.
    bounds.lo = minY.value_or(*smallest);
    bounds.hi = maxY.value_or(*largest);
    // This holds for fixed bounds as well: 0 and 0 become 0 to 1. Values that are all 40 give 40
    // to 41, and the line runs along the bottom.
    if (std::abs(bounds.hi - bounds.lo) < flatRange)
        bounds.hi = bounds.lo + 1;
    return bounds;
}

// Needs bounds whose ends differ, which boundsFor provides, because their difference is a divisor
// here.
QList<QPointF> IdePerformanceSparklineWidget::plotPoints(const QList<double>& values, Bounds bounds, double width,
                                                         double height)
{
    QList<double> drawn = values;
    if (drawn.size() == 1)
        drawn.append(drawn.first());
    const double w = width - labelColumn;
    const double h = height - plotFreeSpace;
    const double bottom = h + plotTop;
    QList<QPointF> points;
    const qsizetype n = drawn.size();
    for (qsizetype i = 0; i < n; ++i) {
        const double x = n > 1 ? double(i) / double(n - 1) * w : 0;
        // The values use 92% of the height and sit 1 above the bottom line, which leaves room for
        // the stroke and the markers. In an area 76 high the lower bound lands at 73 and the upper
        // at 74 - 64.4 - 1 = 8.6, not on the grid line at 4.
        const double y = bottom - (drawn[i] - bounds.lo) / (bounds.hi - bounds.lo) * h * 0.92 - 1;
        points.append({x, y});
    }
    return points;
}

// Paints only the card's background and border; Qt paints the labels and the chart area on top
// afterwards.
void IdePerformanceSparklineWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dashboard = m_config.variant == SparklineCardVariant::dashboard;
    const double radius = dashboard ? 8 : 10;
    // The inset of half a pixel centres the border's 1 wide pen on whole pixels and keeps it
    // inside the widget.
    QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (dashboard) {
        // A soft shadow 2 below the card.
        card.adjust(0, 0, 0, -2);
        // Drawn before the card so that the card lies over it. The card was shortened by 2 above,
        // so the shifted shadow still ends inside the widget.
        painter.setPen(Qt::NoPen);
        painter.setBrush(PreviewThemeRole::sparklineCardShadow.toQColor());
        painter.drawRoundedRect(card.translated(0, 2), radius, radius);
    }
    painter.setPen(QPen((dashboard ? PreviewThemeRole::sparklineCardBorder : PreviewThemeRole::sparklineInsetBorder).toQColor(), 1));
    painter.setBrush((dashboard ? PreviewThemeRole::sparklineCardFill : PreviewThemeRole::sparklineInsetFill).toQColor());
    painter.drawRoundedRect(card, radius, radius);
}
