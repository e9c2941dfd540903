#pragma once
// An empty managed projects root below the test's temporary ORVANE_HOME, with
// the key-value store ready; answers the root.

#include "infra/locale/get_storage_helper.h"
#include "controller/app_controllers/app_controllers.h"
#include "support/coro_test.h"
#include "services/project/project_export_helper.h"

#include <QDir>

inline QString resetManagedProjectsRoot()
{
    if (!appContainer().read(localKeyValueStore).isReady())
        runTask(appContainer().read(localKeyValueStore).init());
    ProjectExportHelper::clearCachedRoots();
    const QString managed = runTask(ProjectExportHelper::managedProjectsRoot());
    QDir(managed).removeRecursively();
    QDir().mkpath(managed);
    return managed;
}
