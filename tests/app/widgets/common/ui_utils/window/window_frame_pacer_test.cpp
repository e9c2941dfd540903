#include "widgets/common/ui_utils/window/window_frame_pacer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A window that paints the last value it was given.
class CountingWindow : public QWidget {
public:
    int value = 0;
    int painted = -1;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        painted = value;
    }
};

// Updates every 2 ms for half a second, as a busy screen would, on a 20 Hz
// screen: the window composes about 10 frames where it would compose about
// 250, and the last value still reaches the screen.
TEST(WindowFramePacer, ComposesAtMostOnceARefreshAndKeepsTheLastUpdate)
{
    CountingWindow window;
    window.resize(200, 100);
    new WindowFramePacer(&window, [] { return 20.0; });
    window.show();
    QEventLoop settle;
    QTimer::singleShot(100, &settle, &QEventLoop::quit);
    settle.exec();
    const int before = window.paints;

    QElapsedTimer clock;
    clock.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &window, [&] {
        ++window.value;
        window.update();
    });
    QEventLoop loop;
    QTimer::singleShot(500, &loop, [&] {
        ticker.stop();
        loop.quit();
    });
    ticker.start(2);
    loop.exec();
    const qint64 updatingMs = clock.elapsed();

    // The last update is composed at the next slot; a busy machine may take longer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.painted == window.value; }, 30000));
    EXPECT_GT(window.value, 20);
    EXPECT_LE(window.paints - before, int(updatingMs / 50) + 3);
}

// On a 2 Hz screen a frame waits up to half a second for its slot; the first
// frame of a page just shown does not wait, and the next update keeps the pace.
TEST(WindowFramePacer, TheFirstFrameOfAShownPageIsNotHeld)
{
    CountingWindow window;
    window.resize(200, 100);
    auto* page = new QWidget(&window);
    new WindowFramePacer(&window, [] { return 2.0; });
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.paints > 0; }, 30000));
    const int shown = window.paints;

    // Within the refresh of the last frame: held back until the slot.
    window.value = 1;
    window.update();
    QTest::qWait(100);
    EXPECT_EQ(window.paints, shown);

    // A page shown now: the held frame goes at once, with the page in it.
    window.value = 2;
    WindowFramePacer::composeNextAtOnce(page);
    window.update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.painted == 2; }, 200));
    const int atOnce = window.paints;

    // The pace holds again for the updates after it.
    window.value = 3;
    window.update();
    QTest::qWait(100);
    EXPECT_EQ(window.paints, atOnce);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.painted == 3; }, 30000));
}

// A main window already holds children of its own (its layout, its bars):
// installing finds its pacer among them, never another object, and adds one.
TEST(WindowFramePacer, InstallAddsOnePacerBesideTheWindowsOtherChildren)
{
    QWidget window;
    new QObject(&window);
    new QWidget(&window);
    WindowFramePacer::install(&window);
    WindowFramePacer::install(&window);
    EXPECT_EQ(window.findChildren<WindowFramePacer*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

} // namespace
