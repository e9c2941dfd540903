#include "bpe/tiktoken/byte_pair_encode.h"

#include "bpe/tiktoken/mergeable_ranks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace bpe_merge {

namespace {
constexpr std::uint32_t kNone = MergeableRanks::kNoRank;
} // namespace

void mergeByScan(const std::uint8_t* piece, std::size_t length, const MergeableRanks& ranks,
                 std::vector<std::uint32_t>& out)
{
    // Parts are named by their first byte; the part at i spans [i, next[i]).
    // pair[i] is the rank of the part at i joined with the next part, kNone if
    // that is no token or no part starts at i, so one pass over pair finds the
    // lowest rank and the first index holding it is the leftmost such pair.
    std::array<std::uint32_t, kScanLimit> localPair;
    std::array<std::uint32_t, kScanLimit> localPart;
    std::array<std::uint32_t, kScanLimit> localNext;
    std::array<std::uint32_t, kScanLimit> localPrev;
    std::vector<std::uint32_t> heapAllocated;
    std::uint32_t* pair = localPair.data();
    std::uint32_t* part = localPart.data();
    std::uint32_t* next = localNext.data();
    std::uint32_t* prev = localPrev.data();
    if (length > kScanLimit) {
        heapAllocated.resize(4 * length);
        pair = heapAllocated.data();
        part = pair + length;
        next = part + length;
        prev = next + length;
    }
    const auto n = static_cast<std::uint32_t>(length);
    for (std::uint32_t i = 0; i < n; ++i) {
        pair[i] = i + 1 < n ? ranks.find(piece + i, 2) : kNone;
        part[i] = ranks.byteRank(piece[i]);
        next[i] = i + 1;
        prev[i] = i - 1;
    }
    while (true) {
        std::uint32_t best = kNone;
        for (std::uint32_t i = 0; i < n; ++i) {
            best = std::min(best, pair[i]);
        }
        if (best == kNone) {
            break;
        }
        std::uint32_t at = 0;
        while (pair[at] != best) {
            ++at;
        }
        const std::uint32_t joined = next[at];
        const std::uint32_t after = next[joined];
        part[at] = best;
        pair[joined] = kNone;
        next[at] = after;
        if (after < n) {
            prev[after] = at;
            pair[at] = ranks.find(piece + at, next[after] - at);
        } else {
            pair[at] = kNone;
        }
        if (at > 0) {
            const std::uint32_t before = prev[at];
            pair[before] = ranks.find(piece + before, after - before);
        }
    }
    for (std::uint32_t i = 0; i < n; i = next[i]) {
        out.push_back(part[i]);
    }
}

void mergeByHeap(const std::uint8_t* piece, std::size_t length, const MergeableRanks& ranks,
                 std::vector<std::uint32_t>& out)
{
    Q_ASSERT(length < kNone);
    const auto n = static_cast<std::uint32_t>(length);
    // Parts are named by their first byte; the part at i spans [i, next[i]).
    std::vector<std::uint32_t> next(n);
    std::vector<std::uint32_t> prev(n);
    std::vector<std::uint32_t> pairRank(n, kNone); // kNone also marks a joined-away part
    std::vector<std::uint32_t> partRank(n);
    std::vector<std::uint64_t> heap; // (rank << 32) | position, smallest first
    heap.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        next[i] = i + 1;
        prev[i] = i - 1;
        partRank[i] = ranks.byteRank(piece[i]);
        if (i + 1 < n) {
            pairRank[i] = ranks.find(piece + i, 2);
            if (pairRank[i] != kNone) {
                heap.push_back((std::uint64_t(pairRank[i]) << 32) | i);
            }
        }
    }
    const auto later = std::greater<std::uint64_t>();
    std::make_heap(heap.begin(), heap.end(), later);
    auto push = [&](std::uint32_t at) {
        if (pairRank[at] != kNone) {
            heap.push_back((std::uint64_t(pairRank[at]) << 32) | at);
            std::push_heap(heap.begin(), heap.end(), later);
        }
    };

    while (!heap.empty()) {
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
        pairRank[joined] = kNone;
        next[at] = after;
        if (after < n) {
            prev[after] = at;
            pairRank[at] = ranks.find(piece + at, next[after] - at);
        } else {
            pairRank[at] = kNone;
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
