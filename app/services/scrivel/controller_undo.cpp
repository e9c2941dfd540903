// The controller's side of the undo history: reporting edits to it and
// applying its entries back to the document.

#include "services/scrivel/controller.h"

#include "services/scrivel/scalar_offsets.h"

#include <algorithm>

// The callback captures this controller, so it is taken off the previous history before the new
// one is stored. Null detaches the history; a disposed one is stored but gets no callback.
void ScrivelController::setUndoController(UndoRedoController* controller)
{
    if (undoController)
        undoController->setApplyEditCallback(nullptr);
    undoController = controller;
    if (controller && !controller->isDisposed())
        controller->setApplyEditCallback([this](const EditOperation& entry) { applyUndoRedoOperation(entry); });
}

bool ScrivelController::undoApplying() const
{
    return undoController && !undoController->isDisposed() && undoController->isApplying();
}

// Without a live history the entry is dropped. It does not check whether an undo is running;
// recordChange does that.
void ScrivelController::recordEdit(EditOperationPtr entry)
{
    if (undoController && !undoController->isDisposed())
        undoController->recordEdit(std::move(entry));
}

// The common path for recorded edits. While the history is applying an entry nothing is recorded,
// or an undo would add itself to the history; applyUndoRedoOperation schedules the language server
// sync for that case itself.
void ScrivelController::recordChange(const std::function<EditOperationPtr()>& makeEntry)
{
    if (undoApplying())
        return;
    // An entry nobody keeps is not built.
    if (undoController && !undoController->isDisposed())
        recordEdit(makeEntry());
    // Reached even without a history, since the language server needs the change either way.
    if (!incrementalSyncInProgress)
        scheduleLspFullSync();
}

void ScrivelController::recordInsertion(
    qint64 offset, const QString& text, TextSelection before, TextSelection after)
{
    // Capturing by reference is sound because recordChange calls the function before it returns
    // and does not keep it.
    recordChange([&] { return std::make_shared<InsertOperation>(offset, text, before, after); });
}

void ScrivelController::recordDeletion(qint64 offset, const QString& text, TextSelection before, TextSelection after)
{
    recordChange([&] { return std::make_shared<DeleteOperation>(offset, text, before, after); });
}

void ScrivelController::recordReplacement(
    qint64 offset, const QString& oldText, const QString& newText, TextSelection before, TextSelection after)
{
    recordChange([&] { return std::make_shared<ReplaceOperation>(offset, oldText, newText, before, after); });
}

// Gives the newest entry its cursor lists after the fact, and does so only if that entry is a
// compound. Its parts and selections are carried over.
void ScrivelController::patchLastCompoundMultiCursors(
    const QList<MultiCursor>& after, const QList<MultiCursor>& before)
{
    if (!undoController || undoController->isDisposed() || undoController->undoStack().empty())
        return;
    const EditOperationPtr& top = undoController->undoStack().back();
    if (top->kind() != EditOperation::Kind::compound)
        return;
    const auto& group = static_cast<const CompoundOperation&>(*top);
    // The cursor lists swap places: this method takes after first, CompoundOperation takes before
    // first.
    undoController->replaceTopEntry(std::make_shared<CompoundOperation>(
        group.operations, group.selectionBefore, group.selectionAfter, before, after));
}

// Carries out the entry as given, without inverting it, and edits the rope directly so that
// nothing is recorded. Offsets and lengths are in scalars.
void ScrivelController::applyUndoRedoOperation(const EditOperation& entry)
{
    // Comes before the length is read, so that the clamps below work with the rope as the flush
    // leaves it.
    flushBuffer();
    const qint64 length = rope.length();
    switch (entry.kind()) {
    case EditOperation::Kind::insert: {
        const auto& insert = static_cast<const InsertOperation&>(entry);
        const qint64 at = std::clamp<qint64>(insert.offset, 0, length);
        rope.insert(at, insert.text);
        ++documentVersion;
        storeSelection(insert.selectionAfter);
        dirtyLine = rope.getLineAtOffset(at);
        if (insert.text.contains(u'\n'))
            lineStructureChanged = true;
        dirtyRange = TextRange{at, at + ScalarOffsets::scalarLength(insert.text)};
        break;
    }
    case EditOperation::Kind::remove: {
        const auto& remove = static_cast<const DeleteOperation&>(entry);
        const qint64 start = std::clamp<qint64>(remove.offset, 0, length);
        // The text supplies just the length and is not compared with the rope. Offset 8 with 5
        // scalars in a rope of 10 removes 8 to 10.
        const qint64 end = std::clamp<qint64>(remove.offset + ScalarOffsets::scalarLength(remove.text), start, length);
        if (start < end)
            rope.deleteRange(start, end);
        ++documentVersion;
        storeSelection(remove.selectionAfter);
        dirtyLine = rope.getLineAtOffset(start);
        if (remove.text.contains(u'\n'))
            lineStructureChanged = true;
        dirtyRange = TextRange::collapsed(start);
        break;
    }
    case EditOperation::Kind::replace: {
        const auto& replace = static_cast<const ReplaceOperation&>(entry);
        const qint64 start = std::clamp<qint64>(replace.offset, 0, length);
        // The old text goes first, so the new text can be inserted at the same start; either half
        // may be empty.
        if (!replace.oldText.isEmpty()) {
            const qint64 end =
                std::clamp<qint64>(start + ScalarOffsets::scalarLength(replace.oldText), start, length);
            if (start < end)
                rope.deleteRange(start, end);
        }
        if (!replace.newText.isEmpty())
            rope.insert(start, replace.newText);
        ++documentVersion;
        storeSelection(replace.selectionAfter);
        dirtyLine = rope.getLineAtOffset(start);
        if (replace.oldText.contains(u'\n') || replace.newText.contains(u'\n'))
            lineStructureChanged = true;
        dirtyRange = TextRange{start, start + ScalarOffsets::scalarLength(replace.newText)};
        break;
    }
    case EditOperation::Kind::compound: {
        const auto& group = static_cast<const CompoundOperation&>(entry);
        // Parts run in stored order, each doing its own sync and notification, which is why this
        // case returns early.
        for (const EditOperationPtr& part : group.operations)
            applyUndoRedoOperation(*part);
        // Follows the parts because each of them has put its own cursor list in place.
        restoreMultiCursorsFromOperation(group);
        return;
    }
    }
    restoreMultiCursorsFromOperation(entry);
    scheduleLspFullSync();
    invalidateImeSnapshotAndScheduleSync();
    notifyListeners();
}

// An entry without cursors clears the current ones. Work is skipped only when both lists are
// empty.
void ScrivelController::restoreMultiCursorsFromOperation(const EditOperation& entry)
{
    if (entry.multiCursorsAfter.isEmpty() && multiCursorList.isEmpty())
        return;
    multiCursorList = entry.multiCursorsAfter;
    multiCursorsChanged = true;
}
