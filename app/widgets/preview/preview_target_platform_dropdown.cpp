#include "widgets/preview/preview_target_platform_dropdown.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/orvane_palette.h"
#include "services/scrivel/frame_scheduler.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/popup_menu/orvane_popup_menu_action_row.h"
#include "widgets/common/popup_menu/orvane_popup_menu_row.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/popup/anchored_popup_helper.h"
#include "widgets/popup/orvane_popup_panel.h"
#include "widgets/preview/device_manager_dialog.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString targetGlyph(PreviewTargetPlatform target)
{
    switch (target) {
    case PreviewTargetPlatform::chrome:
        return u"laptop_chromebook"_s;
    case PreviewTargetPlatform::safari:
        return u"public"_s;
    case PreviewTargetPlatform::edge:
        return u"explore"_s;
    case PreviewTargetPlatform::macos:
        return u"laptop_mac"_s;
    case PreviewTargetPlatform::ios:
        return u"phone_iphone"_s;
    case PreviewTargetPlatform::android:
        return u"android"_s;
    case PreviewTargetPlatform::windows:
        return u"desktop_windows"_s;
    case PreviewTargetPlatform::firefox:
        return u"language"_s;
    }
    return u"language"_s;
}

QString deviceGlyph(const FlutterDevice& device)
{
    switch (FlutterDeviceSelectorUi::selectorIcon(device)) {
    case FlutterDeviceGlyph::iphone:
        return u"phone_iphone"_s;
    case FlutterDeviceGlyph::androidPhone:
        return u"android"_s;
    case FlutterDeviceGlyph::smartphone:
        return u"smartphone"_s;
    case FlutterDeviceGlyph::otherDevice:
        break;
    }
    return u"devices_other"_s;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background: %1;"_s.arg(OrvanePalette::outline.css()));
    return line;
}

QLabel* dropdownSectionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setContentsMargins(8, 6, 8, 2);
    label->setStyleSheet(u"color: %1;"_s.arg(OrvanePalette::textMuted.css()));
    return label;
}

// A browser row of either menu; a click closes the popup with the target.
OrvanePopupMenuRow* browserRow(PreviewTargetPlatform target, const QString& label, bool xcode, bool selected,
                               const QPointer<OrvaneModalRoute>& route, QWidget* parent)
{
    OrvanePopupMenuRow::Options row;
    row.icon = targetGlyph(target);
    row.label = label;
    const QString subtitle = PreviewTargetPlatformHelper::menuSubtitle(target, xcode);
    if (!subtitle.isEmpty())
        row.subtitle = subtitle;
    row.enabled = PreviewTargetPlatformHelper::availability(target, xcode) != PreviewTargetAvailability::comingSoon;
    row.selected = selected;
    row.onTap = [route, target] {
        if (route)
            route->pop(QVariant::fromValue(int(target)));
    };
    return new OrvanePopupMenuRow(row, parent);
}

// The menu of a Flutter project: the browsers, then the devices, listed
// afresh each time the menu opens, and the way to the device manager.
class FlutterPreviewTargetMenuPanel final : public QWidget {
public:
    FlutterPreviewTargetMenuPanel(OrvaneModalRoute& route, std::shared_ptr<PreviewTargetDevices> devices,
                                  QString root, PreviewTargetPlatform target, bool xcodeInstalled,
                                  QList<PreviewTargetPlatform> browsers, std::function<void()> openDeviceManager)
        : m_route(&route)
        , m_devices(std::move(devices))
        , m_root(std::move(root))
        , m_target(target)
        , m_xcode(xcodeInstalled)
        , m_browsers(std::move(browsers))
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(4, 4, 4, 4);
        column->setSpacing(0);
        m_browserRows = new QVBoxLayout;
        m_browserRows->setSpacing(0);
        column->addLayout(m_browserRows);
        column->addWidget(divider(this));
        column->addWidget(dropdownSectionLabel(u"Available devices"_s, this));
        m_area = new QScrollArea(this);
        m_area->setFrameShape(QFrame::NoFrame);
        m_area->setWidgetResizable(true);
        m_area->setMaximumHeight(220);
        m_area->setStyleSheet(u"background: transparent;"_s);
        column->addWidget(m_area);
        column->addWidget(divider(this));
        m_refreshRow = new QVBoxLayout;
        column->addLayout(m_refreshRow);
        // Closes the menu without a pick; the chip then opens the manager.
        const QPointer<OrvaneModalRoute> menu = m_route;
        auto* manager = new OrvanePopupMenuActionRow(
            u"devices"_s, u"Device Manager"_s,
            [menu, open = std::move(openDeviceManager)] {
                if (menu)
                    menu->pop();
                if (open)
                    open();
            },
            this);
        manager->setObjectName(u"preview-target-device-manager"_s);
        column->addWidget(manager);
        rebuild();
        GuardedScope::start(load());
    }

