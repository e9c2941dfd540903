/*
 * Paints the hexagon badge for a changed file, either through a caller's painter or in the small
 * widget at the end. The painting goes in layers from back to front: a blurred outline made in an
 * image of its own, a faint fill, the sharp edge and then the sign for the kind of change. Lengths
 * are fractions of the box's size, so the badge scales with it, except for the blur, which has a
 * fixed logical width.
 */
#include "widgets/project_editor_view/cloud_sync/cloud_sync_change_kind_icon.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The corners start at the top and go round in steps of 60 degrees. In an 18 by 18 box the radius
// is 7.56 and the first corner is (9, 1.44), which leaves room for half the edge's width.
QPainterPath hexagon(double w, double h)
{
    QPainterPath path;
    const double radius = 0.42 * w;
    for (int i = 0; i < 6; ++i) {
        const double angle = (-90.0 + 60.0 * i) * std::numbers::pi / 180.0;
        const QPointF corner(w / 2 + radius * std::cos(angle), h / 2 + radius * std::sin(angle));
        if (i == 0)
            path.moveTo(corner);
        else
            path.lineTo(corner);
    }
    path.closeSubpath();
    return path;
}

// A separable Gaussian blur of a premultiplied image.
void blur(QImage& image, double sigma)
{
    // Weights beyond three sigma hardly count. A sigma of 1.4 gives 4.2, rounded up to 5, so the
    // kernel has 11 weights.
    const int radius = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<double> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
    // The weights must add up to one, or the blur would change the overall strength of the glow.
    for (double& k : kernel)
        k /= sum;
    const int width = image.width();
    const int height = image.height();
    // Blurring in place would read pixels already blurred, so the two passes go from image to pass
    // and back.
    QImage pass(image.size(), image.format());
    const auto run = [&](const QImage& from, QImage& to, bool across) {
        for (int y = 0; y < height; ++y) {
            auto* out = reinterpret_cast<QRgb*>(to.scanLine(y));
            for (int x = 0; x < width; ++x) {
                double a = 0, r = 0, g = 0, b = 0;
                for (int i = -radius; i <= radius; ++i) {
                    // Beyond the border the nearest edge pixel is used again, which keeps the sum
                    // of the weights at one.
                    const int sx = across ? std::clamp(x + i, 0, width - 1) : x;
                    const int sy = across ? y : std::clamp(y + i, 0, height - 1);
                    const QRgb p = reinterpret_cast<const QRgb*>(from.constScanLine(sy))[sx];
                    const double k = kernel[i + radius];
                    a += qAlpha(p) * k;
                    r += qRed(p) * k;
                    g += qGreen(p) * k;
                    b += qBlue(p) * k;
                }
                out[x] = qRgba(int(std::lround(r)), int(std::lround(g)), int(std::lround(b)), int(std::lround(a)));
            }
        }
    };
    // Two one-dimensional passes take 22 samples per pixel for a radius of 5, where a square
    // kernel would take 121.
    run(image, pass, true);
    run(pass, image, false);
}

} // namespace

PaletteColor cloudSyncChangeKindColor(CloudPushFileChangeKind kind)
{
    switch (kind) {
    case CloudPushFileChangeKind::added:
        return OrvanePalette::done;
    case CloudPushFileChangeKind::deleted:
        return OrvanePalette::danger;
    case CloudPushFileChangeKind::modified:
        break;
    }
    return OrvanePalette::amber;
}

void paintCloudSyncChangeKind(QPainter& painter, const QRectF& box, CloudPushFileChangeKind kind)
{
    const PaletteColor colour = cloudSyncChangeKindColor(kind);
    const double w = box.width();
    const double h = box.height();
    const QPainterPath shape = hexagon(w, h);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());

    // The glow: the outline, blurred, drawn on a layer of its own.
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Sized in device pixels, so the glow stays sharp on dense screens: 18 units at a ratio of 1.5
    // make 27 pixels. The blur reads pixels as 32-bit premultiplied values and needs this format.
    QImage glow(QSize(int(std::ceil(w * scale)), int(std::ceil(h * scale))), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    glow.fill(Qt::transparent);
    {
        // The inner block ends this painter before the blur works on the same pixels.
        QPainter layer(&glow);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.scale(scale, scale);
        layer.setPen(QPen(colour.at(0.28).toQColor(), 0.16 * w));
        layer.setBrush(Qt::NoBrush);
        layer.drawPath(shape);
    }
    // Sigma grows with the pixel ratio, so the glow looks equally wide on different screens.
    blur(glow, 1.4 * scale);
    // Makes drawImage use logical units: a 36 pixel image at a ratio of 2 covers 18.
    glow.setDevicePixelRatio(scale);
    painter.drawImage(QPointF(0, 0), glow);

    painter.fillPath(shape, colour.at(0.14).toQColor());
    QPen edge(colour.at(0.92).toQColor(), 0.075 * w);
    edge.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(shape, edge);

    QPen glyph(colour.toQColor(), 0.09 * w);
    glyph.setCapStyle(Qt::RoundCap);
    painter.setPen(glyph);
    const double arm = 0.16 * w;
    switch (kind) {
    case CloudPushFileChangeKind::added:
        painter.drawLine(QPointF(w / 2 - arm, h / 2), QPointF(w / 2 + arm, h / 2));
        painter.drawLine(QPointF(w / 2, h / 2 - arm), QPointF(w / 2, h / 2 + arm));
        break;
    case CloudPushFileChangeKind::modified:
        painter.drawLine(QPointF(0.62 * w, 0.28 * h), QPointF(0.34 * w, 0.56 * h));
        painter.drawLine(QPointF(0.34 * w, 0.56 * h), QPointF(0.28 * w, 0.72 * h));
        painter.drawLine(QPointF(0.58 * w, 0.32 * h), QPointF(0.72 * w, 0.18 * h));
        // The dot is filled without a pen, or the thick glyph pen would enlarge it.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour.toQColor());
        painter.drawEllipse(QPointF(0.66 * w, 0.24 * h), 0.045 * w, 0.045 * w);
        break;
    case CloudPushFileChangeKind::deleted:
        painter.drawLine(QPointF(w / 2 - arm, h / 2), QPointF(w / 2 + arm, h / 2));
        break;
    }
    painter.restore();
}

CloudSyncFileChangeKindIcon::CloudSyncFileChangeKindIcon(CloudPushFileChangeKind kind, int size, QWidget* parent)
    : QWidget(parent), m_kind(kind)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CloudSyncFileChangeKindIcon::setKind(CloudPushFileChangeKind kind)
{
    // An unchanged kind causes no repaint.
    if (kind == m_kind)
        return;
    m_kind = kind;
    update();
}

void CloudSyncFileChangeKindIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCloudSyncChangeKind(painter, QRectF(rect()), m_kind);
}
