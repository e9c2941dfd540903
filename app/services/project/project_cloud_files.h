#pragma once
// The files of a project as its folder in the cloud file store lists them, for
// the check that a folder on disk holds the project
// (ProjectWorkspaceHelper::diskPathMatchesProjectSources): every project file
// listed, with the text of the two manifests whose package names the check
// compares. The snapshot archive, the version history ("git/") and whatever
// cloud saving leaves out (the blob area among it) are no files of the
// project. A listing that fails gives no files, as an empty project does.

#include "model/project/file_model.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace ProjectCloudFiles {

QCoro::Task<QList<FileModel>> sourceFiles(QString projectId);

} // namespace ProjectCloudFiles
