/*
 * Turns a blob of token lengths and bytes into lookup tables, then answers token to rank and rank
 * to token. fromBlob checks the blob, counts tokens by length class, carves one allocation into
 * the tables and fills them in rank order. Tokens of one or two bytes index an array directly;
 * longer ones go through insert into one of three open-addressing tables. The way back from rank
 * to bytes sums lengths from a stored checkpoint. Lengths and token bytes are read in place from
 * the blob, so the finished object must own it.
 */
#include "bpe/tiktoken/mergeable_ranks.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t kCheckpointEvery = 64;
// Two-byte tokens come first, then single bytes: 0x61 0x62 sits at 0x6162, and 0x61 alone at
// 0x10061.
constexpr std::size_t kPairEntries = 0x10000 + 0x100;

// One block for all tables of an encoding, 2 MiB aligned and, on Linux, marked
// for transparent huge pages: building the tables then costs a handful of page
// faults instead of a thousand or more, which is most of a first load.
void* allocateTables(std::size_t bytes)
{
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    // Rounded up because aligned_alloc expects a multiple of the alignment: 3 MiB becomes 4 MiB.
    const std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* tables = std::aligned_alloc(kHugePage, size);
#ifdef __linux__
    if (tables) {
        madvise(tables, size, MADV_HUGEPAGE); // a hint; without it the tables still work
    }
#endif
    return tables;
}

std::size_t roundUp(std::size_t bytes)
{
    return (bytes + 63) / 64 * 64;
}

// A power of two that keeps a table at most about three quarters full; the
// entries are small, so a probe sequence stays within a cache line or two.
std::size_t capacityFor(std::size_t entries)
{
    // Nine entries give 9 + 3 + 1 = 13, so 16 slots; none gives one slot. There are always more
    // slots than entries, and the probe loops rely on that to meet an empty one.
    return std::bit_ceil(entries + entries / 3 + 1);
}

} // namespace

void MergeableRanks::insert(const std::uint8_t* token, std::size_t length, std::uint32_t rank, std::size_t offset)
{
    const std::uint64_t head = headOf(token, length);
    const std::uint64_t h = hashOf(token, length, head);
    // The filter uses the top bits of the hash while the slots below use the low ones. Bit 130
    // lands in word 2 at position 2.
    const std::uint64_t bit = h >> (64 - kFilterBits);
    filter_[bit >> 6] |= 1ull << (bit & 63);
    if (length <= 4) {
        std::size_t slot = h & shortMask_;
        while (short_[slot] != kEmpty) {
            slot = (slot + 1) & shortMask_;
        }
        short_[slot] = head | (std::uint64_t(length) << 32) | (std::uint64_t(rank) << 40);
    } else if (length <= 8) {
        std::size_t slot = h & mediumMask_;
        while (medium_[slot].length != 0) {
            slot = (slot + 1) & mediumMask_;
        }
        // Length 0 marks a free slot, which works because fromBlob rejects tokens of length zero.
        medium_[slot] = MediumEntry{head, rank, static_cast<std::uint32_t>(length)};
    } else {
        std::size_t slot = h & longMask_;
        while (long_[slot] != kEmpty) {
            slot = (slot + 1) & longMask_;
        }
        // The bytes of a long token do not fit here, so the entry holds their offset into the
        // token data. fromBlob bounds the data size so that the offset stays inside its mask.
        long_[slot] = longKeyOf(h, length) | (std::uint64_t(rank) << kRankShift) | offset;
    }
}

