/*
 * Checks that the sizes of CustomTextSize follow the window height, which they ask from a
 * replaceable height source; the fixture supplies its own number as that height.
 */
#include "infra/custom_text_size/custom_text_size.h"

#include <gtest/gtest.h>

namespace {

class CustomTextSizeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CustomTextSize::setHeightSource([this] { return m_height; });
    }
    // The source is shared by the whole process and its lambda holds this fixture, so it is
    // removed before the fixture is destroyed.
    void TearDown() override { CustomTextSize::setHeightSource({}); }

    double m_height = 0.0;
};

TEST_F(CustomTextSizeTest, SizesAreFractionsOfTheWindowHeightWithoutBounds)
{
    struct Row {
        const char* name;
        double (*size)();
        double at680;
        double at1000;
    };
    // The number in a name is not the size in pixels: size10 is 0.012 of the height, so 680 gives
    // 8.16 and 1000 gives 12.
    const Row rows[] = {
        {"size10", &CustomTextSize::size10, 8.16, 12},  {"size11", &CustomTextSize::size11, 8.84, 13},
        {"size12", &CustomTextSize::size12, 9.52, 14},  {"size13", &CustomTextSize::size13, 10.2, 15},
        {"size14", &CustomTextSize::size14, 10.88, 16}, {"size16", &CustomTextSize::size16, 12.24, 18},
        {"size18", &CustomTextSize::size18, 13.6, 20},  {"size20", &CustomTextSize::size20, 14.96, 22},
        {"size24", &CustomTextSize::size24, 17.68, 26}, {"size28", &CustomTextSize::size28, 20.4, 30},
        {"size32", &CustomTextSize::size32, 23.12, 34}, {"size40", &CustomTextSize::size40, 28.56, 42},
    };
    for (const Row& row : rows) {
        m_height = 680;
        EXPECT_NEAR(row.size(), row.at680, 1e-9) << row.name;
        // Read again on every call: a new height shows at once.
        m_height = 1000;
        EXPECT_NEAR(row.size(), row.at1000, 1e-9) << row.name;
    }
}

} // namespace
