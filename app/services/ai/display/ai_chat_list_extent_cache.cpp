/*
 * Keeps row heights by key and turns them into length estimates for rows a list has not built.
 * Both scroll offset overloads run through one template, which asks a callable for the height at a
 * position, so keyed and positional lookups give the same result for the same heights. Estimating
 * never changes the cache.
 */
#include "services/ai/display/ai_chat_list_extent_cache.h"

#include <QSet>

#include <algorithm>
#include <cmath>

bool AiChatListExtentCache::store(const QString& key, double height)
{
    if (!std::isfinite(height) || height <= 0)
        return false;
    const auto it = m_extents.constFind(key);
    // The comparison is with the stored height, not the last one offered, so small drifts add up:
    // with 100 stored, 100.8 is ignored and a following 101.2 is stored.
    if (it != m_extents.cend() && std::abs(it.value() - height) <= changeTolerance)
        return false;
    m_extents.insert(key, height);
    return true;
}

std::optional<double> AiChatListExtentCache::extentOf(const QString& key) const
{
    const auto it = m_extents.constFind(key);
    if (it == m_extents.cend())
        return std::nullopt;
    return it.value();
}

void AiChatListExtentCache::retainKeys(const QStringList& keys)
{
    const QSet<QString> kept(keys.cbegin(), keys.cend());
    for (auto it = m_extents.begin(); it != m_extents.end();) {
        // erase already returns the next entry, so the iterator advances by hand only past a kept
        // one.
        if (kept.contains(it.key()))
            ++it;
        else
            it = m_extents.erase(it);
    }
}

namespace {

// The estimates over `extentAt(i)`, the stored height of position i (none
// where unmeasured).
template <class ExtentAt>
double estimateRangeOf(int childCount, int first, int last, double unmeasuredExtent, const ExtentAt& extentAt)
{
    if (childCount <= 0)
        return 0;
    // Bounds outside the list move to its nearest row: with 10 rows, 12..15 becomes 9..9 and still
    // counts row 9.
    first = std::clamp(first, 0, childCount - 1);
    last = std::clamp(last, 0, childCount - 1);
    if (last < first)
        return 0;
    double measuredSum = 0;
    int measured = 0;
    for (int i = first; i <= last; ++i) {
        if (const std::optional<double> extent = extentAt(i)) {
            measuredSum += *extent;
            ++measured;
        }
    }
    const int rows = last - first + 1;
    // Taking the case of no measured rows here keeps the average below from dividing by zero.
    // Otherwise, heights 100 and 200 with a third row unmeasured give 300 + 1 * 150 = 450.
    if (measured == 0 || measured == rows)
        return measuredSum + (rows - measured) * unmeasuredExtent;
    // Unmeasured rows count the average of their measured neighbours.
    return measuredSum + (rows - measured) * (measuredSum / measured);
}

template <class ExtentAt>
double estimateMaxScrollOffsetOf(int childCount, int lastBuiltIndex, double lastBuiltEnd, double unmeasuredExtent,
                                 const ExtentAt& extentAt)
{
    if (childCount <= 0)
        return lastBuiltEnd;
    const int rest = childCount - lastBuiltIndex - 1;
    if (rest <= 0)
        return lastBuiltEnd;
    int measured = 0;
    for (int i = lastBuiltIndex + 1; i < childCount; ++i) {
        if (extentAt(i))
            ++measured;
    }
    // The halving rounds down: with 5 rows left, 2 measured are enough. A single remaining row is
    // estimated even when unmeasured, and then counts as unmeasuredExtent.
    if (rest < 2 || measured >= rest / 2)
        return lastBuiltEnd + estimateRangeOf(childCount, lastBuiltIndex + 1, childCount - 1, unmeasuredExtent, extentAt);
    return lastBuiltEnd;
}

} // namespace

double AiChatListExtentCache::estimateRange(int childCount, int first, int last, const KeyForIndex& keyForIndex) const
{
    return estimateRangeOf(childCount, first, last, m_unmeasuredExtent,
                           [&](int i) { return extentOf(keyForIndex(i)); });
}

double AiChatListExtentCache::estimateMaxScrollOffset(int childCount, const KeyForIndex& keyForIndex,
                                                      int lastBuiltIndex, double lastBuiltEnd) const
{
    return estimateMaxScrollOffsetOf(childCount, lastBuiltIndex, lastBuiltEnd, m_unmeasuredExtent,
                                     [&](int i) { return extentOf(keyForIndex(i)); });
}

double AiChatListExtentCache::estimateMaxScrollOffset(const QList<std::optional<double>>& extents,
                                                      int lastBuiltIndex, double lastBuiltEnd) const
{
    return estimateMaxScrollOffsetOf(int(extents.size()), lastBuiltIndex, lastBuiltEnd, m_unmeasuredExtent,
                                     [&](int i) { return extents[i]; });
}
