#include "model/project/project_invitation_model.h"

#include "model/account/user_map_readers.h"
#include "infra/clock/app_clock.h"

namespace {

QString invitationText(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    return UserMapReaders::isNull(value) ? QString() : value.toString();
}

QDateTime localDateOr(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime().toLocalTime();
    return AppClock::instance().nowUtc().toLocalTime();
}

} // namespace

QString projectInvitationStatusText(ProjectInvitationStatus status)
{
    switch (status) {
    case ProjectInvitationStatus::accepted:
        return QStringLiteral("accepted");
    case ProjectInvitationStatus::rejected:
        return QStringLiteral("rejected");
    case ProjectInvitationStatus::cancelled:
        return QStringLiteral("cancelled");
    case ProjectInvitationStatus::pending:
        break;
    }
    return QStringLiteral("pending");
}

ProjectInvitationStatus projectInvitationStatusFromText(const QString& text)
{
    if (text == QLatin1String("accepted"))
        return ProjectInvitationStatus::accepted;
    if (text == QLatin1String("rejected"))
        return ProjectInvitationStatus::rejected;
    if (text == QLatin1String("cancelled"))
        return ProjectInvitationStatus::cancelled;
    return ProjectInvitationStatus::pending;
}

ProjectInvitationModel ProjectInvitationModel::fromMap(const QVariantMap& map)
{
    ProjectInvitationModel model;
    model.uid = invitationText(map, "uid");
    model.projectId = invitationText(map, "projectId");
    model.projectName = invitationText(map, "projectName");
    model.inviterUid = invitationText(map, "inviterUid");
    model.inviterName = invitationText(map, "inviterName");
    model.inviteeEmail = invitationText(map, "inviteeEmail");
    const QVariant invitee = map.value(QStringLiteral("inviteeUid"));
    if (!UserMapReaders::isNull(invitee))
        model.inviteeUid = invitee.toString();
    model.role = projectRoleFromText(invitationText(map, "role"));
    model.status = projectInvitationStatusFromText(invitationText(map, "status"));
    model.createdAt = localDateOr(map, "createdAt");
    model.updatedAt = localDateOr(map, "updatedAt");
    return model;
}

QVariantMap ProjectInvitationModel::toMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("uid"), uid);
    map.insert(QStringLiteral("type"), type);
    map.insert(QStringLiteral("projectId"), projectId);
    map.insert(QStringLiteral("projectName"), projectName);
    map.insert(QStringLiteral("inviterUid"), inviterUid);
    map.insert(QStringLiteral("inviterName"), inviterName);
    map.insert(QStringLiteral("inviteeEmail"), inviteeEmail);
    if (inviteeUid)
        map.insert(QStringLiteral("inviteeUid"), *inviteeUid);
    map.insert(QStringLiteral("role"), projectRoleText(role));
    map.insert(QStringLiteral("status"), projectInvitationStatusText(status));
    map.insert(QStringLiteral("createdAt"), createdAt.toUTC());
    map.insert(QStringLiteral("updatedAt"), updatedAt.toUTC());
    return map;
}

QString ProjectInvitationModel::toString() const
{
    return UserMapReaders::diagnosticText(toMap());
}
