/*
 * Names the states of a run, tells which of them count as active, and builds the changed copies
 * that replace the current state.
 */
#include "model/debug/debug_session_model.h"

#include "infra/value/value_changes.h"

QString debugSessionStateText(DebugSessionState state)
{
    // Indexed by the enum's numeric value, so the names must stay in the enum's order and a new
    // state needs its entry at the same place.
    static const char* const names[] = {"idle", "starting", "running", "paused", "stopped", "failed"};
    return QStringLiteral("DebugSessionState.") + QLatin1String(names[int(state)]);
}

bool isActiveDebugSessionState(DebugSessionState state)
{
    return state == DebugSessionState::starting || state == DebugSessionState::running
           || state == DebugSessionState::paused;
}

DebugSessionModel DebugSessionModel::copyWith(const Changes& changes) const
{
    // Starting from a full copy carries over whatever the changes don't mention, including the
    // device, which they can't name.
    DebugSessionModel next = *this;
    takeChange(next.state, changes.state);
    takeChange(next.vmServiceUrl, changes.vmServiceUrl);
    takeChange(next.previewUrl, changes.previewUrl);
    takeChange(next.logLines, changes.logLines);
    takeChange(next.errorMessage, changes.errorMessage);
    takeChange(next.pausedFilePath, changes.pausedFilePath);
    takeChange(next.pausedLine, changes.pausedLine);
    // The clear flags come after the values so that they win: a new error message given together
    // with clearError still ends up empty.
    if (changes.clearVmService)
        next.vmServiceUrl.reset();
    if (changes.clearPreviewUrl)
        next.previewUrl.reset();
    if (changes.clearError)
        next.errorMessage.reset();
    if (changes.clearPaused) {
        next.pausedFilePath.reset();
        next.pausedLine.reset();
    }
    return next;
}
