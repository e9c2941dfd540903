#pragma once
// Draws a text selection in the editor style: one filled, rounded shape per
// group of touching lines (see IdeSelectionGeometry), anti-aliased, in one
// colour. Text fields, the code editor and static text call it.

#include "infra/ide_selection_highlight/ide_selection_geometry.h"

#include <QColor>

class QPainter;

class IdeSelectionHighlightPainter {
public:
    // `boxes` are in the painter's coordinates; nothing is drawn for none.
    // `forceSingleGroup` makes all lines one shape even across gaps.
    static void paint(QPainter* painter, const QList<TextBox>& boxes, const QColor& color,
                      bool forceSingleGroup = false);
};
