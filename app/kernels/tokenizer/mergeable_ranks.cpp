/*
 * Builds the lookup tables from a blob and also answers the reverse question, from rank to bytes.
 * fromBlob() validates the blob and counts tokens by length, then sizes and clears all tables in
 * one block, and only then enters the tokens in rank order. insert() and the header's find() must
 * agree on hash, filter bit, probe order and entry layout, or stored tokens would not be found.
 */
#include "kernels/tokenizer/mergeable_ranks.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t checkpointEvery = 64;
constexpr std::size_t pairEntries = 0x10000 + 0x100;

// One block for all tables of an encoding, 2 MiB aligned and, on Linux, marked
// for transparent huge pages: building the tables then costs a handful of page
// faults instead of a thousand or more, which is most of a first load.
void* allocateTables(std::size_t bytes)
{
    constexpr std::size_t hugePage = std::size_t(2) << 20;
    // aligned_alloc() wants a multiple of the alignment, so 3000000 bytes become 4194304.
    const std::size_t size = (bytes + hugePage - 1) / hugePage * hugePage;
    void* tables = std::aligned_alloc(hugePage, size);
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
    // The extra 1 leaves at least one slot empty, which is what ends the probe for an absent
    // token: 95 entries give 127, hence 128 slots, and 0 entries give 1 slot.
    return std::bit_ceil(entries + entries / 3 + 1);
}

} // namespace

