#include "kernels/js/js_text.h"

bool jsIsWhiteSpace(char16_t c)
{
    switch (c) {
    case u'\t':
    case u'\n':
    case 0x0B:
    case u'\f':
    case u'\r':
    case u' ':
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
// jsIsWhiteSpace with the ASCII characters, most of any text, read inline.
bool isWhiteSpace(char16_t c)
{
    return c < 0x80 ? c == u' ' || (c >= u'\t' && c <= u'\r') : jsIsWhiteSpace(c);
}

qsizetype firstKept(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && isWhiteSpace(text[i].unicode()))
        ++i;
    return i;
}

qsizetype endKept(QStringView text, qsizetype from)
{
    qsizetype end = text.size();
    while (end > from && isWhiteSpace(text[end - 1].unicode()))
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

QStringView jsTrimmedView(QStringView text)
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
