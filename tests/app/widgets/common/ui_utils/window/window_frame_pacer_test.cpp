#include "widgets/common/ui_utils/window/window_frame_pacer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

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

// A window has other children before the pacer (a main window's layout); a
// second install adds nothing.
TEST(WindowFramePacer, InstallsOncePerWindowBesideItsOtherChildren)
{
    QWidget window;
    new QObject(&window);
    WindowFramePacer::install(&window);
    WindowFramePacer::install(&window);
    const QObjectList children = window.children();
    EXPECT_EQ(std::count_if(children.begin(), children.end(),
                            [](QObject* child) { return dynamic_cast<WindowFramePacer*>(child) != nullptr; }),
              1);
}

} // namespace
