#pragma once
// Removes what this computer keeps of projects the signed-in account can no
// longer reach (deleted elsewhere, or the membership was lost): their folders
// inside the managed projects root and their stored keys.
//
// Only ids that this account's own stored keys record, and no other account's
// keys do, are ever purged: the managed root is shared by every account of the
// installation, and a folder by itself does not tell whose it is. When the store cannot say which ids are
// reachable, nothing is removed. One run at a time, process-wide.

#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

// What a run reaches beyond the local store and the managed root.
class GetStorageHelper;

class ProjectOrphanCleanupNeighbours {
public:
    virtual ~ProjectOrphanCleanupNeighbours() = default;
    // The ids among `ids` whose project the uid can still read as a member;
    // none when the lookup failed.
    virtual QCoro::Task<std::optional<QSet<QString>>> fetchReachableProjectIds(QString uid, QStringList ids) = 0;
    // Stored keys, worktrees and transcripts of the project.
    virtual void clearLocalProjectCache(const QString& projectId) = 0;
    // The program's local store, whose keys record the projects.
    virtual GetStorageHelper& localStore() = 0;
};

namespace ProjectOrphanLocalCleanupHelper {

// "8-4-4-4-12" hexadecimal digits.
bool isUuidFolderName(const QString& name);
// Ids of the keys "project_member_disk_<id>_<uid>" and "project_last_opened_<id>_<uid>" of this uid.
QSet<QString> projectIdsFromStorageKeys(const QString& uid, const QStringList& storageKeys);
// Those ids and every trimmed folder name that is a UUID.
QSet<QString> collectLocalProjectIds(const QStringList& folderNames, const QString& uid, const QStringList& storageKeys);
// Local minus reachable minus kept.
QSet<QString> unreachableProjectIds(const QSet<QString>& localIds, const QSet<QString>& keepIds,
                                    const QSet<QString>& reachableIds);

// After the dashboard's first page: nothing unless `connected`, a uid and no
// run going on.
QCoro::Task<void> cleanupUnreachableProjects(bool connected, QString uid, QSet<QString> keepIds,
                                             ProjectOrphanCleanupNeighbours& neighbours);
// Purges, one after the other, the unreachable ids that this uid's keys record.
QCoro::Task<void> purgeUnreachableProjects(QSet<QString> localIds, QString uid, QSet<QString> keepIds,
                                           QSet<QString> reachableIds, QSet<QString> ownKeyIds,
                                           ProjectOrphanCleanupNeighbours& neighbours);
bool isRunning();

} // namespace ProjectOrphanLocalCleanupHelper
