/*
 * Shows snack bars in a real window on a fake clock and follows them from request to removal: the
 * form a request is reduced to, the queue that shows one at a time, the bar's place among other
 * widgets, and the repainting once it goes. showSnackBar hands back a controller at once, also for
 * a bar that has to wait its turn. Timeouts are reached by advancing the clock, while layout and
 * painting are settled with drainEvents.
 */
#include "main/app_main.h"
#include "infra/disk_space/disk_space_exception_helper.h"
#include "infra/disk_space/disk_space_notice_helper.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/snack_bar/orvane_snack_bar_view.h"

#include "support/fake_clock.h"

#include <QMainWindow>
#include <QPaintEvent>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The request fills fields that the common form does not keep, so one that slips through normalize
// is noticed. Key, content and margin come through, 10 s becomes 5000 ms, and the action, colour,
// sizes, close icon and persistence are dropped.
TEST(OrvaneSnackBars, EverySnackBarTakesTheOneForm)
{
    OrvaneSnackBar requested;
    requested.key = QStringLiteral("saved");
    requested.content = QStringLiteral("Saved");
    requested.margin = QMarginsF(1, 2, 3, 4);
    requested.duration = 10s;
    requested.action = SnackBarAction{QStringLiteral("Undo"), [] {}};
    requested.backgroundColor = PaletteColor(0xFFFF0000u);
    requested.width = 300;
    requested.padding = QMarginsF(9, 9, 9, 9);
    requested.showCloseIcon = true;
    requested.persist = true;
    const OrvaneSnackBar shown = OrvaneSnackBars::normalize(requested);
    EXPECT_EQ(shown.key, requested.key);
    EXPECT_EQ(shown.content, requested.content);
    EXPECT_EQ(shown.margin, requested.margin);
    EXPECT_EQ(shown.behavior, SnackBarBehavior::Floating);
    EXPECT_EQ(shown.duration, 5000ms);
    EXPECT_FALSE(shown.action.has_value());
    EXPECT_FALSE(shown.backgroundColor || shown.width || shown.padding);
    EXPECT_FALSE(shown.showCloseIcon || shown.persist);

    // behavior was left unset above and came out Floating; a requested Fixed is kept.
    requested.behavior = SnackBarBehavior::Fixed;
    EXPECT_EQ(OrvaneSnackBars::normalize(requested).behavior, SnackBarBehavior::Fixed);
}

// Member order matters: scope refers to clock, and both are built before the window and destroyed
// after it, so the fake clock is in place for as long as the window exists.
struct Messenger {
    Messenger()
    {
        window.resize(800, 600);
        window.show();
        drainEvents();
        messenger = OrvaneScaffoldMessenger::install(&window);
    }
    FakeClock clock;
    FakeClockScope scope{clock};
    QWidget window;
    OrvaneScaffoldMessenger* messenger = nullptr;
};

OrvaneSnackBar bar(const QString& text)
{
    OrvaneSnackBar snackBar;
    snackBar.content = text;
    return snackBar;
}

TEST(OrvaneScaffoldMessenger, OneAtATimeForFiveSecondsEach)
{
    Messenger m;
    QList<SnackBarClosedReason> reasons;
    SnackBarController* first = m.messenger->showSnackBar(bar(QStringLiteral("first")));
    SnackBarController* second = m.messenger->showSnackBar(bar(QStringLiteral("second")));
    QObject::connect(first, &SnackBarController::closed, [&](SnackBarClosedReason reason) { reasons.append(reason); });
    EXPECT_TRUE(first->isShowing());
    EXPECT_FALSE(second->isShowing());
    EXPECT_EQ(first->view()->text(), QStringLiteral("first"));
    // Floating: 15 px in from the sides, 10 px over the bottom.
    const QRect frame = first->view()->geometry();
    // The width is 800 - 2 * 15 = 770. QRect::bottom is the last row inside, so one is added to
    // compare it with the edge at 600 - 10 = 590.
    EXPECT_EQ(frame.left(), 15);
    EXPECT_EQ(frame.width(), 800 - 30);
    EXPECT_EQ(frame.bottom() + 1, 600 - 10);

    m.clock.advance(4999ms);
    EXPECT_TRUE(first->isShowing());
    m.clock.advance(1ms);
    EXPECT_EQ(reasons, QList<SnackBarClosedReason>{SnackBarClosedReason::Timeout});
    EXPECT_EQ(m.messenger->current(), second);
    // Both bars were requested at the same moment. The second still shows after 5000 ms, so its
    // own five seconds start when it appears and not when it was queued.
    EXPECT_TRUE(second->isShowing());
    m.clock.advance(5s);
    EXPECT_EQ(m.messenger->current(), nullptr);
    drainEvents();
}

