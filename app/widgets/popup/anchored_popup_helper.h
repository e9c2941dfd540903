#pragma once
// Menus that belong to a button (model picker, branch picker and the like)
// open as anchored popups: a modal route on the barrier whose one panel sits
// directly above or below the anchor, `width` wide, kept inside the window
// (see AnchoredPopupLayout for the rule). The position is taken once when the
// popup opens; only an above-popup keeps its distance from the window's
// bottom edge when the window's height changes. A click on the barrier or
// Escape closes the popup with no result.
//
// An anchor that is not laid out (none, hidden, or without a size) opens no
// popup: show() completes at once with no result, as for a dismissal.

#include "infra/anchored_popup/anchored_popup_placement.h"
#include "widgets/common/dialog/orvane_modal_route.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

struct AnchoredPopupOptions {
    double maxHeight = 320.0; // at least 120
    double width = 320.0;     // leaves 8 px on both sides of the window
    double gap = 8.0;
    double horizontalOffset = 0.0;
    bool preferAbove = true;
};

namespace AnchoredPopupHelper {

using Builder = std::function<QWidget*(OrvaneModalRoute& route)>;

// Where a popup for `anchor` goes; none when the anchor is not laid out.
std::optional<AnchoredPopupPlacement> placementFor(const QWidget* anchor, const AnchoredPopupOptions& options);

// Opens the popup and returns its route; null when the anchor is not laid out.
OrvaneModalRoute* open(QWidget* anchor, const Builder& builder, const AnchoredPopupOptions& options);
// The value the popup was popped with; none when dismissed or not opened.
QCoro::Task<QVariant> show(QWidget* anchor, Builder builder, AnchoredPopupOptions options);

} // namespace AnchoredPopupHelper
