// The devices the user's Flutter SDK reports, for the preview's target menu.
#include "services/runtime/flutter_devices_helper.h"

#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "infra/process/safe_process_helper.h"
#include "services/runtime/flutter_process_helper.h"
#include "infra/json/cursor_json.h"
#include "orvane/platform/json_value.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// A JSON value's text form: a text as it is, anything else as JSON.
QString jsonText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList)
        return CursorJson::encode(value);
    return value.toString();
}

} // namespace

std::optional<FlutterDevice> FlutterDevice::tryParse(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant id = map.value(u"id"_s);
    const QVariant name = map.value(u"name"_s);
    if (id.typeId() != QMetaType::QString || name.typeId() != QMetaType::QString)
        return std::nullopt;
    FlutterDevice device;
    device.id = id.toString();
    device.name = name.toString();
    const QVariant platform = map.value(u"targetPlatform"_s);
    if (platform.isValid() && !platform.isNull())
        device.targetPlatform = jsonText(platform);
    const QVariant emulator = map.value(u"emulator"_s);
    device.isEmulator = emulator.typeId() == QMetaType::Bool && emulator.toBool();
    return device;
}

namespace {

// The browsers and the desktop the preview runs on without a device.
bool isPreviewOwnDevice(const QString& id)
{
    return id == u"web-server"_s || id == u"chrome"_s || id.startsWith(u"macos"_s) || id.startsWith(u"windows"_s)
           || id.startsWith(u"linux"_s);
}

} // namespace

namespace FlutterDevicesHelper {

QList<FlutterDevice> devicesFromMachineOutput(const QString& output)
{
    QString error;
    const std::optional<nlohmann::ordered_json> document = orvane::platform::parseJsonText(output.toUtf8(), &error);
    if (!document)
        throw std::runtime_error(u"invalid JSON: %1"_s.arg(error).toStdString());
    if (!document->is_array())
        return {};
    QList<FlutterDevice> devices;
    for (const QVariant& element : orvane::platform::jsonToVariant(*document).toList()) {
        const std::optional<FlutterDevice> device = FlutterDevice::tryParse(element);
        if (device && !isPreviewOwnDevice(device->id))
            devices.append(*device);
    }
    return devices;
}

QCoro::Task<QList<FlutterDevice>> connectedDevices()
{
    try {
        auto resolving = FlutterProcessHelper::resolveFlutterPath();
        const QString flutter = co_await resolving;
        auto environment = FlutterProcessHelper::processEnvironment();
        ProcessOptions options;
        options.environment = co_await environment;
        auto listing = SafeProcessHelper::runWithTimeout(flutter, {u"devices"_s, u"--machine"_s}, listingLimit,
                                                         std::move(options));
        const ProcessResult result = co_await listing;
        if (result.exitCode != 0)
            co_return {};
        co_return devicesFromMachineOutput(result.standardOutput);
    } catch (const std::exception& error) {
        qCWarning(lcPreview).noquote() << u"FlutterDevicesHelper.connectedDevices: "_s + ErrorText::of(error);
    } catch (...) {
        qCWarning(lcPreview).noquote() << u"FlutterDevicesHelper.connectedDevices: unknown error"_s;
    }
    co_return {};
}

} // namespace FlutterDevicesHelper

QList<FlutterDevice> sortFlutterDevicesForSelector(const QList<FlutterDevice>& devices)
{
    QList<FlutterDevice> sorted = devices;
    std::stable_sort(sorted.begin(), sorted.end(), [](const FlutterDevice& a, const FlutterDevice& b) {
        if (a.isEmulator != b.isEmulator)
            return a.isEmulator;
        return a.name.toLower() < b.name.toLower();
    });
    return sorted;
}

namespace FlutterDeviceSelectorUi {

FlutterDeviceGlyph selectorIcon(const FlutterDevice& device)
{
    const QString platform = device.targetPlatform.toLower();
    if (platform.contains(u"ios"_s))
        return FlutterDeviceGlyph::iphone;
    if (device.isEmulator)
        return FlutterDeviceGlyph::androidPhone;
    return platform.contains(u"android"_s) ? FlutterDeviceGlyph::smartphone : FlutterDeviceGlyph::otherDevice;
}

} // namespace FlutterDeviceSelectorUi
