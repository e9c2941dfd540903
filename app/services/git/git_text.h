#pragma once
// Small text steps shared by the git runner and the output readers.

#include <QString>

namespace GitText {

inline QString slashed(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return text;
}

inline QString stripTrailing(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace GitText
