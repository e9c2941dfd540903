/*
 * Joins coloured runs into one string, wraps it with QTextLayout and paints a limited number of
 * lines at an even step. Height queries and painting share one cached layout per width, made with
 * one line more than may show, so that painting can tell whether text was cut. New runs drop the
 * cached results and ask for a new geometry and a repaint. The chevron is drawn by a free
 * function, which a small widget calls with a direction it asks for at paint time.
 */
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"

#include "infra/theme_helper/theme_helper.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <cmath>

namespace {

// The layout of the runs at `width`, its lines created up to `lineLimit`
// (lines past the ones shown are never measured: a long text is shaped only
// as far as it shows).
struct Laid {
    QString text;
    std::unique_ptr<QTextLayout> layout;
};

Laid layOut(const QList<AiWorkLogText::Run>& runs, int width, int lineLimit)
{
    Laid laid;
    QList<QTextLayout::FormatRange> formats;
    for (const AiWorkLogText::Run& run : runs) {
        // Ranges index the joined text, so each starts at the length gathered so far: runs "ab"
        // and "cde" give start 0, length 2 and start 2, length 3.
        QTextLayout::FormatRange range;
        range.start = int(laid.text.size());
        range.length = int(run.text.size());
        range.format.setFont(run.font);
        range.format.setForeground(run.color);
        formats.append(range);
        laid.text += run.text;
    }
    laid.layout = std::make_unique<QTextLayout>(laid.text, runs.isEmpty() ? QFont() : runs.first().font);
    laid.layout->setFormats(formats);
    QTextOption option;
    // A word wider than the row, such as a long path, breaks inside itself instead of running past
    // the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid.layout->setTextOption(option);
    laid.layout->beginLayout();
    // Lines can only be created between beginLayout and endLayout. The loop ends at the limit or
    // when createLine has no text left, and a width of 0 or less is laid out as 1.
    while (laid.layout->lineCount() < lineLimit) {
        QTextLine line = laid.layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1, width));
    }
    laid.layout->endLayout();
    return laid;
}

} // namespace

