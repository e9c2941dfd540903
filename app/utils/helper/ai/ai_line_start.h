#pragma once
// A cheap test run before a pattern anchored at the start of a line, where the
// readers try several such patterns on every line of a block.

#include <QStringView>

#include <initializer_list>
#include <optional>

// Whether `line` may start with one of `initials` (ASCII; letters given in
// lower case are matched in either case): false only when its first character
// is ASCII and is none of them. A non-ASCII first character is left to the
// pattern, since caseless matching folds a few of those onto ASCII letters.
inline bool aiLineMayStartWith(QStringView line, QStringView initials)
{
    if (line.isEmpty())
        return false;
    char16_t c = line.front().unicode();
    if (c >= 0x80)
        return true;
    if (c >= u'A' && c <= u'Z')
        c = char16_t(c + (u'a' - u'A'));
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
    char16_t any = 0;
    for (const QChar c : line)
        any |= c.unicode();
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
    if (!line.startsWith(prefix, Qt::CaseInsensitive))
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
    if (rest.isEmpty() || rest.contains(u'\r') || rest.contains(u'\n'))
        return std::nullopt;
    return rest;
}

// Whether an ASCII line starts with one of `prefixes` (ASCII), letter case ignored.
inline bool aiStartsWithAny(QStringView line, std::initializer_list<QStringView> prefixes)
{
    for (const QStringView prefix : prefixes) {
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// `^prefix\s*(\w+)$` (caseless; `prefix` ASCII) on an ASCII line trimmed at
// its end: the word, or none when the line does not match.
inline std::optional<QStringView> aiPrefixedWord(QStringView line, QStringView prefix)
{
    if (!line.startsWith(prefix, Qt::CaseInsensitive))
        return std::nullopt;
    QStringView rest = line.sliced(prefix.size());
    while (!rest.isEmpty() && aiIsAsciiSpace(rest.front()))
        rest = rest.sliced(1);
    if (rest.isEmpty())
        return std::nullopt;
    for (const QChar c : rest) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'))
            return std::nullopt;
    }
    return rest;
}
