/*
 * Trims and measures white space by scanning inward from the ends of a view, with either the
 * ECMAScript set or the wider one that adds U+0085. firstKept and endKept find the bounds for the
 * first set, and the js functions cut at them. The functions that return a QStringView point into
 * the caller's text, so that text has to outlive the result.
 */
#include "kernels/js/js_text.h"

bool jsIsWhiteSpaceBeyondAscii(char16_t c)
{
    switch (c) {
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

qsizetype firstKept(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && jsIsWhiteSpace(text[i].unicode()))
        ++i;
    return i;
}

// The scan stops at `from`: for three spaces firstKept returns 3 and so does this, which makes the
// length 0 and not negative.
qsizetype endKept(QStringView text, qsizetype from)
{
    qsizetype end = text.size();
    while (end > from && jsIsWhiteSpace(text[end - 1].unicode()))
        --end;
    return end;
}
} // namespace

QString jsTrim(QStringView text)
{
    const qsizetype start = firstKept(text);
    return text.sliced(start, endKept(text, start) - start).toString();
}

QString jsTrimStart(QStringView text)
{
    return text.sliced(firstKept(text)).toString();
}

QString jsTrimEnd(QStringView text)
{
    return text.first(endKept(text, 0)).toString();
}

QStringView jsTrimmedViewOfSpaced(QStringView text)
{
    const qsizetype start = firstKept(text);
    return text.sliced(start, endKept(text, start) - start);
}

QStringView jsTrimmedEndView(QStringView text)
{
    return text.first(endKept(text, 0));
}

bool jsIsBlank(QStringView text)
{
    // Holds for empty text too, as both sides are then 0.
    return firstKept(text) == text.size();
}

bool isUnicodeWhiteSpace(char16_t c)
{
    return jsIsWhiteSpace(c) || c == 0x0085;
}

QString unicodeTrim(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isUnicodeWhiteSpace(text[start].unicode()))
        ++start;
    while (end > start && isUnicodeWhiteSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(start, end - start).toString();
}

qsizetype unicodeIndentation(QStringView text)
{
    qsizetype count = 0;
    while (count < text.size() && isUnicodeWhiteSpace(text[count].unicode()))
        ++count;
    return count;
}
