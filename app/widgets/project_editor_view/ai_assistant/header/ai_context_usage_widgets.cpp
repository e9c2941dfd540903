/*
 * Shows how full the selected chat's context window is, as a slim chip with a bar and a label, and
 * as a panel that breaks the figure down by segment. The section reads its source when created and
 * on every changed signal, then pushes the values into the chip, which paints from its own copies.
 * A click on the chip starts a coroutine that opens the panel in an anchored popup, where a new
 * panel is built each time the source changes. Chip and panel use the same segmented bar and leave
 * out the same hidden ids.
 */
#include "widgets/project_editor_view/ai_assistant/header/ai_context_usage_widgets.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/hairline_divider.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/popup/anchored_popup_helper.h"
#include "widgets/popup/orvane_popup_panel.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_codebase_index_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr PaletteColor usageWarningColor = OrvanePalette::secondary;
constexpr PaletteColor trackColor = OrvanePalette::outline;

constexpr LabelLook contextUsageLabelLook{.font = LabelLook::Font::themeFamily};

// A small pill in a segment's colour.
class ColourPill : public QWidget {
public:
    // The corner radius is half the height, so the 8 by 8 dot of the last-run rows comes out as a
    // circle and the 10 by 6 form as a short pill.
    ColourPill(quint32 argb, bool dot, QWidget* parent) : QWidget(parent), m_colour(QColor::fromRgba(argb))
    {
        setFixedSize(dot ? 8 : 10, dot ? 8 : 6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    QColor m_colour;
};

} // namespace

// --- Texts -----------------------------------------------------------------------

QString AiContextUsageTexts::chipLabel(const AiContextUsageChip& chip)
{
    // fromUtf8 is needed for the middle dot, which is not ASCII. The budget is written in compact
    // form, the sent tokens in the precise one.
    return QString::number(chip.percentFull) + QString::fromUtf8("% \u00B7 ")
           + ConversationContextHelper::formatTokenCountPrecise(chip.sentTokens) + QStringLiteral(" / ")
           + formatCompactNumber(chip.budgetTokens);
}

// Either sign is enough. Without a report the percentage decides alone: 84 stays quiet, 85 warns.
bool AiContextUsageTexts::chipWarns(const std::optional<AiContextUsageReport>& report, int percent)
{
    return (report && report->isNearLimit()) || percent >= 85;
}

QList<AiContextSegment> AiContextUsageTexts::panelRows(const AiContextUsageReport& report, const QSet<QString>& hidden)
{
    QList<AiContextSegment> rows;
    for (const AiContextSegment& segment : report.panelSegments()) {
        if (hidden.contains(segment.id))
            continue;
        // Other empty segments keep their row, which the panel dims; only an empty draft
        // disappears.
        if (segment.id == QLatin1String("draft") && segment.tokens < 1)
            continue;
        rows.append(segment);
    }
    return rows;
}

QList<AiContextSegment> AiContextUsageTexts::barStretches(const AiContextUsageReport& report,
                                                          const QSet<QString>& hidden)
{
    QList<AiContextSegment> stretches;
    for (const AiContextSegment& segment : report.windowFillSegments())
        if (!hidden.contains(segment.id))
            stretches.append(segment);
    return stretches;
}

// Caps the figure at the budget, so 140000 billed tokens against a budget of 128000 read as
// 128000. A budget below 1 sets no cap, as it would otherwise push the figure down to zero or
// less.
int AiContextUsageTexts::usedTokens(const AiContextUsageReport& report)
{
    const int billed = report.billingContextTokens();
    return report.budget >= 1 ? std::min(billed, report.budget) : billed;
}

// --- Segmented bar -------------------------------------------------------------

AiContextSegmentedBar::AiContextSegmentedBar(const AiContextUsageReport& report, const QSet<QString>& hidden,
                                             QWidget* parent)
    : QWidget(parent), m_stretches(AiContextUsageTexts::barStretches(report, hidden))
{
    setFixedHeight(int(barHeight + 2 * verticalInset));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    int sum = 0;
    for (const AiContextSegment& segment : std::as_const(m_stretches))
        sum += segment.tokens;
    // stretchBoxes gives even an empty segment a weight of 1, so a report without tokens would
    // show as a bar of equal parts. An empty list makes paintEvent draw the bare track instead.
    if (sum <= 0)
        m_stretches.clear();
}

QSize AiContextSegmentedBar::sizeHint() const
{
    return {120, int(barHeight + 2 * verticalInset)};
}

void AiContextSegmentedBar::setGap(double gap)
{
    m_gap = std::clamp(gap, 0.0, 4.0);
    update();
}

void AiContextSegmentedBar::setInteractive(bool interactive)
{
    m_interactive = interactive;
    // The hand cursor appears only when there is a stretch to point at; a bare track keeps the
    // arrow.
    setCursor(interactive && !m_stretches.isEmpty() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setMouseTracking(interactive);
}

// Shares the width out by token count. Box i belongs to stretch i, which painting and tooltips
// rely on. With 300 and 100 tokens, a width of 202 and a gap of 2, 200 pixels are left to share:
// the first box is 150 wide at 0, the second 50 wide at 152, ending at 202. Each segment weighs at
// least 1, so the divisor cannot be zero.
QList<QRectF> AiContextSegmentedBar::stretchBoxes() const
{
    QList<QRectF> boxes;
    if (m_stretches.isEmpty())
        return boxes;
    qint64 weights = 0;
    for (const AiContextSegment& segment : m_stretches)
        weights += std::max(1, segment.tokens);
    const double gaps = m_gap * double(m_stretches.size() - 1);
    // When the gaps alone need more than the width, the boxes get no width rather than a negative
    // one.
    const double free = std::max(0.0, width() - gaps);
    double x = 0;
    for (const AiContextSegment& segment : m_stretches) {
        const double w = free * double(std::max(1, segment.tokens)) / double(weights);
        boxes.append(QRectF(x, verticalInset, w, barHeight));
        x += w + m_gap;
    }
    return boxes;
}

QString AiContextSegmentedBar::tooltipAt(const QPointF& point) const
{
    if (!m_interactive)
        return {};
    const QList<QRectF> boxes = stretchBoxes();
    // The boxes are extended up and down by the inset, so pointing just above or below the painted
    // bar still counts. Sideways they are not, so a gap has no tooltip.
    for (qsizetype i = 0; i < boxes.size(); ++i)
        if (boxes[i].adjusted(0, -verticalInset, 0, verticalInset).contains(point))
            return QStringLiteral("Context usage: ") + m_stretches[i].label;
    return {};
}

bool AiContextSegmentedBar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = tooltipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        // The event ends here even when there is no text. Passed on, it would reach the parent,
        // and the chip would show its own tooltip over a gap.
        return true;
    }
    return QWidget::event(event);
}

void AiContextSegmentedBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = std::max(1.0, std::min(4.0, barHeight / 2));
    const QRectF track(0, verticalInset, width(), barHeight);
    if (m_stretches.isEmpty()) {
        painter.setBrush(trackColor.toQColor());
        painter.drawRoundedRect(track, radius, radius);
        return;
    }
    const QList<QRectF> boxes = stretchBoxes();
    // Without gaps the stretches touch and are drawn as plain rectangles, and the clip rounds just
    // the two outer ends of the bar. With gaps each stretch is rounded by itself, with the
    // horizontal radius held to half its width for narrow ones.
    if (m_gap <= 0) {
        QPainterPath clip;
        clip.addRoundedRect(track, radius, radius);
        painter.setClipPath(clip);
    }
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        painter.setBrush(QColor::fromRgba(m_stretches[i].color));
        if (m_gap > 0)
            painter.drawRoundedRect(boxes[i], std::min(radius, boxes[i].width() / 2), radius);
        else
            painter.drawRect(boxes[i]);
    }
}

AiInteractiveContextSegmentedBar::AiInteractiveContextSegmentedBar(const AiContextUsageReport& report,
                                                                   const QSet<QString>& hidden, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_bar = new AiContextSegmentedBar(report, hidden, this);
    row->addWidget(m_bar);
}

