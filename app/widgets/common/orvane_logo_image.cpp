#include "widgets/common/orvane_logo_image.h"

#include "widgets/common/svg_picture.h"

#include "infra/settings/app_paths.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <cstring>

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

// A drawing is kept in the cache folder as a header (the format's tag, then
// width, height and image format, each a 32-bit big-endian integer) followed
// by the image's scanlines as they are in memory, so that a later start reads
// the picture instead of loading the SVG plug-in and drawing it again. The
// file's name holds a digest of the SVG's bytes, the size and the Qt version
// that drew it: an edited SVG or another renderer never finds an old drawing.
constexpr quint32 drawingTag = quint32('O') << 24 | quint32('L') << 16 | quint32('G') << 8 | quint32('1');
constexpr int drawingHeaderBytes = 16;

QString drawingFile(const QByteArray& svg, int pixels)
{
    QCryptographicHash digest(QCryptographicHash::Sha1);
    digest.addData(svg);
    digest.addData(QByteArrayView(qVersion()));
    return QDir(AppPaths::cacheDir())
        .filePath(QStringLiteral("drawn-logos/%1-%2.img")
                      .arg(QString::fromLatin1(digest.result().toHex().left(20)))
                      .arg(pixels));
}

// The drawing a file holds, or a null image when the file is missing or is not
// a whole drawing of that size.
QImage readDrawing(const QString& file, int pixels)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = source.readAll();
    if (bytes.size() < drawingHeaderBytes)
        return {};
    QDataStream header(bytes);
    quint32 tag = 0, width = 0, height = 0, format = 0;
    header >> tag >> width >> height >> format;
    if (tag != drawingTag || width != quint32(pixels) || height != quint32(pixels)
        || format != quint32(QImage::Format_ARGB32_Premultiplied))
        return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || bytes.size() != drawingHeaderBytes + image.sizeInBytes())
        return {};
    std::memcpy(image.bits(), bytes.constData() + drawingHeaderBytes, size_t(image.sizeInBytes()));
    return image;
}

// Keeps `image` for later starts; a folder or file that cannot be written
// only means the next start draws it again.
void writeDrawing(const QString& file, const QImage& image)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied || !QDir().mkpath(QFileInfo(file).path()))
        return;
    QSaveFile target(file);
    if (!target.open(QIODevice::WriteOnly))
        return;
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out << drawingTag << quint32(image.width()) << quint32(image.height()) << quint32(image.format());
    target.write(header);
    target.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    target.commit();
}

// The SVG drawn into a square of `pixels`, centred, from the drawing a start
// before kept when there is one; any thread may draw it.
QImage drawnSvg(int pixels, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || pixels <= 0)
        return {};
    QByteArray svg = file.readAll();
    const QString kept = drawingFile(svg, pixels);
    if (QImage image = readDrawing(kept, pixels); !image.isNull())
        return image;
    QBuffer source(&svg);
    source.open(QIODevice::ReadOnly);
    const QImage drawn = SvgPicture::drawnInSquare(&source, pixels);
    // Written on a worker: the window icon's sizes are drawn on the GUI thread.
    if (!drawn.isNull())
        (void)QtConcurrent::run([kept, drawn] { writeDrawing(kept, drawn); });
    return drawn;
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
