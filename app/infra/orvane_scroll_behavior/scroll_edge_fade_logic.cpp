/*
 * Derives edge fades, offset corrections and the overflow hint from scroll metrics, without
 * keeping state. For a fade, the flags say which ends have hidden content, the stops place the
 * transparency, and the gradient turns them into a mask. An empty optional where flags or the hint
 * are asked for means the metrics cannot answer yet.
 */
#include "infra/orvane_scroll_behavior/scroll_edge_fade_logic.h"

#include "infra/theme_helper/theme_helper.h"

#include <algorithm>
#include <cmath>

namespace {
// Offsets within this of an end count as at that end.
constexpr double edgeTolerance = 0.5;
// The ranges do not overlap, so the start stop stays before the end stop at any length.
constexpr double minStartStop = 0.02;
constexpr double maxStartStop = 0.4;
constexpr double minEndStop = 0.6;
constexpr double maxEndStop = 0.98;
} // namespace

std::optional<EdgeFadeFlags> edgeFadeFlagsFor(const ScrollPositionMetrics& metrics, Qt::Orientation axis)
{
    if (metrics.axis != axis || !metrics.hasContentDimensions())
        return std::nullopt;
    const double max = *metrics.maxScrollExtent;
    const bool scrollable = max > edgeTolerance;
    // With a maximum of 100, an offset of 0.3 fades just the end, 50 fades both and 99.8 just the
    // start.
    return EdgeFadeFlags{scrollable && metrics.pixels > edgeTolerance,
                         scrollable && metrics.pixels < max - edgeTolerance};
}

std::optional<double> clampedScrollOffset(const ScrollPositionMetrics& metrics)
{
    if (!metrics.hasContentDimensions())
        return std::nullopt;
    // std::clamp needs its upper bound not below the lower, hence the inner max for a negative
    // extent.
    const double clamped = std::clamp(metrics.pixels, 0.0, std::max(0.0, *metrics.maxScrollExtent));
    // With a maximum of 100, an offset of 120 gives 100, while 100.4 is within tolerance and gives
    // nothing.
    if (std::abs(clamped - metrics.pixels) > edgeTolerance)
        return clamped;
    return std::nullopt;
}

QList<FadeStop> edgeFadeStops(double length, double fadeExtent, EdgeFadeFlags flags)
{
    // Written as a negation so that a NaN length is turned away too.
    if (!flags.fading() || !(length > 0.0))
        return {};
    const double f = std::clamp(fadeExtent, 0.0, length / 2.0);
    // A length of 360 with a fade of 36 gives stops at 0.1 and 0.9. At length 60 the fade is cut
    // to 30, and the resulting 0.5 is limited to 0.4 and 0.6.
    const double startStop = std::clamp(f / length, minStartStop, maxStartStop);
    const double endStop = std::clamp(1.0 - f / length, minEndStop, maxEndStop);
    if (flags.showStart && flags.showEnd)
        return {{0.0, 0.0}, {startStop, 1.0}, {endStop, 1.0}, {1.0, 0.0}};
    if (flags.showStart)
        return {{0.0, 0.0}, {startStop, 1.0}, {1.0, 1.0}};
    return {{0.0, 1.0}, {endStop, 1.0}, {1.0, 0.0}};
}

QLinearGradient edgeFadeGradient(const QRectF& bounds, Qt::Orientation axis, const QList<FadeStop>& stops)
{
    QLinearGradient gradient(bounds.topLeft(), axis == Qt::Vertical ? bounds.bottomLeft() : bounds.topRight());
    for (const FadeStop& stop : stops) {
        // Only the alpha of the mask counts.
        gradient.setColorAt(stop.position, ThemeHelper::white.at(stop.alpha));
    }
    return gradient;
}

std::optional<bool> overflowHintVisible(const std::optional<ScrollPositionMetrics>& position)
{
    // No position means there is surely nothing to hint at; a position without dimensions leaves
    // the answer open.
    if (!position)
        return false;
    if (!position->hasContentDimensions())
        return std::nullopt;
    const double max = *position->maxScrollExtent;
    return max > edgeTolerance && position->pixels < max - edgeTolerance;
}
