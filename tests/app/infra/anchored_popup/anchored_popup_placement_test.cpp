#include "infra/anchored_popup/anchored_popup_placement.h"

#include <gtest/gtest.h>

namespace {

// A 320-px popup, at most 400 px high, over a 1024 x 768 window unless said.
struct Case {
    const char* name;
    QRectF anchor;
    double horizontalOffset;
    bool preferAbove;
    bool above;
    QRectF frame; // for content taller than the popup may be
    QSizeF overlay = QSizeF(1024, 768);
};

TEST(AnchoredPopupPlacement, SideMarginsAndHeights)
{
    const Case cases[] = {
        // 92 px above (< 120, and less than below): below, 8 px under the anchor.
        {"near the top prefers below", QRectF(200, 100, 80, 32), 0, true, false, QRectF(200, 140, 320, 400)},
        {"room above wins", QRectF(200, 500, 80, 32), 0, true, true, QRectF(200, 92, 320, 400)},
        {"not preferring above goes below", QRectF(200, 100, 80, 32), 0, false, false, QRectF(200, 140, 320, 400)},
        // 20 px below: above, whatever the room there.
        {"60 px from the bottom goes above", QRectF(200, 708, 80, 32), 0, false, true, QRectF(200, 300, 320, 400)},
        {"little room both ways, above when not preferred", QRectF(200, 150, 80, 60), 0, false, true,
         QRectF(200, 8, 320, 134), QSizeF(1024, 300)},
        // Room below 52 - gap 8 = 44: the popup may still be 120 high.
        {"never lower than 120", QRectF(200, 58, 80, 32), 0, true, false, QRectF(200, 98, 320, 120),
         QSizeF(1024, 150)},
        {"right edge clamps", QRectF(1000, 100, 20, 32), 0, true, false, QRectF(696, 140, 320, 400)},
        {"offset moves further left", QRectF(1000, 100, 20, 32), -16, true, false, QRectF(680, 140, 320, 400)},
        {"left edge clamps", QRectF(2, 100, 20, 32), 0, true, false, QRectF(8, 140, 320, 400)},
        {"offset never passes the left margin", QRectF(12, 100, 20, 32), -16, true, false, QRectF(8, 140, 320, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnchoredPopupRequest request;
        request.anchor = c.anchor;
        request.overlay = c.overlay;
        request.width = 320;
        request.maxHeight = 400;
        request.horizontalOffset = c.horizontalOffset;
        request.preferAbove = c.preferAbove;
        const AnchoredPopupPlacement placement = AnchoredPopupLayout::place(request);
        EXPECT_EQ(placement.above, c.above);
        EXPECT_EQ(placement.frame(10'000, c.overlay.height()), c.frame);
    }
}

TEST(AnchoredPopupPlacement, ShortContentHugsTheAnchorAndAboveFollowsTheBottomEdge)
{
    AnchoredPopupRequest request;
    request.anchor = QRectF(200, 500, 80, 32);
    request.overlay = QSizeF(1024, 768);
    request.width = 320;
    request.maxHeight = 400;
    const AnchoredPopupPlacement above = AnchoredPopupLayout::place(request);
    ASSERT_TRUE(above.above);
    // Its bottom edge stays 8 px over the anchor's top...
    EXPECT_EQ(above.frame(150, 768), QRectF(200, 342, 320, 150));
    // ...and keeps its distance from the bottom when the window grows.
    EXPECT_EQ(above.frame(150, 868), QRectF(200, 442, 320, 150));

    request.anchor = QRectF(200, 100, 80, 32);
    const AnchoredPopupPlacement below = AnchoredPopupLayout::place(request);
    EXPECT_EQ(below.frame(150, 868), QRectF(200, 140, 320, 150));
}

} // namespace
