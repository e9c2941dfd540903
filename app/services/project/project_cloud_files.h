#pragma once
// The files of a project as its folder in the cloud file store lists them, for
// the check that a folder on disk holds the project
// (ProjectWorkspaceHelper::diskPathMatchesProjectSources): every project file
// listed, with the text of the two manifests whose package names the check
// compares. The snapshot archive, the version history ("git/") and whatever
// cloud saving leaves out (the blob area among it) are no files of the
// project. A listing that fails gives no files, as an empty project does.
//
// The folders of the program's helpers reach this from deep inside (the
// export helper, the collaborator workspace), so the program's start hands
// it the application's cloud file store once (setStorage); without one,
// every listing gives no files.

#include "model/project/file_model.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

class CRUDFirebaseStorage;

namespace ProjectCloudFiles {

// The store the listings read; it must outlive them. Null forgets it.
void setStorage(CRUDFirebaseStorage* storage);

QCoro::Task<QList<FileModel>> sourceFiles(QString projectId);

} // namespace ProjectCloudFiles
