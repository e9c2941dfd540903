#pragma once
// Trimming with the ECMAScript notion of white space: WhiteSpace and
// LineTerminator, the same set that `\s` of JsRegex matches. It differs from
// QString::trimmed() in two characters: U+FEFF is white space here and not for
// Qt, U+0085 is white space for Qt and not here.

#include <QString>
#include <QStringView>

// The white space beyond ASCII; jsIsWhiteSpace reads ASCII inline, as most
// of any text is.
bool jsIsWhiteSpaceBeyondAscii(char16_t c);
inline bool jsIsWhiteSpace(char16_t c)
{
    return c < 0x80 ? c == u' ' || (c >= u'\t' && c <= u'\r') : jsIsWhiteSpaceBeyondAscii(c);
}
QString jsTrim(QStringView text);
QString jsTrimStart(QStringView text);
QString jsTrimEnd(QStringView text);
// The same trims as views into the text, without a copy.
QStringView jsTrimmedViewOfSpaced(QStringView text);
// A text that starts and ends with printable ASCII has nothing to trim: most
// texts are read inline.
inline QStringView jsTrimmedView(QStringView text)
{
    const auto printable = [](QChar c) { return c.unicode() > u' ' && c.unicode() < 0x7F; };
    if (text.isEmpty() || (printable(text.front()) && printable(text.back())))
        return text;
    return jsTrimmedViewOfSpaced(text);
}
QStringView jsTrimmedEndView(QStringView text);
// True when the text is empty or white space only (a trimmed text that is empty).
bool jsIsBlank(QStringView text);

// The Unicode White_Space characters and U+FEFF: the set above plus U+0085.
// Formats that define their white space that way (report and design-brief
// bodies) trim and measure indentation with these.
bool isUnicodeWhiteSpace(char16_t c);
QString unicodeTrim(QStringView text);
// How many such characters a line starts with.
qsizetype unicodeIndentation(QStringView text);
