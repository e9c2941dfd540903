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
QVariantMap stored()
{
    const QVariant value = GetStorageHelper::instance().getByKey(QLatin1String(ProjectTrustStore::storageKey));
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}
} // namespace

std::optional<bool> ProjectTrustStore::answer(const QString& projectKey, const QString& kind, const QString& digest)
{
    const QVariant value =
        stored().value(projectKey).toMap().value(kind).toMap().value(digest.toLower());
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

bool ProjectTrustStore::isTrusted(const QString& projectKey, const QString& kind, const QString& digest)
{
    return !projectKey.isEmpty() && !digest.isEmpty() && answer(projectKey, kind, digest).value_or(false);
}

void ProjectTrustStore::record(const QString& projectKey, const QString& kind, const QString& digest, bool trusted)
{
    if (projectKey.isEmpty() || kind.isEmpty() || digest.isEmpty())
        return;
    QVariantMap all = stored();
    QVariantMap project = all.value(projectKey).toMap();
    QVariantMap answers = project.value(kind).toMap();
    answers.insert(digest.toLower(), trusted);
    project.insert(kind, answers);
    all.insert(projectKey, project);
    GetStorageHelper::instance().setByKey(QLatin1String(storageKey), all);
}

void ProjectTrustStore::forgetProject(const QString& projectKey)
{
    QVariantMap all = stored();
    if (all.remove(projectKey) > 0)
        GetStorageHelper::instance().setByKey(QLatin1String(storageKey), all);
}
