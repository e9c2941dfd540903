/*
 * Keeps yes/no answers in one nested map under a single storage key. Callers hash the content with
 * digestOf and pass that digest to record and later to isTrusted. Each write loads the whole map,
 * changes one branch and stores it all again.
 */
#include "services/ai/context/project_trust_store.h"

#include "infra/locale/get_storage_helper.h"

#include <QCryptographicHash>
#include <QVariantMap>

QString ProjectTrustStore::digestOf(const QByteArray& content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

namespace {
// {projectKey: {kind: {digest: bool}}}
QVariantMap stored(GetStorageHelper& storage)
{
    const QVariant value = storage.getByKey(QLatin1String(ProjectTrustStore::storageKey));
    // A stored value of another type reads as no answers at all.
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}
} // namespace

std::optional<bool> ProjectTrustStore::answer(GetStorageHelper& storage, const QString& projectKey, const QString& kind, const QString& digest)
{
    // A missing level yields an empty map, so the chain ends in an invalid value. Lower-casing
    // matches record.
    const QVariant value =
        stored(storage).value(projectKey).toMap().value(kind).toMap().value(digest.toLower());
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

bool ProjectTrustStore::isTrusted(GetStorageHelper& storage, const QString& projectKey, const QString& kind, const QString& digest)
{
    // Unanswered and refused both give false.
    return !projectKey.isEmpty() && !digest.isEmpty() && answer(storage, projectKey, kind, digest).value_or(false);
}

void ProjectTrustStore::record(GetStorageHelper& storage, const QString& projectKey, const QString& kind, const QString& digest, bool trusted)
{
    if (projectKey.isEmpty() || kind.isEmpty() || digest.isEmpty())
        return;
    QVariantMap all = stored(storage);
    // These maps are copies, so each level must be put back, innermost first.
    QVariantMap project = all.value(projectKey).toMap();
    QVariantMap answers = project.value(kind).toMap();
    answers.insert(digest.toLower(), trusted);
    project.insert(kind, answers);
    all.insert(projectKey, project);
    storage.setByKey(QLatin1String(storageKey), all);
}

void ProjectTrustStore::forgetProject(GetStorageHelper& storage, const QString& projectKey)
{
    QVariantMap all = stored(storage);
    if (all.remove(projectKey) > 0)
        storage.setByKey(QLatin1String(storageKey), all);
}
