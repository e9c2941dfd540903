// The dim overlay paints the colour behind its parent over the parent's
// content, so that the parent looks as an opacity effect draws it: the same
// pixels within rounding, over the parent's own repaints and over children
// added later. The pointer (hover, clicks, a drag that selects text) goes
// through it to the widgets beneath, and taking it away leaves the very pixels
// of the plain parent. The backdrop is the nearest filled or declared colour
// among the parent and its ancestors.

#include "widgets/common/dim_overlay.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

const QColor backdrop(0x1A, 0x1A, 0x26);

// A solid colour with an antialiased disc in it; counts the presses it gets.
class Patch final : public QWidget {
public:
    explicit Patch(QWidget* parent) : QWidget(parent) {}
    QColor fill{0xE0, 0x60, 0x30};
    QColor disc{0x30, 0xC0, 0xF0};
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), fill);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5));
    }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// A window on the backdrop colour; in it a row that paints nothing itself,
// with a patch and a button that leave some of the row bare.
struct Scene {
    QWidget window;
    QWidget* row;
    Patch* patch;
    QPushButton* button;
    QLabel* text;

    Scene()
    {
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, backdrop);
        window.setPalette(palette);
        window.resize(220, 120);
        row = new QWidget(&window);
        row->setGeometry(10, 10, 190, 100);
        patch = new Patch(row);
        patch->setGeometry(0, 0, 90, 60);
        button = new QPushButton(QStringLiteral("Include"), row);
        button->setGeometry(100, 20, 80, 30);
        text = new QLabel(QStringLiteral("Selectable words"), row);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setGeometry(100, 60, 80, 30);
    }
    QImage rendered() { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QRect rowArea() const { return row->geometry(); }
};

int channelGap(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The largest gap of a channel between `a` and `b` inside `area`, and
// whether every pixel outside it is the same.
struct Gaps {
    int inside = 0;
    bool sameOutside = true;
};
Gaps gapsBetween(const QImage& a, const QImage& b, const QRect& area)
{
    Gaps gaps;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int gap = channelGap(a.pixel(x, y), b.pixel(x, y));
            if (area.contains(x, y))
                gaps.inside = std::max(gaps.inside, gap);
            else if (gap != 0)
                gaps.sameOutside = false;
        }
    return gaps;
}

QRgb seenAt(QColor colour, double opacity)
{
    const auto mix = [&](int over, int under) { return int(std::lround(over * opacity + under * (1 - opacity))); };
    return qRgb(mix(colour.red(), backdrop.red()), mix(colour.green(), backdrop.green()),
                mix(colour.blue(), backdrop.blue()));
}

} // namespace

TEST(DimOverlay, LooksLikeAnOpacityEffectAndLeavesNoTraceWhenRemoved)
{
    for (const double opacity : {0.55, 0.3, 0.9}) {
        SCOPED_TRACE(opacity);
        Scene scene;
        const QImage plain = scene.rendered();

        auto* effect = new QGraphicsOpacityEffect;
        effect->setOpacity(opacity);
        scene.row->setGraphicsEffect(effect);
        const QImage throughEffect = scene.rendered();
        scene.row->setGraphicsEffect(nullptr);

        auto* overlay = new DimOverlay(opacity, scene.row);
        overlay->show();
        const QImage dimmed = scene.rendered();
        const Gaps gaps = gapsBetween(dimmed, throughEffect, scene.rowArea());
        EXPECT_LE(gaps.inside, 1);
        EXPECT_TRUE(gaps.sameOutside);
        // The patch's solid part really is dimmed.
        EXPECT_LE(channelGap(dimmed.pixel(scene.rowArea().topLeft() + QPoint(1, 1)),
                             seenAt(scene.patch->fill, opacity)),
                  1);

        delete overlay;
        EXPECT_EQ(scene.rendered(), plain);
    }
}

