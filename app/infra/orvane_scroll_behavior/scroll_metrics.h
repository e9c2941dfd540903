#pragma once
// What a scroll position tells about its content: the offset and the range it
// can take. Extents are absent until the content has been measured.

#include <Qt>

#include <QList>

#include <optional>

struct ScrollPositionMetrics {
    Qt::Orientation axis = Qt::Vertical;
    double pixels = 0.0;
    std::optional<double> minScrollExtent;
    std::optional<double> maxScrollExtent;

    bool hasContentDimensions() const { return minScrollExtent.has_value() && maxScrollExtent.has_value(); }
};

// The attached position when exactly one is attached; none for zero or several.
std::optional<ScrollPositionMetrics> singlePositionOrNull(const QList<ScrollPositionMetrics>& attached);

// Whether a guarded scrollbar may show: exactly one attached position whose
// content is measured and whose maximum extent is a number above zero.
bool canPaintScrollbar(const QList<ScrollPositionMetrics>& attached);
