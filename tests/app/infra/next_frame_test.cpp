#include "infra/window/next_frame.h"

#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The wait of a widget deep in a shown window ends after that window's next
// frame, not before: the frame it waits for is painted first.
TEST(NextFrame, EndsOnceTheWindowHasDrawnItsNextFrame)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Hello"));
    layout->addWidget(label);
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();

    int paints = 0;
    int paintsWhenDone = -1;
    struct PaintCount : QObject {
        int& count;
        explicit PaintCount(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++count;
            return false;
        }
    } counting(paints);
    label->installEventFilter(&counting);

    auto waiting = NextFrame::after(label);
    auto recordPaints = [&]() -> QCoro::Task<void> {
        co_await waiting;
        paintsWhenDone = paints;
    };
    auto done = recordPaints();
    QCoreApplication::processEvents();
    EXPECT_FALSE(done.isReady()) << "no frame was asked for yet";

    label->setText(QStringLiteral("Hello again"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.isReady(); }, 5000));
    EXPECT_GE(paintsWhenDone, 1) << "the label was painted before the wait ended";
}

// A window that draws nothing is waited for as long as the patience only; a
// wait without a window ends at once, and so does one whose window goes.
TEST(NextFrame, AWindowThatDrawsNothingIsWaitedForItsPatienceOnly)
{
    FakeClock clock;
    FakeClockScope scope(clock);

    QWidget hidden;
    auto waiting = NextFrame::after(&hidden, 250ms);
    QCoreApplication::processEvents();
    clock.advance(249ms);
    EXPECT_FALSE(waiting.isReady());
    clock.advance(1ms);
    EXPECT_TRUE(waiting.isReady());

    auto withoutWindow = NextFrame::after(nullptr);
    EXPECT_TRUE(withoutWindow.isReady());

    auto gone = std::make_unique<QWidget>();
    auto goneWaiting = NextFrame::after(gone.get(), 250ms);
    gone.reset();
    clock.advance(250ms);
    EXPECT_TRUE(goneWaiting.isReady());
}

} // namespace
