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

// drawInBands bands a drawing only where its bands fall on pixel edges: under
// a translation by whole pixels and a whole scale (a device pixel ratio of 2)
// it bands, under a fractional offset, a fractional scale or a rotation it
// draws at once; the pixels are those of one drawing in every case, an
// exposed area smaller than the shape and a shape too short to band included.
TEST(BandedPainting, BandsInTheirBoundsOnlyWhereTheyKeepThePixels)
{
    const QSize size(240, 200);
    const QRectF field(6.5, 4.25, 180, 120);
    const auto shape = [field](QPainter& painter) {
        QPainterPath path;
        path.addRoundedRect(field, 12, 12);
        painter.setBrush(QColor(52, 58, 80, 200));
        painter.setPen(QPen(QColor(140, 150, 190), 1.5));
        painter.drawPath(path);
    };
    const struct {
        const char* name;
        QTransform transform;
        QRect clip; // none when empty
        QRectF bounds;
        bool bands; // whether the painter's transform lets it band
    } cases[] = {
        {"no transform", {}, {}, field.adjusted(-1, -1, 1, 1), true},
        {"whole-pixel offset", QTransform::fromTranslate(9, 17), {}, field.adjusted(-1, -1, 1, 1), true},
        {"an exposed part of it", QTransform::fromTranslate(2, 3), QRect(20, 30, 90, 41), field.adjusted(-1, -1, 1, 1), true},
        {"device pixel ratio 2", QTransform::fromScale(2, 2).translate(-40, -30), {}, field.adjusted(-1, -1, 1, 1), true},
        {"fractional offset", QTransform::fromTranslate(0.5, 0.25), {}, field.adjusted(-1, -1, 1, 1), false},
        {"fractional scale", QTransform::fromScale(1.25, 1.25), {}, field.adjusted(-1, -1, 1, 1), false},
        {"rotated", QTransform().rotate(7), {}, field.adjusted(-1, -1, 1, 1), false},
    };
    for (const auto& c : cases) {
        const auto paintedWith = [&](bool banded) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(20, 22, 30));
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setTransform(c.transform);
            if (!c.clip.isEmpty())
                painter.setClipRect(c.clip);
            if (banded)
                BandedPainting::drawInBands(painter, c.bounds, 16, [&] { shape(painter); });
            else
                shape(painter);
            painter.fillRect(QRect(0, 0, 30, 3), QColor(200, 90, 40, 120));
            return image;
        };
        QImage probe(size, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&probe);
        painter.setTransform(c.transform);
        EXPECT_EQ(BandedPainting::deviceRowsPerRow(painter) > 0, c.bands) << c.name;
        EXPECT_EQ(paintedWith(true), paintedWith(false)) << c.name;
    }
}
