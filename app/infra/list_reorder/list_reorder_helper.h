#pragma once
// Moving and de-duplicating items of the tab strips and chat lists. Works on any
// random-access list (QList, std::vector) of items that compare with ==; items
// with a qHash are de-duplicated through a hash set, others by comparison.

#include <QSet>
#include <QtGlobal>

#include <algorithm>
#include <iterator>
#include <type_traits>

namespace ListReorderHelper {

// Moves the item at `from` to `to` (an index into the list without the item).
// False, and the list unchanged, when either index is outside the list or the
// two are equal.
template <class List>
bool reorderInPlace(List& list, qsizetype from, qsizetype to)
{
    const auto size = qsizetype(std::size(list));
    if (from < 0 || to < 0 || from >= size || to >= size || from == to)
        return false;
    const auto first = std::begin(list);
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
    return true;
}

// Removes every later repeat of an item, keeping first occurrences in order.
template <class List>
void dedupePreservingOrderInPlace(List& list)
{
    using Item = std::remove_cvref_t<decltype(*std::begin(list))>;
    auto kept = std::begin(list);
    if constexpr (requires(const Item& item) { qHash(item); }) {
        QSet<Item> seen;
        kept = std::remove_if(std::begin(list), std::end(list), [&seen](const Item& item) {
            if (seen.contains(item))
                return true;
            seen.insert(item);
            return false;
        });
    } else {
        // Compares each item with the first occurrences kept so far.
        kept = std::begin(list);
        for (auto it = std::begin(list); it != std::end(list); ++it) {
            if (std::find(std::begin(list), kept, *it) == kept) {
                if (kept != it)
                    *kept = std::move(*it);
                ++kept;
            }
        }
    }
    list.erase(kept, std::end(list));
}

// A new list with the first occurrence of each distinct item, in order.
template <class List>
List dedupePreservingOrder(List items)
{
    dedupePreservingOrderInPlace(items);
    return items;
}

} // namespace ListReorderHelper
