#pragma once
// One edit of a document's text as it was made: where, what went and what
// came. A listener that keeps its own picture of the text (the render box's
// line caches and layout map) replays these instead of comparing whole texts.

#include <QString>
#include <QtGlobal>

struct DocumentEdit {
    // The document's version right after the edit.
    qint64 version = 0;
    // Where it starts (scalar offset), and the line and column (scalars from
    // the line's start) of that place; the same before and after the edit.
    qint64 start = 0;
    qint64 line = 0;
    qint64 column = 0;
    QString removed;
    QString inserted;

    bool changesLines() const { return removed.contains(u'\n') || inserted.contains(u'\n'); }
};
