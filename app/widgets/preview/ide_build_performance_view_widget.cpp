/*
 * Shows one preview session's build performance as a header, a strip of four metrics, a two-column
 * grid of sparkline cards and an error box. The constructor creates the widgets once with empty
 * texts and connects the session's changed signal to refresh(), which then updates them in place;
 * only the address row is replaced. chartConfigs() serves both steps, first to create the cards
 * and then to feed them, so its order ties each card to its data. The text accessors read back
 * from the widgets and so report what the last refresh wrote.
 */
#include "widgets/preview/ide_build_performance_view_widget.h"

#include "controller/preview_performance_controller/preview_performance_series_helper.h"
#include "infra/theme_helper/preview_theme_roles.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/rounded_card.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/preview/preview_url_with_copy.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using Helper = PreviewPerformanceSeriesHelper;

namespace {

constexpr int cardGap = 6;
constexpr int sectionGap = 12;
constexpr int statChipMinWidth = 96;

QFont uiFont(int pixelSize, int weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Plain text keeps markup characters literal: an error message containing "<div>" is shown as
// written instead of being read as rich text.
QLabel* label(const QString& text, const QFont& font, PaletteColor color, QWidget* parent)
{
    auto* shown = new QLabel(text, parent);
    shown->setFont(font);
    shown->setTextFormat(Qt::PlainText);
    QPalette palette = shown->palette();
    palette.setColor(QPalette::WindowText, color.toQColor());
    shown->setPalette(palette);
    return shown;
}

// A QLabel draws its text in the WindowText role. This works as long as no style sheet sets a text
// colour for the label; the view's own sheet sets only the background.
void recolor(QLabel* shown, PaletteColor color)
{
    QPalette palette = shown->palette();
    palette.setColor(QPalette::WindowText, color.toQColor());
    shown->setPalette(palette);
}

// Preparing and failed share the attention colour. Idle and stopped leave the switch and get the
// quiet one, as would a value outside the enum. With no default label, a compiler can warn when a
// new phase is not handled.
PaletteColor phaseColor(PreviewPerformancePhase phase)
{
    switch (phase) {
    case PreviewPerformancePhase::running:
        return PreviewThemeRole::phaseRunning;
    case PreviewPerformancePhase::failed:
    case PreviewPerformancePhase::preparing:
        return PreviewThemeRole::phaseAttention;
    case PreviewPerformancePhase::building:
        return PreviewThemeRole::phaseBuilding;
    case PreviewPerformancePhase::idle:
    case PreviewPerformancePhase::stopped:
        break;
    }
    return PreviewThemeRole::phaseQuiet;
}

} // namespace

// The phase's label in its colour on a tint of it.
class PerformancePhaseBadge final : public RoundedCard {
public:
    explicit PerformancePhaseBadge(QWidget* parent)
        : RoundedCard(PreviewThemeRole::phaseQuiet, PreviewThemeRole::phaseQuiet, 10, parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 3, 10, 3);
        m_text = label(QString(), uiFont(TypeScale::caption, QFont::DemiBold), PreviewThemeRole::phaseQuiet, this);
        row->addWidget(m_text);
        // Maximum keeps the badge no wider than its text needs, so it stays a pill at the right
        // edge of the header.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    // Sets text, text colour, fill and border together, so the badge never mixes two phases.
    void setPhase(PreviewPerformancePhase phase)
    {
        const PaletteColor color = phaseColor(phase);
        m_text->setText(IdeBuildPerformanceViewWidget::phaseLabel(phase));
        recolor(m_text, color);
        // The tints scale the colour's own alpha. An opaque colour (255) gives a fill of 0.14 and
        // a border of 0.45; one with alpha 128 gives about 0.07 and 0.23.
        setColors(color.withAlpha(PaletteColor::channelFromFraction(color.alpha() / 255.0 * 0.14)),
                  color.withAlpha(PaletteColor::channelFromFraction(color.alpha() / 255.0 * 0.45)));
    }
    QString text() const { return m_text->text(); }

private:
    QLabel* m_text = nullptr;
};

// Builds the whole tree before connecting to the session, because refresh() uses the labels, cards
// and error box without checking that they exist.
IdeBuildPerformanceViewWidget::IdeBuildPerformanceViewWidget(ControllerPreviewPerformance& session, QWidget* parent)
    : QWidget(parent), m_session(&session)
{
    setObjectName(QStringLiteral("buildPerformanceView"));
    // Labels draw on the cards and boxes behind them, whatever the host's style sheet.
    setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    // The content follows the viewport's width, so the view scrolls only vertically and the grid
    // columns share whatever width there is.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    // Has no parent until setWidget() at the end hands it to the scroll area.
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 14, 16, 20);
    column->setSpacing(0);

