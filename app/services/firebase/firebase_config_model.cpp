#include "services/firebase/firebase_config_model.h"

QString FirebaseConfigModel::collectionFor(const QString& projectId)
{
    return QStringLiteral("Projects/") + projectId + QLatin1Char('/') + collectionSegment;
}

FirebaseConfigModel FirebaseConfigModel::fromMap(const QVariantMap& map, const QDateTime& now)
{
    const auto text = [&map](const char* key) {
        const QVariant value = map.value(QLatin1String(key));
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    };
    const auto flag = [&map](const char* key) {
        const QVariant value = map.value(QLatin1String(key));
        return value.typeId() == QMetaType::Bool && value.toBool();
    };
    FirebaseConfigModel model;
    model.uid = text("uid");
    model.projectId = text("projectId");
    model.firebaseProjectId = text("firebaseProjectId");
    model.firebaseProjectName = text("firebaseProjectName");
    model.isConnected = flag("isConnected");
    model.remoteConfigSeeded = flag("remoteConfigSeeded");
    const QVariant appIds = map.value(QStringLiteral("appIds"));
    model.appIds = appIds.typeId() == QMetaType::QVariantMap ? appIds.toMap() : QVariantMap();
    const QVariant updated = map.value(QStringLiteral("updatedAt"));
    model.updatedAt = updated.typeId() == QMetaType::QDateTime && updated.toDateTime().isValid()
                          ? updated.toDateTime().toUTC()
                          : now.toUTC();
    return model;
}

QVariantMap FirebaseConfigModel::toMap() const
{
    return {
        {QStringLiteral("uid"), uid},
        {QStringLiteral("projectId"), projectId},
        {QStringLiteral("firebaseProjectId"), firebaseProjectId},
        {QStringLiteral("firebaseProjectName"), firebaseProjectName},
        {QStringLiteral("isConnected"), isConnected},
        {QStringLiteral("remoteConfigSeeded"), remoteConfigSeeded},
        {QStringLiteral("appIds"), appIds},
        {QStringLiteral("updatedAt"), updatedAt.toUTC()},
    };
}

QString FirebaseProjectSummary::text() const
{
    return displayName + QStringLiteral(" (") + projectId + QLatin1Char(')');
}

FirebaseLinkedProjectInfo FirebaseLinkedProjectInfo::of(const QString& projectId, const QString& displayName)
{
    FirebaseLinkedProjectInfo info;
    info.projectId = projectId.trimmed();
    const QString name = displayName.trimmed();
    if (!name.isEmpty())
        info.displayName = name;
    return info;
}
