#pragma once
// A cheap test run before a pattern anchored at the start of a line, where the
// readers try several such patterns on every line of a block.

#include <QStringView>

#include <cstddef>
#include <initializer_list>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A view of a string literal, its length fixed when compiled: a view made
// from an array looks for the array's first null character each time it is
// made.
template <std::size_t N>
constexpr QStringView aiLiteral(const char16_t (&text)[N])
{
    return QStringView(text, qsizetype(N - 1));
}

// text.indexOf(c, from) read inline, quicker than the library call on the
// short lines of a block; -1 when `c` is not there. Eight places a step where
// SSE2 is there (every x86-64 processor), the rest one at a time.
inline qsizetype aiIndexOfChar(QStringView text, char16_t c, qsizetype from = 0)
{
    const char16_t* data = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = from;
#if defined(__SSE2__)
    if (i >= 0) {
        const __m128i wanted = _mm_set1_epi16(static_cast<short>(c));
        for (; i + 8 <= n; i += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            if (const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted))); mask != 0)
                return i + __builtin_ctz(mask) / 2;
        }
    }
#endif
    for (; i < n; ++i) {
        if (data[i] == c)
            return i;
    }
    return -1;
}

// text.lastIndexOf(c) read inline, for short texts such as a path, where the
// walk back costs less than the library's call; -1 when `c` is not there.
inline qsizetype aiLastIndexOfChar(QStringView text, char16_t c)
{
    const char16_t* data = text.utf16();
    qsizetype i = text.size();
    while (i > 0 && data[i - 1] != c)
        --i;
    return i - 1;
}

// `c` with an ASCII capital turned to its small letter; any other character
// as it is.
constexpr char16_t aiLowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// A character of a pattern's `\w`: an ASCII letter, digit or "_".
constexpr bool aiIsAsciiWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// line.startsWith(prefix, Qt::CaseInsensitive) for an ASCII `prefix`, read
// inline while the line's characters are ASCII (where letter case folds only
// within ASCII).
inline bool aiStartsWithCaseless(QStringView line, QStringView prefix)
{
    if (line.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        const char16_t c = line[i].unicode();
        if (c >= 0x80)
            return line.startsWith(prefix, Qt::CaseInsensitive);
        if (aiLowerAscii(c) != aiLowerAscii(prefix[i].unicode()))
            return false;
    }
    return true;
}

// Whether `line` may start with one of `initials` (ASCII; letters given in
// lower case are matched in either case): false only when its first character
// is ASCII and is none of them. A non-ASCII first character is left to the
// pattern, since caseless matching folds a few of those onto ASCII letters.
inline bool aiLineMayStartWith(QStringView line, QStringView initials)
{
    if (line.isEmpty())
        return false;
    const char16_t c = aiLowerAscii(line.front().unicode());
    if (c >= 0x80)
        return true;
    for (const QChar initial : initials) {
        if (initial.unicode() == c || initial.unicode() == line.front().unicode())
            return true;
    }
    return false;
}

