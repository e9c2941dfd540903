#pragma once
// A token's bytes as a value: equality and ordering by content, and the hash
// the rank maps are keyed with.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class ByteArray {
public:
    ByteArray() = default;
    explicit ByteArray(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    explicit ByteArray(QByteArrayView bytes) : m_bytes(bytes.toByteArray()) {}
    ByteArray(std::initializer_list<std::uint8_t> bytes);

    const QByteArray& bytes() const { return m_bytes; }
    qsizetype size() const { return m_bytes.size(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    std::uint8_t operator[](qsizetype index) const { return static_cast<std::uint8_t>(m_bytes.at(index)); }

    // Bytes [start, end) as a new array; start <= end <= size().
    ByteArray sublist(qsizetype start, qsizetype end) const;
    ByteArray clone() const;

    // Starts at 17; for each byte, hash = hash * 31 + byte (64-bit, wrapping).
    std::uint64_t hash() const;

    // "[104, 105]" for the bytes 104 and 105.
    QString toString() const;

    friend bool operator==(const ByteArray& a, const ByteArray& b) { return a.m_bytes == b.m_bytes; }
    // Byte by byte up to the shorter length, smaller byte first; on an equal
    // prefix the shorter array first.
    friend std::strong_ordering operator<=>(const ByteArray& a, const ByteArray& b);

private:
    QByteArray m_bytes;
};

// Sorts in the order of operator<=>.
void sortListOfUint8List(std::vector<ByteArray>& list);

template <>
struct std::hash<ByteArray> {
    std::size_t operator()(const ByteArray& value) const noexcept { return static_cast<std::size_t>(value.hash()); }
};

inline std::size_t qHash(const ByteArray& value, std::size_t seed = 0) noexcept
{
    return static_cast<std::size_t>(value.hash()) ^ seed;
}
