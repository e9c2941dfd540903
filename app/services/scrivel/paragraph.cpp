/*
 * Lays one editor text out with QTextLayout, once, in the constructor, and answers later geometry
 * questions from the finished layout. Row n covers y from n to n + 1 line heights; the range boxes
 * and the hit test both compute rows from that rule rather than from glyph metrics. The true text
 * length is kept beside the layout, because the space that stands in for an empty text must not
 * surface as an offset.
 */
#include "services/scrivel/paragraph.h"

#include <QFontMetricsF>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <cmath>

QFont ScrivelParagraph::editorFont()
{
    QFont font(QStringLiteral("JetBrains Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(int(fontPixelSize));
    return font;
}

ScrivelParagraph::ScrivelParagraph(
    const QString& text, const Style& style, double width, const QList<QTextLayout::FormatRange>& formats)
    : m_layout(std::make_unique<QTextLayout>(text.isEmpty() ? QStringLiteral(" ") : text, style.font))
    , m_lineHeight(style.lineHeight)
    , m_width(width)
    , m_color(style.color)
    , m_textLength(int(text.size()))
{
    QTextOption option;
    option.setWrapMode(std::isfinite(width) ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    if (!formats.isEmpty())
        m_layout->setFormats(formats);

    // QTextLayout accepts createLine() only between beginLayout() and endLayout(); an invalid line
    // marks the end of the text.
    m_layout->beginLayout();
    int row = 0;
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine(), ++row) {
        // A line only knows its ascent once it has a width; without a wrap
        // width it gets one no text line reaches.
        line.setLineWidth(std::isfinite(width) ? width : 1e7);
        // Centre the glyph box in its row so that rows stack at exact
        // multiples of the line height.
        const double glyphHeight = line.ascent() + line.descent();
        // With a line height of 21.45 and a glyph height of 17, row 1 lands at 21.45 + 2.225 =
        // 23.675. A font taller than the row gives a negative inset and overhangs both edges
        // equally.
        line.setPosition(QPointF(0, row * m_lineHeight + (m_lineHeight - glyphHeight) / 2));
        m_maxIntrinsicWidth = std::max(m_maxIntrinsicWidth, line.naturalTextWidth());
    }
    m_layout->endLayout();
    m_rows = std::max(1, row);
    if (std::isfinite(width)) {
        // The widest unbroken width is what the line would take without a
        // wrap width.
        QFontMetricsF metrics(style.font);
        m_maxIntrinsicWidth = std::max(m_maxIntrinsicWidth, metrics.horizontalAdvance(m_layout->text()));
    }
}

ScrivelParagraph::~ScrivelParagraph() = default;

QList<QRectF> ScrivelParagraph::getBoxesForRange(int start, int end) const
{
    QList<QRectF> boxes;
    // Clamping to the true length makes an empty text yield no boxes, although its layout holds
    // one space.
    start = std::clamp(start, 0, m_textLength);
    end = std::clamp(end, 0, m_textLength);
    if (start >= end)
        return boxes;
    for (int row = 0; row < m_layout->lineCount(); ++row) {
        const QTextLine line = m_layout->lineAt(row);
        const int rowStart = line.textStart();
        const int rowEnd = rowStart + line.textLength();
        const int from = std::max(start, rowStart);
        const int to = std::min(end, rowEnd);
        if (from >= to)
            continue;
        double left = line.cursorToX(from);
        double right = line.cursorToX(to);
        // In a right-to-left run the later index can lie further left, and QRectF needs its edges
        // in order.
        if (right < left)
            std::swap(left, right);
        boxes.append(QRectF(QPointF(left, row * m_lineHeight), QPointF(right, (row + 1) * m_lineHeight)));
    }
    return boxes;
}

int ScrivelParagraph::getPositionForOffset(QPointF point) const
{
    if (m_textLength == 0 || m_layout->lineCount() == 0)
        return 0;
    // A y of 50 at 21.45 per row gives row 2; points above or below the text fall to the first or
    // last row.
    const int row = std::clamp(int(std::floor(point.y() / m_lineHeight)), 0, m_layout->lineCount() - 1);
    const QTextLine line = m_layout->lineAt(row);
    return std::clamp(line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters), 0, m_textLength);
}
