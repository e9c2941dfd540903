/*
 * Draws a signed count centred on a rounded ground and sizes itself to that text. setCount()
 * stores the values, then asks the layout for a new size and the widget for a repaint; text,
 * colours and font are worked out from the stored values when needed.
 */
#include "widgets/common/diff/code_diff_count_badge.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double groundRadius = 4;
constexpr int insetX = 5;
constexpr int insetY = 1;

} // namespace

CodeDiffCountBadge::CodeDiffCountBadge(int count, const CodeEditorThemePalette& palette, bool additions,
                                       QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCount(count, palette, additions);
}

void CodeDiffCountBadge::setCount(int count, const CodeEditorThemePalette& palette, bool additions)
{
    m_count = count;
    m_palette = palette;
    m_additions = additions;
    updateGeometry();
    update();
}

QString CodeDiffCountBadge::text() const
{
    return (m_additions ? QStringLiteral("+") : QStringLiteral("-")) + QString::number(m_count);
}

QColor CodeDiffCountBadge::textColor() const
{
    return QColor::fromRgba(m_additions ? m_palette.diffAddedColor : m_palette.diffRemovedColor);
}

QColor CodeDiffCountBadge::groundColor() const
{
    return QColor::fromRgba(m_additions ? m_palette.diffAddedBackground : m_palette.diffRemovedBackground);
}

// Shared by sizeHint() and paintEvent(): with two different fonts the measured box would no longer
// fit the drawn text.
QFont CodeDiffCountBadge::badgeFont() const
{
    QFont badge = font();
    badge.setPixelSize(10);
    badge.setWeight(QFont::DemiBold);
    return badge;
}

QSize CodeDiffCountBadge::sizeHint() const
{
    const QFontMetrics metrics(badgeFont());
    // Text 18 px wide in a font 13 px high gives a badge of 28 x 15.
    return {metrics.horizontalAdvance(text()) + 2 * insetX, metrics.height() + 2 * insetY};
}

void CodeDiffCountBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath ground;
    ground.addRoundedRect(QRectF(rect()), groundRadius, groundRadius);
    painter.fillPath(ground, groundColor());
    painter.setFont(badgeFont());
    painter.setPen(textColor());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
