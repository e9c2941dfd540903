#pragma once
// What one notification of the editor announces. Every change of the text,
// the selection, the carets or the decorations ends with one, carrying the
// kinds of change since the previous one and where the text changed; each
// listener reads what it needs, and nothing is left behind for the next.

#include "services/scrivel/document_edit.h"
#include "services/scrivel/text_selection.h"

#include <QList>
#include <QtGlobal>

#include <optional>

struct ScrivelChange {
    enum Kind : quint32 {
        // The document's text changed: range, line and linesChanged say where.
        text = 1u << 0,
        // Typing went into the typing buffer: only the buffered line changed,
        // and the render box draws it from there.
        typing = 1u << 1,
        // The view: the selection was set, the extra carets changed, an input
        // method's composition changed, the search matches changed.
        selection = 1u << 2,
        carets = 1u << 3,
        composition = 1u << 4,
        searchHighlights = 1u << 5,
        // The language session: the decorations it supplies changed, or the
        // semantic highlighting is to be asked for again.
        inlayHints = 1u << 6,
        documentColors = 1u << 7,
        documentHighlights = 1u << 8,
        semanticRefresh = 1u << 9,
    };

    quint32 kinds = 0;
    // The last edit's range in the new text (scalar offsets, end exclusive)
    // and the line it changed; linesChanged when a line break was removed or
    // inserted.
    std::optional<TextRange> range;
    std::optional<qint64> line;
    bool linesChanged = false;
    // The selection was set to be shown at once (no smooth reveal).
    bool revealCaretImmediately = false;
    // The edits since the previous notification, oldest first, typing
    // included; editsIncomplete when there were more than editLimit of them
    // (a replace-all), and only a comparison of the texts tells what changed;
    // textReset when the whole text was replaced (edits holds those after).
    QList<DocumentEdit> edits;
    bool editsIncomplete = false;
    bool textReset = false;
    static constexpr qsizetype editLimit = 64;

    bool has(Kind kind) const { return (kinds & kind) != 0; }
    bool isEmpty() const { return kinds == 0 && !range && !line && !linesChanged && edits.isEmpty() && !editsIncomplete && !textReset; }
    // Takes an edit into the list, or marks the list incomplete once it is full.
    void addEdit(const DocumentEdit& edit)
    {
        if (editsIncomplete)
            return;
        if (edits.size() >= editLimit) {
            edits.clear();
            editsIncomplete = true;
            return;
        }
        edits.append(edit);
    }
    // The kinds that only the render box acts on; a notification with one of
    // them leaves the rest of the editor alone.
    bool isRenderOnly() const
    {
        return (kinds
                   & (typing | selection | carets | searchHighlights | inlayHints | documentColors
                       | documentHighlights))
            != 0;
    }
};
