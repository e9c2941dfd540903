#include "infra/macos_control_click/macos_control_click_tracker.h"
#include "widgets/common/interactive/orvane_clickable.h"
#include "widgets/common/interactive/orvane_ink_well.h"

#include "support/fake_clock.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A shown 100 x 40 control in a window, with counters for its callbacks.
template <class Control>
struct Fixture {
    Fixture()
    {
        window.resize(200, 100);
        control = new Control(nullptr, &window);
        control->setGeometry(10, 10, 100, 40);
        control->setOnTap([this] { ++taps; });
        window.show();
        drainEvents();
    }
    void press(Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {}, QPoint at = QPoint(20, 10))
    {
        QTest::mousePress(control, button, modifiers, at);
    }
    void release(Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {}, QPoint at = QPoint(20, 10))
    {
        QTest::mouseRelease(control, button, modifiers, at);
    }
    void click(Qt::KeyboardModifiers modifiers = {})
    {
        press(Qt::LeftButton, modifiers);
        release(Qt::LeftButton, modifiers);
        drainEvents();
    }

    QWidget window;
    Control* control = nullptr;
    int taps = 0;
    QList<QPointF> downs;
    QList<QPointF> ups;
};

TEST(OrvaneClickable, ControlClickIsASecondaryTapAndSwallowsThePrimaryTap)
{
    Fixture<OrvaneClickable> f;
    f.control->setOnSecondaryTapDown([&](const TapDetails& details) { f.downs.append(details.localPosition); });
    f.control->setOnSecondaryTapUp([&](const TapDetails& details) { f.ups.append(details.localPosition); });

    f.press(Qt::LeftButton, Qt::MetaModifier, QPoint(30, 12));
    EXPECT_EQ(f.downs, QList<QPointF>{QPointF(30, 12)});
    EXPECT_TRUE(f.ups.isEmpty());
    f.release(Qt::LeftButton, Qt::MetaModifier, QPoint(30, 12));
    drainEvents();
    EXPECT_EQ(f.ups, QList<QPointF>{QPointF(30, 12)});
    EXPECT_EQ(f.taps, 0);

    // The next ordinary click is a tap again.
    f.click();
    EXPECT_EQ(f.taps, 1);
    EXPECT_EQ(f.downs.size(), 1);

    // A real secondary click reports both callbacks as well.
    f.press(Qt::RightButton);
    f.release(Qt::RightButton);
    EXPECT_EQ(f.downs.size(), 2);
    EXPECT_EQ(f.ups.size(), 2);
    EXPECT_EQ(f.taps, 1);
}

TEST(OrvaneClickable, NoSuppressionOutlivesADragOffOrACancel)
{
    Fixture<OrvaneClickable> f;
    f.control->setOnSecondaryTapUp([&](const TapDetails& details) { f.ups.append(details.localPosition); });
    MacosControlClickTracker* tracker = f.control->controlClickTracker();
    ASSERT_NE(tracker, nullptr);

    // Dragged off: no tap fires, so nothing consumes the suppression; it is
    // gone by the next turn of the event loop.
    f.press(Qt::LeftButton, Qt::MetaModifier);
    f.release(Qt::LeftButton, Qt::MetaModifier, QPoint(300, 10));
    drainEvents();
    EXPECT_FALSE(tracker->suppressNextPrimaryTap());
    f.click();
    EXPECT_EQ(f.taps, 1);

    // Cancelled (the control is hidden while pressed): no secondary tap-up.
    const qsizetype upsBefore = f.ups.size();
    f.press(Qt::LeftButton, Qt::MetaModifier);
    f.control->hide();
    f.control->show();
    EXPECT_FALSE(tracker->suppressNextPrimaryTap());
    EXPECT_FALSE(tracker->isControlClickActive());
    f.click();
    EXPECT_EQ(f.taps, 2);
    EXPECT_EQ(f.ups.size(), upsBefore);

    // A press whose release was taken elsewhere (a popup grabbed the pointer)
    // is cancelled by the next press.
    f.press(Qt::LeftButton, Qt::MetaModifier);
    f.click();
    EXPECT_EQ(f.taps, 3);
}

