/*
 * Checks moving one element to another index and dropping duplicates without changing the order.
 * Both run on QStringList and on std::vector, so the helpers are held to work for either
 * container.
 */
#include "infra/list_reorder/list_reorder_helper.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

TEST(ListReorderHelper, ReorderInPlaceMovesWithinBoundsOnly)
{
    struct Case {
        QStringList list;
        // The target index counts in the list after removal: moving 0 to 2 takes a out, leaves b,
        // c, and puts a at index 2.
        qsizetype from, to;
        bool moved;
        QStringList expected;
    };
    const QStringList abc{"a", "b", "c"};
    for (const Case& c : {
             Case{abc, 0, 2, true, {"b", "c", "a"}},
             Case{abc, 2, 0, true, {"c", "a", "b"}},
             Case{abc, 0, 1, true, {"b", "a", "c"}},
             Case{abc, 1, 1, false, abc},
             Case{abc, -1, 0, false, abc},
             Case{abc, 0, 3, false, abc},
             Case{abc, 3, 0, false, abc},
             Case{{}, 0, 0, false, {}},
         }) {
        SCOPED_TRACE(testing::Message() << c.from << "->" << c.to);
        QStringList list = c.list;
        EXPECT_EQ(ListReorderHelper::reorderInPlace(list, c.from, c.to), c.moved);
        EXPECT_EQ(list, c.expected);
    }
    // Taking 4 from index 3 leaves 1, 2, 3, and putting it at 1 gives 1, 4, 2, 3.
    std::vector<int> numbers{1, 2, 3, 4};
    EXPECT_TRUE(ListReorderHelper::reorderInPlace(numbers, 3, 1));
    EXPECT_EQ(numbers, (std::vector<int>{1, 4, 2, 3}));
}

namespace {
// No hash: de-duplicated by comparison.
struct Tab {
    int id;
    bool operator==(const Tab&) const = default;
};
} // namespace

TEST(ListReorderHelper, DedupeKeepsFirstOccurrencesInOrder)
{
    const QStringList items{"a", "b", "a", "c", "b"};
    EXPECT_EQ(ListReorderHelper::dedupePreservingOrder(items), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(items.size(), 5);

    QStringList inPlace{"x", "x", "y", "x"};
    ListReorderHelper::dedupePreservingOrderInPlace(inPlace);
    EXPECT_EQ(inPlace, (QStringList{"x", "y"}));

    // First sightings give 3, 1, 2; a helper that sorted to find duplicates would give 1, 2, 3 and
    // fail.
    std::vector<Tab> tabs{{3}, {1}, {3}, {2}, {1}, {3}};
    ListReorderHelper::dedupePreservingOrderInPlace(tabs);
    EXPECT_EQ(tabs, (std::vector<Tab>{{3}, {1}, {2}}));
}
