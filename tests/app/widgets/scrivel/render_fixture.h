/*
 * Lays text out in a CodeFieldRenderer without a surrounding widget. open() puts the text into the
 * controller, builds a new renderer over the two scroll controllers and runs layout(), which feeds
 * the resulting size back to the scroll positions. Tests then move time with advance() and read
 * internal state through internals() and session(). The renderer borrows raw pointers to the
 * controller and scroll controllers, so they must outlive it.
 */
#pragma once
// A render box over a document controller, with both scroll axes holding one
// position, a manual clock and manually ended frames.

#include "app/kernels/text_store/core_test_support.h"
#include "widgets/scrivel/code_area.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/frame_scheduler.h"
#include "widgets/scrivel/scroll_view.h"
#include "support/fake_clock.h"
#include "support/scrivel_printers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

class RenderFixture : public ::testing::Test {
protected:
    static constexpr double viewportWidth = 1600;
    static constexpr double viewportHeight = 1000;

    RenderFixture() : scope(clock)
    {
        ensureEditorCoreStarted();
        controller = std::make_unique<ScrivelController>();
        vertical.attach(&verticalPosition);
        horizontal.attach(&horizontalPosition);
    }

    // Runs before the members are destroyed, so the renderer goes first, then the controller it
    // points to, while the clock scope and frame scheduler still exist.
    ~RenderFixture() override
    {
        renderer.reset();
        controller.reset();
    }

    static QString numberedLines(int count, const QString& prefix = QStringLiteral("line "))
    {
        QStringList lines;
        for (int i = 0; i < count; ++i)
            lines << prefix + QString::number(i);
        return lines.join(QLatin1Char('\n'));
    }

    // A box over the text, laid out once for a 1600 x 1000 viewport.
    void open(const QString& text, bool wrap = false)
    {
        renderer.reset();
        controller->setText(text);
        renderer = std::make_unique<CodeFieldRenderer>(controller.get(), &vertical, &horizontal);
        renderer->setLineWrap(wrap);
        layout();
    }

    void layout()
    {
        LayoutConstraints constraints;
        // Unwrapped text gets no width limit, so the result can be wider than the viewport and
        // give the horizontal axis a range.
        constraints.maxWidth = renderer->lineWrap() ? viewportWidth : std::numeric_limits<double>::infinity();
        constraints.maxHeight = viewportHeight;
        const QSizeF size = renderer->performLayout(constraints);
        // The scroll range is what exceeds the viewport: a height of 2500 gives 1500.
        verticalPosition.applyDimensions(viewportHeight, size.height() - viewportHeight);
        horizontalPosition.applyDimensions(viewportWidth, size.width() - viewportWidth);
    }

    void advance(int ms) { clock.advance(std::chrono::milliseconds(ms)); }

    // The test seams of the render box and the language session.
    CodeFieldRenderer::Testing internals() { return CodeFieldRenderer::Testing(*renderer); }
    ScrivelLanguageSession::Testing session() { return ScrivelLanguageSession::Testing(controller->language()); }

    // Declared before scope, which is constructed from it.
    FakeClock clock;
    FakeClockScope scope;
    ManualFrameScheduler frames;
    std::unique_ptr<ScrivelController> controller;
    ScrivelScrollController vertical;
    ScrivelScrollController horizontal;
    ScrivelScrollPosition verticalPosition;
    ScrivelScrollPosition horizontalPosition;
    std::unique_ptr<CodeFieldRenderer> renderer;
};
