// The controller's side of the platform text input. Until the text-input
// bridge and input-method composition are built, there is no connection and
// no composition: a change only marks the platform's projection stale, so that
// the bridge rebuilds it from the document when it connects.

#include "services/scrivel/controller.h"
#include "services/scrivel/scalar_offsets.h"

#include <algorithm>

bool ScrivelController::hasActiveComposition() const
{
    return composition.has_value();
}

void ScrivelController::updateComposition(const QString& composingText, int caretInComposition)
{
    if (composingText.isEmpty()) {
        if (!composition)
            return;
        composition.reset();
    } else {
        const qint64 at = composition ? composition->offset : std::clamp<qint64>(selection().extentOffset, 0, length());
        composition = ImeComposition{
            at, composingText, std::clamp(caretInComposition, 0, int(composingText.size())), composingText};
    }
    compositionChanged = true;
    notifyListeners();
}

void ScrivelController::commitComposition(const QString& committed)
{
    const bool had = composition.has_value();
    composition.reset();
    if (had) {
        compositionChanged = true;
        notifyListeners();
    }
    if (committed.isEmpty() || readOnly)
        return;
    // Committed text takes the place of a selection, as typed text does.
    const TextSelection current = selection();
    if (current.isCollapsed())
        insertAtCurrentCursor(committed);
    else
        replaceRange(current.start(), current.end(), committed);
}

void ScrivelController::commitCompositionAndRemapSelection(TextSelection& selection)
{
    // The committed text goes in at the composition's place, and the new
    // selection moves past it when it lies at or after that place.
    if (composition && !composition->displayText.isEmpty() && !readOnly) {
        const ImeComposition committed = *composition;
        composition.reset();
        compositionChanged = true;
        replaceRange(committed.offset, committed.offset, committed.displayText);
        const qint64 shift = ScalarOffsets::scalarLength(committed.displayText);
        if (selection.baseOffset >= committed.offset)
            selection.baseOffset += shift;
        if (selection.extentOffset >= committed.offset)
            selection.extentOffset += shift;
    } else {
        composition.reset();
    }
    preCompositionSelection.reset();
}

void ScrivelController::invalidateImeSnapshotAndScheduleSync()
{
    projectionDirty = true;
}

void ScrivelController::syncToConnection()
{
    // No connection: nothing is sent, and the projection stays marked stale.
}

void ScrivelController::scheduleSyncToConnection()
{
    projectionDirty = true;
}
