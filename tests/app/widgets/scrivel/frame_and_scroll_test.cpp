// End-of-frame callbacks and per-frame retries; the paragraph adapter's rows;
// the scroll readers and the overlay bars.

#include "render_fixture.h"

#include <QMouseEvent>

#include <cmath>

TEST(FrameSchedulerTest, CallbacksRunAtTheEndOfTheFrameTheyWereQueuedIn)
{
    ManualFrameScheduler frames;
    QStringList log;
    FrameScheduler::instance().addPostFrameCallback([&] {
        log << "a";
        FrameScheduler::instance().addPostFrameCallback([&] { log << "c"; });
    });
    FrameScheduler::instance().addPostFrameCallback([&] { log << "b"; });
    EXPECT_TRUE(log.isEmpty());
    frames.endFrame();
    EXPECT_EQ(log, (QStringList{"a", "b"}));
    frames.endFrame();
    EXPECT_EQ(log, (QStringList{"a", "b", "c"}));
}

TEST(FrameSchedulerTest, RetriesOncePerFrameUpToTheCap)
{
    struct Case {
        int succeedOn; // 0: never
        int expectedAttempts;
        bool gaveUp;
    };
    for (const Case& c : {Case{3, 3, false}, Case{0, 12, true}}) {
        SCOPED_TRACE(c.succeedOn);
        ManualFrameScheduler frames;
        int attempts = 0;
        bool gaveUp = false;
        FrameScheduler::instance().retryEachFrame(
            12, [&] { return ++attempts == c.succeedOn; }, [&] { gaveUp = true; });
        frames.endFrame();
        EXPECT_EQ(attempts, 1);
        frames.pumpFrames(30);
        EXPECT_EQ(attempts, c.expectedAttempts);
        EXPECT_EQ(gaveUp, c.gaveUp);
        EXPECT_EQ(frames.pendingCallbacks(), 0);
    }
}

TEST(ScrivelParagraphTest, RowsSitAtMultiplesOfTheLineHeight)
{
    EXPECT_DOUBLE_EQ(ScrivelParagraph::defaultLineHeight, 21.45);
    ScrivelParagraph::Style style;
    style.font = ScrivelParagraph::editorFont();
    const ScrivelParagraph one(QStringLiteral("int x = 1;"), style);
    EXPECT_EQ(one.rowCount(), 1);
    EXPECT_DOUBLE_EQ(one.height(), 21.45);

    const ScrivelParagraph wrapped(QString(200, QLatin1Char('a')), style, 150);
    EXPECT_GT(wrapped.rowCount(), 3);
    EXPECT_DOUBLE_EQ(wrapped.height(), wrapped.rowCount() * 21.45);

    // An empty line is as tall and as wide as one space.
    const ScrivelParagraph empty(QString(), style);
    const ScrivelParagraph space(QStringLiteral(" "), style);
    EXPECT_DOUBLE_EQ(empty.height(), 21.45);
    EXPECT_GT(empty.maxIntrinsicWidth(), 0);
    EXPECT_DOUBLE_EQ(empty.maxIntrinsicWidth(), space.maxIntrinsicWidth());
}

TEST(ScrollReadersTest, NoPositionReadsZeroAndTwoAreNotASingleClient)
{
    ScrivelScrollController controller;
    using namespace ScrivelScrollControllerX;
    EXPECT_EQ(scrivPixels(controller), 0);
    EXPECT_EQ(scrivMaxScrollExtent(controller), 0);
    EXPECT_EQ(scrivViewportDimension(controller), 0);
    EXPECT_TRUE(scrivHasSingleClient(controller));

    ScrivelScrollPosition first;
    ScrivelScrollPosition second;
    first.applyDimensions(500, 2000);
    first.jumpTo(3000);
    controller.attach(&first);
    EXPECT_EQ(scrivPixels(controller), 2000);
    EXPECT_EQ(scrivMaxScrollExtent(controller), 2000);
    EXPECT_EQ(scrivViewportDimension(controller), 500);
    EXPECT_TRUE(scrivHasSingleClient(controller));
    second.jumpTo(-10);
    EXPECT_EQ(second.pixels(), 0);
    controller.attach(&second);
    EXPECT_FALSE(scrivHasSingleClient(controller));
    EXPECT_EQ(scrivPixels(controller), 2000);
}

