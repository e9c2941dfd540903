#pragma once
// What a scroll bar tells about its position, in the terms the scroll
// arithmetic takes: the offset from the bar's minimum and the range above it.
// A bar always knows its range, so the content counts as measured.

#include "infra/orvane_scroll_behavior/scroll_metrics.h"

#include <QScrollBar>

inline ScrollPositionMetrics scrollBarMetrics(const QScrollBar* bar)
{
    ScrollPositionMetrics metrics;
    metrics.axis = bar->orientation();
    metrics.pixels = double(bar->value()) - bar->minimum();
    metrics.minScrollExtent = 0.0;
    metrics.maxScrollExtent = double(bar->maximum()) - bar->minimum();
    return metrics;
}
