/*
 * Computes popup positions from the caret or pointer, the available size and the row count, and
 * keeps no state between calls. Each card function fills a Placement with a width, a height limit
 * and exactly one of top and bottomY. The detail panel reads the completion list's result, so the
 * list has to be placed first. The remaining functions move finished rectangles inward or work out
 * a scroll offset.
 */
#include "services/scrivel/popup_placement.h"

#include <algorithm>

namespace ScrivelPopupPlacement {

namespace {

// The share drops at the threshold: just under 700 gives about 441, 700 itself gives 210.
double narrowOrWide(double windowWidth)
{
    return windowWidth >= wideWindow ? 0.3 * windowWidth : 0.63 * windowWidth;
}

// 16 rows take 384 and 17 would take 408, which is cut to 400. A negative count gives 0.
double listHeight(int count)
{
    return std::min(rowExtent * std::max(count, 0), listMaxHeight);
}

} // namespace

Placement suggestionList(int count, double windowWidth, double controlHeight, QPointF caret, double fontSize)
{
    Placement p;
    p.width = std::clamp(narrowOrWide(windowWidth), cardMinWidth, listMaxWidth);
    p.maxHeight = listHeight(count);
    p.left = caret.x();
    // The right edge is corrected before the left, so in a window narrower than the list the left
    // edge wins and stays at 0.
    if (p.left + p.width > windowWidth)
        p.left = windowWidth - p.width;
    if (p.left < 0)
        p.left = 0;
    const double height = p.maxHeight;
    // Opens above only if the list doesn't fit below and does fit above; if neither side has room
    // it stays below. With height 240, control 500, caret y 300 and font size 14, 176 is free
    // below and 290 above, so bottomY is 290.
    if (height > (controlHeight - caret.y()) - fontSize - caretGap && height < caret.y() - caretGap)
        p.bottomY = caret.y() - caretGap;
    else
        p.top = caret.y() + fontSize + caretGap;
    return p;
}

Placement suggestionDetail(int count, double windowWidth, double windowHeight, QPointF caret, double fontSize,
                           const Placement& list)
{
    Placement p;
    p.maxHeight = listMaxHeight;
    double shift = 0;
    if (windowWidth >= wideWindow) {
        p.width = detailMaxWidth;
        // The right side of the list is tried first; if the panel would pass the window's edge it
        // goes to the left, with a gap.
        p.left = list.left + list.width;
        if (p.left + detailMaxWidth > windowWidth)
            p.left = list.left - detailMaxWidth - detailGap;
    } else {
        p.width = std::max(0.63 * windowWidth, cardMinWidth);
        p.left = caret.x();
        // The narrow rule compares the caret's y with half the window's width.
        if (caret.y() < windowWidth / 2 && windowHeight > listMaxHeight)
            shift = std::min(std::max((fontSize + 6.5) * count, 0.0), listMaxHeight);
        else
            shift = -100;
    }
    // In a narrow window the shift clears the list's rows: font size 14 and 5 rows give 102.5, so
    // the top is 126.5 below the caret's y. A shift of -100 puts it 76 above. Wide windows have no
    // shift.
    p.top = caret.y() + fontSize + caretGap + shift;
    // Beside a list that opened above the caret, the panel stands level
    // with it rather than below the caret, where it would leave the window.
    if (windowWidth >= wideWindow && list.above())
        p.top = *list.bottomY - list.maxHeight;
    return p;
}

Placement codeActionList(int count, double windowWidth, QPointF anchor, double fontSize)
{
    Placement p;
    // No upper limit, unlike the completion list: a window of 1600 gives 480.
    p.width = std::max(narrowOrWide(windowWidth), cardMinWidth);
    p.maxHeight = listHeight(count);
    p.left = anchor.x();
    p.top = anchor.y() + fontSize + caretGap;
    return p;
}

Placement hoverCard(QSizeF control, QPointF anchor)
{
    const double wc = control.width();
    const double hc = control.height();
    Placement p;
    // The upper bound is raised to the minimum width because std::clamp needs ordered bounds. A
    // control 600 wide gives 270, 1200 gives 480, and 150 still gives 160.
    p.width = std::clamp(std::min(0.45 * wc, hoverMaxWidth), hoverMinWidth, std::max(wc - 2 * hoverMargin, hoverMinWidth));
    p.left = anchor.x();
    if (p.left + p.width > wc - hoverMargin)
        p.left = wc - p.width - hoverMargin;
    p.left = std::clamp(p.left, hoverMargin, std::max(wc - p.width - hoverMargin, hoverMargin));
    const double below = hc - anchor.y() - hoverMargin;
    const double above = anchor.y() - hoverMargin;
    // Opens above only if the room below is short and there is more above. In a control 600 high
    // with the pointer at 500, 92 is free below and 492 above: the bottom edge is at 492 and the
    // height limit is 484, which leaves a margin of 8 at the top.
    const bool openAbove = below < 192.5 && above > below;
    p.maxHeight = std::clamp((openAbove ? above : below) - hoverMargin, hoverMinHeight, hoverMaxHeight);
    if (openAbove)
        p.bottomY = anchor.y() - hoverMargin;
    else
        p.top = anchor.y() + hoverMargin;
    return p;
}

Placement signatureCard(double windowWidth, double controlHeight, QPointF caret, double fontSize)
{
    Placement p;
    p.width = windowWidth >= wideWindow ? signatureWideWidth : 0.63 * windowWidth;
    p.maxHeight = listMaxHeight;
    p.left = caret.x();
    if (p.left + p.width > windowWidth)
        p.left = windowWidth - p.width;
    if (p.left < 0)
        p.left = 0;
    // The card's final height isn't known here, so both sides are measured against the full limit
    // of 400. Unless there is more than 400 above, it opens below.
    if ((controlHeight - caret.y()) - fontSize - caretGap < listMaxHeight && caret.y() - caretGap > listMaxHeight)
        p.bottomY = caret.y() - caretGap;
    else
        p.top = caret.y() + fontSize + caretGap;
    return p;
}

QPointF contextMenu(QPointF point, QSizeF size, QRectF area)
{
    // With a menu wider than the area the bounds cross, which std::clamp doesn't allow; here the
    // outer max decides and the left edge wins.
    const double x = std::max(std::min(point.x(), area.right() - size.width()), area.left());
    const double y = std::max(std::min(point.y(), area.bottom() - size.height()), area.top());
    return {x, y};
}

QRectF keptInside(QRectF popup, QRectF area)
{
    // The size is cut first so that the clamps below get ordered bounds.
    popup.setWidth(std::min(popup.width(), area.width()));
    popup.setHeight(std::min(popup.height(), area.height()));
    popup.moveLeft(std::clamp(popup.left(), area.left(), area.right() - popup.width()));
    popup.moveTop(std::clamp(popup.top(), area.top(), area.bottom() - popup.height()));
    return popup;
}

std::optional<double> scrollToRow(int index, double offset, double viewportExtent, double maxOffset)
{
    const double top = rowExtent * index;
    double target;
    // A row above the view is aligned to its top, one below it to its bottom: row 20 starts at
    // 480, so a viewport of 240 at offset 0 scrolls to 264.
    if (top < offset)
        target = top;
    else if (top + rowExtent > offset + viewportExtent)
        target = top - viewportExtent + rowExtent;
    else
        return std::nullopt;
    return std::clamp(target, 0.0, std::max(maxOffset, 0.0));
}

} // namespace ScrivelPopupPlacement
