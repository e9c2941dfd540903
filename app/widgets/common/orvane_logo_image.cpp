#include "widgets/common/orvane_logo_image.h"

#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

namespace OrvaneLogoImage {

QPixmap pixmap(int size, qreal devicePixelRatio, const QString& path)
{
    if (size <= 0)
        return {};
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int pixels = qRound(size * ratio);
    if (QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) != 0) {
        QPixmap image(path);
        if (image.isNull())
            return {};
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(ratio);
        return image;
    }
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QPixmap image(pixels, pixels);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSizeF drawn = QSizeF(renderer.defaultSize()).scaled(QSizeF(pixels, pixels), Qt::KeepAspectRatio);
        renderer.render(&painter, QRectF(QPointF((pixels - drawn.width()) / 2, (pixels - drawn.height()) / 2), drawn));
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

QIcon icon()
{
    QIcon result;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QPixmap image = pixmap(size);
        if (!image.isNull())
            result.addPixmap(image);
    }
    return result;
}

} // namespace OrvaneLogoImage
