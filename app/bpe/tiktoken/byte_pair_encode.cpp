#include "bpe/tiktoken/byte_pair_encode.h"

#include "bpe/tiktoken/mergeable_ranks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace bpe_merge {

namespace {
constexpr std::uint32_t kNone = MergeableRanks::kNoRank;

struct Boundary {
    std::uint32_t start;    // first byte of the part that begins here
    std::uint32_t pairRank; // rank of this part joined with the next one, or kNone
    std::uint32_t partRank; // rank of this part's bytes
};
} // namespace

void mergeByScan(const std::uint8_t* piece, std::size_t length, const MergeableRanks& ranks,
                 std::vector<std::uint32_t>& out)
{
    std::array<Boundary, kScanLimit + 1> local;
    std::vector<Boundary> heapAllocated;
    Boundary* parts = local.data();
    if (length + 1 > local.size()) {
        heapAllocated.resize(length + 1);
        parts = heapAllocated.data();
    }
    // Boundaries 0..length; the last one only marks the end of the last part.
    std::size_t count = length + 1;
    for (std::size_t i = 0; i < count; ++i) {
        parts[i] = {static_cast<std::uint32_t>(i), kNone, i < length ? ranks.byteRank(piece[i]) : kNone};
    }
    for (std::size_t i = 0; i + 2 < count; ++i) {
        parts[i].pairRank = ranks.find(piece + i, 2);
    }
    // Rank of the bytes from boundary i to boundary i + skip + 2, if that boundary exists.
    auto rankWithSkip = [&](std::size_t i, std::size_t skip) {
        if (i + skip + 2 >= count) {
            return kNone;
        }
        return ranks.find(piece + parts[i].start, parts[i + skip + 2].start - parts[i].start);
    };

    while (count > 1) {
        std::uint32_t best = kNone;
        std::size_t at = 0;
        for (std::size_t i = 0; i + 1 < count; ++i) {
            if (parts[i].pairRank < best) {
                best = parts[i].pairRank;
                at = i;
            }
        }
        if (best == kNone) {
            break;
        }
        parts[at].partRank = best;
        parts[at].pairRank = rankWithSkip(at, 1);
        if (at > 0) {
            parts[at - 1].pairRank = rankWithSkip(at - 1, 1);
        }
        std::memmove(parts + at + 1, parts + at + 2, (count - at - 2) * sizeof(Boundary));
        --count;
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        out.push_back(parts[i].partRank);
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
