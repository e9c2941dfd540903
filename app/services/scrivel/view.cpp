/*
 * Holds what one view of a document shows: selection, extra carets, search highlights and
 * composition, plus handlers through which scrolling is delegated. The selection is limited to the
 * text when it is read, not when it is stored, while the other setters store their value and emit
 * the matching change.
 */
#include "services/scrivel/view.h"

#include "services/scrivel/document.h"

#include <algorithm>

ScrivelView::ScrivelView(const ScrivelDocument& document) : m_document(document) {}

// With a text of length 10 and a stored extent of 14, this returns 10 and leaves the stored 14
// alone. Affinity and direction pass through unchanged.
TextSelection ScrivelView::selectionInText() const
{
    TextSelection held = m_selection;
    held.baseOffset = std::clamp(held.baseOffset, ScalarOffset(0), m_document.end());
    held.extentOffset = std::clamp(held.extentOffset, ScalarOffset(0), m_document.end());
    return held;
}

// Only negative offsets are corrected; an offset past the end is kept for the readers to clamp. No
// change is emitted here.
void ScrivelView::storeSelection(const TextSelection& selection)
{
    TextSelection stored = selection;
    stored.baseOffset = std::max(ScalarOffset(0), stored.baseOffset);
    stored.extentOffset = std::max(ScalarOffset(0), stored.extentOffset);
    m_selection = stored;
}

MultiCursor ScrivelView::primaryCaretPosition() const
{
    const ScalarOffset extent = std::clamp(m_selection.extentOffset, ScalarOffset(0), m_document.end());
    const qint64 line = m_document.getLineAtOffset(extent);
    // The column is the distance from the line's start: extent 12 on a line starting at 9 gives
    // column 3.
    return {extent - m_document.getLineStartOffset(line), line};
}

void ScrivelView::setMultiCursors(QList<MultiCursor> cursors)
{
    m_multiCursors = std::move(cursors);
    Q_EMIT changed(ScrivelChange::carets);
}

void ScrivelView::setSearchHighlights(QList<SearchHighlight> highlights)
{
    m_searchHighlights = std::move(highlights);
    Q_EMIT changed(ScrivelChange::searchHighlights);
}

void ScrivelView::setComposition(std::optional<ImeComposition> composition)
{
    m_composition = std::move(composition);
    Q_EMIT changed(ScrivelChange::composition);
}

void ScrivelView::setViewportScrollHandlers(CaptureViewport capture, RestoreViewport restore)
{
    m_captureViewport = std::move(capture);
    m_restoreViewport = std::move(restore);
}

void ScrivelView::scrollToLine(qint64 line, bool flash)
{
    if (m_scrollToLine)
        m_scrollToLine(line, flash);
}

std::optional<ViewportOffsets> ScrivelView::captureViewport() const
{
    // Calling an empty std::function would throw, so a view without a handler reports no offsets.
    if (!m_captureViewport)
        return std::nullopt;
    return m_captureViewport();
}

void ScrivelView::restoreViewport(ViewportOffsets offsets)
{
    if (m_restoreViewport)
        m_restoreViewport(offsets);
}