void MergeableRanks::insert(const std::uint8_t* token, std::size_t length, std::uint32_t rank, std::size_t offset)
{
    const std::uint64_t head = headOf(token, length);
    const std::uint64_t h = hashOf(token, length, head);
    const std::uint64_t bit = h >> (64 - filterBits);
    m_filter[bit >> 6] |= 1ull << (bit & 63);
    if (length <= 4) {
        std::size_t slot = h & m_shortMask;
        while (m_short[slot] != emptySlot) {
            slot = (slot + 1) & m_shortMask;
        }
        // The token "abc" with rank 1000 becomes 0x3E80300636261: rank 0x3E8, length 03, then the
        // bytes with the first one lowest.
        m_short[slot] = head | (std::uint64_t(length) << 32) | (std::uint64_t(rank) << 40);
    } else if (length <= 8) {
        std::size_t slot = h & m_mediumMask;
        while (m_medium[slot].length != 0) {
            slot = (slot + 1) & m_mediumMask;
        }
        m_medium[slot] = MediumEntry{head, rank, static_cast<std::uint32_t>(length)};
    } else {
        std::size_t slot = h & m_longMask;
        while (m_long[slot] != emptySlot) {
            slot = (slot + 1) & m_longMask;
        }
        m_long[slot] = longKeyOf(h, length) | (std::uint64_t(rank) << rankShift) | offset;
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
    // Keeping count below rankMask limits ranks to 0xFFFFD, so no long entry can equal emptySlot,
    // and the last test makes offsets fit their 24 bits. The order matters: size - 4 - count must
    // not wrap.
    if (count == 0 || count >= rankMask || size - 4 < count || size - 4 - count > offsetMask) {
        return std::nullopt;
    }

    MergeableRanks ranks;
    ranks.m_count = count;
    ranks.m_lengths = data + 4;
    ranks.m_tokenData = data + 4 + count;
    std::size_t total = 0;
    std::size_t byLength[3] = {}; // 3-4, 5-8, 9+ bytes
    for (std::size_t rank = 0; rank < count; ++rank) {
        const std::size_t length = ranks.m_lengths[rank];
        // The pair table below treats any length up to 2 other than 1 as two bytes, so an empty
        // token would be entered under bytes that are not its own.
        if (length == 0) {
            return std::nullopt;
        }
        total += length;
        if (length > 2) {
            ++byLength[length <= 4 ? 0 : length <= 8 ? 1 : 2];
        }
        ranks.m_maxTokenLength = std::max(ranks.m_maxTokenLength, length);
    }
    if (size - 4 - count != total) {
        return std::nullopt;
    }

    const std::size_t shortCapacity = capacityFor(byLength[0]);
    const std::size_t mediumCapacity = capacityFor(byLength[1]);
    const std::size_t longCapacity = capacityFor(byLength[2]);
    const std::size_t filterWords = (std::size_t(1) << filterBits) / 64;
    const std::size_t pairBytes = roundUp(pairEntries * sizeof(std::uint32_t));
    const std::size_t filterBytes = roundUp(filterWords * sizeof(std::uint64_t));
    const std::size_t shortBytes = roundUp(shortCapacity * sizeof(std::uint64_t));
    const std::size_t mediumBytes = roundUp(mediumCapacity * sizeof(MediumEntry));
    const std::size_t longBytes = roundUp(longCapacity * sizeof(std::uint64_t));
    ranks.m_tables.reset(allocateTables(pairBytes + filterBytes + shortBytes + mediumBytes + longBytes));
    if (!ranks.m_tables) {
        return std::nullopt;
    }
    auto* cursor = static_cast<std::byte*>(ranks.m_tables.get());
    ranks.m_pairRanks = reinterpret_cast<std::uint32_t*>(cursor);
    cursor += pairBytes;
    ranks.m_filter = reinterpret_cast<std::uint64_t*>(cursor);
    cursor += filterBytes;
    ranks.m_short = reinterpret_cast<std::uint64_t*>(cursor);
    cursor += shortBytes;
    ranks.m_medium = reinterpret_cast<MediumEntry*>(cursor);
    cursor += mediumBytes;
    ranks.m_long = reinterpret_cast<std::uint64_t*>(cursor);
    // The block comes uninitialized and the loop below already calls find(), so tables and masks
    // must be ready before the first token.
    std::fill_n(ranks.m_pairRanks, pairEntries, noRank);
    std::fill_n(ranks.m_filter, filterWords, 0);
    std::fill_n(ranks.m_short, shortCapacity, emptySlot);
    std::uninitialized_fill_n(ranks.m_medium, mediumCapacity, MediumEntry{});
    std::fill_n(ranks.m_long, longCapacity, emptySlot);
    ranks.m_shortMask = shortCapacity - 1;
    ranks.m_mediumMask = mediumCapacity - 1;
    ranks.m_longMask = longCapacity - 1;
    ranks.m_checkpoints.reserve(count / checkpointEvery + 1);
    std::size_t offset = 0;
    // The length is added before rank moves on, so offset then points at the next token.
    for (std::uint32_t rank = 0; rank < count; offset += ranks.m_lengths[rank], ++rank) {
        if (rank % checkpointEvery == 0) {
            ranks.m_checkpoints.push_back(static_cast<std::uint32_t>(offset));
        }
        const std::uint8_t* token = ranks.m_tokenData + offset;
        const std::size_t length = ranks.m_lengths[rank];
        // Only earlier ranks have been entered by now, so a hit means that one of them has the
        // same bytes.
        if (ranks.find(token, length) != noRank) {
            return std::nullopt; // repeated token
        }
        if (length <= 2) {
            // "ab" lands at 0x6162 and the single byte "a" at 0x10061, past all pairs.
            ranks.m_pairRanks[length == 1 ? 0x10000 + token[0] : std::size_t(token[0]) << 8 | token[1]] = rank;
        } else {
            ranks.insert(token, length, rank, offset);
        }
    }
    // byteRank() returns its entry unchecked, so a table lacking any byte is refused.
    for (int byte = 0; byte < 256; ++byte) {
        if (ranks.m_pairRanks[0x10000 + byte] == noRank) {
            return std::nullopt;
        }
    }
    ranks.m_blob = std::move(blob); // the buffer, and so the pointers into it, stay put
    return ranks;
}

std::optional<int> MergeableRanks::rank(const ByteArray& bytes) const
{
    const std::uint32_t found =
        find(reinterpret_cast<const std::uint8_t*>(bytes.bytes().constData()), static_cast<std::size_t>(bytes.size()));
    if (found == noRank) {
        return std::nullopt;
    }
    return static_cast<int>(found);
}

ByteArray MergeableRanks::bytes(int rank) const
{
    Q_ASSERT(rank >= 0 && rank < size());
    const auto r = static_cast<std::size_t>(rank);
    // The checkpoint covers the multiple of 64 at or below r, leaving at most 63 lengths to add:
    // rank 200 starts from checkpoint 3, which is rank 192, and adds 8 lengths.
    std::size_t offset = m_checkpoints[r / checkpointEvery];
    for (std::size_t before = r - r % checkpointEvery; before < r; ++before) {
        offset += m_lengths[before];
    }
    return ByteArray(QByteArrayView(m_tokenData + offset, m_lengths[r]));
}
