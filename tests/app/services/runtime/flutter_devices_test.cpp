/*
 * Turns sample JSON and hand-made devices into what a device selector shows, and checks each stage
 * by itself: parsing with its filter, the sort order, and the glyph. The functions under test are
 * called with plain values, so no tool is started and the tests do not depend on each other. Lists
 * are mostly compared by their ids, which covers content and order at once.
 */
#include "services/runtime/flutter_devices_helper.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList ids(const QList<FlutterDevice>& devices)
{
    QStringList out;
    for (const FlutterDevice& device : devices)
        out << device.id;
    return out;
}

// The platform comes last here, unlike in the struct, so that tests that do not need it can leave
// it out.
FlutterDevice device(const QString& id, const QString& name, bool emulator, const QString& platform = {})
{
    return FlutterDevice{id, name, platform, emulator};
}

} // namespace

TEST(FlutterDevices, MachineOutputKeepsOnlyDevicesAPreviewRunsOn)
{
    const QString output = uR"([
        {"id": "emulator-5554", "name": "Pixel 7", "targetPlatform": "android-arm64", "emulator": true},
        {"id": "web-server", "name": "Web Server"},
        {"id": "chrome", "name": "Chrome"},
        {"id": "macos-arm64", "name": "macOS"},
        {"id": "linux", "name": "Linux"},
        {"id": "windows", "name": "Windows"},
        {"id": "edge", "name": "Edge", "targetPlatform": 7},
        {"id": "no-name"},
        "not an object",
        {"id": "phone", "name": "A phone", "emulator": "true", "targetPlatform": null}
    ])"_s;
    const QList<FlutterDevice> devices = FlutterDevicesHelper::devicesFromMachineOutput(output);
    // Entries without a name and entries that are no objects are dropped singly; the rest of the
    // list survives in its order.
    EXPECT_EQ(ids(devices), (QStringList{"emulator-5554", "edge", "phone"}));
    ASSERT_EQ(devices.size(), 3);
    EXPECT_TRUE(devices[0].isEmulator);
    EXPECT_EQ(devices[0].targetPlatform, "android-arm64");
    EXPECT_EQ(devices[1].targetPlatform, "7"); // any JSON type as text
    EXPECT_FALSE(devices[2].isEmulator);        // "true" as text is not the value true
    EXPECT_EQ(devices[2].targetPlatform, "");

    EXPECT_TRUE(FlutterDevicesHelper::devicesFromMachineOutput("[]").isEmpty());
    EXPECT_TRUE(FlutterDevicesHelper::devicesFromMachineOutput(R"({"id": "x", "name": "y"})").isEmpty());
    // Text that is not JSON throws, while valid JSON that is no list gives an empty result, so a
    // caller has to handle both.
    EXPECT_THROW(FlutterDevicesHelper::devicesFromMachineOutput("Waiting for devices…"), std::exception);
}

TEST(FlutterDevices, EmulatorsSortFirstThenByLowerCaseName)
{
    const QList<FlutterDevice> input{
        device("a", "aardvark phone", false), device("b", "Zebra sim", true), device("c", "apple sim", true),
        device("d", "Bee phone", false)};
    // By character code "Zebra" would precede "apple", as Z is 90 and a is 97; in lower case apple
    // comes first.
    EXPECT_EQ(ids(sortFlutterDevicesForSelector(input)), (QStringList{"c", "b", "a", "d"}));
    EXPECT_EQ(ids(input), (QStringList{"a", "b", "c", "d"})); // the input stays
}

TEST(FlutterDevices, GlyphFollowsKindAndPlatform)
{
    using G = FlutterDeviceGlyph;
    EXPECT_EQ(FlutterDeviceSelectorUi::selectorIcon(device("1", "sim", true, "iOS")), G::iphone);
    EXPECT_EQ(FlutterDeviceSelectorUi::selectorIcon(device("2", "emu", true, "android-x64")), G::androidPhone);
    EXPECT_EQ(FlutterDeviceSelectorUi::selectorIcon(device("3", "phone", false, "ios")), G::iphone);
    // Only an Android emulator gets the Android glyph; a real device gets the general one,
    // whatever the case of its platform text.
    EXPECT_EQ(FlutterDeviceSelectorUi::selectorIcon(device("4", "phone", false, "Android-arm")), G::smartphone);
    EXPECT_EQ(FlutterDeviceSelectorUi::selectorIcon(device("5", "tv", false, "fuchsia")), G::otherDevice);
}
