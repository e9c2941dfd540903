#pragma once
// Where the editor's popups open: the completion list and its detail panel,
// the code-action list, the hover card, the signature card and the context
// menu. Pure geometry in the control's local coordinates, so the rules are
// checked without widgets.
//
// A popup opens either below a point (its top is given) or above it (the y of
// its bottom edge is given; the widget places its top at that y minus its
// own height).

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace ScrivelPopupPlacement {

inline constexpr double rowExtent = 24;          // completion and code-action rows
inline constexpr double listMaxHeight = 400;     // both lists, the detail panel and the signature card
inline constexpr double listMaxWidth = 400;      // the completion list
inline constexpr double cardMinWidth = 70;
inline constexpr double detailMaxWidth = 420;
inline constexpr double detailGap = 10;
inline constexpr double caretGap = 10;           // between the caret line and a list
inline constexpr double hoverMinWidth = 160;
inline constexpr double hoverMaxWidth = 480;
inline constexpr double hoverMinHeight = 80;
inline constexpr double hoverMaxHeight = 550;
inline constexpr double hoverMargin = 8;
inline constexpr double signatureWideWidth = 420;
inline constexpr double wideWindow = 700;        // below it, popups take 0.63 of the width

struct Placement {
    double left = 0;
    double width = 0;     // the width to use (a maximum for cards that follow their content)
    double maxHeight = 0;
    std::optional<double> top;     // opening below
    std::optional<double> bottomY; // opening above: the y of the bottom edge
    bool above() const { return bottomY.has_value(); }
};

// The completion list of `count` rows at the caret's top-left `caret`;
// windowWidth is the window's logical width, controlHeight the control's.
Placement suggestionList(int count, double windowWidth, double controlHeight, QPointF caret, double fontSize);
// The detail panel beside a list placed at `list`; level with the list when
// that opened above the caret in a wide window.
Placement suggestionDetail(int count, double windowWidth, double windowHeight, QPointF caret, double fontSize,
                           const Placement& list);
// The code-action list below `anchor`; it never opens above.
Placement codeActionList(int count, double windowWidth, QPointF anchor, double fontSize);
// The hover card at the pointer `anchor` in a control of `control` size.
Placement hoverCard(QSizeF control, QPointF anchor);
// The signature card at the caret.
Placement signatureCard(double windowWidth, double controlHeight, QPointF caret, double fontSize);
// The context menu's top-left: at the point, moved inward so that a menu of
// `size` stays inside `area` (the control); a menu larger than the area
// keeps to its top-left.
QPointF contextMenu(QPointF point, QSizeF size, QRectF area);

// A popup's rect moved inward, and cut to the area where it is larger, so
// that it lies inside the area (the part of the control its window shows).
QRectF keptInside(QRectF popup, QRectF area);

// The scroll offset that brings row `index` fully into view (none: it is
// already), clamped to [0, maxOffset].
std::optional<double> scrollToRow(int index, double offset, double viewportExtent, double maxOffset);

} // namespace ScrivelPopupPlacement
