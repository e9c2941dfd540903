// The document's side of the undo history: reporting edits to it and applying
// its entries back to the text. What an entry recorded of the selection and
// the carets is the editor's to restore (historyApplied).

#include "services/scrivel/document.h"

#include "services/scrivel/scalar_offsets.h"

#include <algorithm>

void ScrivelDocument::setUndoController(UndoRedoController* controller)
{
    // The old controller's callback captures this document, so it is taken away before the pointer
    // changes. Passing null only detaches.
    if (m_undoController)
        m_undoController->setApplyEditCallback(nullptr);
    m_undoController = controller;
    if (controller && !controller->isDisposed())
        controller->setApplyEditCallback([this](const EditOperation& entry) { applyHistoryEntry(entry); });
}

bool ScrivelDocument::undoApplying() const
{
    return m_undoController && !m_undoController->isDisposed() && m_undoController->isApplying();
}

std::optional<CompoundOperationHandle> ScrivelDocument::beginCompoundOperation()
{
    if (!m_undoController || m_undoController->isDisposed())
        return std::nullopt;
    return m_undoController->beginCompoundOperation();
}

// Takes a function that builds the entry, not the entry itself, and runs it before returning; the
// callers' lambdas can therefore capture their arguments by reference.
void ScrivelDocument::recordChange(const std::function<EditOperationPtr()>& makeEntry)
{
    // Edits made while the controller applies an entry come from the history itself; recording
    // them would add undo steps for the undo.
    if (undoApplying())
        return;
    // An entry nobody keeps is not built.
    if (m_undoController && !m_undoController->isDisposed())
        m_undoController->recordEdit(makeEntry());
}

void ScrivelDocument::recordInsertion(
    ScalarOffset offset, const QString& text, TextSelection before, TextSelection after)
{
    recordChange([&] { return std::make_shared<InsertOperation>(offset.value(), text, before, after); });
}

void ScrivelDocument::recordDeletion(ScalarOffset offset, const QString& text, TextSelection before, TextSelection after)
{
    recordChange([&] { return std::make_shared<DeleteOperation>(offset.value(), text, before, after); });
}

void ScrivelDocument::recordReplacement(ScalarOffset offset, const QString& oldText, const QString& newText,
    TextSelection before, TextSelection after)
{
    recordChange(
        [&] { return std::make_shared<ReplaceOperation>(offset.value(), oldText, newText, before, after); });
}

// Takes the carets after the edit first, while CompoundOperation takes those before it first. Does
// nothing unless the newest undo entry is a group.
void ScrivelDocument::patchLastCompoundMultiCursors(const QList<MultiCursor>& after, const QList<MultiCursor>& before)
{
    if (!m_undoController || m_undoController->isDisposed() || m_undoController->undoStack().empty())
        return;
    const EditOperationPtr& top = m_undoController->undoStack().back();
    if (top->kind() != EditOperation::Kind::compound)
        return;
    const auto& group = static_cast<const CompoundOperation&>(*top);
    // The group is not changed in place: a copy with the same operations and selections, but new
    // carets, takes its place on the stack.
    m_undoController->replaceTopEntry(std::make_shared<CompoundOperation>(
        group.operations, group.selectionBefore, group.selectionAfter, before, after));
}

void ScrivelDocument::applyHistoryEntry(const EditOperation& entry)
{
    applyHistoryText(entry);
    // Once per entry, a group too: its parts are the editor's to hear of
    // together, not one text change at a time.
    Q_EMIT historyApplied(entry);
}

// Calls itself for the parts of a group, not applyHistoryEntry, so that historyApplied is emitted
// once.
void ScrivelDocument::applyHistoryText(const EditOperation& entry)
{
    // Typing still in the buffer must reach the rope first, or the length read next would leave it
    // out.
    flushBuffer();
    const qint64 length = m_rope.length();
    // Keeps offsets within the text. At length 10, removing five scalars from 8 would end at 13;
    // the end becomes 10 and two scalars go.
    const auto at = [length](qint64 offset, qint64 from) { return ScalarOffset(std::clamp<qint64>(offset, from, length)); };
    switch (entry.kind()) {
    case EditOperation::Kind::insert: {
        const auto& insertion = static_cast<const InsertOperation&>(entry);
        insert(at(insertion.offset, 0), insertion.text);
        break;
    }
    case EditOperation::Kind::remove: {
        const auto& removal = static_cast<const DeleteOperation&>(entry);
        const ScalarOffset start = at(removal.offset, 0);
        remove(start, at(removal.offset + ScalarOffsets::scalarLength(removal.text), start.value()));
        break;
    }
    case EditOperation::Kind::replace: {
        const auto& replacement = static_cast<const ReplaceOperation&>(entry);
        const ScalarOffset start = at(replacement.offset, 0);
        // With no old text the range is empty, and the replacement is a plain insertion at the
        // start.
        const ScalarOffset end = replacement.oldText.isEmpty()
            ? start
            : at(start.value() + ScalarOffsets::scalarLength(replacement.oldText), start.value());
        replace(start, end, replacement.newText);
        break;
    }
    case EditOperation::Kind::compound:
        // Parts run in their stored order, each on the text the one before it left; every call
        // reads the length anew, so the limits fit that text.
        for (const EditOperationPtr& part : static_cast<const CompoundOperation&>(entry).operations)
            applyHistoryText(*part);
        break;
    }
}
