// Sets the application's window up at start.
#include "widgets/common/ui_utils/window/desktop_window_helper.h"

#include "infra/app_constant/app_constant.h"
#include "infra/error/error_text.h"
#include "infra/theme_helper/theme_helper.h"

#include <QDebug>
#include <QVBoxLayout>
#include <QWidget>

WindowOptions DesktopWindowHelper::windowOptions()
{
    WindowOptions options;
    options.minimumSize = QSize(AppConstant::windowMinWidth, AppConstant::windowMinHeight);
    options.backgroundColor = ThemeHelper::surface;
    options.title = AppConstant::appName;
    options.titleBarHidden = true;
    options.windowButtonsVisible = true;
    return options;
}

QCoro::Task<void> DesktopWindowHelper::init(WindowManager& manager, ScreenGeometry& screens)
{
    manager.ensureInitialized();
    manager.waitUntilReadyToShow(windowOptions());
    manager.setPreventClose(true);

    if (manager.isMinimized())
        manager.restore();
    fillWorkArea(manager, screens);
    manager.show();
    if (manager.isMinimized()) {
        manager.restore();
        fillWorkArea(manager, screens);
    }
    manager.focus();
    co_return;
}

void DesktopWindowHelper::fillWorkArea(WindowManager& manager, ScreenGeometry& screens)
{
    try {
        const DisplayInfo display = screens.primaryDisplay();
        const QRect bounds = workAreaBoundsForDisplay(display.size, display.visiblePosition, display.visibleSize);
        if (bounds.width() > 0 && bounds.height() > 0)
            manager.setBounds(bounds);
    } catch (...) {
        qWarning().noquote() << QStringLiteral("DesktopWindowHelper: failed to fill work area: ")
                                    + ErrorText::of(std::current_exception());
        try {
            manager.setSize(QSize(AppConstant::windowFallbackWidth, AppConstant::windowFallbackHeight));
        } catch (...) {
            qWarning().noquote() << QStringLiteral("DesktopWindowHelper: fallback size failed: ")
                                        + ErrorText::of(std::current_exception());
        }
    }
}

QRect DesktopWindowHelper::workAreaBoundsForDisplay(const QSize& size, const std::optional<QPoint>& visiblePosition,
                                                    const std::optional<QSize>& visibleSize)
{
    const QPoint origin = visiblePosition.value_or(QPoint(0, 0));
    const bool useVisible = visibleSize && visibleSize->width() > 0 && visibleSize->height() > 0;
    return QRect(origin, useVisible ? *visibleSize : size);
}

int DesktopWindowHelper::windowButtonsReserve()
{
#ifdef Q_OS_MACOS
    return trafficLightReserve;
#else
    return 0;
#endif
}

QMargins DesktopWindowHelper::chromeSafePadding(const QMargins& insets)
{
    QMargins safe = insets;
    safe.setLeft(std::max(insets.left(), windowButtonsReserve()));
    return safe;
}

QWidget* DesktopWindowHelper::pageFrame(QWidget* content, const std::optional<QMargins>& padding)
{
    auto* frame = new QWidget();
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(padding.value_or(defaultPageFrame));
    layout->setSpacing(0);
    layout->addWidget(content);
    return frame;
}
