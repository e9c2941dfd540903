#include "infra/window/refresh_rate_animation_driver.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

// Runs `animation` to its end (or a generous limit) and counts its frames.
int framesOf(QVariantAnimation& animation)
{
    int frames = 0;
    QObject::connect(&animation, &QVariantAnimation::valueChanged, [&frames] { ++frames; });
    QEventLoop loop;
    QObject::connect(&animation, &QAbstractAnimation::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    animation.start();
    loop.exec();
    return frames;
}

// The animation system stops its clock from the event loop, once it has seen
// that no animation is left; true when it did.
bool stopsSoon(const QAnimationDriver& driver)
{
    return QTest::qWaitFor([&driver] { return !driver.isRunning(); }, 30000);
}

// A screen of 20 Hz: a one-second animation gets at most 20 frames and its
// last value, where Qt's own clock would give it about 60; a busy machine
// gives it fewer, never more. Once it ends the clock stops.
TEST(RefreshRateAnimationDriver, TicksAtMostAtTheScreensRateAndStopsWithTheLastAnimation)
{
    RefreshRateAnimationDriver driver(nullptr, [] { return 20.0; });
    driver.install();
    QVariantAnimation animation;
    animation.setStartValue(0.0);
    animation.setEndValue(1.0);
    animation.setDuration(1000);
    const int frames = framesOf(animation);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
    EXPECT_GE(frames, 2);
    EXPECT_LE(frames, 20 + 2);
    EXPECT_TRUE(stopsSoon(driver));
    EXPECT_DOUBLE_EQ(animation.currentValue().toDouble(), 1.0);

    // The next animation starts the clock again.
    QVariantAnimation again;
    again.setStartValue(0.0);
    again.setEndValue(1.0);
    again.setDuration(300);
    EXPECT_GE(framesOf(again), 2);
    EXPECT_TRUE(stopsSoon(driver));
    driver.uninstall();
}

} // namespace
