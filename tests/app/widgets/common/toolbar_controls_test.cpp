// Toolbar controls: the cluster's frame only around two or more visible
// buttons, the lone chip's square and tooltip, the disabled segment button,
// the back button's tooltip.

#include "kit_widget_test_support.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/toolbar/orvane_toolbar_action_cluster.h"
#include "widgets/common/toolbar/orvane_toolbar_back_button.h"
#include "widgets/common/toolbar/orvane_toolbar_lone_chip.h"
#include "widgets/common/toolbar/orvane_toolbar_segment_button.h"

#include "support/fake_clock.h"

#include <QTest>

namespace {

using T = ThemeHelper;
// Opaque red as alpha, red, green, blue: a backdrop on which anything a control paints shows up as
// a different colour.
constexpr PaletteColor ground{0xFFFF0000u};

// A plain widget that paints nothing, so pixels read inside it show what the surrounding control
// drew. Its 34 pixels of height are what the expected sizes below build on.
QWidget* blankButton(int width)
{
    auto* button = new QWidget;
    button->setFixedSize(width, 34);
    return button;
}

// Stops at the first pixel that differs; an image without pixels counts as matching.
bool allPixels(const QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != colour)
                return false;
    return true;
}

TEST(OrvaneToolbarActionCluster, DrawsItsFrameOnlyAroundTwoOrMoreVisibleButtons)
{
    // Placeholders stand in for absent buttons: they are not visible children and take no room.
    OrvaneToolbarActionCluster empty({OrvaneToolbarActionCluster::placeholder(), OrvaneToolbarActionCluster::placeholder()});
    EXPECT_TRUE(empty.visibleChildren().isEmpty());
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));

    QWidget* first = blankButton(40);
    QWidget* second = blankButton(50);
    // The placeholder in the middle must not bring a divider of its own; a second one would make
    // the cluster 98 wide instead of 96.
    OrvaneToolbarActionCluster cluster({first, OrvaneToolbarActionCluster::placeholder(), second});
    cluster.resize(cluster.sizeHint());
    cluster.show();
    drainEvents();
    ASSERT_TRUE(cluster.isFramed());
    // Outline 2 + 40 + divider 2 + 50 + outline 2, and 34 + 2 x 2 high.
    EXPECT_EQ(cluster.sizeHint(), QSize(96, 38));
    const QImage framed = renderOn(&cluster, ground);
    EXPECT_TRUE(sameColour(framed.pixelColor(20, 19), blended(T::surface.at(0.72), ground)));
    // Outline and divider are painted over the fill, so their expected colour is blended twice:
    // the fill on the ground, then the hairline on that.
    const PaletteColor frameFill(blended(T::surface.at(0.72), ground).rgba());
    EXPECT_TRUE(sameColour(framed.pixelColor(0, 19), blended(T::hairline, frameFill))) << "the outline";
    // Columns 0 and 1 are the outline and 2 to 41 the first button, so the divider starts at 42.
    EXPECT_TRUE(sameColour(framed.pixelColor(42, 19), blended(T::hairline, frameFill)))
        << "the divider between the two buttons";
    // Three pixels below the 2 pixel outline the divider has not begun yet, so the plain fill
    // shows.
    EXPECT_TRUE(sameColour(framed.pixelColor(42, 2 + 3), blended(T::surface.at(0.72), ground))) << "divider inset";

    // One button left: that button alone, no frame, no divider.
    second->hide();
    drainEvents();
    EXPECT_FALSE(cluster.isFramed());
    EXPECT_EQ(cluster.sizeHint(), QSize(40, 34));
    // The size hint has shrunk but the widget has not, so it is resized before every pixel is
    // compared with the ground.
    cluster.resize(cluster.sizeHint());
    EXPECT_TRUE(allPixels(renderOn(&cluster, ground), ground.toQColor()));

    second->show();
    drainEvents();
    EXPECT_TRUE(cluster.isFramed());
}

