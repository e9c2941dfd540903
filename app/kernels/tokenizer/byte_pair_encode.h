#pragma once
// Byte-pair encoding of one piece against a rank table.
//
// The merge repeatedly joins the adjacent pair of parts whose joined bytes have
// the lowest rank (the leftmost such pair on ties) until no joined pair has a
// rank. Two ways produce exactly the same parts:
//   - by scan: one pass over all positions for each merge; quadratic in the
//     piece length, and fastest for the short pieces that make up almost all
//     text;
//   - by heap: a min-heap of (rank, position) over a linked list of parts,
//     O(n log n), so one long run of letters, punctuation or spaces cannot
//     stall the caller.

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <vector>

class MergeableRanks;

namespace bpe_merge {
// Pieces up to this many bytes are merged by scan, longer ones by heap.
inline constexpr std::size_t scanLimit = 64;

// Append the ranks of the merged parts of piece[0, length) to out.
void mergeByScan(const std::uint8_t* piece, std::size_t length, const MergeableRanks& ranks,
                 std::vector<std::uint32_t>& out);
void mergeByHeap(const std::uint8_t* piece, std::size_t length, const MergeableRanks& ranks,
                 std::vector<std::uint32_t>& out);

// The merge work done on this thread so far: one step per position a scan pass
// looks at, one per heap entry taken. Tests hold long pieces to a bound with it
// (a merge that went quadratic shows here long before it shows in a timing).
std::uint64_t mergeSteps();

inline void merge(const std::uint8_t* piece, std::size_t length, const MergeableRanks& ranks,
                  std::vector<std::uint32_t>& out)
{
    if (length <= scanLimit) {
        mergeByScan(piece, length, ranks, out);
    } else {
        mergeByHeap(piece, length, ranks, out);
    }
}
} // namespace bpe_merge

// The ranks of one piece's bytes (a one-byte piece yields that byte's rank).
std::vector<std::uint32_t> bytePairEncode(QByteArrayView piece, const MergeableRanks& ranks);
