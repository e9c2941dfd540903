#pragma once
// The export dialog and the export it starts. Stand-ins until project export
// lands: the dialog answers at once as if the user cancelled, and the export
// completes without writing anything.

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

QCoro::Task<void> exportActiveProject(QWidget* context, ExportProjectChoice choice, QList<FileModel> files,
                                      QString projectName);