// At rest the bar is one closed strip without tooltips. Hovering opens the gaps and turns the
// tooltips on, and leaving undoes both.
void AiInteractiveContextSegmentedBar::setHovered(bool hovered)
{
    m_bar->setGap(hovered ? AiContextSegmentedBar::hoverGapFor() : 0.0);
    m_bar->setInteractive(hovered);
}

void AiInteractiveContextSegmentedBar::enterEvent(QEnterEvent*)
{
    setHovered(true);
}

void AiInteractiveContextSegmentedBar::leaveEvent(QEvent*)
{
    setHovered(false);
}

// --- Panel -------------------------------------------------------------------------

AiContextUsagePanel::AiContextUsagePanel(const AiContextUsageReport& report, int excludedCount,
                                         const QSet<QString>& hidden, std::function<void()> onClose,
                                         std::function<void()> onIncludeAll, QWidget* parent)
    : QWidget(parent)
{
    // The panel is a picture of the values passed in and has no way to update them. After a change
    // the owner builds a new panel.
    setObjectName(QStringLiteral("ai_context_usage_panel"));
    setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    column->addLayout(aiHeaderPanelTitleRow(QStringLiteral("Context Usage"), onClose, this));

    // Decides both the colour of the headline figure and whether the warning further down appears,
    // so the two agree.
    const bool near = report.isNearLimit();
    auto* figures = new QHBoxLayout;
    figures->addWidget(kitLabel(QString::number(report.percentFull()) + QStringLiteral("% full"), 13, 600,
                                near ? usageWarningColor : OrvanePalette::text, this, contextUsageLabelLook));
    figures->addStretch(1);
    figures->addWidget(kitLabel(QStringLiteral("~") + formatCompactNumber(AiContextUsageTexts::usedTokens(report))
                              + QStringLiteral(" / ") + formatCompactNumber(report.budget)
                              + QStringLiteral(" tokens"), 12, 400, OrvanePalette::textSecondary, this,
                                contextUsageLabelLook));
    column->addLayout(figures);
    m_bar = new AiInteractiveContextSegmentedBar(report, hidden, this);
    column->addWidget(m_bar);

    // Everything from here on goes into the scrolled body, while title, figures and bar stay in
    // place above it.
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    for (const AiContextSegment& segment : AiContextUsageTexts::panelRows(report, hidden)) {
        const bool dim = segment.tokens < 1;
        const PaletteColor colour = dim ? OrvanePalette::textMuted : OrvanePalette::textSecondary;
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new ColourPill(segment.color, false, body), 0, Qt::AlignVCenter);
        row->addWidget(kitLabel(segment.label, 12, 400, colour, body, contextUsageLabelLook), 1);
        row->addWidget(kitLabel(formatCompactNumber(segment.tokens), 12, 500, colour, body, contextUsageLabelLook));
        rows->addLayout(row);
    }
    // Empty when the report has no last run. Then the section is left out and the note below uses
    // the wording that does not mention it.
    const QList<AiContextSegment> lastRun = report.lastRunSegments();
    if (!lastRun.isEmpty()) {
        rows->addWidget(hairlineDivider(body));
        rows->addWidget(kitLabel(QStringLiteral("Last run"), 11, 700, OrvanePalette::textMuted, body,
                                 contextUsageLabelLook));
        for (const AiContextSegment& segment : lastRun) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(new ColourPill(segment.color, true, body), 0, Qt::AlignVCenter);
            row->addWidget(kitLabel(segment.label, 12, 400, OrvanePalette::textSecondary, body,
                                    contextUsageLabelLook), 1);
            QLabel* value = kitLabel(formatCompactNumber(segment.tokens), 12, 500, OrvanePalette::textSecondary, body,
                                     contextUsageLabelLook);
            // Figures of even width.
            QFont figuresFont(QStringLiteral("monospace"));
            // The hint lets Qt pick another fixed-width font where no family called monospace is
            // installed.
            figuresFont.setStyleHint(QFont::Monospace);
            figuresFont.setPixelSize(12);
            value->setFont(figuresFont);
            row->addWidget(value);
            rows->addLayout(row);
        }
    }
    const QString note =
        lastRun.isEmpty()
            ? QStringLiteral("Counts use Orvane's token estimator. Skills stay lean; older chat auto-compacts near "
                             "100% into a summary plus a recoverable history file.")
            : QStringLiteral("Composition estimate for the context window. Last run is billed TokenUsage across "
                             "tool rounds (not window fill). Skills stay lean; older chat auto-compacts near 100% "
                             "into a summary plus a recoverable history file.");
    auto* noteLabel = kitLabel(note, 11, 400, OrvanePalette::textMuted, body, contextUsageLabelLook);
    noteLabel->setWordWrap(true);
    rows->addWidget(noteLabel);
    if (near) {
        const QString limit = formatCompactNumber(report.budget);
        // With nothing outside the window yet the text announces the summary; once messages are
        // outside, it says that summarizing is already at work.
        auto* warning = kitLabel(report.outsideCount <= 0
                               ? QStringLiteral("Near the ") + limit
                                     + QStringLiteral(" token limit. Older chat will auto-summarize before the "
                                                      "next send.")
                               : QStringLiteral("Context is full. Older chat is auto-summarized so usage stays "
                                                "within ")
                                     + limit + QStringLiteral(" tokens."), 11, 500, usageWarningColor, body,
                                 contextUsageLabelLook);
        warning->setWordWrap(true);
        rows->addWidget(warning);
    }
    if (report.outsideCount > 0) {
        // Messages outside the window are called compacted only if a summary segment with tokens
        // exists; otherwise they are reported as simply outside.
        bool summarized = false;
        for (const AiContextSegment& segment : report.segments)
            summarized = summarized || (segment.id == QLatin1String("summarized") && segment.tokens > 0);
        auto* outside = kitLabel(QString::number(report.outsideCount)
                               + (summarized ? QStringLiteral(" older message(s) compacted into conversation summary")
                                             : QStringLiteral(" older message(s) outside the active window")), 11, 400,
                                 OrvanePalette::textMuted, body, contextUsageLabelLook);
        outside->setWordWrap(true);
        rows->addWidget(outside);
    }
    if (excludedCount >= 1) {
        rows->addWidget(hairlineDivider(body));
        auto* include = new QPushButton(QStringLiteral("Include all"), body);
        include->setIcon(MaterialIcons::icon(QStringLiteral("unfold_more"), 16, OrvanePalette::primary.toQColor()));
        include->setFlat(true);
        include->setCursor(Qt::PointingHandCursor);
        // Either callback may be empty, and calling an empty std::function throws, hence the
        // check.
        connect(include, &QPushButton::clicked, this, [onIncludeAll] {
            if (onIncludeAll)
                onIncludeAll();
        });
        m_includeAll = include;
        rows->addWidget(include, 0, Qt::AlignLeft);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which switches the widget's background filling on. Set earlier,
    // it would be undone and the body would cover the popup's own background.
    body->setAutoFillBackground(false);
    body->adjustSize();
    // A short body gets its full height and needs no scrolling. A longer one is asked for only up
    // to panelMaxHeight less 110 and scrolls from there.
    scroll->setMinimumHeight(std::min(panelMaxHeight - 110, body->sizeHint().height()));
    column->addWidget(scroll, 1);
    setMaximumHeight(panelMaxHeight);
}

