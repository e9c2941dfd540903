#pragma once
// Helpers the render box's parts share for their per-line caches (hashes
// keyed by line or offset).

#include <QtGlobal>

namespace CodeFieldCaches {

// Drops the entries from the key on.
template <typename Cache>
void eraseKeysFrom(Cache& cache, qint64 first)
{
    for (auto it = cache.begin(); it != cache.end();) {
        if (it.key() >= first)
            it = cache.erase(it);
        else
            ++it;
    }
}

// Once the cache holds more than threshold entries, keeps those between
// keepFirst and keepLast only.
template <typename Cache>
void pruneOutside(Cache& cache, qint64 keepFirst, qint64 keepLast, qint64 threshold)
{
    if (cache.size() <= threshold)
        return;
    for (auto it = cache.begin(); it != cache.end();) {
        if (it.key() < keepFirst || it.key() > keepLast)
            it = cache.erase(it);
        else
            ++it;
    }
}

} // namespace CodeFieldCaches
