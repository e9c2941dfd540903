// Caret movement and secondary carets. Vertical moves skip the lines hidden
// in folded ranges and take the column afresh from the caret each time (no
// remembered preferred column).

#include "services/scrivel/controller.h"

#include "services/scrivel/pointer_select_helper.h"
#include "services/scrivel/scalar_offsets.h"

#include <QGuiApplication>

#include <algorithm>

// A callback set in m_isAltPressed has the last word, even when it answers false; Qt's modifier
// state is read only when no callback is set.
bool ScrivelController::altHeld() const
{
    if (m_isAltPressed)
        return m_isAltPressed();
    return QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier);
}

// The length counts Unicode scalars, the unit of ScalarOffset, not QString units: an emoji stored
// as a surrogate pair adds 1 here but 2 to QString::size().
qint64 ScrivelController::lineLength(qint64 line) const
{
    return ScalarOffsets::scalarLength(m_document.getLineText(line));
}

// With shift the base stays and only the extent moves. From a selection with base 3 and extent 7,
// target 9 gives 3 to 9 with shift and a bare caret at 9 without.
void ScrivelController::moveCaret(ScalarOffset target, bool shift)
{
    const TextSelection current = m_view.selection();
    setSelectionSilently(shift ? TextSelection{current.baseOffset, target} : TextSelection::collapsed(target));
}

qint64 ScrivelController::visibleLineAbove(qint64 line) const
{
    qint64 target = line - 1;
    while (target > 0 && m_document.isLineInFoldedRegion(target))
        --target;
    if (m_document.isLineInFoldedRegion(target))
        target = m_document.getFoldStartForLine(target).value_or(0);
    return target;
}

// The result may be lineCount() or more when nothing visible follows, so callers must compare it
// with the line count before using it as a line.
qint64 ScrivelController::visibleLineBelow(qint64 line) const
{
    const qint64 lines = m_document.lineCount();
    // The foldings hold open ranges too: only a folded one is skipped.
    const FoldRangePtr own = m_document.getFoldRangeAtCurrentLine(line);
    // From the head of a folded range 3 to 8 the search starts at 9; from a line without a folded
    // range it starts at the next line.
    qint64 target = own && own->isFolded ? own->endLine + 1 : line + 1;
    while (target < lines && m_document.isLineInFoldedRegion(target)) {
        const std::optional<qint64> start = m_document.getFoldStartForLine(target);
        const FoldRangePtr hiding = start ? m_document.getFoldRangeAtCurrentLine(*start) : nullptr;
        // Jumps past the whole hiding fold, then tests again, since the line after it may be
        // hidden by another one. Without a known fold it advances by one line, so the loop still
        // moves on.
        target = hiding ? hiding->endLine + 1 : target + 1;
    }
    return target;
}

void ScrivelController::pressHomeKey(bool shift)
{
    m_language.closeSuggestions();
    moveCaret(m_document.getLineStartOffset(m_document.getLineAtOffset(m_view.selection().extentOffset)), shift);
}

void ScrivelController::pressEndKey(bool shift)
{
    m_language.closeSuggestions();
    const qint64 line = m_document.getLineAtOffset(m_view.selection().extentOffset);
    moveCaret(m_document.getLineStartOffset(line) + lineLength(line), shift);
}

void ScrivelController::pressLetfArrowKey(bool shift)
{
    m_language.closeSuggestions();
    const TextSelection current = m_view.selection();
    // A plain Left on a selection only collapses it to its start: 5 to 9 becomes a caret at 5.
    // With shift, or with a bare caret, the extent goes back one scalar and stops at 0.
    const ScalarOffset target
        = shift || current.isCollapsed() ? std::max(current.extentOffset - 1, ScalarOffset(0)) : current.start();
    moveCaret(target, shift);
}