// Whether every character of `line` is ASCII. On such a line a caseless
// pattern's letters match exactly what an ASCII caseless comparison matches,
// and white space and line ends are the ASCII ones, so the hand-written
// readers below read it as the patterns would; other lines go to the pattern.
inline bool aiIsAsciiLine(QStringView line)
{
    const char16_t* data = line.utf16();
    const qsizetype n = line.size();
    qsizetype i = 0;
    char16_t any = 0;
#if defined(__SSE2__)
    __m128i anyUnits = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8)
        anyUnits = _mm_or_si128(anyUnits, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)));
    // Any bit from 0x80 up in any of the eight.
    const __m128i high = _mm_and_si128(anyUnits, _mm_set1_epi16(static_cast<short>(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
        return false;
#endif
    for (; i < n; ++i)
        any |= data[i];
    return any < 0x80;
}

inline bool aiIsAsciiSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

// `^prefix\s*(.+)$` (caseless; `prefix` ASCII) on an ASCII line trimmed at its end: the
// captured value with its leading white space skipped (the greedy `\s*`), or
// none when the line does not match.
inline std::optional<QStringView> aiSpacedValue(QStringView rest);

inline std::optional<QStringView> aiPrefixedValue(QStringView line, QStringView prefix)
{
    if (!aiStartsWithCaseless(line, prefix))
        return std::nullopt;
    return aiSpacedValue(line.sliced(prefix.size()));
}

// `\s*(.+)$` at the start of `rest`, the end of an ASCII line trimmed at its
// end: the value past the white space, or none.
inline std::optional<QStringView> aiSpacedValue(QStringView rest)
{
    qsizetype start = 0;
    while (start < rest.size() && aiIsAsciiSpace(rest[start]))
        ++start;
    rest = rest.sliced(start);
    // `.` stops at a line end, which the value may not hold.
    if (rest.isEmpty())
        return std::nullopt;
    for (const QChar c : rest) {
        if (c == u'\r' || c == u'\n')
            return std::nullopt;
    }
    return rest;
}

// Whether an ASCII line starts with one of `prefixes` (ASCII), letter case ignored.
inline bool aiStartsWithAny(QStringView line, std::initializer_list<QStringView> prefixes)
{
    for (const QStringView prefix : prefixes) {
        if (aiStartsWithCaseless(line, prefix))
            return true;
    }
    return false;
}

// `^prefix\s*(\w+)$` (caseless; `prefix` ASCII) on an ASCII line trimmed at
// its end: the word, or none when the line does not match.
inline std::optional<QStringView> aiPrefixedWord(QStringView line, QStringView prefix)
{
    if (!aiStartsWithCaseless(line, prefix))
        return std::nullopt;
    QStringView rest = line.sliced(prefix.size());
    while (!rest.isEmpty() && aiIsAsciiSpace(rest.front()))
        rest = rest.sliced(1);
    if (rest.isEmpty())
        return std::nullopt;
    for (const QChar c : rest) {
        if (!aiIsAsciiWordChar(c.unicode()))
            return std::nullopt;
    }
    return rest;
}

// `^(.+?)(?::|#L?)(\d+)-(\d+)$` on an ASCII value: the path and the two line
// numbers as written, or none. The trailing digits, the dash and the digits
// before it fix where the separator must stand, so the lazy path is the rest.
struct AiLineRangeText {
    QStringView path;
    QStringView start;
    QStringView end;
};

inline std::optional<AiLineRangeText> aiLineRange(QStringView value)
{
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    qsizetype endStart = value.size();
    while (endStart > 0 && isDigit(value[endStart - 1]))
        --endStart;
    if (endStart == value.size() || endStart == 0 || value[endStart - 1] != u'-')
        return std::nullopt;
    const qsizetype dash = endStart - 1;
    qsizetype startStart = dash;
    while (startStart > 0 && isDigit(value[startStart - 1]))
        --startStart;
    if (startStart == dash || startStart == 0)
        return std::nullopt;
    qsizetype separator = -1;
    if (value[startStart - 1] == u':' || value[startStart - 1] == u'#')
        separator = startStart - 1;
    else if (value[startStart - 1] == u'L' && startStart >= 2 && value[startStart - 2] == u'#')
        separator = startStart - 2;
    if (separator < 1)
        return std::nullopt;
    const QStringView path = value.first(separator);
    if (aiIndexOfChar(path, u'\r') >= 0 || aiIndexOfChar(path, u'\n') >= 0)
        return std::nullopt;
    return AiLineRangeText{path, value.sliced(startStart, dash - startStart),
                           value.sliced(endStart, value.size() - endStart)};
}

// `^(.+?)\s+in\s+(.+)$` (caseless) on an ASCII value trimmed at its end: what
// is searched for and where, untrimmed as captured, or none.
inline std::optional<std::pair<QStringView, QStringView>> aiScopedSearch(QStringView value)
{
    for (qsizetype at = 1; at < value.size(); ++at) {
        // `.` of the lazy part may not pass a line end.
        if (value[at - 1] == u'\r' || value[at - 1] == u'\n')
            return std::nullopt;
        if (!aiIsAsciiSpace(value[at]))
            continue;
        qsizetype word = at;
        while (word < value.size() && aiIsAsciiSpace(value[word]))
            ++word;
        if (!aiStartsWithCaseless(value.sliced(word), aiLiteral(u"in")) || word + 2 >= value.size()
            || !aiIsAsciiSpace(value[word + 2]))
            continue;
        if (const auto scope = aiSpacedValue(value.sliced(word + 2)))
            return std::pair{value.first(at), *scope};
    }
    return std::nullopt;
}