// Lists the label texts first and the button last, since a QPushButton is not found among the
// labels. The cast holds because the constructor stores a QPushButton in this member.
QStringList AiContextUsagePanel::texts() const
{
    QStringList shown;
    for (QLabel* label : findChildren<QLabel*>())
        shown << label->text();
    if (m_includeAll)
        shown << static_cast<QPushButton*>(m_includeAll)->text();
    return shown;
}

// --- Chip --------------------------------------------------------------------------

AiContextUsageBarChip::AiContextUsageBarChip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ai_context_usage_chip"));
    setFixedHeight(24);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Replaces the bar instead of updating it, as a bar takes its segments only in its constructor.
// Without a report there is no bar and paintEvent draws a simple fill from the percentage.
void AiContextUsageBarChip::setValues(const std::optional<AiContextUsageReport>& report, int percent,
                                      const QString& label, const QSet<QString>& hidden)
{
    m_report = report;
    m_percent = percent;
    m_label = label;
    m_warns = AiContextUsageTexts::chipWarns(report, percent);
    setToolTip(label);
    delete m_segmented;
    m_segmented = nullptr;
    if (report) {
        m_segmented = new AiContextSegmentedBar(*report, hidden, this);
        // The new bar takes over the hover state, because no further enter event comes while the
        // pointer rests on the chip.
        m_segmented->setGap(m_hovered ? AiContextSegmentedBar::hoverGapFor() : 0.0);
        m_segmented->setInteractive(m_hovered);
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_segmented->show();
    }
    // Comes after the label is stored, since the label's width decides how much room the bar gets.
    place();
    update();
}