    // Header: the title and the address on the left; the chips and the badge
    // on the right.
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    m_title = label(QString(), uiFont(TypeScale::title, QFont::Bold), OrvanePalette::text, content);
    titles->addWidget(m_title);
    // A widget rather than a bare layout, so that refresh() can hide the whole row when there is
    // no address.
    m_urlSlot = new QWidget(content);
    auto* urlRow = new QHBoxLayout(m_urlSlot);
    urlRow->setContentsMargins(0, 0, 0, 0);
    titles->addWidget(m_urlSlot);
    titles->addStretch(1);
    header->addLayout(titles, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // Builds one chip and returns only its value label, since the caption never changes. The
    // lambda captures by reference and is used only inside this constructor.
    const auto chip = [&](const QString& caption, PaletteColor valueColor) {
        auto* box = new RoundedCard(OrvanePalette::panel.at(0.6), PreviewThemeRole::sparklineCardBorder, 8, content);
        // The minimum keeps a chip from shrinking around a short value such as "0.0s".
        box->setMinimumWidth(statChipMinWidth);
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(10, 6, 10, 6);
        inner->setSpacing(2);
        inner->addWidget(label(caption, uiFont(TypeScale::micro, QFont::DemiBold), OrvanePalette::textMuted, box));
        QLabel* value = label(QString(), uiFont(TypeScale::emphasis, QFont::DemiBold), valueColor, box);
        inner->addWidget(value);
        chips->addWidget(box);
        return value;
    };
    m_elapsed = chip(QStringLiteral("Elapsed"), OrvanePalette::primary);
    m_target = chip(QStringLiteral("Target"), OrvanePalette::text);
    right->addLayout(chips);
    m_badge = new PerformancePhaseBadge(content);
    right->addWidget(m_badge, 0, Qt::AlignRight);
    header->addLayout(right);
    column->addLayout(header);
    column->addSpacing(sectionGap);

    // Overview strip: four metrics of equal width between thin dividers.
    auto* strip = new RoundedCard(OrvanePalette::panel.at(0.5), PreviewThemeRole::sparklineCardBorder, 8, content);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(12, 8, 12, 8);
    stripRow->setSpacing(12);
    const QStringList captions{QStringLiteral("Samples"), QStringLiteral("Sample rate"), QStringLiteral("Window"),
                               QStringLiteral("Charts")};
    // A divider goes before each metric but the first, three for four metrics. The labels enter
    // m_overview in caption order, and refresh() writes to them by index, so a caption added or
    // moved here needs the same change there.
    for (qsizetype i = 0; i < captions.size(); ++i) {
        if (i > 0) {
            auto* divider = new QFrame(strip);
            divider->setFrameShape(QFrame::VLine);
            divider->setFixedWidth(1);
            divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(OrvanePalette::outline.css()));
            stripRow->addWidget(divider);
        }
        auto* metric = new QVBoxLayout;
        metric->setSpacing(2);
        metric->addWidget(label(captions[i], uiFont(TypeScale::micro, QFont::DemiBold), OrvanePalette::textMuted, strip));
        QLabel* value = label(QString(), uiFont(TypeScale::body, QFont::Bold), OrvanePalette::text, strip);
        metric->addWidget(value);
        m_overview.append(value);
        // The same stretch for each metric gives them equal widths, while the dividers keep their
        // one pixel.
        stripRow->addLayout(metric, 1);
    }
    column->addWidget(strip);
    column->addSpacing(sectionGap);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(cardGap);
    grid->setVerticalSpacing(cardGap);
    // This first call decides how many cards exist; refresh() only feeds those created here.
    const QList<SparklineConfig> configs = chartConfigs(session);
    for (qsizetype i = 0; i < configs.size(); ++i) {
        auto* card = new IdePerformanceSparklineWidget(configs[i], content);
        // Fills row by row: index 5 lands in row 2, column 1, so eight configs make four rows.
        grid->addWidget(card, int(i / 2), int(i % 2), Qt::AlignTop);
        m_cards.append(card);
    }
    // Equal stretch keeps both columns the same width, whatever their cards contain.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    // Always built, but shown only while the session has an error; refresh() decides.
    m_errorBox = new RoundedCard(OrvanePalette::primary.at(0.1), OrvanePalette::primary.at(0.45), 8, content);
    auto* errorRow = new QHBoxLayout(m_errorBox);
    errorRow->setContentsMargins(12, 10, 12, 10);
    errorRow->setSpacing(8);
    // The icon is a character of the icon font, so it is a label like any other and takes its
    // colour from the palette.
    QLabel* icon = label(MaterialIcons::glyph(QStringLiteral("error_outline")), MaterialIcons::font(TypeScale::iconSmall),
                         OrvanePalette::primary, m_errorBox);
    errorRow->addWidget(icon, 0, Qt::AlignTop);
    m_error = label(QString(), uiFont(TypeScale::small, QFont::Normal), OrvanePalette::primary, m_errorBox);
    m_error->setWordWrap(true);
    // Lets the user select the message with the mouse and copy it.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorRow->addWidget(m_error, 1);
    column->addSpacing(sectionGap);
    column->addWidget(m_errorBox);
    column->addStretch(1);
    // The scroll area takes ownership here. It is done last because Qt wants the widget's layout
    // in place before this call.
    m_scroll->setWidget(content);

