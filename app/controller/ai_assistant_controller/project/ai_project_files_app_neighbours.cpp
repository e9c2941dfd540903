/*
 * Forwards the assistant's file-copy calls to the IDE session and the project sync controller,
 * looking each up in the application container at the time of the call, so no reference is kept
 * between calls.
 */
#include "controller/ai_assistant_controller/project/ai_project_files_app_neighbours.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_sync_controller/controller_project_sync.h"

namespace {

ControllerIdeSession& session()
{
    return appContainer().read(ideSessionController);
}

} // namespace

std::optional<QString> AppProjectFilesWorkspace::diskRoot() const
{
    const std::optional<QString>& root = session().lastExportPath();
    // A path of spaces counts as no folder; any other is returned as stored, without trimming.
    if (!root || root->trimmed().isEmpty())
        return std::nullopt;
    return root;
}

bool AppProjectFilesWorkspace::diskSourceOfTruth() const
{
    return session().diskSourceOfTruth();
}

int AppProjectFilesWorkspace::diskRevision() const
{
    return session().diskRevision();
}

void AppProjectFilesWorkspace::suppressDiskWatchForPath(const QString& path)
{
    session().suppressDiskWatchForPath(path);
}

void AppProjectFilesWorkspace::notifyLocalDiskWrite(const QString& path)
{
    session().notifyLocalDiskWrite(path);
}

QHash<QString, QString> AppProjectFilesWorkspace::aiDiffBaselines() const
{
    const auto baselines = session().aiDiffBaselinesSnapshot();
    QHash<QString, QString> out;
    // A key without a baseline text is kept with an empty string, so the caller still sees the
    // path but cannot tell a missing baseline from an empty one.
    for (const QString& key : baselines.keys())
        out.insert(key, baselines.value(key).value_or(QString()));
    return out;
}

void AppProjectFilesWorkspace::dismissAiDiff(const QString& path)
{
    session().dismissAiDiff(path);
}

void AppProjectFilesWorkspace::noteLocalPathChanged(const QString& path, const QString& projectId)
{
    appContainer().read(projectSyncController).noteLocalPathChanged(path, projectId, true);
}