void ScrivelController::pressUpArrowKey(bool shift)
{
    if (altHeld())
        return;
    const TextSelection current = m_view.selection();
    // The line lookup gets an offset pulled into the document, so an extent below 0 or past the
    // end still yields a line.
    const qint64 line = m_document.getLineAtOffset(std::clamp(current.extentOffset, ScalarOffset(0), m_document.end()));
    if (line == 0) {
        moveCaret(ScalarOffset(0), shift);
        return;
    }
    const qint64 target = visibleLineAbove(line);
    // A caret at column 12 moving to a line of length 5 lands at 5, and the next move then starts
    // from column 5.
    const qint64 column = std::clamp<qint64>(current.extentOffset - m_document.getLineStartOffset(line), 0, lineLength(target));
    moveCaret(std::clamp(m_document.getLineStartOffset(target) + column, ScalarOffset(0), m_document.end()), shift);
}

void ScrivelController::pressDownArrowKey(bool shift)
{
    if (altHeld())
        return;
    const TextSelection current = m_view.selection();
    const qint64 line = m_document.getLineAtOffset(std::clamp(current.extentOffset, ScalarOffset(0), m_document.end()));
    // The last line is mapped to the line count, the same signal visibleLineBelow gives when a
    // fold runs to the end of the document. Both cases put the caret at the document's end.
    const qint64 target = line < m_document.lineCount() - 1 ? visibleLineBelow(line) : m_document.lineCount();
    if (target >= m_document.lineCount()) {
        moveCaret(m_document.end(), shift);
        return;
    }
    const qint64 column = std::clamp<qint64>(current.extentOffset - m_document.getLineStartOffset(line), 0, lineLength(target));
    moveCaret(std::clamp(m_document.getLineStartOffset(target) + column, ScalarOffset(0), m_document.end()), shift);
}

void ScrivelController::pressDocumentHomeKey(bool shift)
{
    moveCaret(ScalarOffset(0), shift);
}

void ScrivelController::pressDocumentEndKey(bool shift)
{
    moveCaret(m_document.end(), shift);
}

void ScrivelController::selectAll()
{
    setSelectionImmediately(TextSelection{ScalarOffset(0), m_document.end()});
}

// With a bare caret the first call selects the word under it; later calls move that one selection
// to the next match. No secondary caret is added.
void ScrivelController::selectNextOccurrence()
{
    const TextSelection selection = m_view.selection();
    if (selection.isCollapsed()) {
        const ScalarOffset caret = std::clamp(selection.extentOffset, ScalarOffset(0), m_document.end());
        const qint64 line = m_document.getLineAtOffset(caret);
        const ScalarOffset lineStart = m_document.getLineStartOffset(line);
        // The helper works in offsets within the line, so lineStart is taken off before and added
        // back after. With a line starting at 20, caret 24 is passed as 4, and a word at 2 to 6 is
        // selected as 22 to 26.
        const auto word = ScrivelPointerSelectHelper::wordSelectionRange(
            ScrivelPointerSelectHelper::isEditorWordCharacter, caret - lineStart, m_document.getLineText(line));
        if (word)
            setSelection(TextSelection{lineStart + word->start, lineStart + word->end});
        return;
    }
    // QString searches in UTF-16 units: the offsets cross over here.
    const QString text = m_document.text();
    const QString needle = m_document.substring(selection.start(), selection.end());
    // The search starts at the selection's end, so a match overlapping the selection is passed
    // over. If nothing follows, the next search wraps round to the start of the text.
    qsizetype found = text.indexOf(needle, ScalarOffsets::toUtf16(text, selection.end()).value());
    if (found < 0)
        found = text.indexOf(needle);
    if (found < 0)
        return;
    const ScalarOffset start = ScalarOffsets::toScalar(text, Utf16Offset(found));
    // After wrapping, the only match may be the selection itself, which is then left as it is.
    if (start != selection.start())
        setSelection(TextSelection{start, start + ScalarOffsets::scalarLength(needle)});
}

