#pragma once
// Sets the application's window up at start: options, close prevention, the
// primary display's work area, shown and focused. Also the geometry rules the
// chrome and the pages share.

#include "widgets/common/ui_utils/window/window_manager.h"

#include <QMargins>
#include <QRect>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

class DesktopWindowHelper {
public:
    // Where the window buttons sit at the left edge on a window whose buttons
    // float over the content (macOS).
    static constexpr int trafficLightReserve = 78;
    // The width every screen keeps free at the left edge for the window
    // buttons: the reserve above on macOS, 0 where the window has a title bar
    // of its own. Every reader of the reserve takes it from here.
    static int windowButtonsReserve();
    static constexpr QMargins defaultPageFrame{24, 0, 24, 0};

    static WindowOptions windowOptions();

    // Options, close prevention, then the window shown filling the work area.
    static QCoro::Task<void> init(WindowManager& manager, ScreenGeometry& screens);
    // Sets the window to the primary display's work area; on any failure prints
    // it and leaves a 1440 x 900 window.
    static void fillWorkArea(WindowManager& manager, ScreenGeometry& screens);

    // At the visible position (the origin when absent), of the visible size when
    // it is present and positive both ways, else of the display's full size.
    static QRect workAreaBoundsForDisplay(const QSize& size, const std::optional<QPoint>& visiblePosition,
                                          const std::optional<QSize>& visibleSize);
    // The insets with the left one raised to at least the window buttons' reserve.
    static QMargins chromeSafePadding(const QMargins& insets);
    // `content` inside the given padding, or inside the default page frame.
    static QWidget* pageFrame(QWidget* content, const std::optional<QMargins>& padding = std::nullopt);

    DesktopWindowHelper() = delete;
};
