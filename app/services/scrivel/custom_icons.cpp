/*
 * Builds small SVG badges in theme colours and keeps the loaded ones in a registry looked up by
 * family name. Loading walks the table in order, turns each asset path into a bundle path, asks
 * the current reader for its bytes and stores them. The default reader answers from drawings held
 * in memory, so no file is opened. Reader and registry share one static state, and a lookup finds
 * nothing until a load has stored that family.
 */
#include "services/scrivel/custom_icons.h"

#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_roles.h"

#include <QHash>

#include <stdexcept>

namespace {

// One 16x16 drawing per kind: a rounded badge in the kind's colour with a
// letter-like mark; "%1" in the mark stands for that colour.
QByteArray badge(const QByteArray& color, const char* mark)
{
    // The colour is used for the frame and for each "%1" in the mark, so both parts match.
    return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\" width=\"16\" height=\"16\">"
                      "<rect x=\"1\" y=\"1\" width=\"14\" height=\"14\" rx=\"3\" fill=\"none\" stroke=\"")
           + color + "\" stroke-width=\"1.5\"/>" + QByteArray(mark).replace("%1", color) + "</svg>";
}

// HexRgb leaves out the alpha channel, so a translucent palette colour is drawn opaque.
QByteArray svgColor(PaletteColor color) { return color.toQColor().name(QColor::HexRgb).toUpper().toLatin1(); }

// Built on the first call and kept, which fixes the colours at that moment. The keys must equal
// "packages/scrivel/" plus the paths in table(), or loading fails for that family.
const QHash<QString, QByteArray>& bundledAssets()
{
    static const QHash<QString, QByteArray> assets{
        {"packages/scrivel/assets/icons/method.svg",
         badge(svgColor(ThemeRole::symbolIconMethod),
               "<path d=\"M4 11V5l4 3 4-3v6\" fill=\"none\" stroke=\"%1\" stroke-width=\"1.5\"/>")},
        {"packages/scrivel/assets/icons/variable.svg",
         badge(svgColor(OrvanePalette::codeValue), "<path d=\"M4.5 5l3.5 6 3.5-6\" fill=\"none\" stroke=\"%1\" stroke-width=\"1.5\"/>")},
        {"packages/scrivel/assets/icons/class.svg",
         badge(svgColor(OrvanePalette::codeType), "<path d=\"M11 5.5a3 3 0 1 0 0 5\" fill=\"none\" stroke=\"%1\" stroke-width=\"1.5\"/>")},
        {"packages/scrivel/assets/icons/struct.svg",
         badge(svgColor(OrvanePalette::codeType), "<path d=\"M5 5h6v6H5z\" fill=\"none\" stroke=\"%1\" stroke-width=\"1.5\"/>")},
        {"packages/scrivel/assets/icons/event.svg",
         badge(svgColor(OrvanePalette::codeType), "<path d=\"M9 3.5L5.5 8.5h3L7 12.5\" fill=\"none\" stroke=\"%1\" stroke-width=\"1.5\"/>")},
        {"packages/scrivel/assets/icons/operator.svg",
         badge(svgColor(ThemeRole::symbolIconOperator),
               "<path d=\"M5 6.5h6M5 9.5h6\" stroke=\"%1\" stroke-width=\"1.5\"/>")},
        {"packages/scrivel/assets/icons/interface.svg",
         badge(svgColor(OrvanePalette::codeValue), "<circle cx=\"8\" cy=\"8\" r=\"2.5\" fill=\"none\" stroke=\"%1\" stroke-width=\"1.5\"/>")},
        {"packages/scrivel/assets/icons/field.svg",
         badge(svgColor(OrvanePalette::codeValue), "<path d=\"M5 11V5h5M5 8h4\" fill=\"none\" stroke=\"%1\" stroke-width=\"1.5\"/>")},
    };
    return assets;
}

std::optional<QByteArray> readBundled(const QString& bundlePath)
{
    const auto found = bundledAssets().constFind(bundlePath);
    if (found == bundledAssets().constEnd())
        return std::nullopt;
    return *found;
}

struct IconState {
    CustomIcons::AssetReader reader = readBundled;
    QHash<QString, QByteArray> loaded;
};

// Created on first use, so it does not depend on the order in which static objects are
// initialised.
IconState& state()
{
    static IconState s;
    return s;
}

} // namespace

const QList<std::pair<QString, QString>>& CustomIcons::table()
{
    static const QList<std::pair<QString, QString>> families{
        {"Method", "assets/icons/method.svg"},     {"Variable", "assets/icons/variable.svg"},
        {"Class", "assets/icons/class.svg"},       {"Struct", "assets/icons/struct.svg"},
        {"Event", "assets/icons/event.svg"},       {"Operator", "assets/icons/operator.svg"},
        {"Interface", "assets/icons/interface.svg"}, {"Field", "assets/icons/field.svg"},
    };
    return families;
}

// Nothing is awaited inside, so the load runs without suspending. An exception is held by the task
// and reaches whoever awaits it.
QCoro::Task<void> CustomIcons::loadAllCustomFonts()
{
    for (const auto& [family, asset] : table()) {
        const QString bundlePath = QStringLiteral("packages/scrivel/") + asset;
        const std::optional<QByteArray> bytes = state().reader(bundlePath);
        // Checks for missing bytes and for an "<svg" tag somewhere in them; the drawing itself is
        // not parsed. Families stored before a failure stay in the registry.
        if (!bytes || !bytes->contains("<svg"))
            throw std::runtime_error("cannot load the icon asset " + bundlePath.toStdString());
        // Loading again overwrites the earlier entry.
        state().loaded.insert(family, *bytes);
    }
    co_return;
}

std::optional<QByteArray> CustomIcons::icon(const QString& family)
{
    const auto found = state().loaded.constFind(family);
    if (found == state().loaded.constEnd())
        return std::nullopt;
    return *found;
}

// Affects later loads; icons already stored stay until they are loaded again.
void CustomIcons::setAssetReaderForTesting(AssetReader reader)
{
    state().reader = std::move(reader);
}

// Brings back the bundled reader and empties the registry together.
void CustomIcons::resetForTesting()
{
    state() = IconState{};
}