TEST(DimOverlay, StaysOverChildrenAddedLaterAndOverAChildsOwnRepaint)
{
    Scene scene;
    (new DimOverlay(0.55, scene.row))->show();
    auto* late = new Patch(scene.row);
    late->fill = QColor(0x20, 0xE0, 0x40);
    late->setGeometry(0, 70, 60, 30);
    late->show();
    const QPoint lateCorner = scene.rowArea().topLeft() + QPoint(1, 71);
    EXPECT_LE(channelGap(scene.rendered().pixel(lateCorner), seenAt(late->fill, 0.55)), 1);

    // A child that repaints itself alone, as a spinner does, goes through the
    // window's backing store: the overlay is painted over that area again.
    scene.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    scene.patch->fill = QColor(0xF0, 0xF0, 0xF0);
    scene.patch->repaint();
    const QImage onScreen = QGuiApplication::primaryScreen()
                                ->grabWindow(scene.window.winId())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(onScreen.isNull());
    const QPoint patchCorner = scene.rowArea().topLeft() + QPoint(1, 1);
    EXPECT_LE(channelGap(onScreen.pixel(patchCorner), seenAt(scene.patch->fill, 0.55)), 1);
}

TEST(DimOverlay, ThePointerReachesTheWidgetsBeneath)
{
    Scene scene;
    (new DimOverlay(0.55, scene.row))->show();
    int clicks = 0;
    QObject::connect(scene.button, &QPushButton::clicked, [&] { ++clicks; });
    scene.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    QWindow* window = scene.window.windowHandle();
    const QPoint onButton = scene.button->mapTo(&scene.window, scene.button->rect().center());
    const QPoint onPatch = scene.patch->mapTo(&scene.window, scene.patch->rect().center());

    // What hover, tooltips and clicks are sent to.
    EXPECT_EQ(scene.window.childAt(onButton), scene.button);
    EXPECT_EQ(scene.window.childAt(onPatch), scene.patch);

    QTest::mouseMove(window, onButton);
    EXPECT_TRUE(scene.button->underMouse());
    QTest::mouseClick(window, Qt::LeftButton, {}, onButton);
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(window, Qt::LeftButton, {}, onPatch);
    EXPECT_EQ(scene.patch->presses, 1);

    // A drag across the text selects it.
    const QPoint textStart = scene.text->mapTo(&scene.window, QPoint(1, scene.text->height() / 2));
    const QPoint textEnd = scene.text->mapTo(&scene.window, QPoint(scene.text->width() - 1, scene.text->height() / 2));
    QTest::mousePress(window, Qt::LeftButton, {}, textStart);
    QTest::mouseMove(window, textEnd);
    QTest::mouseRelease(window, Qt::LeftButton, {}, textEnd);
    EXPECT_TRUE(scene.text->hasSelectedText());
}

TEST(DimOverlay, TheBackdropIsTheNearestFilledOrDeclaredColour)
{
    const QColor windowColour(0x10, 0x20, 0x30);
    const QColor filledColour(0x40, 0x50, 0x60);
    const QColor declaredColour(0x70, 0x80, 0x90);
    struct Case {
        const char* name;
        bool fillMiddle;
        bool declareMiddle;
        bool declareInner;
        QColor expected;
    };
    const Case cases[] = {
        {"nothing between: the window's", false, false, false, windowColour},
        {"a filled ancestor", true, false, false, filledColour},
        {"a declared ancestor", false, true, false, declaredColour},
        {"a declared parent before a filled grandparent", true, false, true, declaredColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, windowColour);
        window.setPalette(palette);
        auto* middle = new QWidget(&window);
        if (c.fillMiddle) {
            middle->setAutoFillBackground(true);
            QPalette filled = middle->palette();
            filled.setColor(QPalette::Window, filledColour);
            middle->setPalette(filled);
        }
        if (c.declareMiddle)
            DimOverlay::declareBackdrop(*middle, declaredColour);
        auto* inner = new QWidget(middle);
        if (c.declareInner)
            DimOverlay::declareBackdrop(*inner, declaredColour);
        auto* leaf = new QWidget(inner);
        EXPECT_EQ(DimOverlay::backdropOf(*leaf), c.expected);
    }
}
