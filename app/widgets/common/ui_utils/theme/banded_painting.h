#pragma once
// Painting in bands of rows. The raster engine blends an antialiased fill or
// outline of more than about a hundred spans in pieces on the global thread
// pool and waits for them, which on a busy processor costs two thread switches
// a piece. The same drawing clipped to one band of rows at a time is blended
// at once, band by band, to the same pixels (the page fade of OrvaneNavigator
// fills its cover the same way).

#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace BandedPainting {

// Runs `draw` once for each band of `rows` rows of `area` (a widget's exposed
// rectangle), with the painter clipped to that band as well as to its own
// clip; the painter's state is as before afterwards.
template <typename Draw>
void draw(QPainter& painter, const QRect& area, int rows, Draw&& draw)
{
    const int step = std::max(1, rows);
    for (int top = area.top(); top <= area.bottom(); top += step) {
        painter.save();
        painter.setClipRect(QRect(area.left(), top, area.width(), std::min(step, area.bottom() + 1 - top)),
                            Qt::IntersectClip);
        draw();
        painter.restore();
    }
}

// The whole device rows one logical row of `painter` covers: 1 under a
// translation by whole pixels, N under a further scale by a whole N (a
// device pixel ratio of 2, say); 0 when a band's edges would not fall on
// pixel edges (a rotation, a fractional offset or scale), where clipping to
// bands could change the pixels.
inline int deviceRowsPerRow(const QPainter& painter)
{
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxScale)
        return 0;
    const auto whole = [](qreal value) { return std::abs(value - std::round(value)) < 1e-9; };
    const qreal scale = transform.m22();
    if (!whole(transform.dx()) || !whole(transform.dy()) || !whole(transform.m11()) || !whole(scale) || scale < 1
        || transform.m11() < 1)
        return 0;
    return int(std::round(scale));
}

// Runs `draw`, a drawing that lies within `bounds` (in the painter's logical
// coordinates, pens included), in bands of about `rows` device rows when it is
// taller than one band and the painter's transform keeps bands on pixel
// edges; otherwise at once. The pixels are the same either way.
template <typename Draw>
void drawInBands(QPainter& painter, const QRectF& bounds, int rows, Draw&& draw)
{
    const int perRow = deviceRowsPerRow(painter);
    QRect area = bounds.toAlignedRect().adjusted(-1, -1, 1, 1);
    if (perRow > 0 && painter.hasClipping())
        area &= painter.clipBoundingRect().toAlignedRect();
    const int step = perRow > 0 ? std::max(1, rows / perRow) : 0;
    if (step == 0 || area.height() <= step) {
        draw();
        return;
    }
    BandedPainting::draw(painter, area, step, draw);
}

} // namespace BandedPainting
