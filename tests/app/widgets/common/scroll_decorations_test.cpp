/*
 * Scrolls real scroll areas and checks the decorations laid over them: fades at edges with content
 * beyond, a scroll bar that appears after a deferred check, the choice of decorations per widget
 * subtree, and a hint bar for content further down. Area supplies a window with a 200 px viewport,
 * so a scroll range is the content's length less 200. Fade flags can be read straight after
 * setValue, while painted pixels, layout changes and the scroll bar's check need drainEvents
 * first.
 */
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/orvane_scroll_configuration.h"
#include "widgets/common/orvane_scroll_edge_fade.h"
#include "widgets/common/orvane_scrollable_overflow_hint.h"
#include "widgets/common/safe_scrollbar.h"

#include "support/fake_clock.h"

#include <cmath>

#include <QDialog>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

using T = ThemeHelper;

// Gradients land within a few steps of their end colours on the edge rows.
::testing::AssertionResult near(const QColor& actual, PaletteColor expected, int tolerance = 8)
{
    // Each channel is compared by itself and alpha is left out: with a tolerance of 8, a wanted
    // red of 30 accepts 22 to 38.
    const QColor want = expected.toQColor();
    if (std::abs(actual.red() - want.red()) <= tolerance && std::abs(actual.green() - want.green()) <= tolerance
        && std::abs(actual.blue() - want.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name().toStdString() << " is not near " << want.name().toStdString();
}

// A shown 200 x 200 scroll area on a `surface` ground whose content is a
// `primary` block of the given size.
struct Area {
    // With the default content the vertical bar runs from 0 to 1000 - 200 = 800. Events are
    // drained at the end so that this range is settled before a test reads it.
    explicit Area(QSize content = QSize(200, 1000))
    {
        window.resize(240, 240);
        QPalette ground = window.palette();
        ground.setColor(QPalette::Window, T::surface);
        window.setPalette(ground);
        area = new QScrollArea(&window);
        area->setGeometry(20, 20, 200, 200);
        area->setFrameShape(QFrame::NoFrame);
        block = new QWidget;
        QPalette fill = block->palette();
        fill.setColor(QPalette::Window, T::primary);
        block->setPalette(fill);
        block->setAutoFillBackground(true);
        block->setFixedSize(content);
        area->setWidget(block);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        window.show();
        drainEvents();
    }
    QScrollBar* bar() const { return area->verticalScrollBar(); }

    // The window is the parent of area, and area owns block, so both raw pointers are freed with
    // the window.
    QWidget window;
    QScrollArea* area = nullptr;
    QWidget* block = nullptr;
};

TEST(ScrollEdgeFade, EdgesFadeWhileContentContinuesBeyondThem)
{
    // At value 0 content is left only past the end, so the start flag is off and the end flag on.
    // At 400 both edges have content beyond them, at 800 only the start.
    Area tall;
    auto* fade = new OrvaneScrollEdgeFade(tall.area, Qt::Vertical);
    EXPECT_EQ(fade->flags(), (EdgeFadeFlags{false, true}));
    EXPECT_EQ(fade->maskStops().size(), 3);
    tall.bar()->setValue(400);
    EXPECT_EQ(fade->flags(), (EdgeFadeFlags{true, true}));
    tall.bar()->setValue(tall.bar()->maximum());
    EXPECT_EQ(fade->flags(), (EdgeFadeFlags{true, false}));

    Area fits(QSize(200, 150));
    auto* none = new OrvaneScrollEdgeFade(fits.area, Qt::Vertical);
    EXPECT_EQ(none->flags(), (EdgeFadeFlags{false, false}));
    EXPECT_TRUE(none->maskStops().isEmpty());
}

TEST(ScrollEdgeFade, TheFadingEdgeShowsTheGroundAndTheMiddleTheContent)
{
    Area tall;
    auto* fade = new OrvaneScrollEdgeFade(tall.area, Qt::Vertical);
    drainEvents();
    EXPECT_EQ(fade->groundColor(), T::surface.toQColor());
    // The area starts at 20, 20 in the window, so it covers window rows 20 to 219: 25 is just
    // under its top, 219 its last row.
    const QImage top = tall.window.grab().toImage();
    EXPECT_EQ(top.pixelColor(120, 25), T::primary.toQColor()) << "no fade at the top";
    EXPECT_EQ(top.pixelColor(120, 120), T::primary.toQColor());
    EXPECT_TRUE(near(top.pixelColor(120, 219), T::surface)) << "the bottom edge is all ground";
    EXPECT_TRUE(near(top.pixelColor(120, 201), T::primary, 120)) << "halfway into the fade";
    // Being within 120 of the content's colour would also hold without any fade, so this line asks
    // for a difference of more than 20 in at least one channel.
    EXPECT_FALSE(near(top.pixelColor(120, 201), T::primary, 20));

    tall.bar()->setValue(400);
    drainEvents();
    const QImage middle = tall.window.grab().toImage();
    EXPECT_TRUE(near(middle.pixelColor(120, 20), T::surface));
    EXPECT_EQ(middle.pixelColor(120, 120), T::primary.toQColor());
}

TEST(ScrollEdgeFade, ShorterContentPullsTheOffsetBackAndRecomputesTheEdges)
{
    Area tall;
    auto* fade = new OrvaneScrollEdgeFade(tall.area, Qt::Vertical);
    tall.bar()->setValue(tall.bar()->maximum());
    // The bar stands at 800 when the content shrinks to 300. The new range ends at 300 - 200 =
    // 100, the offset drops to that, and only the start edge still fades.
    tall.block->setFixedSize(200, 300);
    fade->setContentKey(QStringLiteral("short"));
    drainEvents();
    EXPECT_EQ(tall.bar()->value(), 100);
    EXPECT_EQ(fade->flags(), (EdgeFadeFlags{true, false}));
}

TEST(ScrollEdgeFade, HorizontalAxisFollowsTheHorizontalBar)
{
    // 900 px of width give a horizontal range of 0 to 700, while 150 px of height give no vertical
    // one; flags read from the wrong bar would both be false.
    Area wide(QSize(900, 150));
    auto* fade = new OrvaneScrollEdgeFade(wide.area, Qt::Horizontal);
    EXPECT_EQ(fade->flags(), (EdgeFadeFlags{false, true}));
    wide.area->horizontalScrollBar()->setValue(50);
    EXPECT_EQ(fade->flags(), (EdgeFadeFlags{true, true}));
}

TEST(SafeScrollbar, ShowsOnlyAfterAScrollFindsARange)
{
    Area fits(QSize(200, 150));
    SafeScrollbar guard(fits.area);
    EXPECT_FALSE(guard.canPaint());
    // Area has already set this policy, so the line shows that the guard did not turn the bar on,
    // not that it hid it.
    EXPECT_EQ(fits.area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // Growing alone does not check again: only a scroll does.
    fits.block->setFixedSize(200, 800);
    drainEvents();
    EXPECT_FALSE(guard.canPaint());

    // A scroll only marks a check as pending, and the check runs while events are processed. By
    // then the grown content has 800 - 200 = 600 px of range to find.
    fits.bar()->setValue(10);
    fits.bar()->setValue(20);
    EXPECT_TRUE(guard.checkPending());
    drainEvents();
    EXPECT_FALSE(guard.checkPending());
    EXPECT_TRUE(guard.canPaint());
    EXPECT_EQ(fits.area->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST(SafeScrollbar, MovingToAnotherAreaStopsListeningToTheOldOne)
{
    Area first;
    Area second;
    SafeScrollbar guard(first.area);
    guard.setScrollArea(second.area);
    first.bar()->setValue(30);
    EXPECT_FALSE(guard.checkPending());
    second.bar()->setValue(30);
    EXPECT_TRUE(guard.checkPending());
    drainEvents();
    EXPECT_TRUE(guard.canPaint());
}

TEST(ScrollConfiguration, TheNearestSubtreeBehaviourDecidesTheDecorations)
{
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* plainArea = new QScrollArea;
    auto* dialogBody = new QWidget;
    auto* dialogArea = new QScrollArea(dialogBody);
    auto* ownArea = new QScrollArea(dialogBody);
    layout->addWidget(plainArea);
    layout->addWidget(dialogBody);

    // dialogArea gets no apply call of its own. A new QScrollArea starts with ScrollBarAsNeeded,
    // so the AlwaysOff found on it below comes from this call on its parent.
    OrvaneScrollConfiguration::setBehavior(dialogBody, OrvanePlainScrollBehavior::forDialogs());
    OrvaneScrollConfiguration::apply(ownArea, OrvaneScrollBehavior());
    OrvaneScrollConfiguration::apply(plainArea);

    // The application's behaviour: guarded vertical bar and fade, no horizontal bar.
    EXPECT_NE(OrvaneScrollConfiguration::safeScrollbarOf(plainArea, Qt::Vertical), nullptr);
    EXPECT_NE(OrvaneScrollConfiguration::edgeFadeOf(plainArea, Qt::Vertical), nullptr);
    EXPECT_EQ(OrvaneScrollConfiguration::edgeFadeOf(plainArea, Qt::Horizontal), nullptr);
    EXPECT_EQ(plainArea->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // Dialog bodies: neither bar nor fade.
    EXPECT_EQ(OrvaneScrollConfiguration::safeScrollbarOf(dialogArea, Qt::Vertical), nullptr);
    EXPECT_EQ(OrvaneScrollConfiguration::edgeFadeOf(dialogArea, Qt::Vertical), nullptr);
    EXPECT_EQ(dialogArea->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(dialogArea->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // An area's own setting beats its subtree's.
    EXPECT_NE(OrvaneScrollConfiguration::edgeFadeOf(ownArea, Qt::Vertical), nullptr);

    // Changing the behaviour takes the decorations off again.
    OrvaneScrollConfiguration::apply(ownArea, OrvaneLocalScrollbarScrollBehavior(false));
    EXPECT_EQ(OrvaneScrollConfiguration::edgeFadeOf(ownArea, Qt::Vertical), nullptr);
    EXPECT_EQ(OrvaneScrollConfiguration::safeScrollbarOf(ownArea, Qt::Vertical), nullptr);
}

// Rows are 40 px each in a panel 220 px high: 12 rows need at least 480 px and overflow, while 2
// rows take 80 px plus spacing and fit. The panel has no parent, so the returned pointer must be
// kept while its parts are in use.
std::unique_ptr<OrvaneScrollableOverflowHint> hintPanel(int rows)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    for (int i = 0; i < rows; ++i) {
        auto* row = new QLabel(QStringLiteral("Stack %1").arg(i));
        row->setFixedHeight(40);
        layout->addWidget(row);
    }
    auto hint = std::make_unique<OrvaneScrollableOverflowHint>(content, QStringLiteral("Scroll for Web and other stacks"),
                                                               T::surface);
    hint->resize(260, 220);
    hint->show();
    drainEvents();
    return hint;
}

TEST(OverflowHint, ShownWhileContentRemainsBelowAndNeverTakesAClick)
{
    auto hint = hintPanel(12);
    EXPECT_TRUE(hint->showHint());
    ASSERT_NE(hint->edgeFade(), nullptr);
    EXPECT_EQ(hint->edgeFade()->flags(), (EdgeFadeFlags{false, true}));

    // The bar lies over the content but lets the pointer through to it.
    const QPoint overBar = hint->hintBar()->geometry().center();
    // childAt passes over widgets with WA_TransparentForMouseEvents, so it finds what a click at
    // the bar's centre would reach.
    QWidget* hit = hint->childAt(overBar);
    ASSERT_NE(hit, nullptr);
    EXPECT_NE(hit, hint->hintBar());
    EXPECT_TRUE(hint->hintBar()->testAttribute(Qt::WA_TransparentForMouseEvents));

    QScrollBar* bar = hint->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_FALSE(hint->showHint());

    auto fits = hintPanel(2);
    EXPECT_FALSE(fits->showHint());
}

} // namespace
