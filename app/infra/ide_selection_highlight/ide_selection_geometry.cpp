/*
 * Turns the boxes of selected text into rounded outlines, one for each block of neighbouring
 * lines. highlightPaths() runs the whole chain: boxes are merged into one rectangle per visual
 * line, lines are grouped by their gaps, and each group is made seamless, padded, traced clockwise
 * and drawn with rounded corners. The steps share no state, but each relies on the top-to-bottom
 * order that the first one sets up. Coordinates are those of the screen, with y growing downwards.
 */
#include "infra/ide_selection_highlight/ide_selection_geometry.h"

#include <algorithm>
#include <cmath>

namespace IdeSelectionGeometry {

namespace {
// Boxes whose vertical centres differ by less than this share of the taller
// box are on one visual line (mixed fonts, emoji).
constexpr double sameLineCentreShare = 0.35;
// Lines closer than this share of the pitch belong to one shape.
constexpr double groupGapShare = 0.4;
constexpr double defaultPitch = 20.0;
constexpr double gapEpsilon = 0.01;
// Right or left edges that differ by no more than this count as flush, so rounding noise between
// lines makes no tiny steps.
constexpr double stepTolerance = 0.5;
constexpr double turnEpsilon = 0.01;
// Corners with a shorter edge are drawn sharp, which also keeps the division by the edge length
// away from zero.
constexpr double minCornerSegment = 0.001;

double centreY(const EdgeRect& rect)
{
    return (rect.top + rect.bottom) / 2.0;
}

double cross(QPointF a, QPointF b)
{
    return a.x() * b.y() - a.y() * b.x();
}

double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}
} // namespace

QList<EdgeRect> mergeBoxesByLine(const QList<TextBox>& boxes)
{
    QList<TextBox> sorted = boxes;
    // Sorting by top brings the boxes of one line next to each other, so the loop below needs to
    // compare a box with the latest line only.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TextBox& a, const TextBox& b) {
        if (a.rect.top != b.rect.top)
            return a.rect.top < b.rect.top;
        return a.rect.left < b.rect.left;
    });

    QList<QList<EdgeRect>> lines;
    for (const TextBox& box : sorted) {
        if (!lines.isEmpty()) {
            // The comparison is with the line's first box, not its latest, so a line cannot drift
            // downwards box by box. With boxes 20 high the limit is 7: centres 10 and 16 share a
            // line, but 22 starts a new one, being 12 away from the first.
            const EdgeRect& first = lines.last().first();
            const double lineHeight = std::max(box.rect.height(), first.height());
            if (std::abs(centreY(box.rect) - centreY(first)) < sameLineCentreShare * lineHeight) {
                lines.last().append(box.rect);
                continue;
            }
        }
        lines.append({box.rect});
    }

    QList<EdgeRect> merged;
    merged.reserve(lines.size());
    for (const QList<EdgeRect>& line : lines) {
        EdgeRect bounds = line.first();
        for (const EdgeRect& rect : line) {
            bounds.left = std::min(bounds.left, rect.left);
            bounds.top = std::min(bounds.top, rect.top);
            bounds.right = std::max(bounds.right, rect.right);
            bounds.bottom = std::max(bounds.bottom, rect.bottom);
        }
        merged.append(bounds);
    }
    return merged;
}

double estimateLinePitch(const QList<EdgeRect>& lines)
{
    if (lines.isEmpty())
        return defaultPitch;
    // One line has no distance to a neighbour, so its height stands in for the pitch.
    if (lines.size() == 1)
        return lines.first().height();
    QList<double> distances;
    distances.reserve(lines.size() - 1);
    for (qsizetype i = 1; i < lines.size(); ++i)
        distances.append(lines[i].top - lines[i - 1].top);
    std::sort(distances.begin(), distances.end());
    // The median keeps one large gap from stretching the pitch: distances 20, 20 and 60 give 20.
    // For an even count it is the upper of the two middle values.
    return distances[distances.size() / 2];
}

