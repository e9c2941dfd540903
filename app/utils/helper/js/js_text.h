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
// True when the text is empty or white space only (a trimmed text that is empty).
bool jsIsBlank(QStringView text);
