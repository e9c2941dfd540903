/*
 * Shows the device manager as a static dialog: a "Devices" heading, one framed hint and Close.
 * showDeviceManagerDialog() reads the window's height and hands a builder to showOrvaneDialog(),
 * which supplies the route the dialog lives on. While building, the dialog starts one Xcode check
 * that runs beside it and may rewrite the hint later. Close pops the route, and the awaiting
 * coroutine then completes.
 */
#include "widgets/preview/device_manager_dialog_least.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/preview/preview_target_platform_helper.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr double dialogWidth = 480.0;
constexpr double windowHeightShare = 0.72;

// The hint shown while no virtual device is listed.
QString emptyDevicesHint(bool xcodeMissing, bool androidSdkInstalled)
{
    // Both callers here pass false for androidSdkInstalled, so the texts that ask for the SDK are
    // the ones shown.
    if (!xcodeMissing)
        return androidSdkInstalled ? u"No virtual devices yet. Create an Android emulator to get started."_s
                                   : u"No virtual devices yet. Download the Android SDK first, then create an emulator."_s;
    return androidSdkInstalled
        ? u"No Android emulators yet. Create one below, or install Xcode for the iOS Simulator."_s
        : u"No virtual devices yet. Download the Android SDK, or install Xcode for the iOS Simulator."_s;
}

// The hint in its framed box; the Xcode check may change its text.
QLabel* hintBox(QWidget* parent)
{
    QLabel* hint = themedLabel(emptyDevicesHint(false, false), {13, 400, OrvanePalette::textSecondary}, parent);
    // The style sheet below selects by this name, so the two strings must stay equal or the frame
    // disappears.
    hint->setObjectName(u"deviceManagerEmptyHint"_s);
    hint->setWordWrap(true);
    hint->setContentsMargins(14, 12, 14, 12);
    hint->setStyleSheet(
        u"#deviceManagerEmptyHint { border: 1px solid %1; border-radius: 10px; }"_s.arg(OrvanePalette::outline.css()));
    return hint;
}

// Xcode is missing once a check says so; until then the hint assumes it is not.
QCoro::Task<void> followXcodeCheck(QPointer<QLabel> hint)
{
    // The dialog may close while the check runs. The QPointer, kept by value in the coroutine,
    // then turns null and the answer is dropped.
    auto checking = PreviewTargetPlatformHelper::isXcodeInstalled();
    const bool installed = co_await checking;
    if (hint)
        hint->setText(emptyDevicesHint(!installed, false));
}

} // namespace

QWidget* buildDeviceManagerDialog(OrvaneModalRoute& route, double windowHeight)
{
    OrvaneDialogShellConfig config;
    config.title = u"Device Manager"_s;
    config.subtitle = u"Launch virtual devices for preview. Android emulators need the SDK; iOS uses Xcode on Mac."_s;
    config.icon = u"devices"_s;
    config.width = dialogWidth;
    // A window 1000 high allows the dialog 720.
    config.maxHeight = windowHeight * windowHeightShare;
    config.scrollable = true;

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(themedLabel(u"Devices"_s, {11, 700, OrvanePalette::textMuted}, body));
    QLabel* hint = hintBox(body);
    column->addWidget(hint);
    GuardedScope::start(followXcodeCheck(hint));

    auto* close = new QPushButton(u"Close"_s);
    close->setObjectName(u"deviceManager.close"_s);
    close->setAutoDefault(false);
    OrvaneApplicationTheme::setButtonStyle(close, ThemeHelper::orvaneDialogCancelButtonStyle());
    // The route is also the connection's context, so the connection ends with it and the captured
    // reference cannot outlive it.
    QObject::connect(close, &QPushButton::clicked, &route, [&route] { route.pop(); });
    return new OrvaneDialogShell(config, body, {close});
}

QCoro::Task<void> showDeviceManagerDialog(QWidget* context)
{
    // With no context there is no window to cover: the task completes at once and shows nothing.
    if (!context)
        co_return;
    // Read once and copied into the builder, so resizing the window later does not change the
    // dialog's limit.
    const double windowHeight = context->window()->height();
    AppDialogOptions options;
    options.kindKey = u"deviceManager"_s;
    auto shown = showOrvaneDialog(
        context, [windowHeight](OrvaneModalRoute& route) { return buildDeviceManagerDialog(route, windowHeight); },
        options);
    co_await shown;
}
