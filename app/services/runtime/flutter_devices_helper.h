#pragma once
// The devices the user's Flutter SDK reports, for the preview's target menu.
// Nothing is cached: every listing asks the tool again. The desktop and the
// two browser devices the preview runs on by itself are left out.

#include <QList>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

struct FlutterDevice {
    QString id;   // compared exactly
    QString name;
    QString targetPlatform; // empty when the tool gives none
    bool isEmulator = false;

    // An object with "id" and "name" texts; nothing otherwise.
    static std::optional<FlutterDevice> tryParse(const QVariant& value);
    bool operator==(const FlutterDevice&) const = default;
};

enum class FlutterDeviceGlyph { iphone, androidPhone, smartphone, otherDevice };

namespace FlutterDevicesHelper {

// A listing that hangs is stopped after this.
inline constexpr std::chrono::seconds listingLimit{60};

// The devices of `flutter devices --machine` output, in the tool's order;
// empty when the text is not a JSON list.
QList<FlutterDevice> devicesFromMachineOutput(const QString& output);
// Runs the tool; empty on every failure (written to the console).
QCoro::Task<QList<FlutterDevice>> connectedDevices();

} // namespace FlutterDevicesHelper

// Emulators first, then by lower-cased name (code units). The input stays.
QList<FlutterDevice> sortFlutterDevicesForSelector(const QList<FlutterDevice>& devices);

namespace FlutterDeviceSelectorUi {
FlutterDeviceGlyph selectorIcon(const FlutterDevice& device);
}
