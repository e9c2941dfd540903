#pragma once
// Writing one file a turn applied into the project: where the project folder
// on disk is the source of truth and the path is an editable text file, the
// path is noted as a local change for the cloud sync, disk-watch events of
// it are ignored for a while, the text is written (created when missing,
// never emptied over text) and the session told of the write; elsewhere
// nothing is written. Answers whether the file is on disk.

#include "model/project/file_model.h"

#include <QCoro/QCoroTask>

class AiProjectFilesWorkspace;

namespace AiParsedFilePersist {

QCoro::Task<bool> persistParsedFileToDisk(AiProjectFilesWorkspace& workspace, FileModel file, QString projectId);

} // namespace AiParsedFilePersist