TEST(OrvaneToolbarLoneChip, SquareWithoutPaddingAndTooltipOnlyWhenGiven)
{
    int taps = 0;
    // No child, no padding and a fixed extent of 34: the extent alone gives the size.
    OrvaneToolbarLoneChip square(nullptr, [&] { ++taps; }, QString(), QMarginsF(), 34);
    square.show();
    drainEvents();
    EXPECT_EQ(square.size(), QSize(34, 34));
    EXPECT_TRUE(square.toolTip().isEmpty());
    EXPECT_EQ(square.inkWell()->cursor().shape(), Qt::PointingHandCursor);

    // Rest: `panel` with the given outline (`hairline` by default); hovered: lighter fill, `outline`.
    pointerLeaves(&square); // wherever an earlier test left the pointer
    // Read before the pointer enters, since the fill changes on hover.
    const QColor rest = renderOn(&square, T::surface).pixelColor(17, 17);
    pointerEnters(&square);
    const QImage hovered = renderOn(&square, T::surface);
    EXPECT_TRUE(sameColour(rest, T::panel.toQColor()));
    // Two layers lie on the surface when hovered: the panel at 0.9, then the ink well's tint over
    // it.
    const PaletteColor hoverFill(blended(T::panel.at(0.9), T::surface).rgba());
    EXPECT_TRUE(sameColour(hovered.pixelColor(17, 17), blended(T::globalHover, hoverFill))) << "under the ink's hover tint";
    EXPECT_TRUE(square.isHovered());
    EXPECT_EQ(OrvaneToolbarLoneChip::outlineColor(false, std::nullopt), T::hairline);
    EXPECT_EQ(OrvaneToolbarLoneChip::outlineColor(false, T::danger), T::danger);
    // Hover wins over a colour given by the caller.
    EXPECT_EQ(OrvaneToolbarLoneChip::outlineColor(true, T::danger), T::outline);
    clickAt(&square, QPoint(17, 17));
    EXPECT_EQ(taps, 1);

    OrvaneToolbarLoneChip wallet(blankButton(60), [] {}, QStringLiteral("Token balance"), QMarginsF(10, 0, 10, 0));
    EXPECT_EQ(wallet.toolTip(), QStringLiteral("Token balance"));
    // 60 for the child, 10 of padding on both sides and a 2 pixel outline on both sides make 84.
    EXPECT_EQ(wallet.sizeHint().width(), 60 + 2 * 10 + 2 * 2);
}

TEST(OrvaneToolbarSegmentButton, WithoutATapItIsDisabled)
{
    int taps = 0;
    OrvaneToolbarSegmentButton enabled(blankButton(30), [&] { ++taps; });
    // A null callback is what disables the button; there is no separate flag.
    OrvaneToolbarSegmentButton disabled(blankButton(30), nullptr);
    for (OrvaneToolbarSegmentButton* button : {&enabled, &disabled}) {
        button->resize(button->sizeHint());
        button->show();
    }
    drainEvents();
    EXPECT_EQ(enabled.sizeHint().height(), 34);
    EXPECT_EQ(enabled.inkWell()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(disabled.inkWell()->cursor().shape(), Qt::ForbiddenCursor);

    pointerEnters(&enabled);
    pointerEnters(&disabled);
    EXPECT_EQ(enabled.targetBackground(), T::panel.at(0.78));
    // The pointer did enter, but a disabled button does not count it as hover and keeps its
    // transparent background.
    EXPECT_FALSE(disabled.isHovered());
    EXPECT_EQ(disabled.targetBackground(), T::transparent);

    clickAt(&enabled, QPoint(5, 5));
    clickAt(&disabled, QPoint(5, 5));
    // Both buttons were clicked, and only the enabled one has counted.
    EXPECT_EQ(taps, 1);
}

TEST(OrvaneToolbarBackButton, TooltipDefaultsToTheLabel)
{
    TextHeightScope text;
    int presses = 0;
    OrvaneToolbarBackButton plain(QStringLiteral("Projects"), [&] { ++presses; });
    EXPECT_EQ(plain.toolTip(), QStringLiteral("Projects"));
    OrvaneToolbarBackButton named(QStringLiteral("Shop"), [] {}, QStringLiteral("Back to Shop"));
    EXPECT_EQ(named.toolTip(), QStringLiteral("Back to Shop"));

    // Without a parent no layout sizes the button, so it gets its own hint before the click at (4,
    // 4).
    plain.resize(plain.sizeHint());
    plain.show();
    drainEvents();
    clickAt(&plain, QPoint(4, 4));
    EXPECT_EQ(presses, 1);
}

} // namespace
