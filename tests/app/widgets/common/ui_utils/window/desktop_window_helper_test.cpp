/*
 * Checks how the main window is sized, shown, dragged and closed. Most tests hand the code a fake
 * window manager that logs its calls by name, and fake screen geometry that reports a chosen
 * display, so both the order of calls and the resulting bounds can be compared. The chrome and
 * page frame are checked through the margins they report. The last test uses the real manager on a
 * QMainWindow, because the refusal of a close depends on Qt's own close events.
 */
#include "widgets/common/ui_utils/window/desktop_window_helper.h"
#include "widgets/common/ui_utils/window/qt_window_manager.h"
#include "widgets/common/toolbar/orvane_mac_os_split_toolbar.h"
#include "widgets/desktop_window/orvane_desktop_chrome.h"
#include "widgets/common/toolbar/orvane_desktop_title_bar_drag_region.h"

#include "support/fake_window_manager.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/message_capture.h"
#include "support/qt_printers.h"

#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The visible size counts only if both sides are above zero; otherwise the full size is used,
// still at the reported position. So 0 x 1055 at (0, 25) gives 1920 x 1080 at (0, 25). A missing
// position means the origin.
TEST(DesktopWindowHelper, WorkAreaUsesTheVisibleSizeOnlyWhenItIsUsable)
{
    struct Row {
        std::optional<QPoint> position;
        std::optional<QSize> visible;
        QRect expected;
    };
    const QSize full(1920, 1080);
    const Row rows[] = {
        {QPoint(0, 25), QSize(1920, 1055), QRect(0, 25, 1920, 1055)},
        {QPoint(0, 25), QSize(0, 1055), QRect(0, 25, 1920, 1080)},
        {QPoint(0, 25), QSize(1920, 0), QRect(0, 25, 1920, 1080)},
        {std::nullopt, QSize(1600, 900), QRect(0, 0, 1600, 900)},
        {QPoint(1920, 0), std::nullopt, QRect(1920, 0, 1920, 1080)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DesktopWindowHelper::workAreaBoundsForDisplay(full, row.position, row.visible), row.expected);
}

TEST(DesktopWindowHelper, InitPreventsClosingThenShowsTheWindowFilled)
{
    FakeWindowManager manager;
    FakeScreenGeometry screens;
    screens.display = DisplayInfo{QSize(1920, 1080), QPoint(0, 25), QSize(1920, 1055)};
    // Already minimised, which accounts for the first "restore"; minimising again on show accounts
    // for the second, after which the bounds are set once more.
    manager.minimized = true;
    manager.minimizeOnShow = true; // some window systems show it minimised
    runTask(DesktopWindowHelper::init(manager, screens));

    // The order matters: closing is prevented and the bounds are set before the window appears,
    // and focus comes last, when the window is restored.
    EXPECT_EQ(manager.calls, (QStringList{"init", "ready", "prevent close", "restore", "bounds", "show", "restore",
                                          "bounds", "focus"}));
    EXPECT_EQ(manager.bounds, QRect(0, 25, 1920, 1055));
    EXPECT_EQ(manager.options.minimumSize, QSize(1024, 680));
    EXPECT_EQ(manager.options.title, "Orvane Rezidez");
    // The top byte is alpha, so the background is fully opaque.
    EXPECT_EQ(manager.options.backgroundColor.rgba(), 0xFF1A1A26u);
    EXPECT_TRUE(manager.preventClose);
}

TEST(DesktopWindowHelper, WorkAreaFailureLeavesTheFallbackSize)
{
    // Created before the call so that the warning is caught.
    MessageCapture messages;
    FakeWindowManager manager;
    FakeScreenGeometry screens; // no display
    DesktopWindowHelper::fillWorkArea(manager, screens);
    EXPECT_EQ(manager.size, QSize(1440, 900));
    EXPECT_EQ(messages.startingWith("DesktopWindowHelper: failed to fill work area: "),
              QStringList{"DesktopWindowHelper: failed to fill work area: no display"});

    screens.display = DisplayInfo{QSize(1920, 1080), std::nullopt, std::nullopt};
    // Now a display is found but applying its bounds fails, a second way into the same fallback.
    manager.failBounds = true;
    // Cleared so that the size left by the first failure cannot satisfy the check below.
    manager.size = QSize();
    DesktopWindowHelper::fillWorkArea(manager, screens);
    EXPECT_EQ(manager.size, QSize(1440, 900));

    // An empty area is left alone.
    manager.failBounds = false;
    // Drops the earlier calls; the check then proves that a 0 x 0 display causes no manager call
    // at all, not even the fallback size.
    manager.calls.clear();
    screens.display = DisplayInfo{QSize(0, 0), std::nullopt, std::nullopt};
    DesktopWindowHelper::fillWorkArea(manager, screens);
    EXPECT_TRUE(manager.calls.isEmpty());
}

// This window has a title bar of its own: the reserve is 0 for every reader,
// so the chrome adds no padding of its own.
TEST(DesktopWindowHelper, ChromeKeepsScreensClearOfTheWindowButtons)
{
    // An assertion, since the margins expected below hold only when nothing is reserved.
    ASSERT_EQ(DesktopWindowHelper::windowButtonsReserve(), 0);
    EXPECT_EQ(OrvaneMacOsSplitToolbar::platformWindowButtonsReserve(), DesktopWindowHelper::windowButtonsReserve());
    EXPECT_EQ(DesktopWindowHelper::chromeSafePadding(QMargins(0, 28, 0, 0)), QMargins(0, 28, 0, 0));
    EXPECT_EQ(DesktopWindowHelper::chromeSafePadding(QMargins(90, 0, 4, 0)), QMargins(90, 0, 4, 0));

    auto* screen = new QLabel();
    OrvaneDesktopChrome chrome(screen);
    EXPECT_EQ(OrvaneDesktopChrome::paddingOf(screen), QMargins(0, 0, 0, 0));
    EXPECT_EQ(OrvaneDesktopChrome::viewPaddingOf(screen), QMargins(0, 0, 0, 0));
    OrvaneDesktopChrome clear(nullptr, QMargins(80, 10, 0, 0), QMargins(78, 0, 0, 0));
    // The left padding of 80 already exceeds the 78 taken by the window, so the two are not added
    // up to 158.
    EXPECT_EQ(clear.padding(), QMargins(80, 10, 0, 0)); // already clear: unchanged
    // A null widget is allowed and yields empty margins.
    EXPECT_EQ(OrvaneDesktopChrome::paddingOf(nullptr), QMargins());

    auto* content = new QLabel();
    QWidget* framed = DesktopWindowHelper::pageFrame(content);
    EXPECT_EQ(framed->layout()->contentsMargins(), QMargins(24, 0, 24, 0));
    // Nothing else in the test owns the frame.
    delete framed;
}

TEST(OrvaneDesktopTitleBarDragRegion, DragMovesAndDoubleClickToggleMaximise)
{
    FakeWindowManager manager;
    OrvaneDesktopTitleBarDragRegion region(new QLabel(QStringLiteral("title")), true, nullptr, &manager);
    region.resize(300, 40);
    region.show();
    QTest::mousePress(&region, Qt::LeftButton, {}, QPoint(10, 10));
    // The pointer moves 30 px, well past Qt's default drag distance of 10. The exact list below
    // also rules out a second drag or a maximise during the same gesture.
    QTest::mouseMove(&region, QPoint(40, 12));
    QTest::mouseRelease(&region, Qt::LeftButton, {}, QPoint(40, 12));
    EXPECT_EQ(manager.calls, QStringList{"drag"});
    EXPECT_EQ(region.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    QTest::mouseDClick(&region, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(manager.maximized);
    // The same gesture must undo the first one, so the region has to act on the manager's current
    // state.
    QTest::mouseDClick(&region, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(manager.maximized);

    OrvaneMacTrafficLightTitleStrip strip(nullptr, &manager);
    EXPECT_EQ(strip.height(), 32);
}

// Counts close notifications instead of setting a flag, so that a duplicate would show.
class CloseRecorder : public WindowManagerListener {
public:
    void onWindowClose() override { ++requests; }
    int requests = 0;
};

TEST(QtWindowManager, PreventedCloseBecomesANotification)
{
    QMainWindow window;
    QtWindowManager manager(&window);
    CloseRecorder recorder;
    manager.addListener(&recorder);
    // Applies the window options without showing the window; the minimum size is already in force
    // here.
    manager.waitUntilReadyToShow(DesktopWindowHelper::windowOptions());
    EXPECT_EQ(window.minimumSize(), QSize(1024, 680));
    window.show();

    manager.setPreventClose(true);
    // QWidget::close() returns false when its close event is ignored, so the window must stay
    // visible.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    // The notification may arrive through the event loop, so pending events run before the count
    // is read.
    drainEvents();
    EXPECT_EQ(recorder.requests, 1);

    manager.setPreventClose(false);
    EXPECT_TRUE(window.close());
    drainEvents();
    // Still 1: a close that is let through is not reported as a request.
    EXPECT_EQ(recorder.requests, 1);
    // The recorder is declared after the manager and so is destroyed first; removing it keeps the
    // manager from holding a pointer to a dead listener.
    manager.removeListener(&recorder);
}

} // namespace
