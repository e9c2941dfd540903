/*
 * Supplies edit baselines from the workbench session, when one exists, and from the disk. Each
 * session-based answer looks the session up again and falls back to an empty result without it;
 * the disk read needs only the root and path it is given.
 */
#include "controller/ai_assistant_controller/ai_edit_baseline_sources_app.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "services/project/project_workspace_helper.h"

namespace {

// Checks for creation first, so that asking for a baseline does not itself create the session.
// Callers must handle null.
ControllerIdeSession* workbench()
{
    return appContainer().isCreated(ideSessionController) ? &appContainer().read(ideSessionController) : nullptr;
}

} // namespace

std::optional<QString> ApplicationEditBaselineSources::projectRoot()
{
    ControllerIdeSession* session = workbench();
    if (!session)
        return std::nullopt;
    const std::optional<QString>& root = session->lastExportPath();
    // A blank path counts as no root, but a usable one is returned as stored, untrimmed.
    if (!root || root->trimmed().isEmpty())
        return std::nullopt;
    return root;
}

FileBaselines ApplicationEditBaselineSources::reviewBaselines()
{
    FileBaselines out;
    ControllerIdeSession* session = workbench();
    if (!session)
        return out;
    const IdeSessionPathMap<QString> baselines = session->aiDiffBaselinesSnapshot();
    // Each path in the snapshot stays in the result; one without a value gets an empty text.
    for (const QString& path : baselines.keys())
        out.insert(path, baselines.value(path).value_or(QString()));
    return out;
}

std::optional<QString> ApplicationEditBaselineSources::syncedCleanContent(const QString& path)
{
    ControllerIdeSession* session = workbench();
    // Empty when there is no session; otherwise the session's own answer.
    return session ? session->syncedCleanContentForPath(path) : std::nullopt;
}

std::optional<QString> ApplicationEditBaselineSources::diskText(const QString& root, const QString& path)
{
    return ProjectWorkspaceHelper::readFileSync(root, path);
}