QList<QList<EdgeRect>> groupConnectedLines(const QList<EdgeRect>& lines)
{
    QList<QList<EdgeRect>> groups;
    if (lines.isEmpty())
        return groups;
    const double maxGap = groupGapShare * estimateLinePitch(lines);
    groups.append({lines.first()});
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Overlapping lines have a negative gap and so stay together. At a pitch of 20 the limit
        // is 8: a bottom at 18 and the next top at 24 join, a top at 30 starts a new group.
        if (lines[i].top - lines[i - 1].bottom <= maxGap)
            groups.last().append(lines[i]);
        else
            groups.append({lines[i]});
    }
    return groups;
}

QList<EdgeRect> normalizeLineRects(QList<EdgeRect> rects)
{
    for (qsizetype i = 1; i < rects.size(); ++i) {
        EdgeRect& upper = rects[i - 1];
        EdgeRect& lower = rects[i];
        const double gap = lower.top - upper.bottom;
        if (gap != 0.0 && std::abs(gap) > gapEpsilon) {
            // Both edges move to the middle, whether the lines are apart or overlap: a bottom at
            // 18 and a top at 22 both become 20, and so do 22 and 18. The outer top and bottom of
            // the group stay as they are.
            const double middle = upper.bottom + gap / 2.0;
            upper.bottom = middle;
            lower.top = middle;
        }
    }
    return rects;
}

QList<EdgeRect> padLineRects(QList<EdgeRect> rects)
{
    // Neighbouring rectangles overlap by twice the padding afterwards. That does no harm, as the
    // outline takes the height of each step from the lower line alone.
    for (EdgeRect& rect : rects) {
        rect.left -= padding;
        rect.top -= padding;
        rect.right += padding;
        rect.bottom += padding;
    }
    return rects;
}

QList<QPointF> perimeterVertices(const QList<EdgeRect>& rects)
{
    QList<QPointF> vertices;
    if (rects.isEmpty())
        return vertices;
    const EdgeRect& first = rects.first();
    const EdgeRect& last = rects.last();
    vertices.append({first.left, first.top});
    vertices.append({first.right, first.top});
    // Down the right side; each step lies on the top edge of the lower line.
    for (qsizetype i = 1; i < rects.size(); ++i) {
        const EdgeRect& upper = rects[i - 1];
        const EdgeRect& lower = rects[i];
        // A lower line ending at 60 under one ending at 100, with its top at 20, adds (100, 20)
        // and (60, 20): down the upper line's side, then inwards.
        if (std::abs(upper.right - lower.right) > stepTolerance) {
            vertices.append({upper.right, lower.top});
            vertices.append({lower.right, lower.top});
        }
    }
    vertices.append({last.right, last.bottom});
    vertices.append({last.left, last.bottom});
    // Up the left side.
    for (qsizetype i = rects.size() - 1; i >= 1; --i) {
        const EdgeRect& lower = rects[i];
        const EdgeRect& upper = rects[i - 1];
        if (std::abs(lower.left - upper.left) > stepTolerance) {
            vertices.append({lower.left, lower.top});
            vertices.append({upper.left, lower.top});
        }
    }
    return vertices;
}

QList<QPointF> simplifyCollinearVertices(const QList<QPointF>& vertices)
{
    if (vertices.size() < 3)
        return vertices;
    QList<QPointF> kept;
    const qsizetype count = vertices.size();
    for (qsizetype i = 0; i < count; ++i) {
        // The indices wrap around, so the first and last vertices are judged as corners of a
        // closed outline too. Neighbours come from the input list, not from the vertices kept so
        // far.
        const QPointF previous = vertices[(i + count - 1) % count];
        const QPointF next = vertices[(i + 1) % count];
        const QPointF a = vertices[i] - previous;
        const QPointF b = next - vertices[i];
        // The cross product of the two edges is zero when they run along one line: (0, 0), (10,
        // 0), (20, 0) gives 10 * 0 - 0 * 10, and the middle point goes.
        if (std::abs(cross(a, b)) >= turnEpsilon)
            kept.append(vertices[i]);
    }
    return kept;
}

