#include "services/firebase/firebase_project_setup_least.h"

#include "infra/file_system/safe_join.h"

#include <QFileInfo>

QCoro::Task<bool> FirebaseProjectSetupHelper::isFirebaseConnected(QString projectId, QString projectRoot)
{
    (void)projectId;
    if (projectRoot.trimmed().isEmpty())
        co_return false;
    const std::optional<QString> options = safeJoin(projectRoot, optionsFile);
    co_return options && QFileInfo(*options).isFile();
}
