#pragma once
// The file paths of the user's other projects for the composer's "@" menu:
// each project's local folder (for the signed-in member), then its visible
// files, listed on a background worker and cut to the first 200. A project
// without a folder is left out; a folder that cannot be listed gives an
// empty list.

#include "model/project/project_model.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace AiComposerOtherProjectPathsHelper {

inline constexpr int maxPathsPerProject = 200;

using RootResolver = std::function<QCoro::Task<std::optional<QString>>(QString memberUid, ProjectModel project)>;
using Lister = std::function<QStringList(const QString& root)>;

// Project id to local folder, asked one project after the other; nothing
// without a signed-in user or without `resolve`. The application's resolver
// is the member workspaces' own (ProjectCollaboratorWorkspaceHelper).
QCoro::Task<QHash<QString, QString>> resolveRoots(std::optional<QString> currentProjectId, QString userId,
                                                  QList<ProjectModel> projects, RootResolver resolve);
// Project id to relative paths. `list` empty: the project's visible files.
QCoro::Task<QHash<QString, QStringList>> listPathsForRoots(QHash<QString, QString> roots, Lister list = {});

} // namespace AiComposerOtherProjectPathsHelper
