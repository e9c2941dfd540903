// The controller's side of the language-server document session. Until the
// session is built, no server is ever attached: syncs have nowhere to go and
// the change watcher only keeps track of what it has seen.

#include "scrivel/scrivel/controller.h"

void ScrivelController::_scheduleLspFullSync()
{
    // The text is read when the sync is sent, not when it is scheduled, so
    // scheduling costs nothing per keystroke.
}

void ScrivelController::_scheduleLspSyncAfterMutation()
{
    if (incrementalSyncInProgress)
        return;
    _scheduleLspFullSync();
    _markActiveEditing();
}

void ScrivelController::_scheduleLspIncrementalSync(qint64, qint64, const QString&) {}

bool ScrivelController::_usesFullTextSync() const
{
    // No server attached: edits take the ranged path, which queues nothing.
    return false;
}

void ScrivelController::_openDocumentInLsp() {}

void ScrivelController::requestSemanticHighlightingRefresh() {}

void ScrivelController::_highlightListener()
{
    // Versions are compared before texts: the whole text is assembled and
    // compared only when a change happened and an open document needs it,
    // never on every notification.
    if (documentVersion != previousTextVersion && lspDocumentOpen)
        previousText = text();
    previousTextVersion = documentVersion;
    previousSelection = _selection();
}
