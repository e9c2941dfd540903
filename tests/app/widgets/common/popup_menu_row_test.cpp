// Popup menu rows: the background's order of looks, the check mark only
// without trailing actions, which rows take clicks, and leaving the row.

#include "kit_widget_test_support.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/popup_menu/orvane_popup_menu_action_row.h"
#include "widgets/common/popup_menu/orvane_popup_menu_row.h"

#include "support/fake_clock.h"

#include <QTest>
#include <QVBoxLayout>

namespace {

using T = ThemeHelper;
using Row = OrvanePopupMenuRow;

// Pixels close to `primary` (the check mark's strokes) inside `area`.
int accentPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (sameColour(image.pixelColor(x, y), T::primary.toQColor(), 40))
                ++count;
    return count;
}

struct ShownRow {
    explicit ShownRow(Row::Options options) : row(std::move(options))
    {
        row.resize(280, row.sizeHint().height());
        row.show();
        drainEvents();
    }
    // A point in the tap area clear of the icon and the text.
    QPoint blankInk() const { return {row.inkRect().center().x() + 40, row.inkRect().center().y()}; }
    Row row;
};

TEST(OrvanePopupMenuRow, BackgroundFirstMatchWins)
{
    struct Case {
        bool pressed, selected, hovered, emphasized;
        quint32 fill;
    };
    const std::vector<Case> cases = {
        {true, true, true, true, 0x14FFFFFF},   {false, true, true, true, 0x1FF26623},
        {false, true, false, true, 0x1FF26623}, {false, false, true, true, 0x0AFFFFFF},
        {false, false, false, true, 0x55242736}, {false, false, false, false, 0x00000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Row::backgroundColor(c.pressed, c.selected, c.hovered, c.emphasized).argb(), c.fill)
            << c.pressed << c.selected << c.hovered << c.emphasized;

    // Painted: a selected and emphasised row takes the selected fill.
    TextHeightScope text;
    ShownRow both({QStringLiteral("inventory_2"), QStringLiteral("Dart package"), std::nullopt, true, true, [] {},
                   nullptr, true});
    EXPECT_TRUE(sameColour(renderOn(&both.row, T::panel).pixelColor(both.blankInk()),
                           blended(T::primary.at(0.12), T::panel)));
}

TEST(OrvanePopupMenuRow, CheckMarkOnlyWhenSelectedWithoutTrailingActions)
{
    TextHeightScope text;
    ShownRow plain({QStringLiteral("phone_iphone"), QStringLiteral("Flutter app"), QStringLiteral("Mobile and web"),
                    true, true, [] {}, nullptr, false});
    ASSERT_TRUE(plain.row.showsCheckMark());
    EXPECT_EQ(plain.row.checkMarkRect().right(), plain.row.inkRect().right() - 8);
    EXPECT_GT(accentPixels(renderOn(&plain.row, T::panel), plain.row.checkMarkRect()), 4);

    auto* trailing = new QWidget;
    trailing->setFixedSize(26, 26);
    ShownRow withActions({QStringLiteral("account_tree"), QStringLiteral("main"), std::nullopt, true, true, [] {},
                          trailing, false});
    EXPECT_FALSE(withActions.row.showsCheckMark());
    EXPECT_TRUE(withActions.row.checkMarkRect().isEmpty());
    // The trailing actions sit at the row's end, 4 px before the 6-px inset; the tap area stops before them.
    EXPECT_EQ(trailing->geometry().right(), 280 - 6 - 4 - 1);
    EXPECT_EQ(withActions.row.inkRect().right(), trailing->geometry().left() - 1);
    const QRect endOfInk(withActions.row.inkRect().right() - 24, 0, 24, withActions.row.height());
    EXPECT_EQ(accentPixels(renderOn(&withActions.row, T::panel), endOfInk), 0);

    ShownRow unselected({QStringLiteral("language"), QStringLiteral("Web app"), std::nullopt, false, true, [] {},
                         nullptr, false});
    EXPECT_FALSE(unselected.row.showsCheckMark());
}

TEST(OrvanePopupMenuRow, OnlyEnabledRowsWithATapTakeClicks)
{
    TextHeightScope text;
    int taps = 0;
    auto count = [&] { ++taps; };
    ShownRow enabled({QStringLiteral("language"), QStringLiteral("Web app"), std::nullopt, false, true, count});
    ShownRow disabled({QStringLiteral("description"), QStringLiteral("Static site"), QStringLiteral("Coming soon"),
                       false, false, count});
    ShownRow noTap({QStringLiteral("description"), QStringLiteral("Read only"), std::nullopt, false, true, nullptr});

    for (ShownRow* shown : {&enabled, &disabled, &noTap})
        clickAt(&shown->row, shown->blankInk());
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(enabled.row.inkWell()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(disabled.row.inkWell()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(noTap.row.inkWell()->cursor().shape(), Qt::ArrowCursor);
    // Disabled dims the label only; a row without a tap keeps the bright label.
    EXPECT_EQ(Row::textColor(false).argb(), 0xB3D5D2D0u);
    EXPECT_EQ(Row::textColor(true), T::text);
    EXPECT_EQ(Row::iconColor(false, false), T::textMuted);

    // A click in the 6-px inset, outside the tap area, does nothing.
    clickAt(&enabled.row, QPoint(2, enabled.row.height() / 2));
    EXPECT_EQ(taps, 1);
}

TEST(OrvanePopupMenuRow, LeavingClearsHoverAndPress)
{
    TextHeightScope text;
    int taps = 0;
    ShownRow shown({QStringLiteral("language"), QStringLiteral("Web app"), std::nullopt, false, true, [&] { ++taps; }});
    pointerEnters(&shown.row);
    pressAt(&shown.row, shown.blankInk());
    EXPECT_TRUE(shown.row.isHovered());
    EXPECT_TRUE(shown.row.isPressed());
    // The pressed fill with the ink well's splash over it.
    const PaletteColor pressedFill(blended(PaletteColor(0x14FFFFFFu), T::panel).rgba());
    EXPECT_TRUE(sameColour(renderOn(&shown.row, T::panel).pixelColor(shown.blankInk()),
                           blended(PaletteColor(0x0AFFFFFFu), pressedFill)));
    pointerLeaves(&shown.row);
    EXPECT_FALSE(shown.row.isHovered());
    EXPECT_FALSE(shown.row.isPressed());
    // The button comes up outside the row: the ink well that took the press gets it there.
    QTest::mouseRelease(shown.row.inkWell(), Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_EQ(taps, 0) << "the press ended after leaving the row";
    EXPECT_TRUE(sameColour(renderOn(&shown.row, T::panel).pixelColor(shown.blankInk()), T::panel.toQColor()));
}

TEST(OrvanePopupMenuActionRow, LabelWrapsAndHoverAndPressShow)
{
    TextHeightScope text;
    int taps = 0;
    QWidget window;
    window.resize(400, 300);
    auto* outer = new QVBoxLayout(&window);
    auto* popup = new QWidget;
    popup->setFixedWidth(300);
    outer->addWidget(popup);
    outer->addStretch(1);
    auto* column = new QVBoxLayout(popup);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new OrvanePopupMenuActionRow(
        QStringLiteral("logout"), QStringLiteral("Sign out of this device and close every open project window"),
        [&] { ++taps; });
    column->addWidget(row);
    window.show();
    drainEvents();
    // In a popup's column the row gets the height its wrapped label needs.
    EXPECT_GT(row->heightForWidth(300), row->heightForWidth(1000)) << "a narrow row wraps its label";
    EXPECT_EQ(row->height(), row->heightForWidth(300));

    const QPoint blank(row->inkRect().right() - 3, row->inkRect().top() + 3);
    pointerEnters(row);
    EXPECT_TRUE(sameColour(renderOn(row, T::panel).pixelColor(blank), blended(PaletteColor(0x0AFFFFFFu), T::panel)));
    clickAt(row, blank);
    EXPECT_EQ(taps, 1);
}

} // namespace
