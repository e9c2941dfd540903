#pragma once
// The editor's positions, one type per way of counting, so that one is never
// taken for another:
//
//  - ScalarOffset: Unicode scalar values (code points) from the start of the
//    document or of a line. The document, the selection and every command
//    count in these.
//  - Utf16Offset: UTF-16 code units, the index into a QString. Qt's text
//    APIs, the platform text input and the language server count in these.
//  - LineIndex: lines from the first line of the document (0).
//  - MultiCursor (text_selection.h): a line and a column in scalar values.
//
// The two offsets convert only through ScalarOffsets (scalar_offsets.h),
// against the text they count in, at the border that needs the other.

#include <QtGlobal>

#include <compare>

namespace ScrivelPositions {

// An offset of one way of counting; Tag keeps the ways apart.
template <typename Tag>
class Offset {
public:
    constexpr Offset() = default;
    constexpr explicit Offset(qint64 value) : m_value(value) {}

    constexpr qint64 value() const { return m_value; }

    constexpr auto operator<=>(const Offset&) const = default;

    // Moving by a count of the same units, and the count between two.
    constexpr Offset operator+(qint64 count) const { return Offset(m_value + count); }
    constexpr Offset operator-(qint64 count) const { return Offset(m_value - count); }
    constexpr qint64 operator-(Offset other) const { return m_value - other.m_value; }
    constexpr Offset& operator+=(qint64 count)
    {
        m_value += count;
        return *this;
    }
    constexpr Offset& operator-=(qint64 count)
    {
        m_value -= count;
        return *this;
    }
    constexpr Offset& operator++()
    {
        ++m_value;
        return *this;
    }
    constexpr Offset& operator--()
    {
        --m_value;
        return *this;
    }

private:
    qint64 m_value = 0;
};

struct ScalarTag;
struct Utf16Tag;
struct LineTag;

} // namespace ScrivelPositions

using ScalarOffset = ScrivelPositions::Offset<ScrivelPositions::ScalarTag>;
using Utf16Offset = ScrivelPositions::Offset<ScrivelPositions::Utf16Tag>;
using LineIndex = ScrivelPositions::Offset<ScrivelPositions::LineTag>;
