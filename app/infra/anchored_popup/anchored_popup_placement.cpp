/*
 * Places a popup in two steps. AnchoredPopupLayout::place picks the side, the left edge and the
 * height limit from the anchor and overlay; frame then turns that into a rectangle once the
 * content height is known. No state is kept between calls.
 */
#include "infra/anchored_popup/anchored_popup_placement.h"

#include <algorithm>

namespace {
// The lower bound wins when the bounds cross.
double clampTo(double value, double lower, double upper)
{
    return std::max(lower, std::min(value, upper));
}
} // namespace

QRectF AnchoredPopupPlacement::frame(double contentHeight, double overlayHeight) const
{
    const double height = std::min(std::max(0.0, contentHeight), maxHeight);
    // With an overlay 600 high, an anchor at y 400 and a gap of 8, bottomOffset is 208; content
    // 150 high starts at 242 and ends at 392, 8 above the anchor.
    const double y = above ? overlayHeight - bottomOffset - height : top;
    return QRectF(left, y, width, height);
}

namespace AnchoredPopupLayout {

AnchoredPopupPlacement place(const AnchoredPopupRequest& r)
{
    const double x = r.anchor.x();
    const double y = r.anchor.y();
    const double h = r.anchor.height();
    const double overlayWidth = r.overlay.width();
    const double overlayHeight = r.overlay.height();

    const double roomAbove = y - edgeMargin;
    const double roomBelow = overlayHeight - y - h - edgeMargin;

    AnchoredPopupPlacement placement;
    if (r.preferAbove)
        placement.above = roomAbove >= minimumRoom || roomAbove >= roomBelow;
    else
        placement.above = roomBelow < minimumRoom;

    const double rightmost = overlayWidth - r.width - edgeMargin;
    placement.left = clampTo(x, edgeMargin, rightmost);
    // The offset moves the already clamped edge: with a rightmost edge of 192, x 300 and offset
    // -20 give 172, not 192.
    if (r.horizontalOffset != 0.0)
        placement.left = clampTo(placement.left + r.horizontalOffset, edgeMargin, rightmost);
    placement.width = r.width;

    const double room = placement.above ? roomAbove : roomBelow;
    placement.maxHeight = clampTo(room - r.gap, minimumRoom, r.maxHeight);
    if (placement.above)
        placement.bottomOffset = r.gap + overlayHeight - y;
    else
        placement.top = y + h + r.gap;
    return placement;
}

} // namespace AnchoredPopupLayout
