#pragma once
// What the editor shows of its document and how: the selection, the extra
// carets, the search matches, an input method's composition, and the
// viewport's requests (scroll to a line, hold the viewport where it is).
// Each change is announced with its kind (`changed`); the controller gathers
// them into its notification. The view reads the document to hold the
// selection to the text; it never edits it.

#include "services/scrivel/scrivel_change.h"
#include "services/scrivel/text_selection.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ScrivelDocument;

// One search match to paint (document offsets, end exclusive).
struct SearchHighlight {
    ScalarOffset start;
    ScalarOffset end;
    bool isCurrent = false;
};

// Both scroll offsets of the viewport, in pixels.
struct ViewportOffsets {
    double horizontal = 0;
    double vertical = 0;
    bool operator==(const ViewportOffsets&) const = default;
};

// An input method's composition: the composing text is not in the document;
// it is shown at offset, with the input method's caret inside it (UTF-16).
struct ImeComposition {
    ScalarOffset offset;
    QString composingText;
    int caretInComposition = 0;
    QString displayText;
    bool operator==(const ImeComposition&) const = default;
};

class ScrivelView : public QObject {
    Q_OBJECT
public:
    explicit ScrivelView(const ScrivelDocument& document);

    // --- Selection ---
    // As set: offsets past the end of a shorter text are kept (meant for a
    // longer one, a replaced file's).
    TextSelection selection() const { return m_selection; }
    // The selection held to the text: offsets past its end read as the end.
    TextSelection selectionInText() const;
    // Stores the selection without announcing it (an edit stores where it
    // leaves the caret); a negative offset is taken as 0.
    void storeSelection(const TextSelection& selection);
    // The caret's line and column (scalars from the line start).
    MultiCursor primaryCaretPosition() const;

    // --- Extra carets ---
    const QList<MultiCursor>& multiCursors() const { return m_multiCursors; }
    bool hasMultiCursors() const { return !m_multiCursors.isEmpty(); }
    void setMultiCursors(QList<MultiCursor> cursors);

    // --- Search matches ---
    const QList<SearchHighlight>& searchHighlights() const { return m_searchHighlights; }
    void setSearchHighlights(QList<SearchHighlight> highlights);

    // --- An input method's composition, shown over the text ---
    const std::optional<ImeComposition>& composition() const { return m_composition; }
    void setComposition(std::optional<ImeComposition> composition);
    // The composition changed in a way the overlay does not show (committed
    // in place, the connection closed).
    void announceComposition() { Q_EMIT changed(ScrivelChange::composition); }

    // --- Viewport ---
    // Held, nothing scrolls to reveal the caret (a new file's place is being
    // set, a navigation or a bulk edit runs).
    bool viewportHeld() const { return m_viewportHeld; }
    void holdViewport(bool held) { m_viewportHeld = held; }
    // What the render box does for these requests: scroll to a line (and
    // flash it), tell and set both scroll offsets.
    using ScrollToLine = std::function<void(qint64 line, bool flash)>;
    using CaptureViewport = std::function<ViewportOffsets()>;
    using RestoreViewport = std::function<void(ViewportOffsets offsets)>;
    void setScrollToLineHandler(ScrollToLine scrollToLine) { m_scrollToLine = std::move(scrollToLine); }
    void setViewportScrollHandlers(CaptureViewport capture, RestoreViewport restore);
    bool canScroll() const { return bool(m_scrollToLine); }
    void scrollToLine(qint64 line, bool flash);
    std::optional<ViewportOffsets> captureViewport() const;
    bool canRestoreViewport() const { return bool(m_restoreViewport); }
    void restoreViewport(ViewportOffsets offsets);

Q_SIGNALS:
    void changed(ScrivelChange::Kind kind);

private:
    const ScrivelDocument& m_document;
    TextSelection m_selection;
    QList<MultiCursor> m_multiCursors;
    QList<SearchHighlight> m_searchHighlights;
    std::optional<ImeComposition> m_composition;
    bool m_viewportHeld = false;
    ScrollToLine m_scrollToLine;
    CaptureViewport m_captureViewport;
    RestoreViewport m_restoreViewport;
};
