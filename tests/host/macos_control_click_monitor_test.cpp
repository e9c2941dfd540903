/*
 * Presses the left button with Control held and checks that the widget sees a secondary click with
 * one context menu, and that this translation ends again. Qt calls the Control key of macOS
 * MetaModifier, hence that flag in the events. Both tests take the monitor from install(), send
 * events to the window of a logging widget and then compare the log. The monitor keeps its
 * remapping state between events, so each test also checks that it is off once the click is over.
 */
#include "macos_control_click_monitor.h"

#include "support/fake_clock.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Records the mouse and context-menu events it gets.
class Recorder final : public QWidget {
public:
    // Copies of the values, because Qt's event object is only valid while its handler runs.
    struct Seen {
        QEvent::Type type;
        Qt::MouseButton button;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
    };
    QList<Seen> seen;
    int contextMenus = 0;

protected:
    // The handlers don't call the base class, which would mark the event as ignored.
    void mousePressEvent(QMouseEvent* e) override { record(e); }
    void mouseMoveEvent(QMouseEvent* e) override { record(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { record(e); }
    void contextMenuEvent(QContextMenuEvent*) override { ++contextMenus; }

private:
    // button() is the button that caused the event, buttons() those held after it, so a release no
    // longer lists its own button in the second.
    void record(QMouseEvent* e) { seen.append({e->type(), e->button(), e->buttons(), e->modifiers()}); }
};

TEST(MacosControlClickMonitor, ControlClickArrivesAsASecondaryClick)
{
    MacosControlClickMonitor* monitor = MacosControlClickMonitor::install();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(MacosControlClickMonitor::install(), monitor);

    Recorder widget;
    widget.resize(200, 100);
    widget.setMouseTracking(true);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    // The window handle exists only once the widget has its native window, so it is fetched after
    // show(). Events go to the window, as the platform delivers them, and Qt passes them on to the
    // widget.
    QWindow* window = widget.windowHandle();

    QTest::mousePress(window, Qt::LeftButton, Qt::MetaModifier, QPoint(20, 20));
    EXPECT_TRUE(monitor->isRemapping());
    QTest::mouseMove(window, QPoint(40, 20));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::MetaModifier, QPoint(40, 20));
    drainEvents();
    EXPECT_FALSE(monitor->isRemapping());

    // From the press on (QTest moves the pointer there first).
    QList<Recorder::Seen> pressed = widget.seen;
    // Drops the moves before the press, so that first() is the press itself.
    while (!pressed.isEmpty() && pressed.first().type != QEvent::MouseButtonPress)
        pressed.removeFirst();
    // At least two: the press and the release. A move between them may add more.
    ASSERT_GE(pressed.size(), 2);
    EXPECT_EQ(pressed.first().button, Qt::RightButton);
    EXPECT_EQ(pressed.last().type, QEvent::MouseButtonRelease);
    EXPECT_EQ(pressed.last().button, Qt::RightButton);
    // Moves count as well: during the drag no event may still show the left button or Control.
    for (const Recorder::Seen& event : pressed) {
        EXPECT_FALSE(event.buttons.testFlag(Qt::LeftButton));
        EXPECT_FALSE(event.modifiers.testFlag(Qt::MetaModifier));
    }
    EXPECT_EQ(widget.contextMenus, 1);

    // An ordinary click stays a primary click.
    widget.seen.clear();
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(20, 20));
    drainEvents();
    ASSERT_FALSE(widget.seen.isEmpty());
    EXPECT_EQ(widget.seen.last().type, QEvent::MouseButtonRelease);
    EXPECT_EQ(widget.seen.last().button, Qt::LeftButton);
    EXPECT_EQ(widget.contextMenus, 1);
}

// A control-click whose release lands elsewhere leaves no remapping behind:
// the next plain click reaches the widget as a left press and a left release.
TEST(MacosControlClickMonitor, APlainPressEndsAControlClickWithoutItsRelease)
{
    MacosControlClickMonitor* monitor = MacosControlClickMonitor::install();
    Recorder widget;
    widget.resize(200, 100);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QWindow* window = widget.windowHandle();

    QTest::mousePress(window, Qt::LeftButton, Qt::MetaModifier, QPoint(20, 20));
    // Without a remapping in progress, the plain press below would have nothing to end.
    ASSERT_TRUE(monitor->isRemapping());
    // Clears the event log only. The menu counter keeps the control-click's menu, so the last
    // check expects 1, not 0.
    widget.seen.clear();

    // Built by hand, so the event carries exactly this state: left button held, no modifier, and
    // no release of the first press before it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 20), QPointF(30, 20), window->mapToGlobal(QPointF(30, 20)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    EXPECT_FALSE(monitor->isRemapping());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(30, 20), QPointF(30, 20),
                        window->mapToGlobal(QPointF(30, 20)), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
    drainEvents();

    QList<Recorder::Seen> buttons;
    for (const Recorder::Seen& event : widget.seen) {
        // Moves are left out, since their number doesn't matter here; what remains must be one
        // press and one release.
        if (event.type != QEvent::MouseMove)
            buttons.append(event);
    }
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0].type, QEvent::MouseButtonPress);
    EXPECT_EQ(buttons[0].button, Qt::LeftButton);
    EXPECT_EQ(buttons[1].type, QEvent::MouseButtonRelease);
    EXPECT_EQ(buttons[1].button, Qt::LeftButton);
    EXPECT_EQ(widget.contextMenus, 1) << "only the control-click's press asked for a menu";
}

} // namespace