private:
    QCoro::Task<void> load()
    {
        if (m_loading)
            co_return;
        m_loading = true;
        rebuild();
        const QPointer<FlutterPreviewTargetMenuPanel> self(this);
        auto listing = m_devices->connectedDevices();
        const QList<FlutterDevice> devices = co_await listing;
        if (!self)
            co_return;
        m_list = devices;
        m_loading = false;
        rebuild();
    }

    void clear(QLayout* layout)
    {
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QWidget* widget = item->widget())
                widget->deleteLater();
            delete item;
        }
    }

    void rebuild()
    {
        const std::optional<QString> chosen = m_devices->selectedDevice(m_root);
        const QPointer<OrvaneModalRoute> route = m_route;
        clear(m_browserRows);
        for (const PreviewTargetPlatform target : m_browsers)
            m_browserRows->addWidget(browserRow(
                target, PreviewTargetPlatformHelper::flutterBrowserMenuLabel(target), m_xcode,
                !chosen && PreviewTargetPlatformHelper::normalizePlatform(m_target) == target, route, this));

        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        if (!m_list) {
            rows->addWidget(dropdownSectionLabel(u"Loading devices…"_s, list));
        } else if (m_list->isEmpty()) {
            rows->addWidget(dropdownSectionLabel(u"No devices found"_s, list));
        } else {
            for (const FlutterDevice& device : sortFlutterDevicesForSelector(*m_list)) {
                OrvanePopupMenuRow::Options row;
                row.icon = deviceGlyph(device);
                row.label = device.name;
                row.subtitle = device.isEmulator ? u"Emulator"_s
                               : device.targetPlatform.isEmpty() ? u"Device"_s
                                                                 : device.targetPlatform;
                row.selected = chosen == device.id;
                const QString id = device.id;
                row.onTap = [route, id] {
                    if (route)
                        route->pop(QVariant(id));
                };
                rows->addWidget(new OrvanePopupMenuRow(row, list));
            }
        }
        rows->addStretch(1);
        delete m_area->takeWidget();
        m_area->setWidget(list);
        m_area->setFixedHeight(std::min(220, list->sizeHint().height()));

        clear(m_refreshRow);
        const QPointer<FlutterPreviewTargetMenuPanel> self(this);
        m_refreshRow->addWidget(new OrvanePopupMenuActionRow(
            u"refresh"_s, m_loading ? u"Refreshing devices…"_s : u"Refresh devices"_s,
            m_loading ? std::function<void()>() : std::function<void()>([self] {
                if (self)
                    GuardedScope::start(self->load());
            }),
            this));
        adjustSize();
    }

    QPointer<OrvaneModalRoute> m_route;
    std::shared_ptr<PreviewTargetDevices> m_devices;
    QString m_root;
    PreviewTargetPlatform m_target;
    bool m_xcode;
    QList<PreviewTargetPlatform> m_browsers;
    std::optional<QList<FlutterDevice>> m_list;
    bool m_loading = false;
    QVBoxLayout* m_browserRows = nullptr;
    QScrollArea* m_area = nullptr;
    QVBoxLayout* m_refreshRow = nullptr;
};

} // namespace

PreviewTargetPlatformDropdown::PreviewTargetPlatformDropdown(std::shared_ptr<PreviewTargetDevices> devices,
                                                             DeviceManagerNeighbours deviceManager, QWidget* parent)
    : QWidget(parent)
    , m_devices(std::move(devices))
    , m_deviceManager(std::move(deviceManager))
    , m_targets(PreviewTargetPlatformHelper::webPreviewTargets())
{
    setObjectName(u"preview-target-chip"_s);
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    GuardedScope::start(loadXcodeStatus());
    rebuild();
}

