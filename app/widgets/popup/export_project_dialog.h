#pragma once
// The export dialog and the export it starts. The dialog is a stand-in until
// its issue lands: it answers at once as if the user cancelled. The export
// writes the open project (its folder's files, the given ones and unsaved
// editor text) into the chosen folder and announces the result.

#include "model/project/file_model.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <optional>

class QWidget;

struct ExportProjectChoice {
    QString destination;
};

QCoro::Task<std::optional<ExportProjectChoice>> showExportProjectDialog(QWidget* context, QString projectName);

// `choice.destination` is the chosen parent folder. False when the user may
// not export, the screen is gone or the export failed.
QCoro::Task<bool> exportActiveProject(QWidget* context, ExportProjectChoice choice, QList<FileModel> files,
                                      QString projectName);
