#pragma once
// The rank table of one encoding: token bytes -> rank, for ranks 0..size()-1.
//
// Invariants once built: every single byte has a rank, no token is longer than
// maxTokenLength(), and ranks are dense (rank r is the r-th token), so the
// table stores each token's bytes once and an open-addressing index of ranks.

#include "bpe/tiktoken/byte_array.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

class MergeableRanks {
public:
    static constexpr std::uint32_t kNoRank = 0xFFFFFFFFu;

    // Reads the table form the built-in data uses: u32 little-endian count N,
    // N one-byte token lengths, then the tokens' bytes in rank order. Returns
    // nothing when the blob is malformed or misses a single-byte token.
    static std::optional<MergeableRanks> fromBlob(QByteArray blob);

    qsizetype size() const { return static_cast<qsizetype>(offsets_.size()) - 1; }
    std::size_t maxTokenLength() const { return maxTokenLength_; }

    std::optional<int> rank(const ByteArray& bytes) const;
    // The token bytes of `rank` (0 <= rank < size()).
    ByteArray bytes(int rank) const;

    // The hot lookup: the rank of data[0, length), or kNoRank.
    std::uint32_t find(const std::uint8_t* data, std::size_t length) const
    {
        if (length > maxTokenLength_) {
            return kNoRank;
        }
        const std::uint64_t h = hashBytes(data, length);
        const std::uint32_t tag = static_cast<std::uint32_t>(h >> 32);
        for (std::size_t slot = h & mask_;; slot = (slot + 1) & mask_) {
            const std::uint64_t entry = slots_[slot];
            const std::uint32_t rank = static_cast<std::uint32_t>(entry);
            if (rank == kNoRank) {
                return kNoRank;
            }
            if (static_cast<std::uint32_t>(entry >> 32) == tag) {
                const std::uint32_t begin = offsets_[rank];
                if (offsets_[rank + 1] - begin == length && std::memcmp(tokenData_ + begin, data, length) == 0) {
                    return rank;
                }
            }
        }
    }
    std::uint32_t byteRank(std::uint8_t byte) const { return byteRanks_[byte]; }

private:
    MergeableRanks() = default;

    static std::uint64_t mix(std::uint64_t x)
    {
        x ^= x >> 32;
        x *= 0xd6e8feb86659fd93ull;
        x ^= x >> 32;
        return x;
    }

    // A fast hash for short byte strings; reads no byte outside the range.
    static std::uint64_t hashBytes(const std::uint8_t* p, std::size_t n)
    {
        std::uint64_t h = 0x9E3779B97F4A7C15ull * (n + 1);
        std::uint64_t a;
        std::uint64_t b;
        if (n <= 8) {
            if (n >= 4) {
                std::uint32_t lo;
                std::uint32_t hi;
                std::memcpy(&lo, p, 4);
                std::memcpy(&hi, p + n - 4, 4);
                a = lo;
                b = hi;
            } else if (n > 0) {
                a = (std::uint64_t(p[0]) << 16) | (std::uint64_t(p[n >> 1]) << 8) | p[n - 1];
                b = 0;
            } else {
                a = b = 0;
            }
        } else {
            const std::uint8_t* end = p + n;
            // The last 16 bytes (overlapping the start when fewer) finish the hash.
            const std::uint8_t* tail = n >= 16 ? end - 16 : p;
            for (; end - p > 16; p += 16) {
                std::uint64_t x;
                std::uint64_t y;
                std::memcpy(&x, p, 8);
                std::memcpy(&y, p + 8, 8);
                h = mix((x ^ 0xa0761d6478bd642full) * (y ^ h ^ 0xe7037ed1a0b428dbull));
            }
            std::memcpy(&a, tail, 8);
            std::memcpy(&b, end - 8, 8);
        }
        return mix((a ^ 0xa0761d6478bd642full) * (b ^ h ^ 0xe7037ed1a0b428dbull) + h);
    }

    QByteArray blob_; // owns the token bytes
    const std::uint8_t* tokenData_ = nullptr;
    std::vector<std::uint32_t> offsets_; // size() + 1 entries into tokenData_
    std::vector<std::uint64_t> slots_;   // (hash tag << 32) | rank; rank kNoRank = empty
    std::uint64_t mask_ = 0;
    std::size_t maxTokenLength_ = 0;
    std::array<std::uint32_t, 256> byteRanks_{};
};