bool isRightAngleTurn(QPointF a, QPointF b)
{
    if (std::abs(cross(a, b)) < turnEpsilon)
        return false;
    const bool horizontalThenVertical = std::abs(a.y()) < turnEpsilon && std::abs(b.x()) < turnEpsilon;
    const bool verticalThenHorizontal = std::abs(a.x()) < turnEpsilon && std::abs(b.y()) < turnEpsilon;
    return horizontalThenVertical || verticalThenHorizontal;
}

QPainterPath pathFromVertices(const QList<QPointF>& vertices)
{
    QPainterPath path;
    const qsizetype count = vertices.size();
    if (count < 3)
        return path;
    for (qsizetype i = 0; i < count; ++i) {
        const QPointF vertex = vertices[i];
        const QPointF a = vertex - vertices[(i + count - 1) % count];
        const QPointF b = vertices[(i + 1) % count] - vertex;
        const double lengthA = length(a);
        const double lengthB = length(b);
        if (isRightAngleTurn(a, b) && lengthA >= minCornerSegment && lengthB >= minCornerSegment) {
            // A corner uses at most half of each edge, so the arcs at both ends of an edge cannot
            // overlap: an edge 6 long leaves each of them 3.
            const double r = std::min({lengthA / 2.0, lengthB / 2.0, cornerRadius});
            const QPointF unitA = a / lengthA;
            const QPointF unitB = b / lengthB;
            const QPointF start = vertex - unitA * r;
            // The outline begins where the first corner's arc starts, not at the vertex;
            // closeSubpath() later draws the last edge back to this point.
            if (i == 0)
                path.moveTo(start);
            else
                path.lineTo(start);
            // A quarter circle from `start` to vertex + unitB * r, centred r along
            // b from the start. Qt's angles grow counter-clockwise on screen, so
            // a clockwise (outer) corner sweeps -90 degrees, an inner one +90.
            const QPointF centre = start + unitB * r;
            const QPointF fromCentre = start - centre;
            // y is negated because it grows downwards while the angles count upwards. At a top
            // right corner the start lies straight above the centre, giving 90 degrees, and the
            // sweep of -90 ends at 0, on the right side.
            const double startAngle = std::atan2(-fromCentre.y(), fromCentre.x()) * 180.0 / M_PI;
            const double sweep = cross(a, b) > 0.0 ? -90.0 : 90.0;
            path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), startAngle, sweep);
        } else if (i == 0) {
            path.moveTo(vertex);
        } else {
            path.lineTo(vertex);
        }
    }
    path.closeSubpath();
    return path;
}

QList<QPainterPath> highlightPaths(const QList<TextBox>& boxes, bool forceSingleGroup)
{
    QList<QPainterPath> paths;
    if (boxes.isEmpty())
        return paths;
    const QList<EdgeRect> lines = mergeBoxesByLine(boxes);
    // A forced single group skips the gap test, so even distant lines form one shape; normalizing
    // then stretches them until they meet.
    const QList<QList<EdgeRect>> groups = forceSingleGroup ? QList<QList<EdgeRect>>{lines} : groupConnectedLines(lines);
    for (const QList<EdgeRect>& group : groups) {
        // Normalizing has to come before padding: the other way round, it would take the overlap
        // made by the padding for one to be closed.
        const QList<EdgeRect> rects = padLineRects(normalizeLineRects(group));
        if (rects.size() == 1) {
            const EdgeRect& rect = rects.first();
            // Limiting the radius to half of each side keeps the corners of a narrow or low box
            // from running into each other.
            const double r = std::min({rect.width() / 2.0, rect.height() / 2.0, cornerRadius});
            QPainterPath path;
            path.addRoundedRect(QRectF(rect.left, rect.top, rect.width(), rect.height()), r, r);
            paths.append(path);
        } else {
            paths.append(pathFromVertices(simplifyCollinearVertices(perimeterVertices(rects))));
        }
    }
    return paths;
}

} // namespace IdeSelectionGeometry
