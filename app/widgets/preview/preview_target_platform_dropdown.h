#pragma once
// The preview target chip of the editor header: where the next preview runs.
// A web project picks a browser of this computer; a Flutter project picks a
// browser (for the web-server device) or a device the Flutter SDK reports.
// A browser target goes back to the editor through the change action; a
// device choice is kept per project folder by the run (PreviewTargetDevices).
//
// Device listings start the Flutter tool: the chip loads at most once per
// 10 seconds unless forced (a new project folder, a closed menu, a closed
// device manager).

#include "services/preview/preview_target_platform_helper.h"
#include "services/runtime/flutter_devices_helper.h"
#include "widgets/preview/device_manager_neighbours.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QLabel;

// The device list and the device chosen per project folder.
class PreviewTargetDevices {
public:
    virtual ~PreviewTargetDevices() = default;
    virtual QCoro::Task<QList<FlutterDevice>> connectedDevices() = 0;
    virtual std::optional<QString> selectedDevice(const QString& projectRoot) = 0;
    // None clears the folder's choice.
    virtual void selectDevice(const std::optional<QString>& deviceId, const QString& projectRoot) = 0;
};

// What the menu closed with: a target or a device id.
using PreviewTargetPick = std::variant<PreviewTargetPlatform, QString>;

class PreviewTargetPlatformDropdown : public QWidget {
    Q_OBJECT

public:
    using OnChanged = std::function<void(PreviewTargetPlatform target)>;
    static constexpr std::chrono::seconds deviceListKept{10};
    static constexpr int labelWidth = 120;

    // The device manager, opened from a Flutter project's menu, works through
    // `deviceManager`.
    PreviewTargetPlatformDropdown(std::shared_ptr<PreviewTargetDevices> devices, DeviceManagerNeighbours deviceManager,
                                  QWidget* parent = nullptr);
    // The browsers offered (those of this computer); both menus list them.
    void setTargets(const QList<PreviewTargetPlatform>& targets);
    void update(PreviewTargetPlatform current, bool enabled, OnChanged onChanged, const QString& projectFolder,
                bool flutterDevices);
    // Follows a change of the device choice.
    void refreshChoice();

    QString label() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Reaches the menu's outcome and the device load without a popup.
    struct Testing {
        static void pick(PreviewTargetPlatformDropdown& chip, const PreviewTargetPick& pick) { chip.applyPick(pick); }
        static QCoro::Task<void> refreshDevices(PreviewTargetPlatformDropdown& chip, bool force)
        {
            return chip.refreshDevices(force);
        }
    };

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> refreshDevices(bool force);
    QCoro::Task<void> openMenu();
    // The device manager, then a forced device load.
    QCoro::Task<void> openDeviceManager();
    QCoro::Task<void> loadXcodeStatus();
    void applyPick(const PreviewTargetPick& pick);
    PreviewTargetPlatform shownTarget() const;
    QWidget* buildMenu(class OrvaneModalRoute& route);
    void rebuild();

    std::shared_ptr<PreviewTargetDevices> m_devices;
    DeviceManagerNeighbours m_deviceManager;
    QList<PreviewTargetPlatform> m_targets;
    PreviewTargetPlatform m_target = PreviewTargetPlatform::chrome;
    bool m_enabled = true;
    OnChanged m_onChanged;
    QString m_root;
    bool m_flutterMode = false;
    bool m_hasInputs = false;
    std::optional<bool> m_xcodeInstalled;
    bool m_xcodeChecked = false;
    std::optional<QList<FlutterDevice>> m_deviceList;
    bool m_loading = false;
    std::optional<qint64> m_lastLoadMs; // none: never loaded
    QString m_glyph;
    QString m_label;
};
