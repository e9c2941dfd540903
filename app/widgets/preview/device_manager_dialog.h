#pragma once
// The device manager: a modal dialog that lists the virtual devices the
// Flutter SDK knows, launches one for previewing, creates and launches a
// default Android emulator, and completes what the devices need (the managed
// Android SDK, Xcode). Only the platforms this computer can run are offered:
// where no iOS Simulator can run, iOS devices, Xcode's check and its block
// are left out.
//
// One action at a time: while a launch or a creation runs the dialog is busy,
// and nothing else starts, nothing closes it (Close, the header's close
// button, Escape and the barrier all refuse). A successful launch closes it.
// An Android SDK download does not make it busy: it goes on under the runtime
// installer, also after the dialog has closed. Whatever an action finds after
// the dialog closed changes nothing.

#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/preview/device_manager_neighbours.h"

#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class OrvaneModalRoute;
class QPushButton;
class QVBoxLayout;

class DeviceManagerDialog : public OrvaneDialogShell {
    Q_OBJECT
public:
    static constexpr double dialogWidth = 480.0;
    static constexpr double windowHeightShare = 0.72;
    static constexpr std::chrono::milliseconds noticeDuration{4000};

    DeviceManagerDialog(OrvaneModalRoute& route, double windowHeight, DeviceManagerNeighbours neighbours,
                        QWidget* parent = nullptr);

    // The text shown while no virtual device is listed.
    static QString emptyDevicesHint(bool xcodeMissing, bool androidSdkInstalled);

    bool isBusy() const { return m_launchingId.has_value() || m_creating; }
    QPushButton* closeAction() const { return m_closeAction; }
    QPushButton* createAction() const { return m_createAction; }

    struct Testing {
        // Whether the virtual devices are still being listed.
        static bool isListing(const DeviceManagerDialog& dialog) { return dialog.m_loadingEmulators; }
    };

private:
    bool isOpen() const;
    bool needsXcodeSetup() const;
    bool needsAndroidSdkSetup() const;
    bool showSetupSection() const;
    bool androidSdkInstalled() const;
    QList<FlutterEmulatorInfo> visibleEmulators() const;

    void rebuild();
    QWidget* buildDevicesArea(QWidget* parent);
    QWidget* buildSetupSection(QWidget* parent);
    void requestClose();
    void showNotice(const QString& message);

    QCoro::Task<void> reload();
    QCoro::Task<void> refreshAndroidStatus();
    QCoro::Task<void> refreshXcodeStatus();
    QCoro::Task<void> downloadAndroidSdk();
    void openXcodeAppStore();
    QCoro::Task<void> launch(FlutterEmulatorInfo emulator);
    QCoro::Task<void> createAndLaunchAndroid();

    QPointer<OrvaneModalRoute> m_route;
    DeviceManagerNeighbours m_neighbours;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_page;
    QPushButton* m_closeAction = nullptr;
    QPushButton* m_createAction = nullptr;

    std::optional<QList<FlutterEmulatorInfo>> m_emulators;
    bool m_loadingEmulators = true;
    std::optional<QString> m_launchingId;
    bool m_creating = false;
    std::optional<AndroidSdkRuntimeStatus> m_androidStatus;
    bool m_loadingAndroidStatus = true;
    // Fixed when the dialog opens.
    bool m_iosSimulatorHere = false;
    std::optional<bool> m_xcodeInstalled;
    bool m_checkingXcode = false;
};

// Opens the device manager over the context's window; completes when it has
// closed.
QCoro::Task<void> showDeviceManagerDialog(QWidget* context, DeviceManagerNeighbours neighbours);
