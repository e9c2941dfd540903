#pragma once
// The pure rules of the chat viewport's lazy column: which rows to build
// before anything was measured, which rows meet a visible window, and when a
// new measurement is worth a relayout.

#include <QList>
#include <QSet>

#include <functional>
#include <optional>
#include <utility>

namespace AiChatViewportLazyRangeHelper {

inline constexpr double gap = 4.0;
inline constexpr double overscan = 520.0;
inline constexpr double defaultExtent = 96.0;
inline constexpr int bootHead = 3;
inline constexpr int bootTail = 8;
// A measured height that moves by less than this does not change the layout.
inline constexpr double measurementHysteresis = 0.5;

// Row index to its estimated height (0 or below: no estimate).
using Estimate = std::function<double(int)>;

// Rows built before the first measurement: the first `head` and the last `tail`.
QSet<int> bootIndices(int count, int head = bootHead, int tail = bootTail);

// The height a row takes in the layout: measured, else estimated, else the default.
double rowExtent(const QList<std::optional<double>>& extents, const Estimate& estimate, int index,
                 double fallback = defaultExtent);

// The first and last rows that meet the window (rows stacked from 0 with the
// gap between them), or (-1, -1) when none does.
std::pair<int, int> indicesForWindow(const QList<std::optional<double>>& extents, const Estimate& estimate, int count,
                                     double windowEnd, double windowStart, double rowGap = gap);

// Whether a new measurement replaces the recorded one.
bool acceptsMeasurement(const std::optional<double>& recorded, double height);

} // namespace AiChatViewportLazyRangeHelper
