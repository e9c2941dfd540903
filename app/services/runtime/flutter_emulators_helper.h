#pragma once
// The virtual devices the user's Flutter SDK knows: Android virtual devices
// and the iOS Simulator. They are listed and created through the `flutter`
// tool; the iOS Simulator is launched through it too, an Android virtual
// device with the emulator program of an Android SDK that can run it.
//
// Nothing here throws to its caller: a listing that fails is empty, a launch
// or a creation that fails says why in its message, which callers show as it
// is. An Android emulator started here runs on as the user's device: nothing
// here stops it, and its handle is kept until it exits.

#include "infra/process/orvane_process.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct FlutterEmulatorInfo {
    QString id; // what the tool and the emulator program accept (an Android device's name)
    QString name;
    QString manufacturer;
    QString platform; // "ios" or "android"

    bool operator==(const FlutterEmulatorInfo&) const = default;
};

struct FlutterEmulatorLaunchResult {
    QString message;
    bool ok = false;
};

struct FlutterEmulatorCreateResult {
    std::optional<QString> emulatorId; // none on failure
    QString message;
    bool ok = false;
};

// A fraction between 0 and 1 and what is being done.
using FlutterEmulatorProgress = std::function<void(double fraction, const QString& message)>;

class FlutterEmulatorsHelper {
public:
    // How long a started Android emulator is watched for an early exit.
    static constexpr std::chrono::seconds androidLaunchWatch{3};
    // The tool's runs are stopped when they hang this long.
    static constexpr std::chrono::seconds listingLimit{60};
    static constexpr std::chrono::seconds toolLaunchLimit{120};
    static constexpr std::chrono::seconds createLimit{600};
    static inline const QString createBaseName = QStringLiteral("orvane_phone");

    // The tool's listing; empty on every failure.
    static QCoro::Task<QList<FlutterEmulatorInfo>> listEmulators();
    // The rows of `flutter emulators` output: after the header line, those of
    // at least four "•"-separated columns whose platform is iOS or Android,
    // in order, up to the tool's closing hints.
    static QList<FlutterEmulatorInfo> parseFlutterEmulatorsListOutput(const QString& output);
    static QCoro::Task<FlutterEmulatorLaunchResult> launchEmulator(QString id, bool isIos = false);
    // Completes the managed Android SDK's emulator packages when it is
    // installed, then has the tool create a new Android virtual device under a
    // free name. It does not launch it.
    static QCoro::Task<FlutterEmulatorCreateResult> createDefaultAndroidEmulator(FlutterEmulatorProgress onProgress);

    // An id that may go on a command line and into a file name: a device name
    // of letters, digits, ".", "_" and "-" that does not start like an option.
    static bool isLaunchableId(const QString& id);

    struct Testing {
        // The Android emulators started here that have not exited yet.
        static QList<std::shared_ptr<OrvaneProcess>> runningLaunches();
    };

    FlutterEmulatorsHelper() = delete;

private:
    static QCoro::Task<FlutterEmulatorLaunchResult> launchViaFlutterCli(QString id);
    static QCoro::Task<FlutterEmulatorLaunchResult> launchAndroidAvd(QString id);
    static QString friendlyAndroidLaunchError(const QString& id, const QString& output);
    static QString resolveCreateName(const QList<FlutterEmulatorInfo>& existing);
};
