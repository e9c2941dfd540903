/*
 * Each conversion walks its string from the start, so its cost grows with the offset asked for.
 */
#include "services/scrivel/scalar_offsets.h"

namespace {

bool isPairAt(QStringView text, qsizetype i)
{
    // The size check comes before text[i + 1] is read, so a high surrogate at the end of the text
    // counts as a lone one.
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
}

} // namespace

namespace ScalarOffsets {

qint64 scalarLength(QStringView text)
{
    qint64 count = 0;
    for (qsizetype i = 0; i < text.size(); i += isPairAt(text, i) ? 2 : 1)
        ++count;
    return count;
}

qint64 scalarToUtf16Offset(QStringView text, qint64 count)
{
    qsizetype i = 0;
    for (qint64 seen = 0; seen < count && i < text.size(); ++seen)
        i += isPairAt(text, i) ? 2 : 1;
    // For an "a", a surrogate pair and a "b", a count of 2 gives 3 here: one unit for the letter
    // and two for the pair.
    return i;
}

qint64 utf16ToScalarOffset(QStringView text, qint64 utf16)
{
    qint64 count = 0;
    for (qsizetype i = 0; i < text.size() && i < utf16; i += isPairAt(text, i) ? 2 : 1)
        ++count;
    return count;
}

qint64 scalarToStringIndex(QStringView text, qint64 count)
{
    return count < 1 ? 0 : scalarToUtf16Offset(text, count);
}

} // namespace ScalarOffsets
