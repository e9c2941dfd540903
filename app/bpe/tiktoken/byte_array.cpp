/*
 * Builds, slices, copies, hashes, prints and orders byte strings held in a QByteArray. Hashing and
 * printing go through std::uint8_t because char may be signed, so the byte 0xFF counts as 255 and
 * not as -1.
 */
#include "bpe/tiktoken/byte_array.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

ByteArray::ByteArray(std::initializer_list<std::uint8_t> bytes)
{
    bytes_.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::uint8_t byte : bytes) {
        bytes_.append(static_cast<char>(byte));
    }
}

ByteArray ByteArray::sublist(qsizetype start, qsizetype end) const
{
    // The range is half-open, so start 1 and end 3 take two bytes. The caller must keep to it, as
    // Q_ASSERT checks only in debug builds.
    Q_ASSERT(0 <= start && start <= end && end <= bytes_.size());
    return ByteArray(QByteArray(bytes_.constData() + start, end - start));
}

ByteArray ByteArray::clone() const
{
    // Building from pointer and length makes a deep copy instead of sharing the buffer.
    return ByteArray(QByteArray(bytes_.constData(), bytes_.size()));
}

std::uint64_t ByteArray::hash() const
{
    std::uint64_t hash = 17;
    for (char byte : bytes_) {
        // Bytes 1, 2 give 17 * 31 + 1 = 528, then 528 * 31 + 2 = 16370; long input wraps modulo
        // 2^64.
        hash = hash * 31 + static_cast<std::uint8_t>(byte);
    }
    return hash;
}

QString ByteArray::toString() const
{
    QStringList values;
    values.reserve(bytes_.size());
    for (char byte : bytes_) {
        values << QString::number(static_cast<std::uint8_t>(byte));
    }
    return u'[' + values.join(QStringLiteral(", ")) + u']';
}

std::strong_ordering operator<=>(const ByteArray& a, const ByteArray& b)
{
    const qsizetype common = std::min(a.size(), b.size());
    // memcmp compares as unsigned char, which is the byte order wanted here.
    if (const int order = common == 0 ? 0 : std::memcmp(a.bytes_.constData(), b.bytes_.constData(), static_cast<std::size_t>(common))) {
        return order < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // On an equal prefix the shorter one sorts first: {1, 2} before {1, 2, 0}.
    return a.size() <=> b.size();
}

void sortListOfUint8List(std::vector<ByteArray>& list)
{
    std::sort(list.begin(), list.end());
}
