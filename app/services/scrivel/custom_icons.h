#pragma once
// The completion list's kind icons: small SVG drawings of our own, one per
// family, registered in a fixed order. The list draws a family's icon from
// the registered SVG.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class CustomIcons {
public:
    // Family and asset path, in the order they are registered.
    static const QList<std::pair<QString, QString>>& table();
    // Registers every family in order; a missing or unreadable asset fails
    // the task and the families after it stay unregistered.
    static QCoro::Task<void> loadAllCustomFonts();
    // The SVG of a registered family.
    static std::optional<QByteArray> icon(const QString& family);

    // Reads an asset of the bundle ("packages/scrivel/" + path); tests
    // replace it.
    using AssetReader = std::function<std::optional<QByteArray>(const QString& bundlePath)>;
    static void setAssetReaderForTesting(AssetReader reader);
    static void resetForTesting();

    CustomIcons() = delete;
};
