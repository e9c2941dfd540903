// Caret movement and secondary carets. Vertical moves skip the lines hidden
// in folded ranges and take the column afresh from the caret each time (no
// remembered preferred column).

#include "services/scrivel/controller.h"

#include "services/scrivel/scalar_offsets.h"

#include <QGuiApplication>

#include <algorithm>

bool ScrivelController::altHeld() const
{
    if (isAltPressed)
        return isAltPressed();
    return QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier);
}

qint64 ScrivelController::lineLength(qint64 line) const
{
    return ScalarOffsets::scalarLength(getLineText(line));
}

void ScrivelController::moveCaret(qint64 target, bool shift)
{
    const TextSelection current = selection();
    setSelectionSilently(shift ? TextSelection{current.baseOffset, target} : TextSelection::collapsed(target));
}

qint64 ScrivelController::visibleLineAbove(qint64 line) const
{
    qint64 target = line - 1;
    while (target > 0 && isLineInFoldedRegion(target))
        --target;
    if (isLineInFoldedRegion(target))
        target = getFoldStartForLine(target).value_or(0);
    return target;
}

qint64 ScrivelController::visibleLineBelow(qint64 line) const
{
    const qint64 lines = lineCount();
    // The foldings hold open ranges too: only a folded one is skipped.
    const FoldRangePtr own = getFoldRangeAtCurrentLine(line);
    qint64 target = own && own->isFolded ? own->endLine + 1 : line + 1;
    while (target < lines && isLineInFoldedRegion(target)) {
        const std::optional<qint64> start = getFoldStartForLine(target);
        const FoldRangePtr hiding = start ? getFoldRangeAtCurrentLine(*start) : nullptr;
        target = hiding ? hiding->endLine + 1 : target + 1;
    }
    return target;
}

void ScrivelController::pressHomeKey(bool shift)
{
    closeSuggestions();
    moveCaret(getLineStartOffset(getLineAtOffset(selection().extentOffset)), shift);
}

void ScrivelController::pressEndKey(bool shift)
{
    closeSuggestions();
    const qint64 line = getLineAtOffset(selection().extentOffset);
    moveCaret(getLineStartOffset(line) + lineLength(line), shift);
}

void ScrivelController::pressLetfArrowKey(bool shift)
{
    closeSuggestions();
    const TextSelection current = selection();
    const qint64 target =
        shift || current.isCollapsed() ? std::max<qint64>(current.extentOffset - 1, 0) : current.start();
    moveCaret(target, shift);
}

void ScrivelController::pressUpArrowKey(bool shift)
{
    if (altHeld())
        return;
    const TextSelection current = selection();
    const qint64 line = getLineAtOffset(std::clamp<qint64>(current.extentOffset, 0, length()));
    if (line == 0) {
        moveCaret(0, shift);
        return;
    }
    const qint64 target = visibleLineAbove(line);
    const qint64 column = std::clamp<qint64>(current.extentOffset - getLineStartOffset(line), 0, lineLength(target));
    moveCaret(std::clamp<qint64>(getLineStartOffset(target) + column, 0, length()), shift);
}

void ScrivelController::pressDownArrowKey(bool shift)
{
    if (altHeld())
        return;
    const TextSelection current = selection();
    const qint64 line = getLineAtOffset(std::clamp<qint64>(current.extentOffset, 0, length()));
    const qint64 target = line < lineCount() - 1 ? visibleLineBelow(line) : lineCount();
    if (target >= lineCount()) {
        moveCaret(length(), shift);
        return;
    }
    const qint64 column = std::clamp<qint64>(current.extentOffset - getLineStartOffset(line), 0, lineLength(target));
    moveCaret(std::clamp<qint64>(getLineStartOffset(target) + column, 0, length()), shift);
}

void ScrivelController::pressDocumentHomeKey(bool shift)
{
    moveCaret(0, shift);
}

void ScrivelController::pressDocumentEndKey(bool shift)
{
    moveCaret(length(), shift);
}

void ScrivelController::selectAll()
{
    setSelectionImmediately(TextSelection{0, length()});
}

MultiCursor ScrivelController::primaryCaretPosition() const
{
    const qint64 extent = std::clamp<qint64>(selection().extentOffset, 0, length());
    const qint64 line = getLineAtOffset(extent);
    return {extent - getLineStartOffset(line), line};
}

void ScrivelController::addMultiCursor(qint64 line, qint64 character)
{
    line = std::clamp<qint64>(line, 0, lineCount() - 1);
    character = std::clamp<qint64>(character, 0, lineLength(line));
    const MultiCursor cursor{character, line};
    if (multiCursorList.contains(cursor) || cursor == primaryCaretPosition())
        return;
    multiCursorList.append(cursor);
    multiCursorsChanged = true;
    notifyListeners();
}

void ScrivelController::clearMultiCursors()
{
    if (multiCursorList.isEmpty())
        return;
    multiCursorList.clear();
    multiCursorsChanged = true;
    notifyListeners();
}

void ScrivelController::moveMultiCursorsVertically(bool shift, bool up)
{
    if (multiCursorList.isEmpty())
        return;
    if (shift && !altHeld()) {
        clearMultiCursors();
        return;
    }
    const qint64 lines = lineCount();
    QList<MultiCursor> moved;
    for (const MultiCursor& cursor : std::as_const(multiCursorList)) {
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
    if (multiCursorList.isEmpty())
        return;
    if (shift) {
        clearMultiCursors();
        return;
    }
    const qint64 lines = lineCount();
    const qint64 documentLength = length();
    QList<MultiCursor> moved;
    for (const MultiCursor& cursor : std::as_const(multiCursorList)) {
        const qint64 line = std::clamp<qint64>(cursor.line, 0, lines - 1);
        const qint64 column = std::clamp<qint64>(cursor.character, 0, lineLength(line));
        const qint64 offset = std::clamp<qint64>(getLineStartOffset(line) + column + step, 0, documentLength);
        const qint64 target = getLineAtOffset(offset);
        moved.append({offset - getLineStartOffset(target), target});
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

void ScrivelController::updateMultiCursorsFromList(const QList<MultiCursor>& cursors)
{
    multiCursorList.clear();
    const MultiCursor primary = primaryCaretPosition();
    for (const MultiCursor& cursor : cursors) {
        if (cursor != primary && !multiCursorList.contains(cursor))
            multiCursorList.append(cursor);
    }
    multiCursorsChanged = true;
    notifyListeners();
}