// At least one line is always allowed, which the paint relies on when it treats the last shown
// line as the one to cut.
AiWorkLogText::AiWorkLogText(int maxLines, QWidget* parent) : QWidget(parent), m_maxLines(std::max(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag in the policy a parent layout would not ask heightForWidth, and wrapped
    // lines would get no room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

AiWorkLogText::AiWorkLogText(const QString& text, const QColor& color, const QFont& font, int maxLines,
                             QWidget* parent)
    : AiWorkLogText(maxLines, parent)
{
    setRuns({{text, color, font}});
}

void AiWorkLogText::setRuns(const QList<Run>& runs)
{
    const auto same = [](const Run& a, const Run& b) {
        return a.text == b.text && a.color == b.color && a.font == b.font;
    };
    // Equal runs keep the caches and cause no relayout, so setting the same content repeatedly is
    // cheap. Lists of different lengths compare as unequal.
    if (std::equal(runs.begin(), runs.end(), m_runs.begin(), m_runs.end(), same))
        return;
    m_runs = runs;
    m_measured.reset();
    m_naturalWidth.reset();
    m_laid.reset();
    updateGeometry();
    update();
}

QString AiWorkLogText::text() const
{
    QString text;
    for (const Run& run : m_runs)
        text += run.text;
    return text;
}

// One step serves all lines, the largest spacing among the runs: fonts spaced 16 and 19 give 19
// even to a line holding only the smaller one. With no runs the widget's own font decides.
int AiWorkLogText::lineHeight() const
{
    int height = 0;
    for (const Run& run : m_runs)
        height = std::max(height, QFontMetrics(run.font).lineSpacing());
    return height > 0 ? height : fontMetrics().lineSpacing();
}

int AiWorkLogText::lineCountFor(int width) const
{
    if (text().isEmpty())
        return 0;
    // Layouts ask for the height at the same width many times over.
    if (!m_measured || m_measured->first != width)
        m_measured.emplace(width, std::min(m_maxLines, laidOutAt(width).lineCount()));
    return m_measured->second;
}

// The reference holds until the runs change or another width is asked, since either replaces the
// layout.
QTextLayout& AiWorkLogText::laidOutAt(int width) const
{
    // The layout the paint draws: the lines shown and one more, which tells
    // whether the last one shown is cut. Its first lines are those a layout
    // of the lines shown alone has, so the height for the width it was made
    // at is counted on it, and the paint at that width draws it as it is.
    if (!m_laid || m_laidWidth != width) {
        // The joined string in Laid may go, as QTextLayout keeps its own copy of the text.
        Laid laid = layOut(m_runs, width, m_maxLines + 1);
        m_laid = std::move(laid.layout);
        m_laidWidth = width;
    }
    return *m_laid;
}

// Two lines at a step of 19 give 38; an empty text gives 0, so its row takes no height.
int AiWorkLogText::heightForWidth(int width) const
{
    return lineCountFor(width) * lineHeight();
}

QSize AiWorkLogText::sizeHint() const
{
    if (!m_naturalWidth) {
        // A width no ordinary row reaches keeps the text on one line. Its natural width is rounded
        // up, 120.2 to 121, because rounding down would make the text wrap at its own hint.
        const Laid laid = layOut(m_runs, 100000, 1);
        m_naturalWidth =
            laid.layout->lineCount() > 0 ? int(std::ceil(laid.layout->lineAt(0).naturalTextWidth())) : 0;
    }
    return {*m_naturalWidth, text().isEmpty() ? 0 : lineHeight()};
}

QSize AiWorkLogText::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout squeeze the text, which then wraps or is cut.
    return {0, text().isEmpty() ? 0 : lineHeight()};
}

void AiWorkLogText::changeEvent(QEvent* event)
{
    // The runs' fonts resolve against the program's font.
    if (event->type() == QEvent::ApplicationFontChange || event->type() == QEvent::FontChange) {
        m_naturalWidth.reset();
        m_laid.reset();
    }
    QWidget::changeEvent(event);
}

void AiWorkLogText::paintEvent(QPaintEvent*)
{
    if (m_runs.isEmpty())
        return;
    QPainter painter(this);
    QTextLayout& laid = laidOutAt(width());
    const int shown = std::min(m_maxLines, laid.lineCount());
    const int step = lineHeight();
    for (int i = 0; i < shown; ++i) {
        QTextLine line = laid.lineAt(i);
        const QPointF at(0, i * step);
        // With two lines allowed, a longer text has three laid out, so the line at index 1 is cut;
        // a text of exactly two lines has no third and is drawn whole.
        const bool cut = i == shown - 1 && laid.lineCount() > shown;
        if (!cut) {
            line.draw(&painter, at - QPointF(0, line.y()));
            continue;
        }
        // The last line shown holds the rest of the text, cut with an ellipsis,
        // in the font and colour of the run it starts in.
        const int from = line.textStart();
        const Run* run = &m_runs.first();
        int runStart = 0;
        for (const Run& candidate : m_runs) {
            // For runs of 3 and 4 characters, a line starting at 5 fails 5 < 3, then passes 5 < 7
            // and takes the second run.
            if (from < runStart + candidate.text.size()) {
                run = &candidate;
                break;
            }
            runStart += int(candidate.text.size());
        }
        const QFontMetrics metrics(run->font);
        // All the remaining text is passed, not just this line's share, which could fit the width
        // and get no ellipsis. Simplifying turns line breaks into spaces for the single line.
        const QString rest = metrics.elidedText(laid.text().mid(from).simplified(), Qt::ElideRight, width());
        painter.setFont(run->font);
        painter.setPen(run->color);
        painter.drawText(QRectF(0, i * step, width(), step), Qt::AlignLeft | Qt::AlignVCenter, rest);
    }
}

QFont aiWorkLogFont(double pixelSize, int weight)
{
    return ThemeHelper::font({pixelSize, weight, std::nullopt});
}

QFont aiWorkLogMonoFont(double pixelSize, int weight)
{
    QFont font(QStringLiteral("JetBrains Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setPixelSize(int(std::round(pixelSize)));
    font.setWeight(QFont::Weight(weight));
    return font;
}

void paintAiChevron(QPainter& painter, const QRectF& box, double size, AiChevronDirection direction,
                    const QColor& color)
{
    const QPointF c = box.center();
    // A size of 20 gives h = 4.4: pointing right, the tip is 2.2 right of the centre and the ends
    // 2.2 left of it, 4.4 above and below.
    const double h = size * 0.22;
    QPainterPath path;
    switch (direction) {
    case AiChevronDirection::right:
        path.moveTo(c + QPointF(-h / 2, -h));
        path.lineTo(c + QPointF(h / 2, 0));
        path.lineTo(c + QPointF(-h / 2, h));
        break;
    case AiChevronDirection::down:
        path.moveTo(c + QPointF(-h, -h / 2));
        path.lineTo(c + QPointF(0, h / 2));
        path.lineTo(c + QPointF(h, -h / 2));
        break;
    case AiChevronDirection::up:
        path.moveTo(c + QPointF(-h, h / 2));
        path.lineTo(c + QPointF(0, -h / 2));
        path.lineTo(c + QPointF(h, h / 2));
        break;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is a tenth of the size but at least 1.2: size 20 gives 2, size 10 gives 1.2.
    QPen pen(color, std::max(1.2, size / 10.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

AiChevronWidget::AiChevronWidget(int size, std::function<AiChevronDirection()> direction, QWidget* parent)
    : QWidget(parent), m_size(size), m_direction(std::move(direction))
{
    setFixedSize(size, size);
    // Clicks pass through to the widget beneath, so the row around the chevron still gets them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AiChevronWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The direction function must be set, as an empty one throws here. A changed direction shows
    // only at the next paint, so its owner has to call update.
    paintAiChevron(painter, rect(), m_size, m_direction(), ThemeHelper::textMuted);
}
