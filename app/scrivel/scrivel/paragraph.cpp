#include "scrivel/scrivel/paragraph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>
#include <QTextOption>

#include <cmath>

QFont ScrivelParagraph::editorFont()
{
    QFont font(QStringLiteral("JetBrains Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(int(kFontPixelSize));
    return font;
}

ScrivelParagraph::ScrivelParagraph(
    const QString& text, const Style& style, double width, const QList<QTextLayout::FormatRange>& formats)
    : m_layout(std::make_unique<QTextLayout>(text.isEmpty() ? QStringLiteral(" ") : text, style.font))
    , m_lineHeight(style.lineHeight)
    , m_width(width)
    , m_color(style.color)
{
    QTextOption option;
    option.setWrapMode(std::isfinite(width) ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    if (!formats.isEmpty())
        m_layout->setFormats(formats);

    m_layout->beginLayout();
    int row = 0;
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine(), ++row) {
        // A line only knows its ascent once it has a width; without a wrap
        // width it gets one no text line reaches.
        line.setLineWidth(std::isfinite(width) ? width : 1e7);
        // Centre the glyph box in its row so that rows stack at exact
        // multiples of the line height.
        const double glyphHeight = line.ascent() + line.descent();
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

void ScrivelParagraph::paint(QPainter& painter, QPointF topLeft) const
{
    painter.save();
    painter.setPen(m_color);
    m_layout->draw(&painter, topLeft);
    painter.restore();
}
