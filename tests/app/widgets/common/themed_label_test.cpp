// Themed labels: text that looks like markup stays literal, a line height
// keeps the text's line breaks, and the style's size, weight and colour reach
// the label (an unset colour leaves the inherited one). Kit labels: the size
// and weight land on the font the look names, and the colour holds the way
// the look sets it.

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/themed_label.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

namespace {

TEST(ThemedLabel, TextStaysLiteral)
{
    struct Case {
        const char* name;
        double lineHeight;
        Qt::TextFormat format;
        QString text;
        QString shown; // the label's text after the helper
    };
    const QString markup = QStringLiteral("Delete <b>orders</b> & co?\nThis cannot be undone.");
    const Case cases[] = {
        {"plain", 0.0, Qt::PlainText, markup, markup},
        {"with a line height", 1.5, Qt::RichText, markup,
         QStringLiteral("<div style=\"line-height:150%;\">Delete &lt;b&gt;orders&lt;/b&gt; &amp; co?<br/>"
                        "This cannot be undone.</div>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QLabel> label(themedLabel(c.text, {.pixelSize = 13, .lineHeight = c.lineHeight}));
        EXPECT_EQ(label->textFormat(), c.format);
        EXPECT_EQ(label->text(), c.shown);
    }
}

TEST(ThemedLabel, StyleReachesTheLabel)
{
    QWidget parent;
    QPalette inherited = parent.palette();
    inherited.setColor(QPalette::WindowText, QColor(0x11, 0x22, 0x33));
    parent.setPalette(inherited);

    QLabel* coloured = themedLabel(QStringLiteral("a"), {.pixelSize = 18, .weight = 700, .color = ThemeHelper::danger},
                                   &parent);
    EXPECT_EQ(coloured->parent(), &parent);
    EXPECT_EQ(coloured->font().pixelSize(), 18);
    EXPECT_EQ(coloured->font().weight(), QFont::Bold);
    EXPECT_TRUE(coloured->font().families().contains(ThemeHelper::fontFamily));
    EXPECT_EQ(coloured->palette().color(QPalette::WindowText), ThemeHelper::danger.toQColor());

    QLabel* plain = themedLabel(QStringLiteral("b"), {}, &parent);
    EXPECT_EQ(plain->palette().color(QPalette::WindowText), QColor(0x11, 0x22, 0x33));
}

// The parent's font is an italic serif: a look that starts from the theme's
// typeface shows it in the family; the slant, which no look sets, comes from
// the parent whatever the look.
TEST(KitLabel, SizeAndWeightLandOnTheFontTheLookNames)
{
    QWidget parent;
    QFont parentFont(QStringLiteral("DejaVu Serif"));
    parentFont.setPixelSize(9);
    parentFont.setItalic(true);
    parent.setFont(parentFont);

    struct Case {
        const char* name;
        LabelLook::Font font;
        QString family; // among the font's families
        std::optional<bool> italic;
    };
    const Case cases[] = {
        {"the label's own", LabelLook::Font::label, QStringLiteral("DejaVu Serif"), true},
        {"an empty one", LabelLook::Font::application, QStringLiteral("DejaVu Serif"), true},
        {"the theme's typeface alone", LabelLook::Font::themeFamily, ThemeHelper::fontFamily, true},
        {"the theme's on the label's", LabelLook::Font::theme, ThemeHelper::fontFamily, std::nullopt},
        {"the theme's on the application's", LabelLook::Font::themeOnApplication, ThemeHelper::fontFamily,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLabel* label = kitLabel(QStringLiteral("Orders"), 15, 600, ThemeHelper::text, &parent, {.font = c.font});
        EXPECT_EQ(label->parent(), &parent);
        EXPECT_EQ(label->text(), QStringLiteral("Orders"));
        EXPECT_EQ(label->font().pixelSize(), 15);
        EXPECT_EQ(label->font().weight(), QFont::DemiBold);
        const QStringList families = label->font().families().isEmpty() ? QStringList{label->font().family()}
                                                                        : label->font().families();
        EXPECT_TRUE(families.contains(c.family)) << families.join(u',').toStdString();
        if (c.italic) {
            EXPECT_EQ(label->font().italic(), *c.italic);
        }
    }
}

// The looks that set a pixel size themselves round it, and never to nothing.
TEST(KitLabel, APixelSizeIsRoundedToAWholePixelOfAtLeastOne)
{
    const std::pair<double, int> sizes[] = {{12.6, 13}, {12.4, 12}, {0.0, 1}, {-3.0, 1}};
    for (const LabelLook::Font font :
         {LabelLook::Font::label, LabelLook::Font::application, LabelLook::Font::themeFamily}) {
        for (const auto& [asked, shown] : sizes) {
            SCOPED_TRACE(::testing::Message() << "font " << int(font) << ", " << asked << " px");
            const std::unique_ptr<QLabel> label(kitLabel(QStringLiteral("a"), asked, 400, ThemeHelper::text,
                                                         nullptr, {.font = font}));
            EXPECT_EQ(label->font().pixelSize(), shown);
        }
    }
}

// A colour set in the palette is the label's at once; one set in a style sheet
// wins over a parent's style sheet that colours every label.
TEST(KitLabel, TheColourHoldsTheWayTheLookSetsIt)
{
    const std::unique_ptr<QLabel> inPalette(kitLabel(QStringLiteral("a"), 13, 400, ThemeHelper::danger));
    EXPECT_EQ(inPalette->palette().color(QPalette::WindowText), ThemeHelper::danger.toQColor());
    EXPECT_TRUE(inPalette->styleSheet().isEmpty());

    for (const LabelLook::Colour colour : {LabelLook::Colour::styleSheet, LabelLook::Colour::styleSheetOnClear}) {
        SCOPED_TRACE(int(colour));
        QWidget parent;
        parent.setStyleSheet(QStringLiteral("QLabel { color: #102030; }"));
        QLabel* label = kitLabel(QStringLiteral("a"), 13, 400, ThemeHelper::danger, &parent, {.colour = colour});
        label->ensurePolished();
        EXPECT_EQ(label->palette().color(QPalette::WindowText), ThemeHelper::danger.toQColor());
    }
}

// Text that looks like markup stays literal unless the look asks otherwise;
// wrapping and alignment are the look's.
TEST(KitLabel, FormatWrapAndAlignmentAreTheLooks)
{
    const QString markup = QStringLiteral("<b>Orders</b> & co");
    const std::unique_ptr<QLabel> plain(kitLabel(markup, 13, 400, ThemeHelper::text));
    EXPECT_EQ(plain->textFormat(), Qt::PlainText);
    EXPECT_EQ(plain->text(), markup);
    EXPECT_FALSE(plain->wordWrap());

    const std::unique_ptr<QLabel> centred(kitLabel(
        markup, 13, 400, ThemeHelper::text, nullptr,
        {.format = Qt::AutoText, .wordWrap = true, .alignment = Qt::AlignCenter}));
    EXPECT_EQ(centred->textFormat(), Qt::AutoText);
    EXPECT_TRUE(centred->wordWrap());
    EXPECT_EQ(centred->alignment(), Qt::AlignCenter);
}

} // namespace
