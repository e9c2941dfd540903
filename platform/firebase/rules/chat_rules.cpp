/*
 * Grants chat access from the stored project document: allowsProjectChatAccess loads it through
 * the request's reader, tests membership, and asks projectRoleOf only for writes. A signed-out
 * user, a missing reader or a missing project means refusal. Both helpers depend on nothing but
 * the project map and the uid.
 */
#include "firebase/rules/chat_rules.h"

namespace orvane::platform::firebase::rules {

bool isProjectMember(const QVariantMap& project, const QString& uid)
{
    if (uid.isEmpty())
        return false;
    // The type is checked first because toString() would turn a stored number 42 into "42" and
    // match that uid.
    for (const QVariant& member : project.value(QStringLiteral("memberUids")).toList())
        if (member.typeId() == QMetaType::QString && member.toString() == uid)
            return true;
    return false;
}

QString projectRoleOf(const QVariantMap& project, const QString& uid)
{
    const QVariantMap roles = project.value(QStringLiteral("memberRoles")).toMap();
    // An entry wins over "ownerUid": an owner whose entry says "view" gets view.
    if (roles.contains(uid)) {
        const QString role = roles.value(uid).toString();
        if (role == QLatin1String("edit") || role == QLatin1String("owner"))
            return role;
        return QStringLiteral("view");
    }
    const QString owner = project.value(QStringLiteral("ownerUid")).toString();
    if (!owner.isEmpty() && owner == uid)
        return QStringLiteral("owner");
    return isProjectMember(project, uid) ? QStringLiteral("edit") : QStringLiteral("view");
}

bool allowsProjectChatAccess(const RuleRequest& request, const Bindings& bound)
{
    if (!request.user.isSignedIn() || !request.read)
        return false;
    const std::optional<QVariantMap> project =
        request.read(QStringLiteral("Projects/") + bound.value(QStringLiteral("projectId")));
    // Must come before projectRoleOf, which answers "view" for strangers too and takes a
    // "memberRoles" entry without looking at "memberUids".
    if (!project || !isProjectMember(*project, request.user.uid()))
        return false;
    switch (request.access) {
    case Access::Get:
    case Access::List:
        return true;
    case Access::Create:
    case Access::Update:
    case Access::Delete: {
        const QString role = projectRoleOf(*project, request.user.uid());
        return role == QLatin1String("edit") || role == QLatin1String("owner");
    }
    }
    return false;
}

} // namespace orvane::platform::firebase::rules
