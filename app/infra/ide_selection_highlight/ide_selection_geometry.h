#pragma once
// Geometry of the editor-style selection highlight: the selection's text boxes
// become one filled shape per group of touching lines, slightly larger than the
// text, with rounded outer corners and rounded inner corners where the lines'
// lengths step.
//
// Pipeline: boxes -> lines (boxes of one visual line merged) -> groups (lines
// closer than 0.4 of the line pitch) -> per group: close the gaps between
// lines, grow each line by 1 px, then either one rounded rectangle or the
// stepped outline polygon with its straight-through vertices dropped and its
// right-angle corners turned into arcs of radius at most 5.
//
// Coordinates are logical pixels with y pointing down; the outline runs
// clockwise on screen.

#include <Qt>

#include <QList>
#include <QPainterPath>
#include <QPointF>

// A rectangle kept as its four edges, so merged and adjusted edges stay exact.
struct EdgeRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool operator==(const EdgeRect&) const = default;
};

// One box of a text selection; the direction is carried along, not drawn.
struct TextBox {
    EdgeRect rect;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool operator==(const TextBox&) const = default;
};

namespace IdeSelectionGeometry {

inline constexpr double cornerRadius = 5.0;
inline constexpr double padding = 1.0;

QList<EdgeRect> mergeBoxesByLine(const QList<TextBox>& boxes);
double estimateLinePitch(const QList<EdgeRect>& lines);
QList<QList<EdgeRect>> groupConnectedLines(const QList<EdgeRect>& lines);
QList<EdgeRect> normalizeLineRects(QList<EdgeRect> rects);
QList<EdgeRect> padLineRects(QList<EdgeRect> rects);
QList<QPointF> perimeterVertices(const QList<EdgeRect>& rects);
QList<QPointF> simplifyCollinearVertices(const QList<QPointF>& vertices);
bool isRightAngleTurn(QPointF a, QPointF b);
QPainterPath pathFromVertices(const QList<QPointF>& vertices);

// The filled shapes for a selection, one per group (all lines in one group
// with `forceSingleGroup`); none for no boxes.
QList<QPainterPath> highlightPaths(const QList<TextBox>& boxes, bool forceSingleGroup = false);

} // namespace IdeSelectionGeometry
