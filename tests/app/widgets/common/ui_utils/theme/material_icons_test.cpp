#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

int fontMatches = 0;

// The font database reports each font request it matches, that is each font
// engine it sets up, in this category.
void countFontMatches(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QLatin1String(context.category) == "qt.text.font.match"_L1 &&
        message.startsWith(u"QFontDatabasePrivate::match"_s))
        ++fontMatches;
}

int fontMatchesWhile(const std::function<void()>& work)
{
    QLoggingCategory::setFilterRules(u"qt.text.font.match.debug=true"_s);
    fontMatches = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countFontMatches);
    work();
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    return fontMatches;
}

} // namespace

TEST(MaterialIcons, APreparedIconFontLeavesTheTextStylesInUseSetUp)
{
    // A new font of the same style each time: it finds its engine in the
    // thread's cache, unless that cache was emptied meanwhile.
    const auto layOutText = [] {
        QFont font(ThemeHelper::fontFamily);
        font.setPixelSize(17);
        (void)QFontMetrics(font).horizontalAdvance(u"Projects"_s);
    };
    ASSERT_EQ(fontMatchesWhile(layOutText), 1);

    MaterialIcons::prepare();
    const QString family = MaterialIcons::family();
    ASSERT_FALSE(family.isEmpty()) << "the Material Icons font is not installed";
    // The plus crosses the middle of its square.
    const QImage plus = MaterialIcons::icon(u"add"_s, 18, Qt::white).pixmap(18).toImage();
    EXPECT_GT(qAlpha(plus.pixel(9, 9)), 0);

    EXPECT_EQ(fontMatchesWhile(layOutText), 0);
}
