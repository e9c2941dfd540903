#pragma once
// One match of the project search: the file's project-relative path ("/"
// separators), the 1-based line, the 1-based column of the first match as the
// search tool reports it (UTF-8 bytes of the line) and the matching line with
// its trailing white space removed.

#include <QByteArray>
#include <QString>

struct FindInFilesMatchModel {
    QString path;
    int line = 1;
    int column = 1;
    QString lineText;

    bool operator==(const FindInFilesMatchModel&) const = default;

    // The column in UTF-16 code units of the line, 1-based, as the editor
    // counts it; a byte column past the line's end gives the end.
    int editorColumn() const
    {
        const QByteArray bytes = lineText.toUtf8();
        const qsizetype prefix = qBound<qsizetype>(0, qsizetype(column) - 1, bytes.size());
        return int(QString::fromUtf8(bytes.left(prefix)).size()) + 1;
    }
};
