#include "services/project/project_pending_deletion_store.h"

#include "infra/locale/get_storage_helper.h"

#include <QVariantMap>

namespace {

QString keyOf(const QString& uid)
{
    return QLatin1String(ProjectPendingDeletionStore::keyPrefix) + uid;
}

QVariantMap stored(GetStorageHelper& storage, const QString& uid)
{
    if (uid.isEmpty() || !storage.isReady())
        return {};
    return storage.getStorage().read(keyOf(uid)).toMap();
}

void store(GetStorageHelper& storage, const QString& uid, const QVariantMap& map)
{
    if (uid.isEmpty() || !storage.isReady())
        return;
    if (map.isEmpty())
        storage.getStorage().remove(keyOf(uid));
    else
        storage.getStorage().write(keyOf(uid), map);
}

} // namespace

namespace ProjectPendingDeletionStore {

QList<PendingProjectDeletion> load(GetStorageHelper& storage, const QString& uid)
{
    QList<PendingProjectDeletion> list;
    const QVariantMap map = stored(storage, uid);
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key().trimmed().isEmpty())
            continue;
        const QVariantMap choice = it.value().toMap();
        PendingProjectDeletion deletion;
        deletion.projectId = it.key();
        deletion.deleteFirebase = choice.value(QStringLiteral("deleteFirebase")).toBool();
        deletion.deleteLocalFiles = choice.value(QStringLiteral("deleteLocalFiles")).toBool();
        const QString path = choice.value(QStringLiteral("localDiskPath")).toString();
        if (!path.trimmed().isEmpty())
            deletion.localDiskPath = path;
        list.append(deletion);
    }
    return list;
}

void record(GetStorageHelper& storage, const QString& uid, const PendingProjectDeletion& deletion)
{
    if (deletion.projectId.trimmed().isEmpty())
        return;
    QVariantMap map = stored(storage, uid);
    map.insert(deletion.projectId, QVariantMap{{QStringLiteral("deleteFirebase"), deletion.deleteFirebase},
                                               {QStringLiteral("deleteLocalFiles"), deletion.deleteLocalFiles},
                                               {QStringLiteral("localDiskPath"), deletion.localDiskPath.value_or(QString())}});
    store(storage, uid, map);
}

void forget(GetStorageHelper& storage, const QString& uid, const QString& projectId)
{
    QVariantMap map = stored(storage, uid);
    if (map.remove(projectId) > 0)
        store(storage, uid, map);
}

} // namespace ProjectPendingDeletionStore
