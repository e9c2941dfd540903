// The brand identity of a new project.
#include "services/project/project_brand_identity_helper.h"

#include "infra/error/error_text.h"
#include "infra/file_system/atomic_file_writer.h"
#include "services/project/project_disk_sync_helper.h"
#include "infra/logging/log_categories.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

void printPaletteLine(const QString& text)
{
    qCDebug(lcProject).noquote() << QStringLiteral("ProjectBrandIdentityHelper._paletteFromImage: ") + text;
}

// Runs on a worker: reads, checks the size and the declared dimensions, then
// decodes.
std::optional<ProjectBrandPalette> paletteFromFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (file.size() > ProjectBrandIdentityHelper::maxIconBytes) {
        printPaletteLine(QStringLiteral("skip oversized %1 bytes").arg(file.size()));
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        printPaletteLine(file.errorString());
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > ProjectBrandIdentityHelper::maxIconPixels) {
        printPaletteLine(QStringLiteral("skip oversized %1x%2 pixels").arg(size.width()).arg(size.height()));
        return std::nullopt;
    }
    QImage image;
    if (!reader.read(&image)) {
        printPaletteLine(reader.errorString());
        return std::nullopt;
    }
    if (qint64(image.width()) * image.height() > ProjectBrandIdentityHelper::maxIconPixels)
        return std::nullopt;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull())
        return std::nullopt;
    return ProjectBrandIdentityHelper::paletteFromRgba(
        QByteArray(reinterpret_cast<const char*>(rgba.constBits()), int(rgba.sizeInBytes())));
}

} // namespace

QString ProjectBrandIdentityHelper::toHex(int red, int green, int blue)
{
    const auto hex = [](int value) {
        return QStringLiteral("%1").arg(std::clamp(value, 0, 255), 2, 16, QLatin1Char('0')).toUpper();
    };
    return QStringLiteral("#FF") + hex(red) + hex(green) + hex(blue);
}

ProjectBrandIdentityHelper::Rgb ProjectBrandIdentityHelper::shiftHue(Rgb color)
{
    return Rgb{int(std::lround(color.red * 0.85)), int(std::lround(color.green * 0.9)),
               std::min(255, int(std::lround(color.blue * 1.1)))};
}

std::optional<ProjectBrandPalette> ProjectBrandIdentityHelper::paletteFromRgba(const QByteArray& rgba)
{
    std::map<int, int> buckets;
    const auto* bytes = reinterpret_cast<const unsigned char*>(rgba.constData());
    for (qsizetype offset = 0; offset + 3 < rgba.size(); offset += 16) {
        const int red = bytes[offset];
        const int green = bytes[offset + 1];
        const int blue = bytes[offset + 2];
        const int alpha = bytes[offset + 3];
        if (alpha < 128)
            continue;
        const double brightness = 0.299 * red + 0.587 * green + 0.114 * blue;
        if (brightness > 235 || brightness < 20)
            continue;
        ++buckets[((red >> 4) << 8) | ((green >> 4) << 4) | (blue >> 4)];
    }
    if (buckets.empty())
        return std::nullopt;
    std::vector<std::pair<int, int>> ordered(buckets.begin(), buckets.end());
    // Ties keep the lower key first (the map's order).
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    const auto colorOf = [](int key) { return Rgb{((key >> 8) & 15) * 17, ((key >> 4) & 15) * 17, (key & 15) * 17}; };
    const Rgb primary = colorOf(ordered[0].first);
    const Rgb secondary = ordered.size() > 1 ? colorOf(ordered[1].first) : shiftHue(primary);
    return ProjectBrandPalette{toHex(primary.red, primary.green, primary.blue),
                               toHex(secondary.red, secondary.green, secondary.blue), surfaceColor};
}

QCoro::Task<std::optional<ProjectBrandPalette>> ProjectBrandIdentityHelper::paletteFromImage(QString path)
{
    auto future = QtConcurrent::run([path] {
        try {
            return paletteFromFile(path);
        } catch (const std::exception& error) {
            printPaletteLine(ErrorText::of(error));
            return std::optional<ProjectBrandPalette>{};
        }
    });
    co_return co_await future;
}

QString ProjectBrandIdentityHelper::brandIdentitySummary(const QString& projectName,
                                                         const std::optional<ProjectBrandPalette>& palette)
{
    const QString name = projectName.trimmed();
    if (palette)
        return name + QStringLiteral(" — primary brand color ") + palette->primary + QStringLiteral(" with ") +
               palette->secondary + QStringLiteral(" accent; UI should feel cohesive with the app icon.");
    return name + QStringLiteral(" — brand palette will be refined when an app icon is set.");
}

QByteArray ProjectBrandIdentityHelper::brandFileJson(const QString& projectName,
                                                     const std::optional<QString>& websiteUrl,
                                                     const std::optional<ProjectBrandPalette>& palette)
{
    nlohmann::ordered_json json;
    json["appTitle"] = projectName.trimmed().toStdString();
    json["matchLogoColors"] = true;
    json["brandIdentity"] = brandIdentitySummary(projectName, palette).toStdString();
    if (websiteUrl && !websiteUrl->trimmed().isEmpty())
        json["websiteUrl"] = websiteUrl->trimmed().toStdString();
    if (palette) {
        nlohmann::ordered_json colors;
        colors["primary"] = palette->primary.toStdString();
        colors["secondary"] = palette->secondary.toStdString();
        colors["surface"] = palette->surface.toStdString();
        json["palette"] = colors;
    }
    return QByteArray::fromStdString(json.dump(2)) + '\n';
}

QCoro::Task<bool> ProjectBrandIdentityHelper::applyFromWizard(QString projectName, std::optional<QString> iconPath,
                                                              QString root, std::optional<QString> websiteUrl)
{
    const QString folder = ProjectDiskSyncHelper::normalizePath(root);
    if (!QFileInfo(folder).isDir())
        co_return false;
    std::optional<ProjectBrandPalette> palette;
    if (iconPath && !iconPath->trimmed().isEmpty()) {
        auto reading = paletteFromImage(*iconPath);
        palette = co_await reading;
    }
    const QString path = folder + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    AtomicFileWriter::write(path, brandFileJson(projectName, websiteUrl, palette));
    co_return true;
}
