/*
 * Passes the session's last export path through ensureReadyForAnalysisRoot, so no path, or a path
 * without a folder, gives none.
 */
#include "services/ide/editor_workspace_readiness_helper.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"

std::optional<QString> EditorWorkspaceReadinessHelper::ensureReadyForAnalysis()
{
    const auto& root = appContainer().read(ideSessionController).lastExportPath();
    return root ? ensureReadyForAnalysisRoot(*root) : std::nullopt;
}
