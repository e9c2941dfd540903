#pragma once
// Trimming with the ECMAScript notion of white space: WhiteSpace and
// LineTerminator, the same set that `\s` of JsRegex matches. It differs from
// QString::trimmed() in two characters: U+FEFF is white space here and not for
// Qt, U+0085 is white space for Qt and not here.

#include <QString>
#include <QStringView>

bool jsIsWhiteSpace(char16_t c);
QString jsTrim(QStringView text);
QString jsTrimStart(QStringView text);
QString jsTrimEnd(QStringView text);
// The same trims as views into the text, without a copy.
QStringView jsTrimmedView(QStringView text);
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
