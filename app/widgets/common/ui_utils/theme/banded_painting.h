#pragma once
// Painting in bands of rows. The raster engine blends an antialiased fill or
// outline of more than about a hundred spans in pieces on the global thread
// pool and waits for them, which on a busy processor costs two thread switches
// a piece. The same drawing clipped to one band of rows at a time is blended
// at once, band by band, to the same pixels (the page fade of OrvaneNavigator
// fills its cover the same way).

#include <QPainter>
#include <QRect>

#include <algorithm>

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

} // namespace BandedPainting
