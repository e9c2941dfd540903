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

class ControllerAccount;
class ControllerIdeSession;
class ControllerProject;
class QWidget;

// What the export reads: the user's right to export, the open project and
// the session whose folder and unsaved edits go along. The application's
// controllers, which outlive the export.
struct ExportActiveProjectSources {
    ControllerAccount& account;
    ControllerProject& projects;
    ControllerIdeSession& session;
};

// `choice.destination` is the chosen parent folder. False when the user may
// not export, the screen is gone or the export failed.
QCoro::Task<bool> exportActiveProject(QWidget* context, ExportActiveProjectSources sources,
                                      ExportProjectDialogResult choice, QList<FileModel> files, QString projectName);
