/*
 * Shows a diff as rows of wrapped, coloured code, with a scroll bar when a maximum height is
 * exceeded and a hint below for lines left out. setOptions() builds the shared style and one row
 * for each line; a row makes its text layout on request and caches it by width. Outside lazy mode,
 * asking for the height lays out the rows. In lazy mode, rows not yet seen count with an estimated
 * height and are laid out when paintEvent() reaches them, after which the scroll range is
 * corrected.
 */
#include "widgets/common/diff/code_diff_view_widget.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/ide/dart_syntax_highlighter.h"
#include "services/ide/editor_font_helper.h"
#include "services/scrivel/highlight_span.h"
#include "services/scrivel/render_line_highlighter.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

const QString separatorGlyphs = QStringLiteral("\u00B7\u00B7\u00B7");

QFont monospace(double pixelSize, int weight = QFont::Normal)
{
    QFont font(EditorFontHelper::family());
    font.setStyleHint(QFont::Monospace);
    // setPixelSize() needs a value above 0, so a tiny size becomes 1; 12.5 rounds to 13.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

QColor faded(QColor color, double fraction)
{
    color.setAlphaF(float(color.alphaF() * fraction));
    return color;
}

QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

// The formats of one piece of code: coloured by the highlighter on its own and
// moved to the piece's place in the line.
void appendPieceFormats(QList<QTextLayout::FormatRange>& out, const QString& piece, int offset,
                        const CodeDiffRowStyle& style, std::optional<QColor> background)
{
    if (piece.isEmpty())
        return;
    // The background covers the whole piece first, so characters the highlighter gives no format,
    // and pieces shown without highlighting, have it too.
    if (background) {
        QTextLayout::FormatRange range;
        range.start = offset;
        range.length = int(piece.size());
        range.format.setBackground(*background);
        out.append(range);
    }
    if (!style.highlight)
        return;
    const HighlightSpan span = DartSyntaxHighlighter::highlight(piece, style.filePath, style.palette, style.fontSize);
    for (QTextLayout::FormatRange range : RenderLineHighlighter::formatsOf(span)) {
        range.start += offset;
        if (background)
            range.format.setBackground(*background);
        out.append(range);
    }
}

} // namespace

// Fits the longest number: numbers up to 1234 at size 12 give ceil(12 * 0.65 * 4) = 32, plus 8, so
// 40. The 6 is the gap paint() leaves before the number. An empty list counts as one digit.
int codeDiffLineNumberGutterWidth(const QList<AiDiffLine>& lines, double fontSize)
{
    int digits = 1;
    for (const AiDiffLine& line : lines) {
        const std::optional<int> number = line.newLineNumber ? line.newLineNumber : line.oldLineNumber;
        if (!number)
            continue;
        digits = std::max(digits, int(QString::number(std::abs(*number)).size()));
    }
    return int(std::ceil(fontSize * 0.65 * digits)) + 6 + 2;
}

// ---- one row -----------------------------------------------------------------------

CodeDiffLineRow::CodeDiffLineRow(AiDiffLine line, QList<IntraLineRange> inlineRanges, bool forceContext)
    : m_line(std::move(line)), m_ranges(std::move(inlineRanges)), m_forceContext(forceContext)
{
}

CodeDiffLineRow::~CodeDiffLineRow() = default;
CodeDiffLineRow::CodeDiffLineRow(CodeDiffLineRow&&) noexcept = default;
CodeDiffLineRow& CodeDiffLineRow::operator=(CodeDiffLineRow&&) noexcept = default;

// Marker, number and colours go by this kind, so a row forced to context looks unchanged whatever
// the type of its line.
AiDiffLineType CodeDiffLineRow::shownKind() const
{
    return m_forceContext ? AiDiffLineType::context : m_line.type;
}

QString CodeDiffLineRow::marker() const
{
    switch (shownKind()) {
    case AiDiffLineType::add:
        return QStringLiteral("+");
    case AiDiffLineType::remove:
        return QStringLiteral("-");
    case AiDiffLineType::context:
        break;
    }
    return QStringLiteral(" ");
}

// An added line has its place in the new text. Other rows prefer the old number and fall back on
// the new one, which still numbers an added line that is forced to context.
std::optional<int> CodeDiffLineRow::shownNumber() const
{
    if (shownKind() == AiDiffLineType::add)
        return m_line.newLineNumber;
    return m_line.oldLineNumber ? m_line.oldLineNumber : m_line.newLineNumber;
}

