#include "infra/orvane_scroll_behavior/scroll_metrics.h"

#include <cmath>

std::optional<ScrollPositionMetrics> singlePositionOrNull(const QList<ScrollPositionMetrics>& attached)
{
    if (attached.size() != 1)
        return std::nullopt;
    return attached.first();
}

bool canPaintScrollbar(const QList<ScrollPositionMetrics>& attached)
{
    const std::optional<ScrollPositionMetrics> position = singlePositionOrNull(attached);
    if (!position || !position->minScrollExtent || !position->maxScrollExtent)
        return false;
    const double max = *position->maxScrollExtent;
    return !std::isnan(max) && max > 0.0;
}
