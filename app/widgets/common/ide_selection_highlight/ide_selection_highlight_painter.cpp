/*
 * Asks the geometry code for the outline paths of the boxes and fills each in one colour.
 */
#include "widgets/common/ide_selection_highlight/ide_selection_highlight_painter.h"

#include <QPainter>

void IdeSelectionHighlightPainter::paint(QPainter* painter, const QList<TextBox>& boxes, const QColor& color,
                                         bool forceSingleGroup)
{
    if (boxes.isEmpty())
        return;
    const QList<QPainterPath> paths = IdeSelectionGeometry::highlightPaths(boxes, forceSingleGroup);
    // Keeps the antialiasing hint from leaking into the caller's later drawing.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    for (const QPainterPath& path : paths)
        painter->fillPath(path, color);
    painter->restore();
}