void PreviewTargetPlatformDropdown::setTargets(const QList<PreviewTargetPlatform>& targets)
{
    m_targets = targets;
    rebuild();
}

PreviewTargetPlatform PreviewTargetPlatformDropdown::shownTarget() const
{
    return m_flutterMode ? PreviewTargetPlatformHelper::normalizePlatform(m_target)
                         : PreviewTargetPlatformHelper::normalizeWebPreviewPlatform(m_target);
}

void PreviewTargetPlatformDropdown::update(PreviewTargetPlatform current, bool enabled, OnChanged onChanged,
                                           const QString& projectFolder, bool flutterDevices)
{
    const bool first = !m_hasInputs;
    const QString previousRoot = m_root;
    m_hasInputs = true;
    m_target = current;
    m_enabled = enabled;
    m_onChanged = std::move(onChanged);
    m_root = projectFolder;
    m_flutterMode = flutterDevices;
    const PreviewTargetPlatform normalised = shownTarget();
    if (normalised != current) {
        // Reported back once the frame that shows it is over.
        FrameScheduler::instance().addPostFrameCallback(this, [this, normalised] {
            if (m_onChanged)
                m_onChanged(normalised);
        });
    }
    if (m_flutterMode && !m_root.isEmpty())
        GuardedScope::start(refreshDevices(/*force=*/!first && m_root != previousRoot));
    rebuild();
}

void PreviewTargetPlatformDropdown::refreshChoice()
{
    rebuild();
}

QString PreviewTargetPlatformDropdown::label() const
{
    return m_label;
}

void PreviewTargetPlatformDropdown::rebuild()
{
    const PreviewTargetPlatform target = shownTarget();
    std::optional<FlutterDevice> shownDevice;
    if (!m_root.isEmpty() && m_deviceList) {
        if (const std::optional<QString> chosen = m_devices->selectedDevice(m_root))
            for (const FlutterDevice& device : *m_deviceList)
                if (device.id == *chosen)
                    shownDevice = device;
    }
    if (shownDevice) {
        m_label = shownDevice->name;
        m_glyph = deviceGlyph(*shownDevice);
    } else {
        m_label = m_flutterMode ? PreviewTargetPlatformHelper::flutterBrowserMenuLabel(target)
                                : PreviewTargetPlatformHelper::displayName(target);
        m_glyph = targetGlyph(target);
    }
    setToolTip(m_enabled ? u"Preview target"_s : u"Stop the preview to switch target"_s);
    updateGeometry();
    QWidget::update();
}

QSize PreviewTargetPlatformDropdown::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A little slack: the advance is rounded, and an exact fit would elide.
    const int text = std::min(labelWidth, metrics.horizontalAdvance(m_label) + 4);
    return {10 + 16 + 6 + text + 4 + 16 + 8, 28};
}

void PreviewTargetPlatformDropdown::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_enabled ? 1.0 : 0.45);
    painter.setPen(QPen(OrvanePalette::outline.toQColor(), 1));
    painter.setBrush(OrvanePalette::panel.toQColor());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QColor foreground = OrvanePalette::textSecondary.toQColor();
    painter.setPen(foreground);
    painter.setFont(MaterialIcons::font(16));
    painter.drawText(QRectF(10, 0, 16, height()), Qt::AlignCenter, MaterialIcons::glyph(m_glyph));
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int textWidth = std::max(0, std::min(labelWidth, width() - 10 - 16 - 6 - 4 - 16 - 8));
    painter.drawText(QRectF(32, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(m_label, Qt::ElideRight, textWidth));
    painter.setFont(MaterialIcons::font(16));
    painter.drawText(QRectF(32 + textWidth + 4, 0, 16, height()), Qt::AlignCenter,
                     MaterialIcons::glyph(u"expand_more"_s));
}

void PreviewTargetPlatformDropdown::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_enabled)
        GuardedScope::start(openMenu());
}

QCoro::Task<void> PreviewTargetPlatformDropdown::loadXcodeStatus()
{
    const QPointer<PreviewTargetPlatformDropdown> self(this);
    auto check = PreviewTargetPlatformHelper::isXcodeInstalled();
    const bool installed = co_await check;
    if (!self)
        co_return;
    m_xcodeInstalled = installed;
    m_xcodeChecked = true;
}

