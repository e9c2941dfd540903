#pragma once
// Small helpers for tests of the kit's custom-painted controls: pointer
// enter/leave, rendering on a known ground, and colour comparison after
// blending.

#include "utils/custom_text_size/custom_text_size.h"
#include "utils/helper/theme_helper/palette_color.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

// Text sizes of a 900-px window for the test's duration.
struct TextHeightScope {
    TextHeightScope() { CustomTextSize::setHeightSource([] { return 900.0; }); }
    ~TextHeightScope() { CustomTextSize::setHeightSource({}); }
};

inline void pointerEnters(QWidget* widget)
{
    const QPointF inside(1, 1);
    QEnterEvent event(inside, inside, widget->mapToGlobal(inside));
    QCoreApplication::sendEvent(widget, &event);
}

inline void pointerLeaves(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

// The widget (and its children) painted over an opaque ground.
inline QImage renderOn(QWidget* widget, PaletteColor ground)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(ground.toQColor());
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// `fill` painted over the opaque `ground`.
inline QColor blended(PaletteColor fill, PaletteColor ground)
{
    const double a = fill.alpha() / 255.0;
    auto channel = [a](int f, int g) { return int(std::lround(f * a + g * (1.0 - a))); };
    return QColor(channel(fill.red(), ground.red()), channel(fill.green(), ground.green()),
                  channel(fill.blue(), ground.blue()));
}

inline ::testing::AssertionResult sameColour(const QColor& actual, const QColor& expected, int tolerance = 2)
{
    if (std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name().toStdString() << " is not "
                                         << expected.name().toStdString();
}
