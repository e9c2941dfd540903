/*
 * Reads a widget's solid ground from its palette; a window always gives an answer, so a walk up
 * the parents ends there.
 */
#include "widgets/common/filled_ground.h"

#include <QWidget>

std::optional<QColor> filledGroundOf(const QWidget& widget)
{
    const QBrush brush = widget.palette().brush(widget.backgroundRole());
    if (widget.autoFillBackground() && brush.style() != Qt::NoBrush && brush.isOpaque())
        return brush.color();
    if (widget.isWindow())
        return widget.autoFillBackground() ? brush.color() : widget.palette().color(QPalette::Window);
    return std::nullopt;
}
