// Themed labels: text that looks like markup stays literal, a line height
// keeps the text's line breaks, and the style's size, weight and colour reach
// the label (an unset colour leaves the inherited one).

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/themed_label.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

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

} // namespace