// The cache goes by width alone, so a change of style needs new rows, which setOptions() makes. A
// separator has a fixed height and gets no text layout.
double CodeDiffLineRow::layout(double width, const CodeDiffRowStyle& style)
{
    const double lineBox = style.fontSize * style.lineHeight;
    if (m_line.isHunkSeparator()) {
        m_separatorHeight = lineBox + 8;
        m_height = m_separatorHeight;
        return m_height;
    }
    if (m_layout && m_laidOutWidth == width)
        return m_height;
    const QString text = m_line.text.isEmpty() ? QStringLiteral(" ") : m_line.text;
    m_layout = std::make_unique<QTextLayout>(text, monospace(style.fontSize));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);

    // The code: highlighted pieces between the changed ranges, each range on
    // the highlight colour.
    QList<QTextLayout::FormatRange> formats;
    const bool added = shownKind() == AiDiffLineType::add;
    const QColor rangeColour = argb(added ? style.palette.diffAddedHighlight : style.palette.diffRemovedHighlight);
    if (!m_ranges.isEmpty()) {
        int position = 0;
        // Ranges are cut to the text and to what earlier ones left, so no character falls into two
        // pieces. In a text of 10, ranges 2-5 and 4-20 give plain 0-2, marked 2-5 and marked 5-10.
        // Since position stays within the text, the bounds given to clamp stay in order.
        for (const IntraLineRange& range : m_ranges) {
            const int start = std::clamp(range.start, position, int(text.size()));
            const int end = std::clamp(range.end, start, int(text.size()));
            appendPieceFormats(formats, text.mid(position, start - position), position, style, std::nullopt);
            appendPieceFormats(formats, text.mid(start, end - start), start, style, rangeColour);
            position = end;
        }
        appendPieceFormats(formats, text.mid(position), position, style, std::nullopt);
    } else if (style.highlight) {
        appendPieceFormats(formats, text, 0, style, std::nullopt);
    }
    m_layout->setFormats(formats);

    // The columns taken off here are the ones paint() steps over, so both have to change together.
    // The floor of 1 keeps the line width positive in a very narrow view.
    const double codeWidth = std::max(1.0, width - barWidth - style.gutterWidth - markerWidth - codeRightInset);
    m_layout->beginLayout();
    double y = 0;
    for (QTextLine textLine = m_layout->createLine(); textLine.isValid(); textLine = m_layout->createLine()) {
        textLine.setLineWidth(codeWidth);
        textLine.setLeadingIncluded(false);
        // Wrapped lines are spaced by the line box, not by the font's own height: with a box of 18
        // and a text height of 14, the text starts 2 below the top of its box.
        textLine.setPosition(QPointF(0, y + (lineBox - textLine.height()) / 2));
        y += lineBox;
    }
    m_layout->endLayout();
    m_laidOutWidth = width;
    // paint() draws the text 1 below the top of the row, so the extra 2 leaves 1 at each end.
    // Three wrapped lines with a box of 18 make 56.
    m_height = std::max(lineBox + 2, y + 2);
    return m_height;
}

int CodeDiffLineRow::codeLineCount() const
{
    return m_layout ? m_layout->lineCount() : 0;
}

// Relies on an earlier layout() with the same width and style. A code row without a text layout
// draws nothing; a separator needs none.
void CodeDiffLineRow::paint(QPainter& painter, QPointF topLeft, double width, const CodeDiffRowStyle& style) const
{
    const double lineBox = style.fontSize * style.lineHeight;
    const QColor muted = ThemeHelper::textMuted.toQColor();
    if (m_line.isHunkSeparator()) {
        painter.setFont(monospace(style.fontSize));
        painter.setPen(muted);
        // The 4 above the text is half of the 8 that layout() adds to a separator.
        painter.drawText(QRectF(topLeft.x(), topLeft.y() + 4, width, lineBox), Qt::AlignCenter, separatorGlyphs);
        return;
    }
    if (!m_layout)
        return;
    const AiDiffLineType kind = shownKind();
    std::optional<QColor> background;
    std::optional<QColor> accent;
    QColor markerColour = faded(muted, 0.5);
    QColor numberColour = faded(muted, 0.7);
    if (kind == AiDiffLineType::add) {
        background = argb(style.palette.diffAddedBackground);
        accent = argb(style.palette.diffAddedColor);
    } else if (kind == AiDiffLineType::remove) {
        background = argb(style.palette.diffRemovedBackground);
        accent = argb(style.palette.diffRemovedColor);
    }
    if (accent) {
        markerColour = *accent;
        numberColour = faded(*accent, 0.85);
    }
    const QRectF box(topLeft, QSizeF(width, m_height));
    if (background)
        painter.fillRect(box, *background);
    if (accent)
        painter.fillRect(QRectF(topLeft.x(), topLeft.y(), barWidth, lineBox + 2), *accent);

    double x = topLeft.x() + barWidth;
    if (const std::optional<int> number = shownNumber()) {
        QFont numbers = monospace(style.fontSize);
        painter.setFont(numbers);
        painter.setPen(numberColour);
        const QRectF column(x + 6, topLeft.y() + 1, std::max(0, style.gutterWidth - 6), lineBox);
        // The number is right-aligned, so one too wide for the column would run left over the bar;
        // the clip cuts it there and restore() lifts the clip again. With a gutter of 6 or less
        // the column is empty and no number shows.
        painter.save();
        painter.setClipRect(column);
        painter.drawText(column, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QString::number(*number));
        painter.restore();
    }
    x += style.gutterWidth;
    painter.setFont(monospace(style.fontSize, QFont::DemiBold));
    painter.setPen(markerColour);
    painter.drawText(QRectF(x, topLeft.y() + 1, markerWidth, lineBox), Qt::AlignLeft | Qt::AlignVCenter, marker());
    x += markerWidth;
    painter.setPen(argb(style.palette.foreground));
    m_layout->draw(&painter, QPointF(x, topLeft.y() + 1));
}