    // With this view as the receiver, Qt drops the connection when the view is destroyed.
    connect(&session, &ControllerPreviewPerformance::changed, this, &IdeBuildPerformanceViewWidget::refresh);
    // The signal reports only later changes, so the state the session already has is shown by
    // hand.
    refresh();
}

// Three forms by length. Below one second the value is rounded to a tenth: 960 ms gives "1.0s".
// Below one minute the tenth is cut, not rounded: 59960 ms gives "59.9s". From there on it is
// minutes and whole seconds: 125400 ms gives "2m 5s". There is no hour form, so one hour reads
// "60m 0s". Negative times count as zero and give "0.0s".
QString IdeBuildPerformanceViewWidget::formatElapsed(std::chrono::milliseconds elapsed)
{
    const qint64 ms = std::max<qint64>(0, elapsed.count());
    if (ms < 1000)
        return QString::number(double(ms) / 1000.0, 'f', 1) + QLatin1Char('s');
    const qint64 seconds = ms / 1000;
    if (seconds < 60)
        return QString::number(seconds) + QLatin1Char('.') + QString::number((ms % 1000) / 100) + QLatin1Char('s');
    return QString::number(seconds / 60) + QStringLiteral("m ") + QString::number(seconds % 60) + QLatin1Char('s');
}

// Divides by whole seconds: 10 samples in 2900 ms count as 10 over 2 and give "5.0 /s". Below one
// second, and for negative times, a dash is shown, which also rules out a division by zero.
QString IdeBuildPerformanceViewWidget::sampleRateText(qsizetype samples, std::chrono::milliseconds elapsed)
{
    const qint64 seconds = elapsed.count() / 1000;
    if (seconds < 1)
        return QStringLiteral("— /s");
    return QString::number(double(samples) / double(seconds), 'f', 1) + QStringLiteral(" /s");
}

// Also used by the badge. A value outside the enum gives an empty string.
QString IdeBuildPerformanceViewWidget::phaseLabel(PreviewPerformancePhase phase)
{
    switch (phase) {
    case PreviewPerformancePhase::idle:
        return QStringLiteral("Idle");
    case PreviewPerformancePhase::preparing:
        return QStringLiteral("Preparing");
    case PreviewPerformancePhase::building:
        return QStringLiteral("Building");
    case PreviewPerformancePhase::running:
        return QStringLiteral("Running");
    case PreviewPerformancePhase::failed:
        return QStringLiteral("Failed");
    case PreviewPerformancePhase::stopped:
        return QStringLiteral("Stopped");
    }
    return {};
}

