/*
 * Paints one explorer row in layers: the background for its selected or hovered state, then the
 * label, then a wavy underline if the row is marked with an error. The geometry helpers derive
 * their areas from the row's rectangle, and the label and its underline are shortened by the same
 * rule so that they end together.
 */
#include "widgets/project_editor_view/explorer/explorer_row_shell.h"

#include "infra/theme_helper/theme_helper.h"

#include <QFontMetricsF>
#include <QPainter>

QFont ExplorerRowShell::labelFont(bool selected)
{
    QFont font;
    font.setPixelSize(12);
    font.setWeight(selected ? QFont::DemiBold : QFont::Medium);
    return font;
}

// An error outranks selection, so a selected row with an error keeps the danger colour.
QColor ExplorerRowShell::labelColor(bool selected, IdeDiagnosticMark mark)
{
    if (mark == IdeDiagnosticMark::error)
        return ThemeHelper::danger.toQColor();
    return selected ? ThemeHelper::white.toQColor() : ThemeHelper::text.at(0.8).toQColor();
}

QRectF ExplorerRowShell::leadingRect(const QRectF& rowRect) const
{
    return {rowRect.left() + indent, rowRect.top(), leadingWidth, rowRect.height()};
}

QRectF ExplorerRowShell::labelRect(const QRectF& rowRect) const
{
    const double left = rowRect.left() + indent + leadingWidth + labelGap;
    // Clamped at zero, since a narrow row or deep indent can put the label's left edge beyond its
    // right limit.
    const double width = qMax(0.0, rowRect.right() - rightPadding - left);
    return {left, rowRect.top(), width, rowRect.height()};
}

void ExplorerRowShell::paint(QPainter& painter, const QRectF& rowRect) const
{
    painter.save();
    if (selected) {
        painter.fillRect(rowRect, ThemeHelper::panel.toQColor());
        painter.fillRect(QRectF(rowRect.left(), rowRect.top(), selectionBarWidth, rowRect.height()),
                         ThemeHelper::primary.toQColor());
    } else if (hovered) {
        painter.fillRect(rowRect, ThemeHelper::panel.at(0.35).toQColor());
    }
    // The background stays while renaming, but the label is left out.
    if (renaming) {
        painter.restore();
        return;
    }
    const QFont font = labelFont(selected);
    const QRectF area = labelRect(rowRect);
    const QFontMetricsF metrics(font);
    // Must measure with the font that is drawn: a selected row's heavier weight can change where
    // the text is cut.
    const QString shown = metrics.elidedText(label, Qt::ElideRight, area.width());
    painter.setFont(font);
    painter.setPen(labelColor(selected, mark));
    if (mark != IdeDiagnosticMark::error) {
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        painter.restore();
        return;
    }
    // Text, a 0.5 gap and the 3-px wave, centred together in the row.
    const double textHeight = metrics.height();
    const double stackHeight = textHeight + ExplorerErrorLabel::gap + ExplorerErrorLabel::waveHeight;
    // With a text height of 15 the stack is 18.5 high, so in a 24 px row it starts 2.75 below the
    // top.
    const double top = area.top() + (area.height() - stackHeight) / 2.0;
    painter.drawText(QRectF(area.left(), top, area.width(), textHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
    const double wave = ExplorerErrorLabel::underlineWidth(label, font, area.width());
    ExplorerWavyUnderline::paint(painter, QPointF(area.left(), top + textHeight + ExplorerErrorLabel::gap), wave,
                                 labelColor(selected, mark));
    painter.restore();
}

// Takes the full label and shortens it itself, so the wave spans the visible text including its
// ellipsis, never more than the available width.
double ExplorerErrorLabel::underlineWidth(const QString& label, const QFont& font, double available)
{
    if (available <= 0)
        return 0.0;
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(label, Qt::ElideRight, available);
    return qBound(0.0, metrics.horizontalAdvance(shown), available);
}

QPainterPath ExplorerWavyUnderline::path(double width, double height)
{
    QPainterPath out;
    if (width <= 0)
        return out;
    const double mid = height / 2.0;
    out.moveTo(0, mid);
    double x = 0;
    bool up = true;
    // Each pass adds one arc, alternating above and below the middle, and the last is cut to fit:
    // a width of 10 with segments of 4 gives arcs ending at 4, 8 and 10. The segment must be
    // positive or x would not advance.
    while (x < width) {
        const double next = qMin(x + segment, width);
        const double control = (x + next) / 2.0;
        // A quadratic curve reaches only halfway to its control point, so a full arc peaks at half
        // the amplitude.
        out.quadTo(control, up ? mid - amplitude : mid + amplitude, next, mid);
        up = !up;
        x = next;
    }
    return out;
}

void ExplorerWavyUnderline::paint(QPainter& painter, const QPointF& topLeft, double width, const QColor& color)
{
    const QPainterPath wave = path(width, ExplorerErrorLabel::waveHeight);
    if (wave.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The path starts at the origin, so the painter is moved instead; the save and restore keep
    // this from the caller.
    painter.translate(topLeft);
    painter.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(wave);
    painter.restore();
}
