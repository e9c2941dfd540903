// Menus that belong to a button (model picker, branch picker and the like) open as anchored popups.
#include "widgets/popup/anchored_popup_helper.h"

#include "widgets/common/dialog/orvane_dialogs.h"

namespace AnchoredPopupHelper {

// Gives no placement for an anchor that is null, hidden or without area. Otherwise the anchor's
// rectangle is expressed in the coordinates of its top-level window, whose size bounds the popup.
std::optional<AnchoredPopupPlacement> placementFor(const QWidget* anchor, const AnchoredPopupOptions& options)
{
    if (!anchor || !anchor->isVisible() || anchor->width() <= 0 || anchor->height() <= 0)
        return std::nullopt;
    const QWidget* overlay = anchor->window();
    AnchoredPopupRequest request;
    request.anchor = QRectF(anchor->mapTo(overlay, QPoint(0, 0)), QSizeF(anchor->size()));
    request.overlay = QSizeF(overlay->size());
    request.width = options.width;
    request.maxHeight = options.maxHeight;
    request.gap = options.gap;
    request.horizontalOffset = options.horizontalOffset;
    request.preferAbove = options.preferAbove;
    return AnchoredPopupLayout::place(request);
}

// Returns null when there is no placement. The placement is worked out once, before opening, and
// copied into the callback, which can then run after this function has returned.
OrvaneModalRoute* open(QWidget* anchor, const Builder& builder, const AnchoredPopupOptions& options)
{
    const std::optional<AnchoredPopupPlacement> placement = placementFor(anchor, options);
    if (!placement)
        return nullptr;
    // The barrier and Escape close it, as a dialog's defaults do.
    return openAppDialog(anchor, builder, {}, [frame = *placement](const QSize& overlay, QWidget* child) {
        // The width is rounded first because wrapped content has a height that depends on it;
        // other content uses its size hint.
        const int width = qRound(frame.width);
        const int height = child->hasHeightForWidth() ? child->heightForWidth(width) : child->sizeHint().height();
        return frame.frame(height, overlay.height()).toAlignedRect();
    });
}

// Builder and options are taken by value so the coroutine keeps its own copies while suspended
// until the route delivers its result.
QCoro::Task<QVariant> show(QWidget* anchor, Builder builder, AnchoredPopupOptions options)
{
    OrvaneModalRoute* route = open(anchor, builder, options);
    QCoro::Task<QVariant> waiting = OrvaneModalRoute::popResult(route);
    QVariant result = co_await std::move(waiting);
    co_return result;
}

} // namespace AnchoredPopupHelper