// Turns the session's current state into one config per card. refresh() matches configs to cards
// by position, so the order and the number must be the same on every call, also when a session has
// no samples; a metric without data gets an empty series, not a missing entry.
QList<SparklineConfig> IdeBuildPerformanceViewWidget::chartConfigs(const ControllerPreviewPerformance& session)
{
    // Taken once, so that the series below all come from the same set of samples.
    const QList<PreviewPerformanceSample> samples = session.samples();
    // Fills in what the cards have in common: the dashboard variant, the grid and the session's
    // start time. An empty minY or maxY leaves that bound unset.
    const auto card = [&](const QString& title, const PerformanceSeriesData& series, const QString& value,
                          const QString& unit, const QString& subtitle, int decimals, std::optional<double> minY,
                          std::optional<double> maxY, PaletteColor color) {
        SparklineConfig config;
        config.variant = SparklineCardVariant::dashboard;
        config.title = title;
        config.valueLabel = value;
        config.unit = unit;
        config.subtitle = subtitle;
        config.values = series.values;
        config.times = series.times;
        config.startTime = session.startedAt();
        config.color = color;
        config.minY = minY;
        config.maxY = maxY;
        config.showGrid = true;
        config.decimals = decimals;
        return config;
    };
    // The subtitle is computed from the same values the chart draws. Callers pass it the same
    // number of decimals as the headline.
    const auto line = [](const PerformanceSeriesData& series, int decimals, const QString& unit) {
        return Helper::statsLine(Helper::stats(series.values), decimals, unit);
    };
    const PerformanceSeriesData none;
    const PerformanceSeriesData memory =
        Helper::seriesWithTimes(samples, [](const PreviewPerformanceSample& s) { return s.memoryMb; });
    const PerformanceSeriesData ramDelta = Helper::ramDeltaMbPerSecondWithTimes(samples);
    const PerformanceSeriesData latency =
        Helper::seriesWithTimes(samples, [](const PreviewPerformanceSample& s) { return s.requestLatencyMs; });
    const PerformanceSeriesData compile =
        Helper::seriesWithTimes(samples, [](const PreviewPerformanceSample& s) { return s.compileTimeMs; });
    const PerformanceSeriesData cpu =
        Helper::seriesWithTimes(samples, [](const PreviewPerformanceSample& s) { return s.cpuPercent; });
    // Calling last() on an empty list is not allowed, so an empty series yields no value.
    const auto lastOf = [](const PerformanceSeriesData& series) {
        return series.values.isEmpty() ? std::optional<double>() : std::optional<double>(series.values.last());
    };
    // The headlines of BUILD RAM, NETWORK LATENCY, BUILD COMPILE TIME and CPU come from the
    // session's current values, while RAM Δ / SEC takes the last point of its series. RAM Δ is
    // also the one card without a lower bound of zero, because memory can shrink as well as grow.
    // FPS is the only one with an upper bound, 120. CPU replaces its statistics line with a note
    // while it has no values.
    return {
        card(QStringLiteral("FRAME TIME"), none, QStringLiteral("—"), QStringLiteral("ms"), line(none, 1, QStringLiteral("ms")),
             1, 0.0, std::nullopt, PreviewThemeRole::chartFrameTime),
        card(QStringLiteral("FPS (EST.)"), none, QStringLiteral("—"), QStringLiteral("fps"),
             line(none, 1, QStringLiteral("fps")), 1, 0.0, 120.0, PreviewThemeRole::chartFps),
        card(QStringLiteral("JANK OVER 16.7 MS"), none, Helper::formatValue(lastOf(none), 1), QStringLiteral("ms"),
             line(none, 1, QStringLiteral("ms over")), 1, 0.0, std::nullopt, PreviewThemeRole::chartJank),
        card(QStringLiteral("BUILD RAM"), memory, Helper::formatValue(session.memoryMb(), 1), QStringLiteral("MB"),
             line(memory, 1, QStringLiteral("MB")), 1, 0.0, std::nullopt, PreviewThemeRole::chartBuildRam),
        card(QStringLiteral("RAM Δ / SEC"), ramDelta, Helper::formatValue(lastOf(ramDelta), 2), QStringLiteral("MB/s"),
             line(ramDelta, 2, QStringLiteral("MB/s")), 2, std::nullopt, std::nullopt, PreviewThemeRole::chartRamDelta),
        card(QStringLiteral("NETWORK LATENCY"), latency, Helper::formatValue(session.requestLatencyMs(), 1),
             QStringLiteral("ms"), line(latency, 1, QStringLiteral("ms")), 1, 0.0, std::nullopt, PreviewThemeRole::chartLatency),
        card(QStringLiteral("BUILD COMPILE TIME"), compile, Helper::formatValue(session.compileTimeMs(), 0),
             QStringLiteral("ms"), line(compile, 0, QStringLiteral("ms")), 0, 0.0, std::nullopt,
             PreviewThemeRole::chartCompileTime),
        card(QStringLiteral("CPU (BUILD)"), cpu, Helper::formatValue(session.cpuPercent(), 1), QStringLiteral("%"),
             cpu.values.isEmpty() ? QStringLiteral("No CPU samples yet") : line(cpu, 1, QStringLiteral("%")), 1, 0.0,
             std::nullopt, PreviewThemeRole::chartCpu),
    };
}