std::optional<MergeableRanks> MergeableRanks::fromBlob(QByteArray blob)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(blob.constData());
    const std::size_t size = static_cast<std::size_t>(blob.size());
    if (size < 4) {
        return std::nullopt;
    }
    const std::size_t count = qFromLittleEndian<quint32>(data);
    // The order matters with unsigned sizes: size - 4 - count is computed only once size - 4 is
    // known to be at least count, so it cannot wrap.
    if (count == 0 || count >= kRankMask || size - 4 < count || size - 4 - count > kOffsetMask) {
        return std::nullopt;
    }

    MergeableRanks ranks;
    ranks.count_ = count;
    ranks.lengths_ = data + 4;
    ranks.tokenData_ = data + 4 + count;
    std::size_t total = 0;
    std::size_t byLength[3] = {}; // 3-4, 5-8, 9+ bytes
    for (std::size_t rank = 0; rank < count; ++rank) {
        const std::size_t length = ranks.lengths_[rank];
        if (length == 0) {
            return std::nullopt;
        }
        total += length;
        if (length > 2) {
            ++byLength[length <= 4 ? 0 : length <= 8 ? 1 : 2];
        }
        ranks.maxTokenLength_ = std::max(ranks.maxTokenLength_, length);
    }
    // The lengths must add up to exactly the bytes that remain, so the offsets walked below stay
    // inside the blob.
    if (size - 4 - count != total) {
        return std::nullopt;
    }

    const std::size_t shortCapacity = capacityFor(byLength[0]);
    const std::size_t mediumCapacity = capacityFor(byLength[1]);
    const std::size_t longCapacity = capacityFor(byLength[2]);
    const std::size_t filterWords = (std::size_t(1) << kFilterBits) / 64;
    const std::size_t pairBytes = roundUp(kPairEntries * sizeof(std::uint32_t));
    const std::size_t filterBytes = roundUp(filterWords * sizeof(std::uint64_t));
    const std::size_t shortBytes = roundUp(shortCapacity * sizeof(std::uint64_t));
    const std::size_t mediumBytes = roundUp(mediumCapacity * sizeof(MediumEntry));
    const std::size_t longBytes = roundUp(longCapacity * sizeof(std::uint64_t));
    ranks.tables_.reset(allocateTables(pairBytes + filterBytes + shortBytes + mediumBytes + longBytes));
    if (!ranks.tables_) {
        return std::nullopt;
    }
    auto* cursor = static_cast<std::byte*>(ranks.tables_.get());
    ranks.pairRanks_ = reinterpret_cast<std::uint32_t*>(cursor);
    cursor += pairBytes;
    ranks.filter_ = reinterpret_cast<std::uint64_t*>(cursor);
    cursor += filterBytes;
    ranks.short_ = reinterpret_cast<std::uint64_t*>(cursor);
    cursor += shortBytes;
    ranks.medium_ = reinterpret_cast<MediumEntry*>(cursor);
    cursor += mediumBytes;
    ranks.long_ = reinterpret_cast<std::uint64_t*>(cursor);
    // The allocation is uninitialised, so each table needs its empty marker before the first find
    // or insert.
    std::fill_n(ranks.pairRanks_, kPairEntries, kNoRank);
    std::fill_n(ranks.filter_, filterWords, 0);
    std::fill_n(ranks.short_, shortCapacity, kEmpty);
    std::uninitialized_fill_n(ranks.medium_, mediumCapacity, MediumEntry{});
    std::fill_n(ranks.long_, longCapacity, kEmpty);
    // Capacities are powers of two, so masking with capacity - 1 wraps a slot number.
    ranks.shortMask_ = shortCapacity - 1;
    ranks.mediumMask_ = mediumCapacity - 1;
    ranks.longMask_ = longCapacity - 1;
    ranks.checkpoints_.reserve(count / kCheckpointEvery + 1);
    std::size_t offset = 0;
    // The offset grows by the current token's length before rank moves on: lengths 1, 1, 3 start
    // at 0, 1, 2.
    for (std::uint32_t rank = 0; rank < count; offset += ranks.lengths_[rank], ++rank) {
        if (rank % kCheckpointEvery == 0) {
            ranks.checkpoints_.push_back(static_cast<std::uint32_t>(offset));
        }
        const std::uint8_t* token = ranks.tokenData_ + offset;
        const std::size_t length = ranks.lengths_[rank];
        if (ranks.find(token, length) != kNoRank) {
            return std::nullopt; // repeated token
        }
        if (length <= 2) {
            ranks.pairRanks_[length == 1 ? 0x10000 + token[0] : std::size_t(token[0]) << 8 | token[1]] = rank;
        } else {
            ranks.insert(token, length, rank, offset);
        }
    }
    for (int byte = 0; byte < 256; ++byte) {
        if (ranks.pairRanks_[0x10000 + byte] == kNoRank) {
            return std::nullopt;
        }
    }
    ranks.blob_ = std::move(blob); // the buffer, and so the pointers into it, stay put
    return ranks;
}

std::optional<int> MergeableRanks::rank(const ByteArray& bytes) const
{
    const std::uint32_t found =
        find(reinterpret_cast<const std::uint8_t*>(bytes.bytes().constData()), static_cast<std::size_t>(bytes.size()));
    if (found == kNoRank) {
        return std::nullopt;
    }
    return static_cast<int>(found);
}

ByteArray MergeableRanks::bytes(int rank) const
{
    Q_ASSERT(rank >= 0 && rank < size());
    const auto r = static_cast<std::size_t>(rank);
    // Rank 130 starts from checkpoint 2, the offset of rank 128, and adds the lengths of ranks 128
    // and 129.
    std::size_t offset = checkpoints_[r / kCheckpointEvery];
    for (std::size_t before = r - r % kCheckpointEvery; before < r; ++before) {
        offset += lengths_[before];
    }
    return ByteArray(QByteArrayView(tokenData_ + offset, lengths_[r]));
}
