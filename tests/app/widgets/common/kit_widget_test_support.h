#pragma once
// Small helpers for tests of the kit's custom-painted controls: pointer
// enter/leave, rendering on a known ground, and colour comparison after
// blending.

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/palette_color.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

// Text sizes of a 900-px window for the test's duration.
struct TextHeightScope {
    TextHeightScope() { CustomTextSize::setHeightSource([] { return 900.0; }); }
    ~TextHeightScope() { CustomTextSize::setHeightSource({}); }
};

// The widgets under `pos` of `root`, outermost first, as the pointer there
// would reach them.
inline QList<QWidget*> widgetsAt(QWidget* root, QPoint pos)
{
    QList<QWidget*> chain = {root};
    if (QWidget* deepest = root->childAt(pos)) {
        QList<QWidget*> inner;
        for (QWidget* w = deepest; w && w != root; w = w->parentWidget())
            inner.prepend(w);
        chain += inner;
    }
    return chain;
}

// The pointer moves onto `root` at `pos` (its centre by default): every widget
// under it gets the enter event, as Qt sends it.
inline void pointerEnters(QWidget* root, std::optional<QPoint> at = std::nullopt)
{
    const QPoint pos = at.value_or(root->rect().center());
    for (QWidget* widget : widgetsAt(root, pos)) {
        const QPointF local = widget->mapFrom(root, QPointF(pos));
        QEnterEvent event(local, local, widget->mapToGlobal(local));
        QCoreApplication::sendEvent(widget, &event);
    }
}

inline void pointerLeaves(QWidget* root, std::optional<QPoint> at = std::nullopt)
{
    const QPoint pos = at.value_or(root->rect().center());
    const QList<QWidget*> chain = widgetsAt(root, pos);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(*it, &event);
    }
}

// A click at `pos` of `root`, delivered to the widget there that takes it.
inline void clickAt(QWidget* root, QPoint pos)
{
    QWidget* target = root->childAt(pos) ? root->childAt(pos) : root;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(root, pos));
}

inline void pressAt(QWidget* root, QPoint pos)
{
    QWidget* target = root->childAt(pos) ? root->childAt(pos) : root;
    QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(root, pos));
}

inline void releaseAt(QWidget* root, QPoint pos)
{
    QWidget* target = root->childAt(pos) ? root->childAt(pos) : root;
    QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(root, pos));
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
