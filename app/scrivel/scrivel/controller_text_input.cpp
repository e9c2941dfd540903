// The controller's side of the platform text input. Until the text-input
// bridge and input-method composition are built, there is no connection and
// no composition: a change only marks the platform's projection stale, so that
// the bridge rebuilds it from the document when it connects.

#include "scrivel/scrivel/controller.h"

bool ScrivelController::hasActiveComposition() const
{
    return false;
}

void ScrivelController::_commitCompositionAndRemapSelection(TextSelection&)
{
    preCompositionSelection.reset();
}

void ScrivelController::_invalidateImeSnapshotAndScheduleSync()
{
    projectionDirty = true;
}

void ScrivelController::_syncToConnection()
{
    // No connection: nothing is sent, and the projection stays marked stale.
}

void ScrivelController::_scheduleSyncToConnection()
{
    projectionDirty = true;
}
