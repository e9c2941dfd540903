#include "infra/app_lifecycle/after_first_screen.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

class AfterFirstScreenTest : public ::testing::Test {
protected:
    void SetUp() override { AfterFirstScreen::resetForTesting(); }
    void TearDown() override { AfterFirstScreen::resetForTesting(); }
};

// What was left waits for the first screen, then runs once, in the order it
// was left; work one of them leaves, and work left afterwards, runs at once.
TEST_F(AfterFirstScreenTest, LeftWorkWaitsForTheFirstScreenThenRunsOnceInOrder)
{
    QStringList ran;
    AfterFirstScreen::leave([&ran] { ran << QStringLiteral("walk the data folder"); });
    AfterFirstScreen::leave([&ran] {
        ran << QStringLiteral("sweep");
        AfterFirstScreen::leave([&ran] { ran << QStringLiteral("left while beginning"); });
    });
    AfterFirstScreen::leave({}); // nothing to run is ignored
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_FALSE(AfterFirstScreen::hasBegun());

    AfterFirstScreen::begin();
    EXPECT_TRUE(AfterFirstScreen::hasBegun());
    EXPECT_EQ(ran, (QStringList{QStringLiteral("walk the data folder"), QStringLiteral("sweep"),
                                QStringLiteral("left while beginning")}));

    AfterFirstScreen::begin(); // a later start-up run
    AfterFirstScreen::leave([&ran] { ran << QStringLiteral("left after"); });
    EXPECT_EQ(ran, (QStringList{QStringLiteral("walk the data folder"), QStringLiteral("sweep"),
                                QStringLiteral("left while beginning"), QStringLiteral("left after")}));
}

} // namespace
