// The pure rules of the chat viewport's lazy column.
#include "services/ai/display/ai_chat_viewport_lazy_range_helper.h"

#include <cmath>

namespace AiChatViewportLazyRangeHelper {

QSet<int> bootIndices(int count, int head, int tail)
{
    QSet<int> indices;
    if (count < 1)
        return indices;
    // With the defaults 3 and 8, 11 rows are all built, while 20 rows give 0 to 2 and 12 to 19.
    // Past this test `count - tail` cannot be negative.
    if (count <= head + tail) {
        for (int i = 0; i < count; ++i)
            indices.insert(i);
        return indices;
    }
    for (int i = 0; i < head; ++i)
        indices.insert(i);
    for (int i = count - tail; i < count; ++i)
        indices.insert(i);
    return indices;
}

double rowExtent(const QList<std::optional<double>>& extents, const Estimate& estimate, int index, double fallback)
{
    // The list may be shorter than the row count, and a recorded height of 0 counts as unmeasured.
    if (index >= 0 && index < extents.size() && extents[index] && *extents[index] > 0)
        return *extents[index];
    if (estimate) {
        const double estimated = estimate(index);
        if (estimated > 0)
            return estimated;
    }
    return fallback;
}

// Both window edges are inclusive. With rows of 96 and a gap of 4, the window 100 to 250 gives (1,
// 2), and 97 to 99 lies inside a gap and gives (-1, -1).
std::pair<int, int> indicesForWindow(const QList<std::optional<double>>& extents, const Estimate& estimate, int count,
                                     double windowEnd, double windowStart, double rowGap)
{
    int first = -1;
    int last = -1;
    if (count < 1 || windowEnd < windowStart)
        return {first, last};
    double top = 0;
    for (int i = 0; i < count; ++i) {
        // Tops only grow, so no later row can meet the window.
        if (first >= 0 && top > windowEnd)
            break;
        const double bottom = top + rowExtent(extents, estimate, i);
        if (bottom >= windowStart && top <= windowEnd) {
            if (first < 0)
                first = i;
            last = i;
        }
        top = bottom + rowGap;
    }
    return {first, last};
}

bool acceptsMeasurement(const std::optional<double>& recorded, double height)
{
    // Written as a negation so that NaN is refused too.
    if (!(height > 0))
        return false;
    // After 96.0, a height of 96.4 is ignored and 96.5 is taken.
    return !recorded || std::abs(*recorded - height) >= measurementHysteresis;
}

} // namespace AiChatViewportLazyRangeHelper
