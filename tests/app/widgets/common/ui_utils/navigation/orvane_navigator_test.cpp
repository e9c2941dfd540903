#include "widgets/common/ui_utils/navigation/orvane_navigator.h"

#include <QGraphicsOpacityEffect>
#include <QTest>

#include <gtest/gtest.h>

namespace {

OrvaneNavigator::Options twoPages(std::chrono::milliseconds transition)
{
    OrvaneNavigator::Options options;
    options.routes.insert(QStringLiteral("/first"), [](const QVariant&) { return new QWidget; });
    options.initialRoute = QStringLiteral("/first");
    options.onGenerateRoute = [transition](const QString& name, const QVariant&) {
        return std::optional<OrvaneNavigator::PageRoute>(
            name == QLatin1String("/second")
                ? OrvaneNavigator::PageRoute{[](const QVariant&) { return new QWidget; }, transition}
                : OrvaneNavigator::PageRoute{});
    };
    return options;
}

double opacityOf(const QWidget* page)
{
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(page->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// A fade that began fully transparent would draw nothing of the page in its
// first frame: the page is already partly drawn when it is pushed, then fully.
TEST(OrvaneNavigator, APushedPageIsDrawnFromItsFirstFrameAndEndsOpaque)
{
    OrvaneNavigator navigator(twoPages(OrvaneNavigator::defaultTransitionDuration));
    navigator.resize(200, 100);
    navigator.show();
    ASSERT_TRUE(navigator.pushNamed(QStringLiteral("/second")));
    QWidget* page = navigator.topPage();
    ASSERT_NE(page, nullptr);
    EXPECT_GT(opacityOf(page), 0.0);
    EXPECT_LT(opacityOf(page), 1.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->graphicsEffect() == nullptr; }, 30000));
}

TEST(OrvaneNavigator, APageWithoutATransitionIsOpaqueAtOnce)
{
    OrvaneNavigator navigator(twoPages(std::chrono::milliseconds(0)));
    navigator.show();
    ASSERT_TRUE(navigator.pushNamed(QStringLiteral("/second")));
    EXPECT_EQ(navigator.topPage()->graphicsEffect(), nullptr);
}

} // namespace