// Runs on every change of the session and once from the constructor. It may run often, so it
// rewrites existing widgets and creates new ones only when the address changes.
void IdeBuildPerformanceViewWidget::refresh()
{
    // Without a session the widgets keep what they last showed.
    if (!m_session)
        return;
    const ControllerPreviewPerformance& session = *m_session;
    const bool live = session.isLive();
    m_title->setText(live ? QStringLiteral("Preview running") : QStringLiteral("Preview performance"));
    const QString url = session.previewUrl().value_or(QString());
    // The address row is rebuilt only for a different address, so the row and its copy control
    // survive the frequent refreshes in between.
    if (url != m_shownUrl) {
        m_shownUrl = url;
        // takeAt() hands over the layout item but not its widget's deletion, so both are deleted
        // here. It returns null once the layout is empty, which ends the loop.
        while (QLayoutItem* item = m_urlSlot->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (!url.isEmpty())
            m_urlSlot->layout()->addWidget(new PreviewUrlWithCopy(url, m_urlSlot));
    }
    // Hidden, the slot takes no room below the title.
    m_urlSlot->setVisible(!url.isEmpty());
    m_elapsed->setText(formatElapsed(session.elapsed()));
    m_target->setText(session.platformLabel());
    m_badge->setPhase(session.phase());

    const qsizetype n = session.samples().size();
    m_overview[0]->setText(QString::number(n));
    recolor(m_overview[0], live ? PreviewThemeRole::phaseRunning : PreviewThemeRole::phaseQuiet);
    m_overview[1]->setText(sampleRateText(n, session.elapsed()));
    // The window is the sample count written as seconds: 30 samples read "30s max".
    m_overview[2]->setText(QString::number(n) + QStringLiteral("s max"));
    m_overview[3]->setText(QStringLiteral("Fixed height"));

    const QList<SparklineConfig> configs = chartConfigs(session);
    // Stops at the shorter of the two lists, so a mismatch leaves cards unchanged instead of
    // reading past the end.
    for (qsizetype i = 0; i < configs.size() && i < m_cards.size(); ++i)
        m_cards[i]->setConfig(configs[i]);

    const std::optional<QString>& error = session.errorMessage();
    m_error->setText(error.value_or(QString()));
    // Depends on whether there is an error, not on its text: an error with an empty message still
    // shows the box.
    m_errorBox->setVisible(error.has_value());
}

QString IdeBuildPerformanceViewWidget::titleText() const
{
    return m_title->text();
}

QString IdeBuildPerformanceViewWidget::phaseText() const
{
    return m_badge->text();
}

QString IdeBuildPerformanceViewWidget::errorText() const
{
    return m_error->text();
}

bool IdeBuildPerformanceViewWidget::showsError() const
{
    // isVisible() would be false as long as the view itself is not on screen. isHidden() reflects
    // only what refresh() set, so the answer is right before the view is shown too.
    return !m_errorBox->isHidden();
}

// The values come in caption order: samples, sample rate, window, charts.
QStringList IdeBuildPerformanceViewWidget::overviewValues() const
{
    QStringList values;
    for (const QLabel* value : m_overview)
        values.append(value->text());
    return values;
}
