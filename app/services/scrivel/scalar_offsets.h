#pragma once
// The one border between UTF-16 strings and document offsets (scalar values).
// A string is walked by code points: a surrogate pair is one scalar of width 2,
// a lone surrogate one scalar of width 1.

#include "services/scrivel/text_position.h"

#include <QString>
#include <QStringView>

namespace ScalarOffsets {

// Number of scalar values in the text.
qint64 scalarLength(QStringView text);
// UTF-16 offset of the first `count` scalars; 0 for count <= 0, the text's
// size when count exceeds its scalars.
qint64 scalarToUtf16Offset(QStringView text, qint64 count);
// Number of scalars that begin before UTF-16 position `utf16`: a position
// inside a pair maps to the scalar after it.
qint64 utf16ToScalarOffset(QStringView text, qint64 utf16);
// Index into the text after its first `count` scalars (0 for count < 1).
qint64 scalarToStringIndex(QStringView text, qint64 count);

// The same two conversions between the typed offsets of one text: the UTF-16
// offset of a scalar offset into it, and the scalar offset of a UTF-16 one.
inline Utf16Offset toUtf16(QStringView text, ScalarOffset offset)
{
    return Utf16Offset(scalarToUtf16Offset(text, offset.value()));
}
inline ScalarOffset toScalar(QStringView text, Utf16Offset offset)
{
    return ScalarOffset(utf16ToScalarOffset(text, offset.value()));
}

} // namespace ScalarOffsets
