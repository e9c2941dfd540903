#pragma once
// The texts the save helper writes: the n-th is recognisable as a whole
// (its number on the first line, one fill letter, an end line) so a reader
// can tell a complete text from a torn one.

#include <QString>

inline QString editorSaveContent(int n)
{
    return QStringLiteral("// save %1\n").arg(n) + QString(150000 + (n % 7) * 1000, QChar('a' + n % 26))
           + QStringLiteral("\n// end\n");
}

// The number of the complete text `text` is, or 0 when it is none of them.
inline int editorSaveNumber(const QString& text)
{
    if (!text.startsWith(QStringLiteral("// save ")))
        return 0;
    const int n = text.mid(8, text.indexOf(QLatin1Char('\n')) - 8).toInt();
    return n > 0 && text == editorSaveContent(n) ? n : 0;
}
