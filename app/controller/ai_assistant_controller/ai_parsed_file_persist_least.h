#pragma once
// Least form of writing one file a turn applied into the project, until the
// generated-artifact writer lands: where the project folder on disk is the
// source of truth, an editable text file is written (created when missing,
// never emptied over text) and the session told of the write; elsewhere
// nothing is written. Answers whether the file is on disk.

#include "model/project/file_model.h"

#include <QCoro/QCoroTask>

class AiProjectFilesWorkspace;

namespace AiParsedFilePersistLeast {

QCoro::Task<bool> persistParsedFileToDisk(AiProjectFilesWorkspace& workspace, FileModel file);

} // namespace AiParsedFilePersistLeast