// ---- the view ----------------------------------------------------------------------

CodeDiffViewWidget::CodeDiffViewWidget(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change over the hint.
    setMouseTracking(true);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->hide();
    connect(m_scrollBar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

CodeDiffViewWidget::~CodeDiffViewWidget() = default;

void CodeDiffViewWidget::setOptions(Options options)
{
    m_options = std::move(options);
    m_style.filePath = m_options.filePath;
    m_style.fontSize = m_options.fontSize;
    m_style.lineHeight = m_options.lineHeight;
    m_style.palette = m_options.palette;
    m_style.highlight = m_options.highlight;
    m_style.gutterWidth = m_options.gutterWidth.value_or(codeDiffLineNumberGutterWidth(m_options.lines, m_options.fontSize));
    m_rows.clear();
    m_rows.reserve(std::size_t(m_options.lines.size()));
    for (qsizetype index = 0; index < m_options.lines.size(); ++index) {
        QList<IntraLineRange> ranges;
        if (m_options.highlight)
            ranges = IntraLineDiffHelper::rangesForDisplayLine(m_options.lines, index);
        m_rows.emplace_back(m_options.lines.at(index), std::move(ranges), false);
    }
    m_scrollBar->setValue(0);
    updateGeometry();
    updateScrollRange();
    update();
}

QString CodeDiffViewWidget::truncationHintText(int hiddenLineCount)
{
    return QStringLiteral("\u00B7\u00B7\u00B7 %1 more changed line%2")
        .arg(hiddenLineCount)
        .arg(hiddenLineCount == 1 ? QString() : QStringLiteral("s"));
}

QString CodeDiffViewWidget::truncationHintText() const
{
    return showsHint() ? truncationHintText(m_options.hiddenLineCount) : QString();
}

int CodeDiffViewWidget::laidOutRowCount() const
{
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const CodeDiffLineRow& row) { return row.isLaidOut(); }));
}

double CodeDiffViewWidget::hintHeight() const
{
    if (!showsHint())
        return 0;
    const double text = QFontMetricsF(monospace(CustomTextSize::size10())).height();
    return text + (m_options.onExpand ? 4 + 8 : 12);
}

double CodeDiffViewWidget::codeWidth() const
{
    const double bar = m_scrollBar->isVisible() ? m_scrollBar->width() : 0;
    return std::max(1.0, double(width()) - bar);
}

double CodeDiffViewWidget::estimatedRowHeight() const
{
    // Equals the height layout() gives a code row that does not wrap, so rows below such a row do
    // not shift once it is laid out.
    return m_style.fontSize * m_style.lineHeight + 2;
}

double CodeDiffViewWidget::rowHeightNow(int index) const
{
    const CodeDiffLineRow& row = m_rows.at(std::size_t(index));
    return row.isLaidOut() ? row.height() : estimatedRowHeight();
}

double CodeDiffViewWidget::contentHeight() const
{
    double total = hintHeight();
    if (isLazy()) {
        for (int index = 0; index < int(m_rows.size()); ++index)
            total += rowHeightNow(index);
        return total;
    }
    const double w = codeWidth();
    for (CodeDiffLineRow& row : m_rows)
        total += row.layout(w, m_style);
    return total;
}