TEST(OrvaneClickable, OrdinaryPressesStayOrdinary)
{
    Fixture<OrvaneClickable> f;
    f.control->setOnSecondaryTapUp([&](const TapDetails& details) { f.ups.append(details.localPosition); });
    // Control held with both buttons down is an ordinary press.
    QMouseEvent both(QEvent::MouseButtonPress, QPointF(20, 10), f.control->mapToGlobal(QPointF(20, 10)),
                     Qt::LeftButton, Qt::LeftButton | Qt::RightButton, Qt::MetaModifier);
    QCoreApplication::sendEvent(f.control, &both);
    f.release(Qt::LeftButton, Qt::MetaModifier);
    drainEvents();
    EXPECT_EQ(f.taps, 1);
    EXPECT_TRUE(f.ups.isEmpty());

    // Without secondary callbacks there is no tracker, and a control-click is a tap.
    Fixture<OrvaneClickable> plain;
    EXPECT_EQ(plain.control->controlClickTracker(), nullptr);
    plain.click(Qt::MetaModifier);
    EXPECT_EQ(plain.taps, 1);
    // Nor does it take a right click from its ancestors.
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(20, 10), plain.control->mapToGlobal(QPointF(20, 10)),
                      Qt::RightButton, Qt::RightButton, {});
    QCoreApplication::sendEvent(plain.control, &right);
    EXPECT_FALSE(right.isAccepted());
}

TEST(OrvaneInkWell, ControlClickReportsOnlyTheTapUpAndLightsUpWhilePressed)
{
    Fixture<OrvaneInkWell> f;
    QList<bool> highlights;
    f.control->setOnHighlightChanged([&](bool on) { highlights.append(on); });
    f.control->setOnSecondaryTapUp([&](const TapDetails& details) { f.ups.append(details.localPosition); });
    f.control->setHighlightColor(PaletteColor(0x29F26623u));

    f.press(Qt::LeftButton, Qt::MetaModifier);
    EXPECT_EQ(f.control->currentInkColor(), PaletteColor(0x29F26623u));
    f.release(Qt::LeftButton, Qt::MetaModifier);
    drainEvents();
    EXPECT_EQ(f.ups.size(), 1);
    EXPECT_EQ(f.taps, 0);
    EXPECT_EQ(highlights, (QList<bool>{true, false}));

    f.press(Qt::RightButton);
    f.release(Qt::RightButton);
    EXPECT_EQ(f.ups.size(), 2);
    f.click();
    EXPECT_EQ(f.taps, 1);
}

TEST(OrvaneInkWell, CursorFollowsTheTap)
{
    QWidget window;
    auto* well = new OrvaneInkWell(nullptr, &window);
    EXPECT_EQ(well->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(well->isInkEnabled());
    well->setOnTap([] {});
    EXPECT_EQ(well->cursor().shape(), Qt::PointingHandCursor);
    well->setMouseCursor(Qt::IBeamCursor);
    EXPECT_EQ(well->cursor().shape(), Qt::IBeamCursor);
    well->setMouseCursor(std::nullopt);
    well->setOnTap({});
    EXPECT_EQ(well->cursor().shape(), Qt::ArrowCursor);
}

TEST(OrvaneInkWell, ATapMayReplaceItsOwnCallback)
{
    // The callback clears itself (as a row does that closes its popup) and then
    // still uses what it captured: the running callback must outlive the change.
    struct Alive {
        bool* destroyed;
        ~Alive() { *destroyed = true; }
    };
    Fixture<OrvaneInkWell> f;
    bool destroyed = false;
    bool aliveAfterClear = false;
    std::shared_ptr<Alive> alive(new Alive{&destroyed});
    f.control->setOnTap([&f, &destroyed, &aliveAfterClear, alive] {
        f.control->setOnTap(nullptr);
        aliveAfterClear = !destroyed && alive->destroyed == &destroyed;
    });
    alive.reset();
    f.click();
    EXPECT_TRUE(aliveAfterClear);
    EXPECT_TRUE(destroyed); // the copy went away after the tap
}

} // namespace
