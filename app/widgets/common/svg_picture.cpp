/*
 * Reads an SVG at its fitted size and centres it on a transparent square.
 */
#include "widgets/common/svg_picture.h"

#include <QImageReader>
#include <QPainter>

namespace SvgPicture {

QImage drawnInSquare(QIODevice* source, int pixels)
{
    if (pixels <= 0)
        return {};
    QImageReader reader(source, "svg");
    const QSize natural = reader.size();
    if (natural.isEmpty())
        return {};
    // A 200 by 100 picture for a 32-px square becomes 32 by 16 and is drawn 8 px down; the minimum
    // of 1 keeps a very thin picture from shrinking to an empty size.
    const QSize fitted = natural.scaled(pixels, pixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    reader.setScaledSize(fitted);
    const QImage drawn = reader.read();
    if (drawn.isNull())
        return {};
    if (fitted == QSize(pixels, pixels))
        return drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage square(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage((pixels - fitted.width()) / 2, (pixels - fitted.height()) / 2, drawn);
    return square;
}

} // namespace SvgPicture
