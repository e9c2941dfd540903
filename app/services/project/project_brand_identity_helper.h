#pragma once
// The brand identity of a new project: ".orvane/brand-identity.json" with the
// app title, the website, and a palette taken from the app icon. The
// assistant reads the file for brand colours and the title.

#include <QByteArray>
#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

struct ProjectBrandPalette {
    QString primary;
    QString secondary;
    QString surface;

    bool operator==(const ProjectBrandPalette&) const = default;
};

class ProjectBrandIdentityHelper {
public:
    static constexpr qint64 maxIconBytes = 16 * 1024 * 1024;
    // Icons are decoded only up to this many pixels (4096 × 4096): a small
    // file can declare a huge image, and the byte cap alone would not stop it.
    static constexpr qint64 maxIconPixels = 4096LL * 4096LL;
    static inline const QString surfaceColor = QStringLiteral("#FFF8F6F4");
    static inline const QString relativePath = QStringLiteral(".orvane/brand-identity.json");

    // False when the root folder does not exist; throws on a write failure.
    static QCoro::Task<bool> applyFromWizard(QString projectName, std::optional<QString> iconPath, QString root,
                                             std::optional<QString> websiteUrl);

    // None for a missing, oversized, undecodable or colourless image.
    static QCoro::Task<std::optional<ProjectBrandPalette>> paletteFromImage(QString path);
    // The palette of raw RGBA bytes (four a pixel, unpremultiplied).
    static std::optional<ProjectBrandPalette> paletteFromRgba(const QByteArray& rgba);
    static QString toHex(int red, int green, int blue);
    struct Rgb {
        int red = 0;
        int green = 0;
        int blue = 0;
    };
    static Rgb shiftHue(Rgb color);

    static QString brandIdentitySummary(const QString& projectName, const std::optional<ProjectBrandPalette>& palette);
    static QByteArray brandFileJson(const QString& projectName, const std::optional<QString>& websiteUrl,
                                    const std::optional<ProjectBrandPalette>& palette);

    ProjectBrandIdentityHelper() = delete;
};
