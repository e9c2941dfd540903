/*
 * Finishes without suspending or using its arguments, so an awaiting caller continues at once.
 */
#include "services/project/project_cloud_legacy_import_least.h"

namespace ProjectCloudLegacyImportLeast {

QCoro::Task<void> importLegacyOntoDisk(QString projectId, QString folder)
{
    Q_UNUSED(projectId);
    Q_UNUSED(folder);
    co_return;
}

} // namespace ProjectCloudLegacyImportLeast
