#include "kernels/tokenizer/byte_pair_encode.h"

#include "kernels/tokenizer/mergeable_ranks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace bpe_merge {

namespace {
constexpr std::uint32_t none = MergeableRanks::noRank;
thread_local std::uint64_t g_mergeSteps = 0;
} // namespace

std::uint64_t mergeSteps()
{
    return g_mergeSteps;
}

namespace {

// The scan merge over arrays the caller provides. Parts are named by their
// first byte; the part at i spans [i, next[i]). key[i] packs the rank of the
// part at i joined with the next part above i itself, so the smallest key is
// the lowest rank at its leftmost position and one pass finds both; noKey
// where that join is no token or no part starts at i.
template <typename Key, int positionBits>
void scanMerge(const std::uint8_t* piece, std::uint32_t n, const MergeableRanks& ranks, Key* key,
               std::uint32_t* part, std::uint32_t* next, std::uint32_t* prev, std::vector<std::uint32_t>& out)
{
    constexpr Key noKey = ~Key(0);
    constexpr Key positionMask = (Key(1) << positionBits) - 1;
    auto keyOf = [](std::uint32_t rank, std::uint32_t at) {
        return rank == none ? noKey : (Key(rank) << positionBits) | at;
    };
    for (std::uint32_t i = 0; i < n; ++i) {
        key[i] = i + 1 < n ? keyOf(ranks.find(piece + i, 2), i) : noKey;
        part[i] = ranks.byteRank(piece[i]);
        next[i] = i + 1;
        prev[i] = i - 1;
    }
    while (true) {
        Key best = noKey;
        g_mergeSteps += n;
        for (std::uint32_t i = 0; i < n; ++i) {
            best = std::min(best, key[i]);
        }
        if (best == noKey) {
            break;
        }
        const auto at = static_cast<std::uint32_t>(best & positionMask);
        const std::uint32_t joined = next[at];
        const std::uint32_t after = next[joined];
        part[at] = static_cast<std::uint32_t>(best >> positionBits);
        key[joined] = noKey;
        next[at] = after;
        if (after < n) {
            prev[after] = at;
            key[at] = keyOf(ranks.find(piece + at, next[after] - at), at);
        } else {
            key[at] = noKey;
        }
        if (at > 0) {
            const std::uint32_t before = prev[at];
            key[before] = keyOf(ranks.find(piece + before, after - before), before);
        }
    }
    for (std::uint32_t i = 0; i < n; i = next[i]) {
        out.push_back(part[i]);
    }
}

} // namespace

void mergeByScan(const std::uint8_t* piece, std::size_t length, const MergeableRanks& ranks,
                 std::vector<std::uint32_t>& out)
{
    Q_ASSERT(length < none);
    const auto n = static_cast<std::uint32_t>(length);
    if (length <= scanLimit) {
        // Ranks stay below 2^20 (see MergeableRanks), positions below 2^6.
        static_assert(scanLimit <= 64);
        std::array<std::uint32_t, scanLimit> key;
        std::array<std::uint32_t, scanLimit> part;
        std::array<std::uint32_t, scanLimit> next;
        std::array<std::uint32_t, scanLimit> prev;
        scanMerge<std::uint32_t, 6>(piece, n, ranks, key.data(), part.data(), next.data(), prev.data(), out);
        return;
    }
    std::vector<std::uint64_t> key(length);
    std::vector<std::uint32_t> links(3 * length);
    scanMerge<std::uint64_t, 32>(piece, n, ranks, key.data(), links.data(), links.data() + length,
                                 links.data() + 2 * length, out);
}

void mergeByHeap(const std::uint8_t* piece, std::size_t length, const MergeableRanks& ranks,
                 std::vector<std::uint32_t>& out)
{
    Q_ASSERT(length < none);
    const auto n = static_cast<std::uint32_t>(length);
    // Parts are named by their first byte; the part at i spans [i, next[i]).
    std::vector<std::uint32_t> next(n);
    std::vector<std::uint32_t> prev(n);
    std::vector<std::uint32_t> pairRank(n, none); // none also marks a joined-away part
    std::vector<std::uint32_t> partRank(n);
    std::vector<std::uint64_t> heap; // (rank << 32) | position, smallest first
    heap.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        next[i] = i + 1;
        prev[i] = i - 1;
        partRank[i] = ranks.byteRank(piece[i]);
        if (i + 1 < n) {
            pairRank[i] = ranks.find(piece + i, 2);
            if (pairRank[i] != none) {
                heap.push_back((std::uint64_t(pairRank[i]) << 32) | i);
            }
        }
    }
    const auto later = std::greater<std::uint64_t>();
    std::make_heap(heap.begin(), heap.end(), later);
    auto push = [&](std::uint32_t at) {
        if (pairRank[at] != none) {
            heap.push_back((std::uint64_t(pairRank[at]) << 32) | at);
            std::push_heap(heap.begin(), heap.end(), later);
        }
    };

    while (!heap.empty()) {
        ++g_mergeSteps;
        std::pop_heap(heap.begin(), heap.end(), later);
        const std::uint64_t top = heap.back();
        heap.pop_back();
        const auto rank = static_cast<std::uint32_t>(top >> 32);
        const auto at = static_cast<std::uint32_t>(top);
        // An entry is current while its part's pair still has that rank: a rank
        // names one byte string, and a part's pair only ever grows.
        if (pairRank[at] != rank) {
            continue;
        }
        const std::uint32_t joined = next[at];
        const std::uint32_t after = next[joined];
        partRank[at] = rank;
        pairRank[joined] = none;
        next[at] = after;
        if (after < n) {
            prev[after] = at;
            pairRank[at] = ranks.find(piece + at, next[after] - at);
        } else {
            pairRank[at] = none;
        }
        push(at);
        if (at > 0) {
            const std::uint32_t before = prev[at];
            pairRank[before] = ranks.find(piece + before, after - before);
            push(before);
        }
    }
    for (std::uint32_t i = 0; i < n; i = next[i]) {
        out.push_back(partRank[i]);
    }
}

} // namespace bpe_merge

std::vector<std::uint32_t> bytePairEncode(QByteArrayView piece, const MergeableRanks& ranks)
{
    std::vector<std::uint32_t> out;
    if (!piece.isEmpty()) {
        bpe_merge::merge(reinterpret_cast<const std::uint8_t*>(piece.data()), static_cast<std::size_t>(piece.size()),
                         ranks, out);
    }
    return out;
}
