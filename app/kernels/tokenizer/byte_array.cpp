/*
 * Builds, slices, hashes, prints and orders byte strings, treating each char as an unsigned value
 * throughout, so that 0xFF counts as 255 and not -1.
 */
#include "kernels/tokenizer/byte_array.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

ByteArray::ByteArray(std::initializer_list<std::uint8_t> bytes)
{
    m_bytes.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::uint8_t byte : bytes) {
        m_bytes.append(static_cast<char>(byte));
    }
}

ByteArray ByteArray::sublist(qsizetype start, qsizetype end) const
{
    Q_ASSERT(0 <= start && start <= end && end <= m_bytes.size());
    return ByteArray(QByteArray(m_bytes.constData() + start, end - start));
}

ByteArray ByteArray::clone() const
{
    // Building from pointer and length allocates a separate buffer, whereas copying the QByteArray
    // would share it.
    return ByteArray(QByteArray(m_bytes.constData(), m_bytes.size()));
}

std::uint64_t ByteArray::hash() const
{
    std::uint64_t hash = 17;
    for (char byte : m_bytes) {
        // Bytes 1 and 2 give 17 * 31 + 1 = 528, then 528 * 31 + 2 = 16370.
        hash = hash * 31 + static_cast<std::uint8_t>(byte);
    }
    return hash;
}

QString ByteArray::toString() const
{
    QStringList values;
    values.reserve(m_bytes.size());
    for (char byte : m_bytes) {
        values << QString::number(static_cast<std::uint8_t>(byte));
    }
    return u'[' + values.join(QStringLiteral(", ")) + u']';
}

std::strong_ordering operator<=>(const ByteArray& a, const ByteArray& b)
{
    const qsizetype common = std::min(a.size(), b.size());
    // memcmp compares as unsigned char, which is the byte order wanted here.
    if (const int order = common == 0 ? 0 : std::memcmp(a.m_bytes.constData(), b.m_bytes.constData(), static_cast<std::size_t>(common))) {
        return order < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // Reached when the common prefix is equal: {1, 2} sorts before {1, 2, 0}, and both before {1,
    // 3}.
    return a.size() <=> b.size();
}

void sortListOfUint8List(std::vector<ByteArray>& list)
{
    std::sort(list.begin(), list.end());
}
