#include "services/project/project_pending_deletion_store.h"

#include "infra/locale/get_storage_helper.h"

#include <QVariantMap>

namespace {

QString keyOf(const QString& uid)
{
    return QLatin1String(ProjectPendingDeletionStore::keyPrefix) + uid;
}

QVariantMap stored(const QString& uid)
{
    GetStorageHelper& storage = GetStorageHelper::instance();
    if (uid.isEmpty() || !storage.isReady())
        return {};
    return storage.getStorage().read(keyOf(uid)).toMap();
}

void store(const QString& uid, const QVariantMap& map)
{
    GetStorageHelper& storage = GetStorageHelper::instance();
    if (uid.isEmpty() || !storage.isReady())
        return;
    if (map.isEmpty())
        storage.getStorage().remove(keyOf(uid));
    else
        storage.getStorage().write(keyOf(uid), map);
}

} // namespace

namespace ProjectPendingDeletionStore {

QList<PendingProjectDeletion> load(const QString& uid)
{
    QList<PendingProjectDeletion> list;
    const QVariantMap map = stored(uid);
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

void record(const QString& uid, const PendingProjectDeletion& deletion)
{
    if (deletion.projectId.trimmed().isEmpty())
        return;
    QVariantMap map = stored(uid);
    map.insert(deletion.projectId, QVariantMap{{QStringLiteral("deleteFirebase"), deletion.deleteFirebase},
                                               {QStringLiteral("deleteLocalFiles"), deletion.deleteLocalFiles},
                                               {QStringLiteral("localDiskPath"), deletion.localDiskPath.value_or(QString())}});
    store(uid, map);
}

void forget(const QString& uid, const QString& projectId)
{
    QVariantMap map = stored(uid);
    if (map.remove(projectId) > 0)
        store(uid, map);
}

} // namespace ProjectPendingDeletionStore
