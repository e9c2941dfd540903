#include "widgets/common/ui_utils/theme/banded_painting.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Drawing = std::function<void(QPainter&)>;

// `drawing` painted over one colour into an image of `size`, whole or in bands
// of `rows` rows of `area`, with `clip` (when set) as the painter's own clip.
QImage painted(QSize size, const Drawing& drawing, const QRect& area, int rows, const QPainterPath& clip)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 22, 30));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(area);
    if (!clip.isEmpty())
        painter.setClipPath(clip, Qt::IntersectClip);
    if (rows > 0)
        BandedPainting::draw(painter, area, rows, [&] { drawing(painter); });
    else
        drawing(painter);
    // The painter's own state is as before: a later drawing keeps its clip.
    painter.fillRect(QRect(0, 0, size.width(), 3), QColor(200, 90, 40, 120));
    return image;
}

} // namespace

// The shapes that go through the thread pool when drawn whole (a tall
// antialiased fill, a dashed outline, a thin circle) come out the same in
// bands: band heights that do and do not divide the area, an exposed area that
// starts below the top, and a clip of the painter's own.
TEST(BandedPainting, BandsPaintTheSamePixelsAsOneDrawing)
{
    const QSize size(251, 303);
    const Drawing dashedCard = [](QPainter& painter) {
        painter.setBrush(QColor(40, 44, 58));
        painter.setPen(QPen(QColor(90, 96, 120), 1.0, Qt::DashLine));
        painter.drawRoundedRect(QRectF(0.5, 0.5, 250, 302), 16, 16);
    };
    const Drawing ring = [](QPainter& painter) {
        QPainterPath circle;
        circle.addEllipse(QRectF(3, 5, 38, 38));
        painter.fillPath(circle, QColor(240, 110, 40, 60));
        painter.setPen(QPen(QColor(120, 120, 130), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(3, 5, 38, 38));
    };
    QPainterPath ownClip;
    ownClip.addEllipse(QRectF(10, 10, 200, 260));
    const struct {
        const char* name;
        Drawing drawing;
        QRect area;
        int rows;
        QPainterPath clip;
    } cases[] = {
        {"card, 32-row bands", dashedCard, QRect(QPoint(0, 0), size), 32, {}},
        {"card, bands that do not divide it", dashedCard, QRect(QPoint(0, 0), size), 7, {}},
        {"card, an exposed part lower down", dashedCard, QRect(17, 41, 200, 150), 32, {}},
        {"card under a clip of its own", dashedCard, QRect(QPoint(0, 0), size), 32, ownClip},
        {"ring, 8-row bands", ring, QRect(QPoint(0, 0), size), 8, {}},
        {"ring, one-row bands", ring, QRect(0, 0, 60, 60), 1, {}},
    };
    for (const auto& c : cases) {
        const QImage whole = painted(size, c.drawing, c.area, 0, c.clip);
        const QImage banded = painted(size, c.drawing, c.area, c.rows, c.clip);
        EXPECT_EQ(banded, whole) << c.name;
    }
}
