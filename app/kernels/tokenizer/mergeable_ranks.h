#pragma once
// The rank table of one encoding: token bytes -> rank, for ranks 0..size()-1.
//
// Invariants once built: every single byte has a rank, no token is longer than
// maxTokenLength(), and ranks are dense (rank r is the r-th token of the blob).
// The token bytes stay in the blob they came in. Lookups go by length:
//   1-2 bytes  a direct table of all byte pairs;
//   3-4 bytes  open addressing, 8-byte entries holding the bytes themselves;
//   5-8 bytes  open addressing, 16-byte entries holding the bytes themselves;
//   9+ bytes   open addressing, 8-byte entries pointing at the bytes.
// A bit filter in front of the tables answers most absent spans (the usual
// case among a merge's candidates) without touching them.

#include "kernels/tokenizer/byte_array.h"

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

class MergeableRanks {
public:
    static constexpr std::uint32_t noRank = 0xFFFFFFFFu;

    // Reads the table form the built-in data uses: u32 little-endian count N,
    // N one-byte token lengths, then the tokens' bytes in rank order. The
    // bytes are used in place (the blob may wrap raw data that outlives the
    // table). Returns nothing when the blob is malformed, repeats a token,
    // misses a single-byte token or is too large for the index.
    static std::optional<MergeableRanks> fromBlob(QByteArray blob);

    qsizetype size() const { return static_cast<qsizetype>(m_count); }
    std::size_t maxTokenLength() const { return m_maxTokenLength; }

    std::optional<int> rank(const ByteArray& bytes) const;
    // The token bytes of `rank` (0 <= rank < size()).
    ByteArray bytes(int rank) const;

    // The hot lookup: the rank of data[0, length), or noRank.
    std::uint32_t find(const std::uint8_t* data, std::size_t length) const
    {
        if (length <= 2) {
            return length == 2 ? m_pairRanks[std::size_t(data[0]) << 8 | data[1]]
                   : length == 1 ? m_pairRanks[0x10000 + data[0]]
                                 : noRank;
        }
        if (length > m_maxTokenLength) {
            return noRank;
        }
        const std::uint64_t head = headOf(data, length);
        const std::uint64_t h = hashOf(data, length, head);
        const std::uint64_t bit = h >> (64 - filterBits);
        if (!(m_filter[bit >> 6] & (1ull << (bit & 63)))) {
            return noRank;
        }
        if (length <= 4) {
            const std::uint64_t key = head | (std::uint64_t(length) << 32);
            for (std::size_t slot = h & m_shortMask;; slot = (slot + 1) & m_shortMask) {
                const std::uint64_t entry = m_short[slot];
                if ((entry & shortKeyMask) == key) {
                    return static_cast<std::uint32_t>(entry >> 40);
                }
                if (entry == emptySlot) {
                    return noRank;
                }
            }
        }
        if (length <= 8) {
            for (std::size_t slot = h & m_mediumMask;; slot = (slot + 1) & m_mediumMask) {
                const MediumEntry& entry = m_medium[slot];
                if (entry.head == head && entry.length == length) {
                    return entry.rank;
                }
                if (entry.length == 0) {
                    return noRank;
                }
            }
        }
        const std::uint64_t key = longKeyOf(h, length);
        for (std::size_t slot = h & m_longMask;; slot = (slot + 1) & m_longMask) {
            const std::uint64_t entry = m_long[slot];
            if (entry == emptySlot) {
                return noRank;
            }
            if ((entry & longKeyMask) == key && std::memcmp(m_tokenData + (entry & offsetMask), data, length) == 0) {
                return static_cast<std::uint32_t>(entry >> rankShift) & rankMask;
            }
        }
    }
    std::uint32_t byteRank(std::uint8_t byte) const { return m_pairRanks[0x10000 + byte]; }

private:
    MergeableRanks() = default;

    static constexpr std::uint64_t emptySlot = ~0ull;
    static constexpr int filterBits = 21;
    // Short entry: the bytes (32 bits) | length << 32 | rank << 40.
    static constexpr std::uint64_t shortKeyMask = 0xFFFFFFFFFFull;
    // Long entry: offset of the bytes (24 bits) | length << 24 | rank << 32 | hash tag << 52.
    static constexpr std::uint64_t offsetMask = 0xFFFFFF;
    static constexpr int rankShift = 32;
    static constexpr std::uint32_t rankMask = 0xFFFFF;
    static constexpr std::uint64_t longKeyMask = (0xFFull << 24) | (0xFFFull << 52);

    struct MediumEntry {
        std::uint64_t head = 0;
        std::uint32_t rank = noRank;
        std::uint32_t length = 0; // 0: empty
    };

    static std::uint64_t longKeyOf(std::uint64_t hash, std::size_t length)
    {
        return (std::uint64_t(length) << 24) | ((hash >> 40) << 52);
    }

    // The first min(length, 8) bytes, little-endian, zero-padded; reads no
    // byte outside the range.
    static std::uint64_t headOf(const std::uint8_t* p, std::size_t n)
    {
        if (n >= 8) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            return qFromLittleEndian(v);
        }
        if (n >= 4) {
            std::uint32_t lo;
            std::uint32_t hi;
            std::memcpy(&lo, p, 4);
            std::memcpy(&hi, p + n - 4, 4);
            return qFromLittleEndian(lo) | (std::uint64_t(qFromLittleEndian(hi)) << ((n - 4) * 8));
        }
        if (n == 0) {
            return 0;
        }
        return p[0] | (std::uint64_t(p[n >> 1]) << ((n >> 1) * 8)) | (std::uint64_t(p[n - 1]) << ((n - 1) * 8));
    }

    static std::uint64_t hashOf(const std::uint8_t* p, std::size_t n, std::uint64_t head)
    {
        std::uint64_t h = (head ^ (std::uint64_t(n) << 58)) * 0x9E3779B97F4A7C15ull;
        if (n > 8) {
            const std::uint8_t* end = p + n;
            for (p += 8; end - p > 8; p += 8) {
                std::uint64_t v;
                std::memcpy(&v, p, 8);
                h = (h ^ v) * 0xbf58476d1ce4e5b9ull;
            }
            std::uint64_t last;
            std::memcpy(&last, end - 8, 8); // n > 8, so this stays inside
            h = (h ^ last) * 0xbf58476d1ce4e5b9ull;
        }
        h ^= h >> 31;
        h *= 0xd6e8feb86659fd93ull;
        return h ^ (h >> 32);
    }

    void insert(const std::uint8_t* token, std::size_t length, std::uint32_t rank, std::size_t offset);

    struct FreeTables {
        void operator()(void* tables) const { std::free(tables); }
    };

    QByteArray m_blob; // holds the token bytes
    const std::uint8_t* m_lengths = nullptr;
    const std::uint8_t* m_tokenData = nullptr;
    std::size_t m_count = 0;
    std::size_t m_maxTokenLength = 0;
    // The tables below live in one block (see allocateTables()).
    std::unique_ptr<void, FreeTables> m_tables;
    // Ranks of all two-byte strings (index b0 << 8 | b1), then of the 256 bytes.
    std::uint32_t* m_pairRanks = nullptr;
    std::uint64_t* m_filter = nullptr; // 1 << filterBits bits
    std::uint64_t* m_short = nullptr;
    MediumEntry* m_medium = nullptr;
    std::uint64_t* m_long = nullptr;
    std::size_t m_shortMask = 0;
    std::size_t m_mediumMask = 0;
    std::size_t m_longMask = 0;
    // Offset of the bytes of every 64th rank, for bytes().
    std::vector<std::uint32_t> m_checkpoints;
};