TEST_F(RenderFixture, BarsAreSixPixelsWithA48PixelThumbAndFadeAfterQuiet)
{
    QWidget host;
    host.resize(1600, 1000);
    CustomScrollbar bar(&vertical, Qt::Vertical, &host);
    EXPECT_EQ(bar.width(), 6);
    EXPECT_EQ(bar.height(), 1000);
    EXPECT_EQ(bar.opacity(), 0);

    // A huge document: the proportional thumb would be far under 48 px.
    verticalPosition.applyDimensions(1000, 5'000'000);
    verticalPosition.jumpTo(2'500'000);
    const QRectF thumb = bar.thumbRect();
    EXPECT_DOUBLE_EQ(thumb.width(), 6);
    EXPECT_DOUBLE_EQ(thumb.height(), 48);
    EXPECT_NEAR(thumb.center().y(), 500, 1);

    EXPECT_EQ(bar.opacity(), 1);
    advance(600);
    EXPECT_EQ(bar.opacity(), 1);
    advance(150);
    EXPECT_DOUBLE_EQ(bar.opacity(), 0.5);
    advance(150);
    EXPECT_EQ(bar.opacity(), 0);

    // While the pointer is over the editor the thumb stays, unless a second
    // position makes the bar non-interactive.
    bar.setPointerOverEditor(true);
    EXPECT_EQ(bar.opacity(), 1);
    ScrivelScrollPosition other;
    vertical.attach(&other);
    EXPECT_FALSE(bar.isInteractive());
    EXPECT_EQ(bar.opacity(), 0);
    vertical.detach(&other);
}

TEST_F(RenderFixture, ViewportGivesThePositionsTheContentExtent)
{
    struct Case {
        int lines;
        bool wrap;
        double verticalExtent;
    };
    const double lh = ScrivelParagraph::defaultLineHeight;
    for (const Case& c : {Case{10, false, 0}, Case{200, false, 200 * lh - 680}, Case{200, true, 200 * lh - 680}}) {
        SCOPED_TRACE(c.lines);
        controller->setText(numberedLines(c.lines, QString(c.wrap ? 300 : 10, QLatin1Char('q'))));
        ScrivelScrollController v;
        ScrivelScrollController h;
        CodeFieldRenderer box(controller.get(), &v, &h);
        CustomViewport viewport(&box, &v, &h);
        viewport.setLineWrap(c.wrap);
        viewport.resize(1024, 680);
        viewport.layoutChildSequence();
        if (c.wrap) {
            EXPECT_GT(viewport.verticalPosition()->maxScrollExtent(), c.verticalExtent);
            EXPECT_EQ(viewport.horizontalPosition()->maxScrollExtent(), 0);
        } else {
            EXPECT_NEAR(viewport.verticalPosition()->maxScrollExtent(), c.verticalExtent, 1e-6);
        }
        EXPECT_EQ(viewport.verticalPosition()->viewportDimension(), 680);
    }
}

TEST_F(RenderFixture, LineNumberChangesRepaintABarOncePerFrame)
{
    QWidget host;
    host.resize(800, 600);
    CustomScrollbar bar(&vertical, Qt::Vertical, &host);
    for (int line = 2; line < 40; ++line)
        bar.setLineNumber(line);
    EXPECT_EQ(bar.lineNumberRebuilds(), 0);
    frames.endFrame();
    EXPECT_EQ(bar.lineNumberRebuilds(), 1);
    EXPECT_EQ(bar.lineNumber(), 39);
    frames.endFrame();
    EXPECT_EQ(bar.lineNumberRebuilds(), 1);
}

TEST_F(RenderFixture, DraggingTheHorizontalThumbScrollsAndShowsTheClosedHand)
{
    QWidget host;
    host.resize(1072, 600);
    CustomScrollbar bar(&horizontal, Qt::Horizontal, &host);
    bar.setLeadingPadding(72);
    EXPECT_EQ(bar.height(), 24);
    horizontalPosition.applyDimensions(1000, 1000);
    const QRectF thumb = bar.thumbRect();
    ASSERT_FALSE(thumb.isEmpty());
    EXPECT_DOUBLE_EQ(thumb.bottom(), 24);
    EXPECT_EQ(bar.cursor().shape(), Qt::OpenHandCursor);

    const QPointF start = thumb.center();
    QMouseEvent press(QEvent::MouseButtonPress, start, bar.mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&bar, &press);
    EXPECT_TRUE(bar.isThumbPressed());
    EXPECT_EQ(bar.cursor().shape(), Qt::ClosedHandCursor);
    const double travel = 1000 - 16 - thumb.width();
    const QPointF end = start + QPointF(travel / 2, 0);
    QMouseEvent move(QEvent::MouseMove, end, bar.mapToGlobal(end), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&bar, &move);
    EXPECT_NEAR(horizontalPosition.pixels(), 500, 1);
    QMouseEvent release(QEvent::MouseButtonRelease, end, bar.mapToGlobal(end), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(&bar, &release);
    EXPECT_FALSE(bar.isThumbPressed());
    EXPECT_EQ(bar.cursor().shape(), Qt::OpenHandCursor);
}
