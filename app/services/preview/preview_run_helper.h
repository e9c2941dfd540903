#pragma once
// Whether the run toolbar may start a preview, and what it shows for a session.

#include "infra/theme_helper/theme_roles.h"
#include "model/debug/debug_session_model.h"
#include "services/preview/preview_target_platform_helper.h"

#include <QString>

#include <optional>

// The green of a live preview and of the run and continue buttons.
inline constexpr PaletteColor previewLiveGreen = ThemeRole::previewLive;

struct PreviewRunStatus {
    QString label;
    PaletteColor color;
};

// Which buttons the toolbar shows, left to right, and which react.
struct PreviewRunButtons {
    bool showContinue = false;
    bool showRefresh = false;
    bool showRun = false;
    bool runEnabled = false;
    bool stopEnabled = false; // "Stop preview" is always shown
};

namespace PreviewRunHelper {

// No folder, a busy assistant or an active session: no. A Flutter project
// with a chosen device: yes; otherwise the (normalised) target must be an
// available browser.
bool canStart(bool assistantBusy, bool flutterProject, PreviewTargetPlatform target,
              const std::optional<QString>& projectFolder, const std::optional<QString>& chosenDevice,
              const DebugSessionModel& session, bool xcodeInstalled);
PreviewRunStatus status(DebugSessionState state);
PreviewRunButtons buttons(const DebugSessionModel& session, bool hasDapClient, bool canStart);

} // namespace PreviewRunHelper
