/*
 * Passes the web-root test on to ProjectDiskSyncHelper, so both agree, and completes the check
 * with an empty list whatever overrides come in.
 */
#include "services/project/web_project_check_helper_least.h"

#include "services/project/project_disk_sync_helper.h"

namespace WebProjectCheckHelper {

bool isWebProjectRoot(const QString& folder)
{
    return ProjectDiskSyncHelper::isWebProjectRoot(folder);
}

QCoro::Task<QList<AnalyzerDiagnosticModel>> checkProject(QString, std::optional<QMap<QString, QString>>)
{
    co_return QList<AnalyzerDiagnosticModel>{};
}

} // namespace WebProjectCheckHelper
