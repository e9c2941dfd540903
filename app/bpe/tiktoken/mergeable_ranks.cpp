#include "bpe/tiktoken/mergeable_ranks.h"

#include <QtEndian>

#include <bit>

std::optional<MergeableRanks> MergeableRanks::fromBlob(QByteArray blob)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(blob.constData());
    const std::size_t size = static_cast<std::size_t>(blob.size());
    if (size < 4) {
        return std::nullopt;
    }
    const std::size_t count = qFromLittleEndian<quint32>(data);
    if (count == 0 || count >= kNoRank || size - 4 < count) {
        return std::nullopt;
    }

    MergeableRanks ranks;
    const std::uint8_t* lengths = data + 4;
    ranks.offsets_.resize(count + 1);
    std::size_t offset = 0;
    for (std::size_t rank = 0; rank < count; ++rank) {
        ranks.offsets_[rank] = static_cast<std::uint32_t>(offset);
        offset += lengths[rank];
        ranks.maxTokenLength_ = std::max<std::size_t>(ranks.maxTokenLength_, lengths[rank]);
    }
    ranks.offsets_[count] = static_cast<std::uint32_t>(offset);
    if (size - 4 - count != offset) {
        return std::nullopt;
    }
    ranks.tokenData_ = lengths + count;

    // At most half full, so probes stay short.
    const std::size_t capacity = std::bit_ceil(count * 2);
    ranks.mask_ = capacity - 1;
    ranks.slots_.assign(capacity, kNoRank);
    for (std::uint32_t rank = 0; rank < count; ++rank) {
        const std::uint8_t* token = ranks.tokenData_ + ranks.offsets_[rank];
        const std::size_t length = ranks.offsets_[rank + 1] - ranks.offsets_[rank];
        if (length == 0 || ranks.find(token, length) != kNoRank) {
            return std::nullopt; // empty or repeated token
        }
        const std::uint64_t h = hashBytes(token, length);
        std::size_t slot = h & ranks.mask_;
        while (static_cast<std::uint32_t>(ranks.slots_[slot]) != kNoRank) {
            slot = (slot + 1) & ranks.mask_;
        }
        ranks.slots_[slot] = (h & 0xFFFFFFFF00000000ull) | rank;
    }

    for (int byte = 0; byte < 256; ++byte) {
        const auto value = static_cast<std::uint8_t>(byte);
        ranks.byteRanks_[value] = ranks.find(&value, 1);
        if (ranks.byteRanks_[value] == kNoRank) {
            return std::nullopt;
        }
    }
    ranks.blob_ = std::move(blob);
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
    const std::uint32_t begin = offsets_[static_cast<std::size_t>(rank)];
    const std::uint32_t end = offsets_[static_cast<std::size_t>(rank) + 1];
    return ByteArray(QByteArrayView(tokenData_ + begin, end - begin));
}
