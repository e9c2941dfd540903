/*
 * Keeps edits as immutable entries on an undo and a redo stack and replays them through one
 * installed callback. recordEdit() folds a new entry into the top of the undo stack when that
 * entry accepts it, and otherwise pushes it and enforces the cap. undo() hands the callback the
 * inverse of the top entry and moves the entry itself to the redo stack; redo() hands over the
 * entry and moves it back. Groups note where they start in the undo stack, and ending one
 * collapses everything from there into a single compound entry. Once disposed, the controller
 * ignores further calls that would change its stacks.
 */
#include "services/scrivel/undo_redo.h"

#include "services/scrivel/scalar_offsets.h"
#include "infra/clock/app_clock.h"

#include <algorithm>
#include <cstdlib>

namespace {

QDateTime now()
{
    return AppClock::instance().nowUtc();
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString quoted(const QString& text, qsizetype limit)
{
    return "\"" + (text.size() > limit ? text.left(limit) + "..." : text) + "\"";
}

} // namespace

// The parameter hides the member of the same name, so the validity test reads the argument. An
// invalid time, which is what the default argument gives, becomes the current one.
EditOperation::EditOperation(TextSelection before, TextSelection after, QList<MultiCursor> cursorsBefore,
    QList<MultiCursor> cursorsAfter, QDateTime timestamp)
    : selectionBefore(before),
      selectionAfter(after),
      multiCursorsBefore(std::move(cursorsBefore)),
      multiCursorsAfter(std::move(cursorsAfter)),
      timestamp(timestamp.isValid() ? timestamp : now())
{
}

bool EditOperation::canMergeWith(const EditOperation&) const
{
    return false;
}

EditOperationPtr EditOperation::mergeWith(const EditOperation&) const
{
    return shared_from_this();
}

// The distance is absolute, so the order of the two stamps does not matter: 500 ms apart still
// merges, 501 ms does not.
bool EditOperation::withinMergeWindow(const EditOperation& other) const
{
    return std::llabs(timestamp.msecsTo(other.timestamp)) <= 500;
}

InsertOperation::InsertOperation(qint64 offset, QString text, TextSelection before, TextSelection after,
    QList<MultiCursor> cursorsBefore, QList<MultiCursor> cursorsAfter, QDateTime timestamp)
    : EditOperation(before, after, std::move(cursorsBefore), std::move(cursorsAfter), std::move(timestamp)),
      offset(offset),
      text(std::move(text))
{
}

// Both the selections and the cursor lists are swapped, so applying the inverse ends in the state
// held before the insertion.
EditOperationPtr InsertOperation::inverse() const
{
    return std::make_shared<DeleteOperation>(
        offset, text, selectionAfter, selectionBefore, multiCursorsAfter, multiCursorsBefore);
}

bool InsertOperation::canMergeWith(const EditOperation& other) const
{
    if (other.kind() != Kind::insert || !withinMergeWindow(other))
        return false;
    const auto& next = static_cast<const InsertOperation&>(other);
    // The next text must start exactly where this one ends, counted in scalar values: after "ab"
    // at 5 only an insertion at 7 qualifies. QString::size() would count a character outside the
    // BMP as two and miss the adjacency. A line break on either side keeps the entries apart.
    if (next.offset != offset + ScalarOffsets::scalarLength(text) || text.contains(u'\n') || next.text.contains(u'\n'))
        return false;
    // Must come before the blank test, since back() and front() need a non-empty string. Typing
    // "foo bar" letter by letter gives three entries: "foo", " " and "bar".
    if (text.isEmpty() || next.text.isEmpty())
        return true;
    // One word or one run of blanks stays one entry; the border between them
    // starts a new one.
    return isBlank(text.back()) == isBlank(next.text.front());
}

EditOperationPtr InsertOperation::mergeWith(const EditOperation& other) const
{
    if (other.kind() != Kind::insert)
        return shared_from_this();
    const auto& next = static_cast<const InsertOperation&>(other);
    // The merged entry spans from the state before the first edit to the state after the second.
    // It takes the later timestamp, so the merge window slides: steady typing keeps merging
    // however long it lasts in total, as long as no single pause exceeds the window.
    return std::make_shared<InsertOperation>(offset, text + next.text, selectionBefore, next.selectionAfter,
        multiCursorsBefore, next.multiCursorsAfter, next.timestamp);
}

QString InsertOperation::toString() const
{
    return QString("Insert(%1, %2)").arg(offset).arg(quoted(text, 20));
}

DeleteOperation::DeleteOperation(qint64 offset, QString text, TextSelection before, TextSelection after,
    QList<MultiCursor> cursorsBefore, QList<MultiCursor> cursorsAfter, QDateTime timestamp)
    : EditOperation(before, after, std::move(cursorsBefore), std::move(cursorsAfter), std::move(timestamp)),
      offset(offset),
      text(std::move(text))
{
}

EditOperationPtr DeleteOperation::inverse() const
{
    return std::make_shared<InsertOperation>(
        offset, text, selectionAfter, selectionBefore, multiCursorsAfter, multiCursorsBefore);
}

bool DeleteOperation::canMergeWith(const EditOperation& other) const
{
    if (other.kind() != Kind::remove || !withinMergeWindow(other))
        return false;
    const auto& next = static_cast<const DeleteOperation&>(other);
    if (text.contains(u'\n') || next.text.contains(u'\n'))
        return false;
    // A further backspace ends where this one began; a further forward delete
    // starts where this one did.
    return next.offset == offset - ScalarOffsets::scalarLength(next.text) || next.offset == offset;
}

EditOperationPtr DeleteOperation::mergeWith(const EditOperation& other) const
{
    if (other.kind() != Kind::remove)
        return shared_from_this();
    const auto& next = static_cast<const DeleteOperation&>(other);
    qint64 mergedOffset;
    QString mergedText;
    // Backspace: "c" removed at 5, then "b" at 4, satisfies 4 == 5 - 1 and becomes "bc" at 4. The
    // newly removed text stood before the old one, so it goes in front.
    if (next.offset == offset - ScalarOffsets::scalarLength(next.text)) {
        mergedOffset = next.offset;
        mergedText = next.text + text;
    } else if (next.offset == offset) {
        // Forward delete: "a" removed at 5, then "b" at 5, becomes "ab" at 5, because the
        // following text had moved up to the same offset.
        mergedOffset = offset;
        mergedText = text + next.text;
    } else {
        return shared_from_this();
    }
    return std::make_shared<DeleteOperation>(mergedOffset, mergedText, selectionBefore, next.selectionAfter,
        multiCursorsBefore, next.multiCursorsAfter, next.timestamp);
}

QString DeleteOperation::toString() const
{
    return QString("Delete(%1, %2)").arg(offset).arg(quoted(text, 20));
}

ReplaceOperation::ReplaceOperation(qint64 offset, QString oldText, QString newText, TextSelection before,
    TextSelection after, QList<MultiCursor> cursorsBefore, QList<MultiCursor> cursorsAfter)
    : EditOperation(before, after, std::move(cursorsBefore), std::move(cursorsAfter), {}),
      offset(offset),
      oldText(std::move(oldText)),
      newText(std::move(newText))
{
}

EditOperationPtr ReplaceOperation::inverse() const
{
    return std::make_shared<ReplaceOperation>(
        offset, newText, oldText, selectionAfter, selectionBefore, multiCursorsAfter, multiCursorsBefore);
}

QString ReplaceOperation::toString() const
{
    return QString("Replace(%1, %2 -> %3)").arg(offset).arg(quoted(oldText, 10), quoted(newText, 10));
}

CompoundOperation::CompoundOperation(QList<EditOperationPtr> operations, TextSelection before, TextSelection after,
    QList<MultiCursor> cursorsBefore, QList<MultiCursor> cursorsAfter)
    : EditOperation(before, after, std::move(cursorsBefore), std::move(cursorsAfter), {}),
      operations(std::move(operations))
{
}

// Entries are inverted last to first, because each offset counts in the text its predecessors left
// behind. Insert "abc" at 0, then "x" at 1, and the text starts "axbc"; undoing "x" first restores
// "abc", while removing three characters at 0 first would take "axb".
EditOperationPtr CompoundOperation::inverse() const
{
    QList<EditOperationPtr> inverted;
    inverted.reserve(operations.size());
    for (auto it = operations.crbegin(); it != operations.crend(); ++it)
        inverted.append((*it)->inverse());
    return std::make_shared<CompoundOperation>(
        std::move(inverted), selectionAfter, selectionBefore, multiCursorsAfter, multiCursorsBefore);
}

QString CompoundOperation::toString() const
{
    return QString("Compound(%1 operations)").arg(operations.size());
}

void CompoundOperationHandle::end()
{
    if (!m_isOpen)
        return;
    // The QPointer turns null when the controller is destroyed, so a handle may outlive its
    // history; ending it then only closes the handle.
    if (!m_controller || m_controller->isDisposed()) {
        m_isOpen = false;
        return;
    }
    m_controller->endGroup(*this);
}

UndoRedoController::UndoRedoController(QObject* parent) : QObject(parent) {}

void UndoRedoController::recordEdit(EditOperationPtr entry)
{
    // While undo() or redo() runs its callback, edits reported back here are dropped. Recording
    // them would clear the redo stack and add the undo itself as a new change.
    if (m_isDisposed || m_isApplying || !entry)
        return;
    m_redoStack.clear();
    if (!m_undoStack.empty() && !m_mergeBarrier && m_undoStack.back()->canMergeWith(*entry)) {
        // Entries are immutable, so the top is replaced by a merged one instead of being altered.
        // The stack does not grow, so the cap needs no check here.
        m_undoStack.back() = m_undoStack.back()->mergeWith(*entry);
        m_mergeBarrier = false;
        Q_EMIT changed();
        return;
    }
    m_mergeBarrier = false;
    m_undoStack.push_back(std::move(entry));
    while (qsizetype(m_undoStack.size()) > historyLimit && mayDropOldest()) {
        m_undoStack.pop_front();
        ++m_droppedCount;
    }
    Q_EMIT changed();
}

qint64 UndoRedoController::groupStart(const CompoundOperationHandle& handle) const
{
    if (handle.m_clearsAtOpen != m_clearCount)
        return 0;
    // Each entry dropped from the front moves the group down by one: opened at index 10 with 3
    // drops counted, it starts at 6 once the count is 7. After a clear the old index means
    // nothing, and whatever is on the stack was recorded later, hence 0 above.
    return std::max<qint64>(0, handle.m_startIndex - qint64(m_droppedCount - handle.m_droppedAtOpen));
}

bool UndoRedoController::mayDropOldest() const
{
    // A group larger than the cap would otherwise lose its first entries,
    // and its undo would restore only part of what it changed. Its entries
    // become one at its end, and the cap applies again from there.
    for (const CompoundOperationHandle& group : m_openGroups) {
        if (groupStart(group) == 0)
            return false;
    }
    return true;
}

CompoundOperationHandle UndoRedoController::beginCompoundOperation()
{
    // Without the barrier, the first edit of the group could merge into the entry before it and so
    // fall outside the group.
    if (!m_isDisposed)
        m_mergeBarrier = true;
    CompoundOperationHandle handle;
    handle.m_controller = this;
    handle.m_startIndex = qint64(m_undoStack.size());
    handle.m_droppedAtOpen = m_droppedCount;
    handle.m_clearsAtOpen = m_clearCount;
    handle.m_id = ++m_nextGroupId;
    handle.m_isOpen = true;
    // The list holds a copy of the handle, which is why endGroup() finds it by id and not by
    // address.
    if (!m_isDisposed)
        m_openGroups.append(handle);
    return handle;
}

void UndoRedoController::endGroup(CompoundOperationHandle& handle)
{
    handle.m_isOpen = false;
    // The group has to leave the list before the cap is applied below; one starting at 0 would
    // otherwise still block mayDropOldest().
    m_openGroups.removeIf([&handle](const CompoundOperationHandle& open) { return open.m_id == handle.m_id; });
    const qint64 start = groupStart(handle);
    const qint64 size = qint64(m_undoStack.size());
    // Nothing recorded since the group opened, or all of it undone again: no compound entry is
    // made and changed() is not emitted.
    if (start >= size)
        return;
    QList<EditOperationPtr> entries(m_undoStack.begin() + start, m_undoStack.end());
    m_undoStack.erase(m_undoStack.begin() + start, m_undoStack.end());
    const EditOperation& first = *entries.front();
    const EditOperation& last = *entries.back();
    // The compound runs from the state before its first entry to the state after its last. An
    // inner group that ended earlier is already one entry here and nests as such.
    m_undoStack.push_back(std::make_shared<CompoundOperation>(entries, first.selectionBefore, last.selectionAfter,
        first.multiCursorsBefore, last.multiCursorsAfter));
    // The stack may have grown past the cap while the group pinned its oldest entry. Folding
    // usually shrinks it again, and the loop trims what is still over.
    while (qsizetype(m_undoStack.size()) > historyLimit && mayDropOldest()) {
        m_undoStack.pop_front();
        ++m_droppedCount;
    }
    notifyChanged();
}

bool UndoRedoController::undo()
{
    if (m_isDisposed || m_undoStack.empty() || !m_applyEditCallback)
        return false;
    EditOperationPtr entry = m_undoStack.back();
    m_undoStack.pop_back();
    const EditOperationPtr inverse = entry->inverse();
    m_isApplying = true;
    try {
        // A copy: the callback may detach the history while it runs.
        const ApplyEditCallback callback = m_applyEditCallback;
        callback(*inverse);
    } catch (...) {
        // The entry goes back where it came from, so a failed undo can be
        // tried again instead of silently losing the change.
        m_isApplying = false;
        if (!m_isDisposed)
            m_undoStack.push_back(std::move(entry));
        throw;
    }
    m_isApplying = false;
    // The callback may have disposed the history. The edit was applied, so the result is true, but
    // the emptied stacks must stay empty.
    if (m_isDisposed)
        return true;
    m_redoStack.push_back(std::move(entry));
    Q_EMIT changed();
    return true;
}

// Mirrors undo(), except that the callback gets the recorded entry itself, not an inverse. If the
// callback throws, the entry returns to the redo stack and the exception passes on.
bool UndoRedoController::redo()
{
    if (m_isDisposed || m_redoStack.empty() || !m_applyEditCallback)
        return false;
    EditOperationPtr entry = m_redoStack.back();
    m_redoStack.pop_back();
    m_isApplying = true;
    try {
        const ApplyEditCallback callback = m_applyEditCallback;
        callback(*entry);
    } catch (...) {
        m_isApplying = false;
        if (!m_isDisposed)
            m_redoStack.push_back(std::move(entry));
        throw;
    }
    m_isApplying = false;
    if (m_isDisposed)
        return true;
    m_undoStack.push_back(std::move(entry));
    Q_EMIT changed();
    return true;
}

bool UndoRedoController::canUndo() const
{
    return !m_isDisposed && !m_undoStack.empty();
}

bool UndoRedoController::canRedo() const
{
    return !m_isDisposed && !m_redoStack.empty();
}

void UndoRedoController::clear()
{
    if (m_isDisposed)
        return;
    m_undoStack.clear();
    m_redoStack.clear();
    // Open groups stay open; the new count tells groupStart() that their saved start index no
    // longer applies.
    ++m_clearCount;
    Q_EMIT changed();
}

void UndoRedoController::setApplyEditCallback(ApplyEditCallback callback)
{
    if (!m_isDisposed)
        m_applyEditCallback = std::move(callback);
}

void UndoRedoController::notifyChanged()
{
    if (!m_isDisposed)
        Q_EMIT changed();
}

// Final: no method resets the flag. Listeners are disconnected without a last changed(). When
// called from inside the apply callback, undo() and redo() still hold their own copies of the
// entry and the callback, so both outlive the clearing here.
void UndoRedoController::dispose()
{
    if (m_isDisposed)
        return;
    m_isDisposed = true;
    m_applyEditCallback = nullptr;
    m_undoStack.clear();
    m_redoStack.clear();
    disconnect(this, &UndoRedoController::changed, nullptr, nullptr);
}

// The redo stack is left as it is, and neither merging nor the cap comes into play because the
// count stays the same. A null entry or an empty stack makes this a no-op.
void UndoRedoController::replaceTopEntry(EditOperationPtr entry)
{
    if (!m_isDisposed && !m_undoStack.empty() && entry)
        m_undoStack.back() = std::move(entry);
}
