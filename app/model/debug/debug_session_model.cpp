#include "model/debug/debug_session_model.h"

QString debugSessionStateText(DebugSessionState state)
{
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
    DebugSessionModel next = *this;
    if (changes.state)
        next.state = *changes.state;
    if (changes.vmServiceUrl)
        next.vmServiceUrl = changes.vmServiceUrl;
    if (changes.previewUrl)
        next.previewUrl = changes.previewUrl;
    if (changes.logLines)
        next.logLines = *changes.logLines;
    if (changes.errorMessage)
        next.errorMessage = changes.errorMessage;
    if (changes.pausedFilePath)
        next.pausedFilePath = changes.pausedFilePath;
    if (changes.pausedLine)
        next.pausedLine = changes.pausedLine;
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
