// Whether the run toolbar may start a preview, and what it shows for a session.
#include "services/preview/preview_run_helper.h"

#include "infra/theme_helper/orvane_palette.h"

namespace {

bool isBrowser(PreviewTargetPlatform target)
{
    return target == PreviewTargetPlatform::chrome || target == PreviewTargetPlatform::safari
           || target == PreviewTargetPlatform::edge || target == PreviewTargetPlatform::firefox;
}

} // namespace

namespace PreviewRunHelper {

// The guards come first, so neither a chosen device nor a browser target can start a preview
// without a folder, with a busy assistant or beside an active session. A device counts as chosen
// as soon as the optional holds a value, whatever its text.
bool canStart(bool assistantBusy, bool flutterProject, PreviewTargetPlatform target,
              const std::optional<QString>& projectFolder, const std::optional<QString>& chosenDevice,
              const DebugSessionModel& session, bool xcodeInstalled)
{
    if (!projectFolder || projectFolder->isEmpty() || assistantBusy)
        return false;
    if (session.isActive())
        return false;
    if (flutterProject) {
        if (chosenDevice)
            return true; // the chosen device wins over the target
        // Here edge, firefox and windows become chrome and so pass as browsers, while macos, ios
        // and android stay themselves and are refused without a device.
        const PreviewTargetPlatform normalised = PreviewTargetPlatformHelper::normalizePlatform(target);
        return PreviewTargetPlatformHelper::availability(normalised, xcodeInstalled)
                   == PreviewTargetAvailability::available
               && isBrowser(normalised);
    }
    // This normalisation always ends in a browser, so the browser test below must use the raw
    // target: android becomes chrome and counts as available, yet isBrowser(android) is false and
    // the start is refused.
    const PreviewTargetPlatform normalised = PreviewTargetPlatformHelper::normalizeWebPreviewPlatform(target);
    return PreviewTargetPlatformHelper::availability(normalised, xcodeInstalled) == PreviewTargetAvailability::available
           && isBrowser(target);
}

PreviewRunStatus status(DebugSessionState state)
{
    switch (state) {
    case DebugSessionState::idle:
        return {QStringLiteral("Ready"), OrvanePalette::textMuted};
    case DebugSessionState::starting:
        return {QStringLiteral("Preparing"), OrvanePalette::secondary};
    case DebugSessionState::running:
        return {QStringLiteral("Live"), previewLiveGreen};
    case DebugSessionState::paused:
        return {QStringLiteral("Paused"), OrvanePalette::primary};
    case DebugSessionState::stopped:
        return {QStringLiteral("Stopped"), OrvanePalette::textMuted};
    case DebugSessionState::failed:
        return {QStringLiteral("Failed"), OrvanePalette::primary};
    }
    // Reached only by a value outside the listed states, which then looks like idle.
    return {QStringLiteral("Ready"), OrvanePalette::textMuted};
}

// Run and Stop both follow isActive(), so exactly one of them is usable or shown at a time. A
// paused session without a debug adapter client still offers refresh, but no continue.
PreviewRunButtons buttons(const DebugSessionModel& session, bool hasDapClient, bool canStart)
{
    PreviewRunButtons out;
    const DebugSessionState state = session.state;
    out.showContinue = state == DebugSessionState::paused && hasDapClient;
    out.showRefresh = state == DebugSessionState::running || state == DebugSessionState::paused;
    out.showRun = !session.isActive();
    out.runEnabled = out.showRun && canStart;
    out.stopEnabled = session.isActive();
    return out;
}

} // namespace PreviewRunHelper