int CodeDiffViewWidget::heightForWidth(int) const
{
    if (m_rows.empty())
        return 0;
    const double content = contentHeight();
    // Content beyond the maximum is reached by scrolling: 412.3 gives 413 without a maximum and
    // 300 with a maximum of 300.
    if (m_options.maxHeight)
        return int(std::ceil(std::min(content, *m_options.maxHeight)));
    return int(std::ceil(content));
}

QSize CodeDiffViewWidget::sizeHint() const
{
    return {QWidget::sizeHint().width(), heightForWidth(width())};
}

QSize CodeDiffViewWidget::minimumSizeHint() const
{
    return {0, m_rows.empty() ? 0 : heightForWidth(width())};
}

int CodeDiffViewWidget::scrollOffset() const
{
    // A hidden bar can still hold an old value, which must not shift the content.
    return m_scrollBar->isVisible() ? m_scrollBar->value() : 0;
}

void CodeDiffViewWidget::updateScrollRange()
{
    if (!m_options.maxHeight || m_rows.empty()) {
        m_scrollBar->hide();
        return;
    }
    const double content = contentHeight();
    // Rounded up so that the last fraction of the content can be reached: 500.4 in a height of 300
    // gives a range of 0 to 201.
    const int overflow = int(std::ceil(content - height()));
    const bool scrolls = overflow > 0 && height() > 0;
    m_scrollBar->setVisible(scrolls);
    if (!scrolls)
        return;
    m_scrollBar->setGeometry(width() - 8, 0, 8, height());
    m_scrollBar->setPageStep(height());
    m_scrollBar->setSingleStep(int(estimatedRowHeight()));
    m_scrollBar->setRange(0, overflow);
}

QRectF CodeDiffViewWidget::hintRect() const
{
    if (!showsHint())
        return {};
    // The same sum as in paintEvent(), so the clickable area lies where the hint is drawn.
    double y = -scrollOffset();
    for (int index = 0; index < int(m_rows.size()); ++index)
        y += rowHeightNow(index);
    return QRectF(0, y, codeWidth(), hintHeight());
}

void CodeDiffViewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateScrollRange();
}

void CodeDiffViewWidget::wheelEvent(QWheelEvent* event)
{
    if (!m_scrollBar->isVisible()) {
        event->ignore();
        return;
    }
    const int before = m_scrollBar->value();
    // A wheel step of 120 moves the content by 60. The bar keeps its value within the range, so an
    // unchanged value means the end was reached.
    m_scrollBar->setValue(before - event->angleDelta().y() / 2);
    // At an end the outer list scrolls on.
    if (m_scrollBar->value() == before)
        event->ignore();
    else
        event->accept();
}

void CodeDiffViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    const bool overHint = m_options.onExpand && hintRect().contains(event->position());
    setCursor(overHint ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void CodeDiffViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_options.onExpand && hintRect().contains(event->position())) {
        // The action may replace this view's options; run a copy.
        const std::function<void()> expand = m_options.onExpand;
        // Nothing of the view is used after this call.
        expand();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CodeDiffViewWidget::paintEvent(QPaintEvent* event)
{
    if (m_rows.empty())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), argb(m_style.palette.background));
    const double w = codeWidth();
    const QRectF visible = QRectF(event->rect());
    double y = -scrollOffset();
    bool grew = false;
    for (CodeDiffLineRow& row : m_rows) {
        // Rows further down are not touched, so lazy mode does not lay them out yet.
        if (y > visible.bottom())
            break;
        const double estimate = row.isLaidOut() ? row.height() : estimatedRowHeight();
        // Rows above the painted area just add their known or estimated height. With 20 for each
        // row and an offset of 100, a full repaint skips rows 0 to 3 and starts drawing with row 4
        // at y = -20.
        if (y + estimate < visible.top() && isLazy()) {
            y += estimate;
            continue;
        }
        const double before = row.isLaidOut() ? row.height() : estimatedRowHeight();
        const double h = row.layout(w, m_style);
        grew = grew || h != before;
        if (y + h >= visible.top())
            row.paint(painter, QPointF(0, y), w, m_style);
        y += h;
    }
    // If the loop stopped early, y is already below the painted area, so the hint is not drawn
    // from an incomplete sum.
    if (showsHint() && y <= visible.bottom()) {
        const QRectF hint(0, y, w, hintHeight());
        painter.setFont(monospace(CustomTextSize::size10()));
        painter.setPen(ThemeHelper::textMuted.toQColor());
        painter.drawText(hint, Qt::AlignCenter, truncationHintText());
    }
    // Rows that came out taller or shorter than estimated change the content height, and the range
    // of the bar has to follow.
    if (grew && isLazy())
        updateScrollRange();
}
