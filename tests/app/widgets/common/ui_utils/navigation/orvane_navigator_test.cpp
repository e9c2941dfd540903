#include "widgets/common/ui_utils/navigation/orvane_navigator.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

namespace {

OrvaneNavigator::Options twoPages(std::chrono::milliseconds transition)
{
    OrvaneNavigator::Options options;
    options.routes.insert(QStringLiteral("/first"), [](const QVariant&) { return new QWidget; });
    options.initialRoute = QStringLiteral("/first");
    options.onGenerateRoute = [transition](const QString& name, const QVariant&) {
        return std::optional<OrvaneNavigator::PageRoute>(
            name == QLatin1String("/second")
                ? OrvaneNavigator::PageRoute{[](const QVariant&) { return new QWidget; }, transition}
                : OrvaneNavigator::PageRoute{});
    };
    return options;
}

QWidget* filled(QColor colour)
{
    auto* page = new QWidget;
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, colour);
    page->setPalette(palette);
    page->setAutoFillBackground(true);
    return page;
}

// A navigator over the colour (0, 40, 200) whose pushed pages are filled
// with (200, 40, 0) and fade in, shown at `size`.
std::unique_ptr<OrvaneNavigator> fadingNavigator(QSize size)
{
    OrvaneNavigator::Options options = twoPages(OrvaneNavigator::defaultTransitionDuration);
    options.onGenerateRoute = [](const QString&, const QVariant&) {
        return std::optional<OrvaneNavigator::PageRoute>(OrvaneNavigator::PageRoute{
            [](const QVariant&) { return filled(QColor(200, 40, 0)); }, OrvaneNavigator::defaultTransitionDuration});
    };
    auto navigator = std::make_unique<OrvaneNavigator>(std::move(options));
    QPalette palette = navigator->palette();
    palette.setColor(QPalette::Window, QColor(0, 40, 200));
    navigator->setPalette(palette);
    navigator->resize(size);
    navigator->show();
    return navigator;
}

// A fade that began fully transparent would draw nothing of the page in its
// first frame: the page is already partly drawn when it is pushed, then fully.
// While it fades, the window shows the page at its opacity over the colour
// behind the pages.
TEST(OrvaneNavigator, APushedPageIsDrawnFromItsFirstFrameAtItsOpacityAndEndsOpaque)
{
    const std::unique_ptr<OrvaneNavigator> shown = fadingNavigator(QSize(200, 100));
    OrvaneNavigator& navigator = *shown;
    ASSERT_TRUE(navigator.pushNamed(QStringLiteral("/second")));
    const double opacity = navigator.topPageOpacity();
    EXPECT_GT(opacity, 0.0);
    EXPECT_LT(opacity, 1.0);
    const QColor drawn = navigator.grab().toImage().pixelColor(100, 50);
    EXPECT_NEAR(drawn.red(), 200 * opacity, 2.0);
    EXPECT_NEAR(drawn.green(), 40, 2.0);
    EXPECT_NEAR(drawn.blue(), 200 * (1.0 - opacity), 2.0);

    EXPECT_TRUE(QTest::qWaitFor([&] { return navigator.topPageOpacity() == 1.0; }, 30000));
    QTest::qWait(10);
    EXPECT_EQ(navigator.grab().toImage().pixelColor(100, 50), QColor(200, 40, 0));
}

// The fade is drawn on the UI thread alone: a frame drawn while every thread
// of the global pool is taken neither waits for them nor leaves a row of the
// page, from its top to its bottom, without its cover.
TEST(OrvaneNavigator, TheFadeOfATallPageIsDrawnWhileTheGlobalPoolIsBusy)
{
    const std::unique_ptr<OrvaneNavigator> shown = fadingNavigator(QSize(120, 401));
    OrvaneNavigator& navigator = *shown;
    ASSERT_TRUE(navigator.pushNamed(QStringLiteral("/second")));

    QThreadPool* pool = QThreadPool::globalInstance();
    pool->waitForDone();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(2);
    QSemaphore release;
    for (int i = 0; i < 2; ++i)
        pool->start([&release] { release.tryAcquire(1, 5000); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return pool->activeThreadCount() == 2; }, 5000));
    QElapsedTimer drawing;
    drawing.start();
    const QImage frame = navigator.grab().toImage();
    const qint64 drawnMs = drawing.elapsed();
    release.release(2);
    pool->waitForDone();
    pool->setMaxThreadCount(threads);

    EXPECT_LT(drawnMs, 2500);
    const QColor first = frame.pixelColor(60, 0);
    EXPECT_GT(first.blue(), 0);
    EXPECT_GT(first.red(), 0);
    for (const int row : {0, 31, 32, 33, 200, 399, 400})
        EXPECT_EQ(frame.pixelColor(60, row), first) << "row " << row;
}

TEST(OrvaneNavigator, APageWithoutATransitionIsOpaqueAtOnce)
{
    OrvaneNavigator navigator(twoPages(std::chrono::milliseconds(0)));
    navigator.show();
    ASSERT_TRUE(navigator.pushNamed(QStringLiteral("/second")));
    EXPECT_EQ(navigator.topPageOpacity(), 1.0);
}

} // namespace