// The position is clamped before the duplicate test, so it is compared in the form in which it
// would be stored. Character 50 on a line of length 10 becomes 10, and a second request there is
// dropped.
void ScrivelController::addMultiCursor(MultiCursor at)
{
    const qint64 line = std::clamp<qint64>(at.line, 0, m_document.lineCount() - 1);
    const qint64 character = std::clamp<qint64>(at.character, 0, lineLength(line));
    const MultiCursor cursor{character, line};
    if (m_view.multiCursors().contains(cursor) || cursor == m_view.primaryCaretPosition())
        return;
    m_view.setMultiCursors(QList<MultiCursor>(m_view.multiCursors()) << cursor);
    notifyListeners();
}

void ScrivelController::clearMultiCursors()
{
    if (!m_view.hasMultiCursors())
        return;
    m_view.setMultiCursors({});
    notifyListeners();
}

void ScrivelController::moveMultiCursorsVertically(bool shift, bool up)
{
    if (!m_view.hasMultiCursors())
        return;
    // Shift alone drops the secondary carets; with Alt also held they move.
    if (shift && !altHeld()) {
        clearMultiCursors();
        return;
    }
    const qint64 lines = m_document.lineCount();
    QList<MultiCursor> moved;
    for (const MultiCursor& cursor : m_view.multiCursors()) {
        // Stored carets may lie beyond a document that has since become shorter, so the line is
        // clamped before use.
        const qint64 line = std::clamp<qint64>(cursor.line, 0, lines - 1);
        if (up) {
            if (line == 0) {
                moved.append({0, 0});
                continue;
            }
            const qint64 target = visibleLineAbove(line);
            moved.append({std::clamp<qint64>(cursor.character, 0, lineLength(target)), target});
            continue;
        }
        // A caret with no visible line below goes to the end of the last line, as the primary
        // caret does in pressDownArrowKey.
        const qint64 target = line < lines - 1 ? visibleLineBelow(line) : lines;
        if (target < lines)
            moved.append({std::clamp<qint64>(cursor.character, 0, lineLength(target)), target});
        else
            moved.append({lineLength(lines - 1), lines - 1});
    }
    updateMultiCursorsFromList(moved);
}

void ScrivelController::moveMultiCursorsHorizontally(bool shift, qint64 step)
{
    if (!m_view.hasMultiCursors())
        return;
    if (shift) {
        clearMultiCursors();
        return;
    }
    const qint64 lines = m_document.lineCount();
    const ScalarOffset documentEnd = m_document.end();
    QList<MultiCursor> moved;
    for (const MultiCursor& cursor : m_view.multiCursors()) {
        const qint64 line = std::clamp<qint64>(cursor.line, 0, lines - 1);
        const qint64 column = std::clamp<qint64>(cursor.character, 0, lineLength(line));
        // Stepping in document offsets lets a caret cross line borders. At column 0 of a line
        // starting at 10, step -1 gives offset 9, which is then turned back into a line and column
        // on the line before.
        const ScalarOffset offset = std::clamp(m_document.getLineStartOffset(line) + column + step, ScalarOffset(0), documentEnd);
        const qint64 target = m_document.getLineAtOffset(offset);
        moved.append({offset - m_document.getLineStartOffset(target), target});
    }
    updateMultiCursorsFromList(moved);
}

void ScrivelController::moveMultiCursorsUp(bool shift)
{
    moveMultiCursorsVertically(shift, true);
}

void ScrivelController::moveMultiCursorsDown(bool shift)
{
    moveMultiCursorsVertically(shift, false);
}

void ScrivelController::moveMultiCursorsLeft(bool shift)
{
    moveMultiCursorsHorizontally(shift, -1);
}

void ScrivelController::moveMultiCursorsRight(bool shift)
{
    moveMultiCursorsHorizontally(shift, 1);
}

// Carets that meet after a move become one, and one that lands on the primary caret is dropped.
// The primary position is read here, so a primary move belonging to the same key press has to
// happen before this call.
void ScrivelController::updateMultiCursorsFromList(const QList<MultiCursor>& cursors)
{
    QList<MultiCursor> kept;
    const MultiCursor primary = m_view.primaryCaretPosition();
    for (const MultiCursor& cursor : cursors) {
        if (cursor != primary && !kept.contains(cursor))
            kept.append(cursor);
    }
    m_view.setMultiCursors(kept);
    notifyListeners();
}
