#pragma once
// The arithmetic of the scroll edge fade and the overflow hint.
//
// An edge fades while content continues beyond it: the start edge once the
// offset is past 0.5 px, the end edge while more than 0.5 px remain, and
// neither when the content fits (maximum extent 0.5 px or less). The mask is a
// linear gradient along the axis whose opaque middle leaves each fade
// `fadeExtent` long, within limits: a fade never covers more than 40 % or
// less than 2 % of the area.

#include "infra/orvane_scroll_behavior/scroll_metrics.h"

#include <QLinearGradient>
#include <QList>
#include <QRectF>

#include <optional>

struct EdgeFadeFlags {
    bool showStart = false;
    bool showEnd = false;

    bool fading() const { return showStart || showEnd; }
    bool operator==(const EdgeFadeFlags&) const = default;
};

// The flags for a position's metrics; none when the metrics belong to another
// axis or the content is not measured yet (the flags then stay as they are).
std::optional<EdgeFadeFlags> edgeFadeFlagsFor(const ScrollPositionMetrics& metrics, Qt::Orientation axis);

// The offset a position must jump to so it lies within 0 .. maximum extent;
// none when it is within 0.5 px of that range already or is not measured.
std::optional<double> clampedScrollOffset(const ScrollPositionMetrics& metrics);

struct FadeStop {
    double position = 0.0; // 0 at the top (left) edge, 1 at the bottom (right)
    double alpha = 0.0;    // 0 transparent, 1 opaque
    bool operator==(const FadeStop&) const = default;
};

// The stops of the mask for an area `length` long; empty when nothing fades or
// the area has no length (the child is then drawn without a mask).
QList<FadeStop> edgeFadeStops(double length, double fadeExtent, EdgeFadeFlags flags);

// The mask over `bounds` along `axis`: white with the stops' alpha.
QLinearGradient edgeFadeGradient(const QRectF& bounds, Qt::Orientation axis, const QList<FadeStop>& stops);

// Whether the overflow hint shows for the attached position: hidden with none,
// unchanged (none) while the content is not measured, otherwise shown while
// more than 0.5 px remain below.
std::optional<bool> overflowHintVisible(const std::optional<ScrollPositionMetrics>& position);
