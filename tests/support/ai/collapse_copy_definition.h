#pragma once
// The repeated-copy collapse as its definition states it: every split
// position in turn, both halves trimmed, normalised and compared. Quadratic;
// the reference the one-pass collapse is tested and benchmarked against.

#include <QString>

namespace CollapseCopyDefinition {

// White-space runs as one space, trimmed, lower case.
inline QString normalised(QStringView text)
{
    QString out;
    bool space = false;
    for (const QChar c : text) {
        if (c.isSpace() || c == QChar(0xFEFF)) {
            space = true;
            continue;
        }
        if (space && !out.isEmpty())
            out += u' ';
        space = false;
        out += c.toLower();
    }
    return out;
}

inline QString collapse(const QString& text)
{
    const QString t = text.trimmed();
    for (qsizetype p = 1; p < t.size(); ++p) {
        const QString before = t.left(p).trimmed();
        const QString after = t.mid(p).trimmed();
        if (!before.isEmpty() && !after.isEmpty() && normalised(before) == normalised(after))
            return before;
    }
    return t;
}

} // namespace CollapseCopyDefinition
