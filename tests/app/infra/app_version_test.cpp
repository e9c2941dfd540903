/*
 * Checks that AppVersion compares versions as three numbers and which texts it reads as 1.0.0; the
 * update decisions in the first test follow from the parsing rules in the second.
 */
#include "infra/app_version/app_version.h"

#include <gtest/gtest.h>

TEST(AppVersion, ComparesNumbersNotTexts)
{
    struct Case {
        const char* current;
        const char* required;
        bool updateRequired;
    };
    // 1.4.10 is newer than 1.4.2 because 10 > 2, though it sorts before it as text.
    const Case cases[] = {
        {"1.4.2", "1.4.10", true},
        {"1.4.10", "1.4.2", false},
        {"1.4", "1.4.0", false},
        {"1.4.0", "1.4.0", false},
        {"0.9.9", "1.0.0", true},
        {"2.0.0", "1.9.9", false},
        {"1.3.0", "1.5.0-beta", false}, // the required version reads as 1.0.0
        {"0.9.0", "1.5.0-beta", true},
        {"0.9.0", "   ", true},          // blank reads as 1.0.0
        {"1.0.0", "", false},
        {"1.2.3.9", "1.2.4", true},      // parts past the third are dropped
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppVersion::isUpdateRequired(c.current, c.required), c.updateRequired)
            << c.current << " against " << c.required;
}

TEST(AppVersion, ParseVersion)
{
    using N = AppVersion::Numbers;
    EXPECT_EQ(AppVersion::parseVersion("3"), (N{3, 0, 0}));
    EXPECT_EQ(AppVersion::parseVersion(" 1.20.300 "), (N{1, 20, 300}));
    // One unreadable part turns the whole version into 1.0.0, not just that part into 0. This
    // holds for a fourth part too, although a numeric fourth part is simply dropped.
    EXPECT_EQ(AppVersion::parseVersion("1..2"), (N{1, 0, 0}));
    EXPECT_EQ(AppVersion::parseVersion("v1.2.3"), (N{1, 0, 0}));
    EXPECT_EQ(AppVersion::parseVersion("1.2.3.x"), (N{1, 0, 0}));
}
