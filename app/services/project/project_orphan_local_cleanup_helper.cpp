// Removes what this computer keeps of projects the signed-in account can no longer reach.
#include "services/project/project_orphan_local_cleanup_helper.h"

#include "infra/locale/get_storage_helper.h"
#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "services/project/project_collaborator_workspace_helper.h"
#include "services/project/project_export_helper.h"
#include "services/project/project_last_opened_helper.h"

#include <QDebug>
#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <exception>

namespace {

bool running = false;

void logCleanupWarning(const QString& line)
{
    qCWarning(lcProject).noquote() << line;
}

struct RunningFlag {
    RunningFlag() { running = true; }
    ~RunningFlag() { running = false; }
};

QStringList sorted(const QSet<QString>& ids)
{
    QStringList list(ids.cbegin(), ids.cend());
    std::sort(list.begin(), list.end());
    return list;
}

QStringList storageKeys(GetStorageHelper& storage)
{
    if (!storage.isReady())
        return {};
    try {
        return storage.getStorage().keys();
    } catch (...) {
        logCleanupWarning(QStringLiteral("ProjectOrphanLocalCleanupHelper: storage keys \u2014 ") +
                          ErrorText::of(std::current_exception()));
        return {};
    }
}

QCoro::Task<QStringList> managedFolderNames()
{
    try {
        auto rootTask = ProjectExportHelper::managedProjectsRoot();
        const QString root = co_await rootTask;
        // Links are not followed: only real folders directly inside the root.
        co_return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
    } catch (...) {
        logCleanupWarning(QStringLiteral("ProjectOrphanLocalCleanupHelper: folder scan \u2014 ") +
                          ErrorText::of(std::current_exception()));
        co_return QStringList();
    }
}

// Another account of this computer records the id too: its folder and keys stay.
bool recordedByAnotherAccount(const QString& projectId, const QString& uid, const QStringList& keys)
{
    for (const char* prefix : {ProjectCollaboratorWorkspaceHelper::storagePrefix, ProjectLastOpenedHelper::prefix}) {
        const QString start = QLatin1String(prefix) + projectId + QLatin1Char('_');
        for (const QString& key : keys)
            if (key.startsWith(start) && key.mid(start.size()) != uid)
                return true;
    }
    return false;
}

QCoro::Task<void> purgeLocalProject(QString projectId, QString uid, ProjectOrphanCleanupNeighbours& neighbours)
{
    try {
        const std::optional<QString> memberFolder =
            ProjectCollaboratorWorkspaceHelper::loadMemberDiskPath(neighbours.localStore(), uid, projectId);
        auto removing = ProjectExportHelper::deleteManagedWorkspaceFolder(memberFolder, projectId);
        co_await removing;
        neighbours.clearLocalProjectCache(projectId);
    } catch (...) {
        logCleanupWarning(QStringLiteral("ProjectOrphanLocalCleanupHelper._purgeLocalProject(") + projectId +
                          QStringLiteral("): ") + ErrorText::of(std::current_exception()));
    }
}

} // namespace

namespace ProjectOrphanLocalCleanupHelper {

bool isUuidFolderName(const QString& name)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return uuid.match(name).hasMatch();
}

QSet<QString> projectIdsFromStorageKeys(const QString& uid, const QStringList& storageKeys)
{
    QSet<QString> ids;
    if (uid.isEmpty())
        return ids;
    for (const QString& key : storageKeys) {
        std::optional<QString> id = ProjectCollaboratorWorkspaceHelper::projectIdFromStorageKey(key, uid);
        if (!id)
            id = ProjectLastOpenedHelper::projectIdFromStorageKey(key, uid);
        if (id && !id->trimmed().isEmpty())
            ids.insert(*id);
    }
    return ids;
}

QSet<QString> collectLocalProjectIds(const QStringList& folderNames, const QString& uid, const QStringList& storageKeys)
{
    QSet<QString> ids = projectIdsFromStorageKeys(uid, storageKeys);
    for (const QString& name : folderNames) {
        const QString trimmed = name.trimmed();
        if (isUuidFolderName(trimmed))
            ids.insert(trimmed);
    }
    return ids;
}

QSet<QString> unreachableProjectIds(const QSet<QString>& localIds, const QSet<QString>& keepIds,
                                    const QSet<QString>& reachableIds)
{
    QSet<QString> ids = localIds;
    ids.subtract(reachableIds);
    ids.subtract(keepIds);
    return ids;
}

bool isRunning()
{
    return running;
}

QCoro::Task<void> cleanupUnreachableProjects(bool connected, QString uid, QSet<QString> keepIds,
                                             ProjectOrphanCleanupNeighbours& neighbours)
{
    if (uid.isEmpty() || !connected || running)
        co_return;
    const RunningFlag flag;
    try {
        const QStringList keys = storageKeys(neighbours.localStore());
        auto scanning = managedFolderNames();
        const QStringList folders = co_await scanning;
        const QSet<QString> localIds = collectLocalProjectIds(folders, uid, keys);
        // A folder no key of this account records may be another account's,
        // and so may an id another account's keys record too: neither is
        // purged, so their reachability is not asked.
        QSet<QString> ownKeyIds = projectIdsFromStorageKeys(uid, keys);
        ownKeyIds.removeIf([&](const QString& id) { return recordedByAnotherAccount(id, uid, keys); });
        QSet<QString> candidates = localIds;
        candidates.intersect(ownKeyIds);
        candidates.subtract(keepIds);
        if (candidates.isEmpty())
            co_return;
        auto lookup = neighbours.fetchReachableProjectIds(uid, sorted(candidates));
        const std::optional<QSet<QString>> reachable = co_await lookup;
        if (!reachable) {
            logCleanupWarning(QStringLiteral("ProjectOrphanLocalCleanupHelper: lookup failed \u2014 skipping cleanup"));
            co_return;
        }
        auto purging = purgeUnreachableProjects(localIds, uid, keepIds, *reachable, ownKeyIds, neighbours);
        co_await purging;
    } catch (...) {
        logCleanupWarning(QStringLiteral("ProjectOrphanLocalCleanupHelper: ") + ErrorText::of(std::current_exception()));
    }
}

QCoro::Task<void> purgeUnreachableProjects(QSet<QString> localIds, QString uid, QSet<QString> keepIds,
                                           QSet<QString> reachableIds, QSet<QString> ownKeyIds,
                                           ProjectOrphanCleanupNeighbours& neighbours)
{
    QSet<QString> purge = unreachableProjectIds(localIds, keepIds, reachableIds);
    purge.intersect(ownKeyIds);
    for (const QString& id : sorted(purge)) {
        auto purging = purgeLocalProject(id, uid, neighbours);
        co_await purging;
    }
}

} // namespace ProjectOrphanLocalCleanupHelper
