#include "model/project/project_model.h"

#include "infra/value/value_changes.h"
#include "model/account/user_map_readers.h"
#include "infra/clock/app_clock.h"

namespace {

QString projectText(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    return UserMapReaders::isNull(value) ? QString() : value.toString();
}

bool strictlyTrue(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    return value.typeId() == QMetaType::Bool && value.toBool();
}

QDateTime dateOr(const QVariantMap& map, const char* key, const QDateTime& now)
{
    const QVariant value = map.value(QLatin1String(key));
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime().toUTC();
    return now;
}

QMap<QString, QString> legacyRoles(const QStringList& members, const QString& ownerUid)
{
    QMap<QString, QString> roles;
    if (members.isEmpty())
        return roles;
    const QString owner = ownerUid.isEmpty() ? members.first() : ownerUid;
    for (const QString& member : members)
        roles.insert(member, member == owner ? QStringLiteral("owner") : QStringLiteral("edit"));
    return roles;
}

// Dates travel as timestamps of microsecond precision; QDateTime holds
// milliseconds, which the store keeps exactly.
QVariant storedTimestamp(const QDateTime& date)
{
    return date.toUTC();
}

} // namespace

ProjectModel ProjectModel::fromMap(const QVariantMap& map)
{
    return fromMap(map, AppClock::instance().nowUtc());
}

ProjectModel ProjectModel::fromMap(const QVariantMap& map, const QDateTime& now)
{
    ProjectModel model;
    model.uid = projectText(map, "uid");
    model.name = projectText(map, "name");
    model.description = projectText(map, "description");
    model.iconEmoji = projectText(map, "iconEmoji");
    const QString type = projectText(map, "typeId");
    model.typeId = type.isEmpty() ? QStringLiteral("flutter_app") : type;
    const QVariant disk = map.value(QStringLiteral("localDiskPath"));
    if (!UserMapReaders::isNull(disk))
        model.localDiskPath = disk.toString();
    for (const QVariant& member : map.value(QStringLiteral("memberUids")).toList())
        model.memberUids.append(member.toString());
    const QString owner = projectText(map, "ownerUid");
    model.ownerUid = !owner.isEmpty() ? owner : model.memberUids.value(0);
    if (map.contains(QStringLiteral("memberRoles"))) {
        const QVariantMap roles = map.value(QStringLiteral("memberRoles")).toMap();
        for (auto it = roles.cbegin(); it != roles.cend(); ++it)
            model.memberRoles.insert(it.key(), it.value().toString());
    } else {
        model.memberRoles = legacyRoles(model.memberUids, owner);
    }
    model.createdAt = dateOr(map, "createdAt", now);
    model.updatedAt = dateOr(map, "updatedAt", now);
    model.isSkillChanged = strictlyTrue(map, "isSkillChanged");
    const QVariant tier = map.value(QStringLiteral("supportTier"));
    model.supportTier = supportTierFromString(UserMapReaders::isText(tier) ? std::optional<QString>(tier.toString())
                                                                           : std::nullopt);
    model.deployReadyNotification = strictlyTrue(map, "deployReadyNotification");
    return model;
}

QString ProjectModel::nameSortKeyOf(const QString& name)
{
    return name.trimmed().toLower();
}

QVariantMap ProjectModel::toMap() const
{
    // A QVariantMap keeps its keys sorted; the store, not this map, fixes the
    // order in which the document is written.
    QVariantMap map;
    map.insert(QStringLiteral("uid"), uid);
    map.insert(QStringLiteral("name"), name);
    map.insert(QStringLiteral("description"), description);
    map.insert(QStringLiteral("iconEmoji"), iconEmoji);
    map.insert(QStringLiteral("typeId"), typeId);
    if (localDiskPath)
        map.insert(QStringLiteral("localDiskPath"), *localDiskPath);
    map.insert(QStringLiteral("ownerUid"), ownerUid);
    map.insert(QStringLiteral("memberUids"), memberUids);
    QVariantMap roles;
    for (auto it = memberRoles.cbegin(); it != memberRoles.cend(); ++it)
        roles.insert(it.key(), it.value());
    map.insert(QStringLiteral("memberRoles"), roles);
    map.insert(QStringLiteral("createdAt"), storedTimestamp(createdAt));
    map.insert(QStringLiteral("updatedAt"), storedTimestamp(updatedAt));
    map.insert(QStringLiteral("nameSortKey"), nameSortKeyOf(name));
    map.insert(QStringLiteral("isSkillChanged"), isSkillChanged);
    map.insert(QStringLiteral("supportTier"), supportTierText(supportTier));
    map.insert(QStringLiteral("deployReadyNotification"), deployReadyNotification);
    return map;
}

QString ProjectModel::toString() const
{
    return UserMapReaders::diagnosticText(toMap());
}

ProjectModel ProjectModel::copyWith(const Changes& changes) const
{
    ProjectModel next = *this;
    takeChange(next.description, changes.description);
    takeChange(next.iconEmoji, changes.iconEmoji);
    takeChange(next.isSkillChanged, changes.isSkillChanged);
    takeChange(next.localDiskPath, changes.localDiskPath);
    takeChange(next.memberRoles, changes.memberRoles);
    takeChange(next.memberUids, changes.memberUids);
    takeChange(next.name, changes.name);
    takeChange(next.ownerUid, changes.ownerUid);
    takeChange(next.supportTier, changes.supportTier);
    takeChange(next.typeId, changes.typeId);
    takeChange(next.updatedAt, changes.updatedAt);
    return next;
}

ProjectRole ProjectModel::roleForMember(const QString& memberUid) const
{
    const auto found = memberRoles.constFind(memberUid);
    if (found != memberRoles.cend())
        return projectRoleFromText(found.value());
    if (!ownerUid.isEmpty() && memberUid == ownerUid)
        return ProjectRole::owner;
    if (memberUids.contains(memberUid))
        return ProjectRole::edit;
    return ProjectRole::view;
}

QString normalizeProjectEmail(const QString& text)
{
    return text.trimmed().toLower();
}

bool projectRoleCanOpenProjectEditor(bool mayLoadExisting, const QString& uid, const ProjectModel& project,
                                     bool canOpenAsSupport)
{
    if (canOpenAsSupport || mayLoadExisting)
        return true;
    return !uid.isEmpty() && project.memberUids.contains(uid);
}

bool projectCanInitiateCloudSync(const std::optional<QString>& uid, bool openedAsSupport, const ProjectModel& project)
{
    if (!uid || uid->isEmpty())
        return false;
    if (openedAsSupport)
        return true;
    const ProjectRole role = project.roleForMember(*uid);
    return role == ProjectRole::edit || role == ProjectRole::owner;
}

QString projectCloudSyncBlockedReason(const std::optional<QString>& uid, bool openedAsSupport,
                                      const ProjectModel& project)
{
    if (!uid || uid->isEmpty())
        return QStringLiteral("Sign in to save");
    const ProjectRole role = project.roleForMember(*uid);
    if (!openedAsSupport && role != ProjectRole::edit && role != ProjectRole::owner)
        return QStringLiteral("View-only members cannot save or restore versions");
    return QStringLiteral("Cannot save or restore");
}
