#pragma once
// A cheap test run before a pattern anchored at the start of a line, where the
// readers try several such patterns on every line of a block.

#include <QStringView>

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
