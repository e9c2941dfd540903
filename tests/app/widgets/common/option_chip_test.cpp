// Option chips: colours by state, hover only while enabled, sizes (icon-only
// square, the outline always counted), stretched rows and the Off/On row.

#include "kit_widget_test_support.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/option_chip/orvane_boolean_chip_row.h"
#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/common/option_chip/orvane_option_chip_row.h"

#include "support/fake_clock.h"

#include <QTest>

namespace {

using T = ThemeHelper;

// The colour functions are called directly with the state flags, so no chip is built or shown.
// Hover is an input to the background only; foreground and outline depend on enabled and selected.
TEST(OrvaneOptionChip, ColoursByState)
{
    struct Case {
        bool enabled, selected, hovered;
        // Values are ARGB with alpha in the top byte. 0x47F26623 is the accent at 0x47 = 71 of
        // 255, about 28 percent, and 0x00000000 is a fully transparent outline.
        quint32 background, foreground, outline;
    };
    const std::vector<Case> cases = {
        {true, false, true, 0xFF323848, 0xFFF2F2F2, 0x00000000},
        {true, false, false, 0xFF2A2D37, 0xFFF2F2F2, 0x00000000},
        {true, true, true, 0x47F26623, 0xFFF26623, 0x8CF26623},
        {true, true, false, 0x47F26623, 0xFFF26623, 0x8CF26623},
        {false, false, true, 0xFF232630, 0x99D5D2D0, 0x00000000},
        {false, false, false, 0xFF232630, 0x99D5D2D0, 0x00000000},
        {false, true, true, 0x29F26623, 0xB8F26623, 0x66F26623},
    };
    for (const Case& c : cases) {
        // Prints the three flags with a failure, so the table row can be told apart: 101 is
        // enabled, not selected, hovered.
        SCOPED_TRACE(testing::Message() << c.enabled << c.selected << c.hovered);
        EXPECT_EQ(OrvaneOptionChip::backgroundColor(c.enabled, c.selected, c.hovered).argb(), c.background);
        EXPECT_EQ(OrvaneOptionChip::foregroundColor(c.enabled, c.selected).argb(), c.foreground);
        EXPECT_EQ(OrvaneOptionChip::outlineColor(c.enabled, c.selected).argb(), c.outline);
    }
}

TEST(OrvaneOptionChip, HoverAndClicksOnlyWhileEnabled)
{
    TextHeightScope text;
    int taps = 0;
    OrvaneOptionChip chip(QStringLiteral("Monthly"));
    chip.setOnTap([&] { ++taps; });
    // The chip is a top-level widget with no layout around it, so it has to be given its preferred
    // size by hand. The text scope must already be in place, since the hint depends on the text
    // size.
    chip.resize(chip.sizeHint());
    chip.show();
    drainEvents();
    const QPoint inside(chip.width() - 5, chip.height() / 2); // clear of the label

    EXPECT_EQ(chip.inkWell()->cursor().shape(), Qt::PointingHandCursor);
    pointerEnters(&chip);
    EXPECT_TRUE(chip.isHovered());
    // The hover fill, under the ink well's hover tint.
    EXPECT_TRUE(sameColour(renderOn(&chip, T::surface).pixelColor(inside), blended(T::globalHover, T::hoverFill)));
    clickAt(&chip, inside);
    EXPECT_EQ(taps, 1);
    pointerLeaves(&chip);
    // After the pointer leaves, the fill is back to the resting colour and the ink well adds no
    // tint.
    EXPECT_TRUE(sameColour(renderOn(&chip, T::surface).pixelColor(inside), T::pressedFill.toQColor()));

    chip.setEnabled(false);
    chip.setSelected(true);
    EXPECT_EQ(chip.inkWell()->cursor().shape(), Qt::ArrowCursor);
    pointerEnters(&chip);
    EXPECT_FALSE(chip.isHovered());
    // The callback is still set; only the disabled state keeps the count at 1.
    clickAt(&chip, inside);
    EXPECT_EQ(taps, 1);
    // A disabled selected chip keeps its translucent accent.
    EXPECT_TRUE(sameColour(renderOn(&chip, T::surface).pixelColor(inside), blended(T::primary.at(0.16), T::surface)));
}

TEST(OrvaneOptionChip, SizesCountTheOutlineAndIconOnlyChipsAreSquare)
{
    TextHeightScope text;
    OrvaneOptionChip empty;
    empty.setPadding(QMarginsF(8, 6, 10, 4));
    // The outline adds 2 px on each side even while it is transparent. With no label or icon the
    // width is 8 + 10 + 4 = 22 and the height 6 + 4 + 4 = 14.
    EXPECT_EQ(empty.sizeHint(), QSize(8 + 10 + 4, 6 + 4 + 4)) << "padding and outline around nothing";

    OrvaneOptionChip icon;
    icon.setIcon(QStringLiteral("bolt"));
    icon.setPadding(QMarginsF(8, 8, 8, 8));
    icon.setIconSize(14);
    EXPECT_EQ(icon.sizeHint(), QSize(39, 39));

    // Because the outline's room is reserved in advance, selecting a chip does not shift its
    // neighbours in a layout.
    for (OrvaneOptionChip* chip : {&empty, &icon}) {
        const QSize before = chip->sizeHint();
        chip->setSelected(true);
        EXPECT_EQ(chip->sizeHint(), before) << "selecting only colours the outline";
    }

    // Whatever room a stretched row offers, the icon-only chip stays 39 x 39, centred in its share.
    auto* other = new OrvaneOptionChip(QStringLiteral("Fast"));
    auto* square = new OrvaneOptionChip;
    square->setIcon(QStringLiteral("bolt"));
    // The row has a gap of 10, no tray, and is stretched. Of the 410 px, 400 remain for two chips,
    // so each share is 200. The square is centred in the first share at (200 - 39) / 2 = 80,
    // rounded down.
    OrvaneOptionChipRow row({square, other}, 10, false, true);
    row.resize(410, 60);
    row.show();
    drainEvents();
    EXPECT_EQ(square->size(), QSize(39, 39));
    EXPECT_EQ(square->geometry().left(), (200 - 39) / 2);
}

// A tooltip equal to the label is dropped, a different text is kept, and nullopt clears what was
// set before.
TEST(OrvaneOptionChip, TooltipOnlyWhenItSaysMoreThanTheLabel)
{
    OrvaneOptionChip chip(QStringLiteral("Yearly"));
    chip.setTooltip(QStringLiteral("Yearly"));
    EXPECT_TRUE(chip.toolTip().isEmpty());
    chip.setTooltip(QStringLiteral("Two months free"));
    EXPECT_EQ(chip.toolTip(), QStringLiteral("Two months free"));
    chip.setTooltip(std::nullopt);
    EXPECT_TRUE(chip.toolTip().isEmpty());
}

TEST(OrvaneOptionChipRow, StretchedRowsShareTheWidthEquallyWithoutATrailingGap)
{
    TextHeightScope text;
    QList<QWidget*> chips;
    // The labels differ clearly in length, so equal widths can only come from the row sharing out
    // its space.
    for (const QString& label : {QStringLiteral("$10"), QStringLiteral("$25 with a longer label"), QStringLiteral("$5")})
        chips.append(new OrvaneOptionChip(label));
    OrvaneOptionChipRow row(chips, 8, /*inTray=*/true, /*expand=*/true);
    row.resize(399, 80);
    row.show();
    drainEvents();

    // The tray takes 8 px of padding plus its 2-px outline on each side: 379 px for 3 chips and 2 gaps.
    const int share = (379 - 2 * 8) / 3;
    // The share is (379 - 16) / 3 = 121 px, with no remainder to distribute. The left edges are
    // then 10, 139 and 268, and the last chip ends at 268 + 121 = 389, exactly 10 px short of the
    // row's 399. Positions are mapped to the row because a chip's own geometry is relative to its
    // direct parent.
    for (int i = 0; i < 3; ++i) {
        const QRect box(chips[i]->mapTo(&row, QPoint(0, 0)), chips[i]->size());
        EXPECT_EQ(box.width(), share) << i;
        EXPECT_EQ(box.left(), 10 + i * (share + 8)) << i;
    }
    EXPECT_EQ(chips[2]->mapTo(&row, QPoint(chips[2]->width(), 0)).x(), 389) << "no gap after the last chip";

    // Shrink-wrapped, each chip keeps its own width.
    QList<QWidget*> loose = {new OrvaneOptionChip(QStringLiteral("Monthly")), new OrvaneOptionChip(QStringLiteral("Yearly"))};
    // Tray and stretching are left at their defaults here, so the preferred width is just the two
    // chips and the gap of 6.
    OrvaneOptionChipRow narrow(loose, 6);
    EXPECT_EQ(narrow.sizeHint().width(), loose[0]->sizeHint().width() + 6 + loose[1]->sizeHint().width());
}

// The row reports clicks but does not change its own value; the selection moves only when the
// owner calls setValue.
TEST(OrvaneBooleanChipRow, ReportsTheClickedSideEvenWhenAlreadySelected)
{
    TextHeightScope text;
    QList<bool> reported;
    OrvaneBooleanChipRow row(false, [&](bool value) { reported.append(value); });
    row.resize(300, 60);
    row.show();
    drainEvents();
    EXPECT_EQ(row.offChip()->label(), "Off");
    EXPECT_EQ(row.onChip()->label(), "On");
    EXPECT_TRUE(row.offChip()->isSelected());
    EXPECT_FALSE(row.onChip()->isSelected());
    // The labels have different lengths, yet both halves get the same width.
    EXPECT_EQ(row.offChip()->width(), row.onChip()->width());

    // Off is already selected, and the click is still reported as false. The click on On then adds
    // true without moving the selection.
    clickAt(row.offChip(), QPoint(4, 4));
    clickAt(row.onChip(), QPoint(4, 4));
    EXPECT_EQ(reported, (QList<bool>{false, true}));
    EXPECT_TRUE(row.offChip()->isSelected()) << "the owner decides the value";
    row.setValue(true);
    EXPECT_TRUE(row.onChip()->isSelected());
    EXPECT_FALSE(row.offChip()->isSelected());

    // This row appends to the same list, so a size that stays at 2 shows that its callback did not
    // run. The click goes to the unselected side, which would be a real change of value if the row
    // were enabled.
    OrvaneBooleanChipRow locked(true, [&](bool value) { reported.append(value); }, /*enabled=*/false);
    locked.resize(300, 60);
    locked.show();
    drainEvents();
    clickAt(locked.offChip(), QPoint(4, 4));
    EXPECT_EQ(reported.size(), 2);
}

} // namespace
