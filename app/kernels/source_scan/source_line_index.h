#pragma once
// Offsets of a text to 1-based lines and columns: a line starts after each
// "\n"; columns count UTF-16 code units from 1.

#include <QList>
#include <QStringView>

#include <utility>

class SourceLineIndex {
public:
    explicit SourceLineIndex(QStringView text);

    // Line and column of `offset`, clamped to the text.
    std::pair<int, int> at(qsizetype offset) const;

private:
    QList<qsizetype> m_lineStarts;
    qsizetype m_length = 0;
};
