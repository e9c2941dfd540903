#pragma once
// Removes what this machine keeps of projects the member can no longer reach
// (folders, stored keys). Least form until the project-deletion work lands:
// nothing is removed.

#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

namespace ProjectOrphanLocalCleanupHelper {

inline QCoro::Task<void> cleanupUnreachableProjects(bool online, QString uid, QSet<QString> knownProjectIds)
{
    (void)online, (void)uid, (void)knownProjectIds;
    co_return;
}

} // namespace ProjectOrphanLocalCleanupHelper