QCoro::Task<void> PreviewTargetPlatformDropdown::refreshDevices(bool force)
{
    if (!m_flutterMode || m_loading)
        co_return;
    const qint64 now = AppClock::instance().monotonicMs();
    if (!force && m_deviceList && m_lastLoadMs
        && (now - *m_lastLoadMs) / 1000 < std::chrono::seconds(deviceListKept).count())
        co_return;
    m_loading = true;
    rebuild();
    const QPointer<PreviewTargetPlatformDropdown> self(this);
    auto listing = m_devices->connectedDevices();
    const QList<FlutterDevice> devices = co_await listing;
    if (!self)
        co_return;
    m_deviceList = devices;
    m_loading = false;
    m_lastLoadMs = AppClock::instance().monotonicMs();
    rebuild();
}

QWidget* PreviewTargetPlatformDropdown::buildMenu(OrvaneModalRoute& route)
{
    QWidget* content = nullptr;
    const bool xcode = m_xcodeInstalled.value_or(false);
    if (m_flutterMode && !m_root.isEmpty()) {
        const QPointer<PreviewTargetPlatformDropdown> self(this);
        content = new FlutterPreviewTargetMenuPanel(route, m_devices, m_root, m_target, xcode, m_targets, [self] {
            if (self)
                GuardedScope::start(self->openDeviceManager());
        });
    } else {
        content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(4, 4, 4, 4);
        column->setSpacing(0);
        const QPointer<OrvaneModalRoute> guard(&route);
        for (const PreviewTargetPlatform target : m_targets)
            column->addWidget(browserRow(target, PreviewTargetPlatformHelper::displayName(target), xcode,
                                         target == shownTarget(), guard, content));
    }
    return new OrvanePopupPanel(content, 300.0, 8.0);
}

QCoro::Task<void> PreviewTargetPlatformDropdown::openMenu()
{
    if (!m_enabled)
        co_return;
    if (!m_xcodeChecked)
        GuardedScope::start(loadXcodeStatus());
    const QPointer<PreviewTargetPlatformDropdown> self(this);
    AnchoredPopupOptions options;
    options.width = 300;
    options.maxHeight = 420;
    options.gap = 4;
    options.preferAbove = false;
    auto showing = AnchoredPopupHelper::show(
        this, [this](OrvaneModalRoute& route) { return buildMenu(route); }, options);
    const QVariant result = co_await showing;
    if (!self)
        co_return;
    if (m_flutterMode && !m_root.isEmpty())
        GuardedScope::start(refreshDevices(true));
    if (!result.isValid())
        co_return;
    if (result.typeId() == QMetaType::QString)
        applyPick(result.toString());
    else
        applyPick(PreviewTargetPlatform(result.toInt()));
}

QCoro::Task<void> PreviewTargetPlatformDropdown::openDeviceManager()
{
    const QPointer<PreviewTargetPlatformDropdown> self(this);
    auto showing = showDeviceManagerDialog(this, m_deviceManager);
    co_await showing;
    if (!self)
        co_return;
    // A device started from the manager shows up in the next list.
    auto loading = refreshDevices(true);
    co_await loading;
}

void PreviewTargetPlatformDropdown::applyPick(const PreviewTargetPick& pick)
{
    if (const QString* device = std::get_if<QString>(&pick)) {
        if (!m_root.isEmpty())
            m_devices->selectDevice(*device, m_root);
        rebuild();
        return;
    }
    const PreviewTargetPlatform target = std::get<PreviewTargetPlatform>(pick);
    if (!m_root.isEmpty())
        m_devices->selectDevice(std::nullopt, m_root);
    switch (PreviewTargetPlatformHelper::availability(target, m_xcodeInstalled.value_or(false))) {
    case PreviewTargetAvailability::comingSoon:
        break;
    case PreviewTargetAvailability::requiresXcode:
        if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(this)) {
            OrvaneSnackBar notice;
            notice.content = PreviewTargetPlatformHelper::blockedSelectionMessage(target);
            messenger->showSnackBar(notice);
        }
        break;
    case PreviewTargetAvailability::available:
        if (m_onChanged)
            m_onChanged(target);
        break;
    }
    rebuild();
}