void AiContextUsageBarChip::place()
{
    const QFontMetrics metrics(font());
    const int labelWidth = metrics.horizontalAdvance(m_label) + 2;
    if (m_segmented)
        m_segmented->setGeometry(8, (height() - 16) / 2, std::max(0, width() - 16 - 8 - labelWidth), 16);
}

void AiContextUsageBarChip::resizeEvent(QResizeEvent*)
{
    place();
}

void AiContextUsageBarChip::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    // Hovering anywhere on the chip, label included, opens the bar's gaps.
    if (m_segmented) {
        m_segmented->setGap(AiContextSegmentedBar::hoverGapFor());
        m_segmented->setInteractive(true);
    }
    update();
}

void AiContextUsageBarChip::leaveEvent(QEvent*)
{
    m_hovered = false;
    if (m_segmented) {
        m_segmented->setGap(0.0);
        m_segmented->setInteractive(false);
    }
    update();
}

void AiContextUsageBarChip::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the chip before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onOpen)
        onOpen();
    event->accept();
}

void AiContextUsageBarChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        painter.setPen(QPen(OrvanePalette::outline.toQColor(), 2));
        painter.setBrush(OrvanePalette::hoverOverlay.toQColor());
        // The 2 pixel pen is centred on its path, so the frame is moved in by 1 to keep its outer
        // half from being cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    const PaletteColor colour = m_warns ? usageWarningColor : OrvanePalette::textMuted;
    QFont small(ThemeHelper::fontFamily);
    small.setPixelSize(11);
    painter.setFont(small);
    const QFontMetrics metrics(small);
    const int labelWidth = metrics.horizontalAdvance(m_label) + 2;
    // Leaves 8 pixels at each end and 8 between bar and label. At a width of 300 with a label of
    // 100 the bar is 176 wide, from 8 to 184, and the label runs from 192 to 292.
    const double barWidth = std::max(0, width() - 16 - 8 - labelWidth);
    if (!m_segmented) {
        const QRectF track(8, (height() - 8) / 2.0, barWidth, 8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(trackColor.toQColor());
        painter.drawRoundedRect(track, 4, 4);
        // Keeps the fill within the track: 130 % paints it full, not beyond its end.
        const double fill = std::clamp(m_percent / 100.0, 0.0, 1.0);
        if (fill > 0) {
            painter.setBrush(colour.toQColor());
            painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * fill, 8), 4, 4);
        }
    }
    painter.setPen(colour.toQColor());
    painter.drawText(QRectF(8 + barWidth + 8, 0, labelWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

// --- The row under the header -------------------------------------------------------

AiUsageChipHeaderSection::AiUsageChipHeaderSection(AiContextUsageSource& usage, AiCodebaseIndexSource& index,
                                                   QWidget* parent)
    : QWidget(parent), m_usage(usage)
{
    setObjectName(QStringLiteral("ai_usage_chip_row"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_chip = new AiContextUsageBarChip(this);
    m_chip->onOpen = [this] { GuardedScope::start(openUsagePanel()); };
    row->addWidget(m_chip, 1);
    m_indexChip = new AiCodebaseIndexChip(index, this);
    row->addWidget(m_indexChip);
    column->addLayout(row);
    column->addWidget(hairlineDivider(this));
    m_dropped = kitLabel(QString(), 11, 400, OrvanePalette::textMuted, this, contextUsageLabelLook);
    column->addWidget(m_dropped);
    connect(&usage, &AiContextUsageSource::changed, this, &AiUsageChipHeaderSection::refresh);
    // The signal reports changes only, so the first values have to be fetched here.
    refresh();
}

QString AiUsageChipHeaderSection::droppedLine() const
{
    // isHidden tells whether the label itself was hidden, so the answer is right even before the
    // window is shown, when isVisible would still be false.
    return m_dropped->isHidden() ? QString() : m_dropped->text();
}

void AiUsageChipHeaderSection::refresh()
{
    const AiContextUsageChip chip = m_usage.usageChip();
    m_chip->setValues(m_usage.usageReport(), chip.percentFull, AiContextUsageTexts::chipLabel(chip),
                      m_usage.hiddenSegmentIds());
    m_dropped->setText(QString::number(chip.droppedMessageCount) + droppedSuffix);
    m_dropped->setVisible(chip.droppedMessageCount > 0);
}

QCoro::Task<void> AiUsageChipHeaderSection::openUsagePanel()
{
    // Asked for before the popup opens. If the snapshot is rebuilt in the background, the panel
    // opens with what is there and follows through the changed signal.
    m_usage.ensureUsageChipFresh();
    // The popup's callbacks capture the source rather than the section, so they depend only on the
    // source staying alive.
    AiContextUsageSource* usage = &m_usage;
    AnchoredPopupOptions options;
    options.width = AiContextUsagePanel::panelWidth;
    options.maxHeight = 480;
    options.preferAbove = false;
    auto showing = AnchoredPopupHelper::show(
        m_chip,
        [usage](OrvaneModalRoute& route) {
            // The buttons can be clicked when the route is closing or gone, so they go through a
            // guarded pointer and check isOpen before popping.
            const QPointer<OrvaneModalRoute> guard(&route);
            // The popup keeps this one holder while the panels inside it are exchanged.
            auto* holder = new QWidget;
            auto* column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, 0);
            const auto build = [usage, guard, holder, column] {
                for (QWidget* old : holder->findChildren<AiContextUsagePanel*>(Qt::FindDirectChildrenOnly)) {
                    // Hiding takes the old panel out of the layout at once; deleteLater removes it
                    // only when control is back in the event loop, and until then both would take
                    // up room.
                    old->hide();
                    old->deleteLater();
                }
                const std::optional<AiContextUsageReport> report = usage->usageReport();
                auto* panel = new AiContextUsagePanel(
                    report ? *report : usage->usagePanelFallbackReport(), usage->excludedMessageCount(),
                    usage->hiddenSegmentIds(),
                    [guard] {
                        if (guard && guard->isOpen())
                            guard->pop();
                    },
                    [usage, guard] {
                        if (guard && guard->isOpen())
                            guard->pop();
                        // Started after the popup is told to close, and also when the route was
                        // already gone.
                        GuardedScope::start(usage->clearContextExclusions());
                    },
                    holder);
                column->addWidget(panel);
            };
            build();
            // Queued, so a panel is not replaced in the middle of the call that raised the signal,
            // such as one of its own button handlers. With the holder as context the connection
            // ends when the holder is deleted, which keeps the captured holder and column valid.
            QObject::connect(usage, &AiContextUsageSource::changed, holder, build, Qt::QueuedConnection);
            return new OrvanePopupPanel(holder, AiContextUsagePanel::panelWidth, 12.0, 10.0);
        },
        options);
    co_await showing;
}