// The composer's buttons sit at the window's bottom: a floating snack bar
// rises to end above a widget marked to keep clear; one that is hidden, and a
// fixed snack bar, do not move it.
TEST(OrvaneScaffoldMessenger, AFloatingSnackBarRisesAboveWhatMustStayClear)
{
    Messenger m;
    QWidget composer(&m.window);
    // The composer covers rows 520 to 599 and columns 500 to 799. A bar at its usual place, ending
    // at 590 and reaching column 784, would overlap it.
    composer.setGeometry(500, 520, 300, 80);
    composer.show();
    OrvaneScaffoldMessenger::keepClearOf(&composer);
    SnackBarController* shown = m.messenger->showSnackBar(bar(QStringLiteral("Added file to AI prompt")));
    const QRect frame = shown->view()->geometry();
    EXPECT_EQ(frame.bottom() + 1, 520 - OrvaneScaffoldMessenger::keepClearGap);
    EXPECT_FALSE(frame.intersects(composer.geometry()));
    // Bars queue up, so this one is cleared first; otherwise the next would wait behind it instead
    // of being placed.
    m.messenger->clearSnackBars();

    composer.hide();
    shown = m.messenger->showSnackBar(bar(QStringLiteral("again")));
    EXPECT_EQ(shown->view()->geometry().bottom() + 1, 600 - 10);
    m.messenger->clearSnackBars();
    drainEvents();
}

TEST(OrvaneScaffoldMessenger, FixedSpansTheBottomAndStaysUnderDialogs)
{
    Messenger m;
    OrvaneModalRoute* dialog = openOrvaneConfirmDialog(&m.window, {QStringLiteral("Sure?"), QString(),
                                                                   QStringLiteral("Yes")});
    drainEvents();
    OrvaneSnackBar fixed = bar(QStringLiteral("Disk is full"));
    fixed.behavior = SnackBarBehavior::Fixed;
    SnackBarController* shown = m.messenger->showSnackBar(fixed);
    drainEvents();
    EXPECT_EQ(shown->view()->geometry().width(), 800);
    EXPECT_EQ(shown->view()->geometry().bottom() + 1, 600);
    // The dialog stays the window's top-most child.
    EXPECT_EQ(m.window.children().last(), dialog);
    dialog->pop();
    m.messenger->clearSnackBars();
    drainEvents();
}

// Collects, in window coordinates, every area painted in the window.
class PaintedArea final : public QObject {
public:
    // The filter goes on the window and the children it has now, at every depth; a widget created
    // later is not recorded.
    explicit PaintedArea(QWidget* window) : m_window(window)
    {
        window->installEventFilter(this);
        for (QWidget* child : window->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    QRegion area;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(watched);
            area += static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(m_window, QPoint(0, 0)));
        }
        // Returning false lets the widget paint as usual.
        return false;
    }

private:
    QWidget* m_window;
};

// The messenger says where the snack bar lies while it shows; when it goes,
// its shadow's area is painted again too, so no faint frame stays behind.
TEST(OrvaneScaffoldMessenger, TellsItsAreaAndLeavesNothingBehind)
{
    Messenger m;
    QList<QRect> areas;
    QObject::connect(m.messenger, &OrvaneScaffoldMessenger::snackBarAreaChanged,
                     [&areas](const QRect& area) { areas << area; });
    EXPECT_TRUE(m.messenger->snackBarArea().isEmpty());
    m.messenger->showSnackBar(bar("Saved"));
    drainEvents();
    const QRect shown = m.messenger->snackBarArea();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown, m.messenger->current()->view()->geometry());
    EXPECT_EQ(areas, QList<QRect>{shown});

    m.window.resize(900, 500);
    drainEvents();
    EXPECT_EQ(m.messenger->snackBarArea().bottom(), 500 - 10 - 1);
    EXPECT_EQ(areas.last(), m.messenger->snackBarArea());

    const QRect before = m.messenger->snackBarArea();
    // Set up after the resize has been drained, so that the region holds just what is painted from
    // the hiding on.
    PaintedArea painted(&m.window);
    m.messenger->hideCurrentSnackBar();
    drainEvents();
    // Objects given to deleteLater go when control returns to their event loop, and this test body
    // is not left in between, so the deferred deletes are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainEvents();
    EXPECT_TRUE(m.messenger->snackBarArea().isEmpty());
    EXPECT_TRUE(areas.last().isEmpty());
    // The drop shadow reaches past the bar's own rectangle (blur 12, offset 3).
    const QRect shadow = before.adjusted(-8, -6, 8, 10);
    EXPECT_TRUE(QRegion(shadow).subtracted(painted.area).isEmpty()) << "parts of the shadow's area were not repainted";
}

TEST(OrvaneScaffoldMessenger, TheDiskSpaceNoticeShowsAsASnackBar)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    // The helper is used through static calls, so what it holds can outlast a test: it is reset
    // first, and its sink is emptied at the end while the window still exists.
    DiskSpaceNoticeHelper::reset();
    QMainWindow window;
    AppMain::run(&window);
    window.show();
    drainEvents();
    DiskSpaceNoticeHelper::maybeNotifyUser();
    // This test installs no messenger itself; it looks up the one the window has after
    // AppMain::run.
    OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(&window);
    ASSERT_NE(messenger, nullptr);
    ASSERT_NE(messenger->current(), nullptr);
    EXPECT_EQ(messenger->current()->snackBar().content, QString::fromLatin1(DiskSpaceExceptionHelper::diskFullMessage));
    messenger->clearSnackBars();
    DiskSpaceNoticeHelper::setNoticeSink({});
    drainEvents();
}

} // namespace
