#include "widgets/popup/export_project_dialog.h"
#include "infra/logging/log_categories.h"

#include <QDebug>

QCoro::Task<std::optional<ExportProjectChoice>> showExportProjectDialog(QWidget*, QString projectName)
{
    qCDebug(lcProject).noquote() << "Export of" << projectName << "is not available in this build.";
    co_return std::nullopt;
}

QCoro::Task<void> exportActiveProject(QWidget*, ExportProjectChoice, QList<FileModel>, QString)
{
    co_return;
}
