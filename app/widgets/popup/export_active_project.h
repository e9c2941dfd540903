#pragma once
// The export of the open project into the folder the export dialog chose:
// the project's files as the user may take them away (the folder's text and
// binary files, the given ones, unsaved editor text; no confidential
// documents, secrets or generated folders), written as a complete project of
// its type under the task progress panel, the result in a snack bar.

#include "model/project/file_model.h"
#include "widgets/popup/export_project_dialog.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

class QWidget;

// `choice.destination` is the chosen parent folder. False when the user may
// not export, the screen is gone or the export failed.
QCoro::Task<bool> exportActiveProject(QWidget* context, ExportProjectDialogResult choice, QList<FileModel> files,
                                      QString projectName);
