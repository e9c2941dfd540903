#pragma once
// Where an anchored popup goes: directly above or below the control that
// opened it, at a fixed width, kept 8 px inside the overlay (the window) on
// the left and right. Pure geometry, in the overlay's coordinates.
//
// The side: preferring above, the popup goes above when there are at least
// 120 px of room there or at least as much as below; otherwise it prefers
// below unless less than 120 px are left there. The popup may be up to its
// maximum height but never less than 120 px, even where less room is left.

#include <QRectF>
#include <QSizeF>

struct AnchoredPopupRequest {
    QRectF anchor;  // the anchor control in overlay coordinates
    QSizeF overlay; // OW x OH
    double width = 0.0;
    double maxHeight = 0.0;
    double gap = 8.0;
    double horizontalOffset = 0.0;
    bool preferAbove = true;
};

struct AnchoredPopupPlacement {
    bool above = false;
    double left = 0.0;
    double width = 0.0;
    double maxHeight = 0.0;
    // Below: the popup's top edge. Above: the distance of its bottom edge from
    // the overlay's bottom edge (so it stays over the anchor when the overlay's
    // height is read again).
    double top = 0.0;
    double bottomOffset = 0.0;

    // The popup's frame for content of `contentHeight` (limited to maxHeight)
    // in an overlay `overlayHeight` high.
    QRectF frame(double contentHeight, double overlayHeight) const;
    bool operator==(const AnchoredPopupPlacement&) const = default;
};

namespace AnchoredPopupLayout {

inline constexpr double edgeMargin = 8.0;
inline constexpr double minimumRoom = 120.0; // also the smallest maximum height

// Callers pass a maxHeight of at least 120 and a width that leaves the margin
// on both sides; where they do not, the lower bound wins (left edge 8, height 120).
AnchoredPopupPlacement place(const AnchoredPopupRequest& request);

} // namespace AnchoredPopupLayout
