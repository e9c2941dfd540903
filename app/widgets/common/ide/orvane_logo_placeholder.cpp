/*
 * Shows a square logo from a pixmap fetched once, at construction, and painted from that copy
 * afterwards. Painting takes one of two paths: a null pixmap gives an icon, any other is clipped
 * to rounded corners and scaled to cover the square.
 */
#include "widgets/common/ide/orvane_logo_placeholder.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// Sharp on a high-density screen too.
constexpr qreal imageRatio = 2.0;

} // namespace

OrvaneLogoPlaceholder::OrvaneLogoPlaceholder(double size, std::optional<double> borderRadius, const QString& asset,
                                             QWidget* parent)
    : QWidget(parent), m_size(size), m_borderRadius(borderRadius),
      m_image(OrvaneLogoImage::pixmap(qCeil(size), imageRatio, asset))
{
    // Widgets have whole-pixel sizes, so a size of 28.5 gets a 29 pixel widget while painting
    // still uses a 28.5 box.
    setFixedSize(qCeil(size), qCeil(size));
}

void OrvaneLogoPlaceholder::prepare(double size, const QString& asset)
{
    // Rounding and ratio must match the constructor's request, or the image prepared here is not
    // the one asked for later.
    OrvaneLogoImage::prepare(qCeil(size), imageRatio, asset);
}

double OrvaneLogoPlaceholder::cornerRadius() const
{
    // An explicit radius of 0 counts as set and gives square corners; only an absent one gives the
    // default, 11 for a size of 50.
    return m_borderRadius.value_or(m_size * 0.22);
}

void OrvaneLogoPlaceholder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, m_size, m_size);
    if (m_image.isNull()) {
        MaterialIcons::paint(&painter, box, QStringLiteral("architecture"), m_size * 0.72,
                             ThemeHelper::primary.toQColor());
        return;
    }
    QPainterPath clip;
    clip.addRoundedRect(box, cornerRadius(), cornerRadius());
    painter.setClipPath(clip);
    // Cover: scale so the shorter side fills the box, centred.
    const QSizeF source = m_image.deviceIndependentSize();
    // With a size of 50 and a 200 x 100 source the scale is max(0.25, 0.5) = 0.5. The image is
    // drawn 100 x 50 from x = -25, and the clip cuts both sides.
    const double scale = qMax(m_size / source.width(), m_size / source.height());
    const QSizeF drawn = source * scale;
    // The target is in logical units, but drawPixmap takes the source rectangle in the pixmap's
    // own pixels, hence size() here.
    painter.drawPixmap(QRectF(QPointF((m_size - drawn.width()) / 2, (m_size - drawn.height()) / 2), drawn), m_image,
                       QRectF(QPointF(0, 0), m_image.size()));
}
