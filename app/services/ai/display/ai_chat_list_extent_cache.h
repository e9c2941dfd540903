#pragma once
// The measured heights of the transcript list's rows, by row key, and the
// estimates the list scrolls by for rows it has not built. One cache belongs
// to one list and is cleared when the list shows another chat.
//
// Invariant: every stored height is finite and above 0.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AiChatListExtentCache {
public:
    static constexpr double defaultUnmeasuredExtent = 120.0;
    // A new height this close to the stored one is noise and is not stored.
    static constexpr double changeTolerance = 1.0;

    // Position in the list to row key.
    using KeyForIndex = std::function<QString(int)>;

    explicit AiChatListExtentCache(double unmeasuredExtent = defaultUnmeasuredExtent)
        : m_unmeasuredExtent(unmeasuredExtent)
    {
    }

    double unmeasuredExtent() const { return m_unmeasuredExtent; }
    // Whether the cache changed. Heights at or below 0, infinite or not a
    // number are refused; one within the tolerance of the stored one is ignored.
    bool store(const QString& key, double height);
    std::optional<double> extentOf(const QString& key) const;
    // Drops every entry whose key is not in `keys`.
    void retainKeys(const QStringList& keys);
    void clear() { m_extents.clear(); }
    int size() const { return int(m_extents.size()); }

    // The estimated total height of the rows first..last (both included).
    double estimateRange(int childCount, int first, int last, const KeyForIndex& keyForIndex) const;
    // The estimated maximum scroll offset, given the last built row and its
    // end offset. While fewer than half of the rows below it are measured the
    // range ends at that row and grows as further rows are built.
    double estimateMaxScrollOffset(int childCount, const KeyForIndex& keyForIndex, int lastBuiltIndex,
                                   double lastBuiltEnd) const;
    // The same estimate from the stored heights by position (none where a
    // row is unmeasured), for a list that keeps them so: no key is looked up.
    double estimateMaxScrollOffset(const QList<std::optional<double>>& extents, int lastBuiltIndex,
                                   double lastBuiltEnd) const;

private:
    double m_unmeasuredExtent;
    QHash<QString, double> m_extents;
};
