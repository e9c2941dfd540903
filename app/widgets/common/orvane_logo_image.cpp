#include "widgets/common/orvane_logo_image.h"

#include "widgets/common/svg_picture.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

namespace OrvaneLogoImage {

namespace {

bool isSvg(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0;
}

qreal validRatio(qreal devicePixelRatio)
{
    return devicePixelRatio > 0 ? devicePixelRatio : 1.0;
}

// The SVG drawn into a square of `pixels`, centred; any thread may draw it.
QImage drawnSvg(int pixels, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return SvgPicture::drawnInSquare(&file, pixels);
}

QString preparedKey(int pixels, const QString& path)
{
    return QString::number(pixels) + QLatin1Char('@') + path;
}

// The pictures prepare() began, by size in pixels and path (the GUI thread's).
QHash<QString, QFuture<QImage>>& prepared()
{
    static QHash<QString, QFuture<QImage>> pictures;
    return pictures;
}

} // namespace

QPixmap pixmap(int size, qreal devicePixelRatio, const QString& path)
{
    if (size <= 0)
        return {};
    const qreal ratio = validRatio(devicePixelRatio);
    const int pixels = qRound(size * ratio);
    if (!isSvg(path)) {
        QPixmap image(path);
        if (image.isNull())
            return {};
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(ratio);
        return image;
    }
    const QString key = preparedKey(pixels, path);
    const QImage drawn = prepared().contains(key) ? prepared().take(key).result() : drawnSvg(pixels, path);
    if (drawn.isNull())
        return {};
    QPixmap image = QPixmap::fromImage(drawn);
    image.setDevicePixelRatio(ratio);
    return image;
}

void prepare(int size, qreal devicePixelRatio, const QString& path)
{
    if (size <= 0 || !isSvg(path))
        return;
    const int pixels = qRound(size * validRatio(devicePixelRatio));
    const QString key = preparedKey(pixels, path);
    if (!prepared().contains(key))
        prepared().insert(key, QtConcurrent::run([pixels, path] { return drawnSvg(pixels, path); }));
}

namespace {

constexpr int iconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The logo drawn at a size only when someone asks for it (the window system
// when it takes the window's icon, never the first frame), each size once.
class LogoIconEngine final : public QIconEngine {
public:
    LogoIconEngine() = default;
    LogoIconEngine(const LogoIconEngine& other) : QIconEngine(other), m_drawn(other.m_drawn) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override
    {
        const int side = qMax(1, qMin(size.width(), size.height()));
        const qreal ratio = scale > 0 ? scale : 1.0;
        const QString key = QString::number(side) + QLatin1Char('@') + QString::number(ratio);
        auto found = m_drawn.constFind(key);
        if (found == m_drawn.constEnd())
            found = m_drawn.insert(key, OrvaneLogoImage::pixmap(side, ratio));
        return *found;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPixmap image = scaledPixmap(rect.size(), mode, state, painter->device()->devicePixelRatioF());
        if (!image.isNull())
            painter->drawPixmap(rect, image);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int side : iconSizes)
            sizes << QSize(side, side);
        return sizes;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(size.width(), size.height());
        return QSize(side, side);
    }

    QIconEngine* clone() const override { return new LogoIconEngine(*this); }
    QString key() const override { return QStringLiteral("OrvaneLogoIconEngine"); }

private:
    QHash<QString, QPixmap> m_drawn;
};

} // namespace

QIcon icon()
{
    return QIcon(new LogoIconEngine);
}

} // namespace OrvaneLogoImage
