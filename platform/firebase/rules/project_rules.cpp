#include "firebase/rules/project_rules.h"

#include "firebase/rules/invitation_rules.h"
#include "firebase/common/value_codec.h"

namespace orvane::platform::firebase::rules {

namespace {

enum class Role { none, view, edit, owner };

const QString fieldMemberUids = QStringLiteral("memberUids");
const QString fieldMemberRoles = QStringLiteral("memberRoles");
const QString fieldOwnerUid = QStringLiteral("ownerUid");

// The fields only the owner changes.
const QStringList& ownerOnlyFields()
{
    static const QStringList fields = {fieldMemberUids, fieldMemberRoles, fieldOwnerUid};
    return fields;
}

// A member's role as the client reads it, but only for members: a uid
// listed neither in the members nor in the roles has none.
Role roleIn(const QVariantMap& project, const QString& uid)
{
    if (uid.isEmpty())
        return Role::none;
    const QVariantMap roles = project.value(fieldMemberRoles).toMap();
    const bool listed = project.value(fieldMemberUids).toList().contains(uid);
    if (roles.contains(uid)) {
        if (!listed)
            return Role::none;
        const QString text = roles.value(uid).toString();
        return text == QLatin1String("owner") ? Role::owner : text == QLatin1String("edit") ? Role::edit : Role::view;
    }
    if (!listed)
        return Role::none;
    // A member without a recorded role: the owner, else edit, as the client's
    // role rule reads it (older documents have no roles at all; their owner is
    // the first member when no owner is named).
    const QString owner = project.value(fieldOwnerUid).toString();
    if (owner.isEmpty() && !project.contains(fieldMemberRoles))
        return uid == project.value(fieldMemberUids).toList().value(0).toString() ? Role::owner : Role::edit;
    return uid == owner ? Role::owner : Role::edit;
}

bool ownerOnlyFieldsUnchanged(const QVariantMap& before, const QVariantMap& after)
{
    for (const QString& field : ownerOnlyFields()) {
        if (before.contains(field) != after.contains(field))
            return false;
        if (before.contains(field) && !store::valuesEqual(before.value(field), after.value(field)))
            return false;
    }
    return true;
}

bool createdAsOwner(const ActingUser& user, const QVariantMap& after)
{
    const QString uid = user.uid();
    if (after.value(fieldOwnerUid).toString() != uid || !after.value(fieldMemberUids).toList().contains(uid))
        return false;
    const QVariantMap roles = after.value(fieldMemberRoles).toMap();
    if (after.contains(fieldMemberRoles) && roles.value(uid).toString() != QLatin1String("owner"))
        return false;
    // Nobody else may be made owner of a new project.
    for (auto it = roles.cbegin(); it != roles.cend(); ++it)
        if (it.key() != uid && it.value().toString() == QLatin1String("owner"))
            return false;
    return true;
}

const QString fieldJoinInvitationId = QStringLiteral("joinInvitationId");

QString roleText(Role role)
{
    return role == Role::owner ? QStringLiteral("owner") : role == Role::edit ? QStringLiteral("edit") : QStringLiteral("view");
}

// The join of an invitee: `after` names a pending invitation for the writer
// to this project, and differs from `before` only by the writer's own member
// entry and role at exactly the invited role (for an owner invitation also the
// owner, with the previous owner kept on as editor), the join mark and the
// time. A member may join again only to take an owner invitation.
bool isInvitedJoin(const RuleRequest& request, const QString& projectId)
{
    const QVariantMap& before = *request.before;
    const QVariantMap& after = *request.after;
    const QString uid = request.user.uid();
    const QVariant mark = after.value(fieldJoinInvitationId);
    if (mark.typeId() != QMetaType::QString || mark.toString().isEmpty() || mark.toString().contains(QLatin1Char('/')) ||
        !request.read)
        return false;
    const auto invitation = request.read(QStringLiteral("Notifications/") + mark.toString());
    if (!invitation || !isPendingInvitationFor(*invitation, projectId, uid, request.read))
        return false;
    const QString role = invitation->value(QStringLiteral("role")).toString();
    if (role != QLatin1String("view") && role != QLatin1String("edit") && role != QLatin1String("owner"))
        return false;
    const Role held = roleIn(before, uid);
    if (held != Role::none && (role != QLatin1String("owner") || held == Role::owner))
        return false;

    QVariantList members = before.value(fieldMemberUids).toList();
    if (!members.contains(uid))
        members.append(uid);
    QVariantMap roles = before.value(fieldMemberRoles).toMap();
    roles.insert(uid, role);
    QVariantMap expected = before;
    expected.insert(fieldMemberUids, members);
    expected.insert(fieldJoinInvitationId, mark);
    if (role == QLatin1String("owner")) {
        const QString previous = before.value(fieldOwnerUid).toString();
        if (!previous.isEmpty() && previous != uid)
            roles.insert(previous, roleText(Role::edit));
        expected.insert(fieldOwnerUid, uid);
    }
    expected.insert(fieldMemberRoles, roles);
    const QString updatedAt = QStringLiteral("updatedAt");
    if (after.contains(updatedAt))
        expected.insert(updatedAt, after.value(updatedAt));
    return store::valuesEqual(QVariant(expected), QVariant(after));
}

// Clearing the join mark, which every member may do (a viewer writes nothing
// else of the project).
bool onlyJoinMarkRemoved(const QVariantMap& before, const QVariantMap& after)
{
    if (!before.contains(fieldJoinInvitationId) || after.contains(fieldJoinInvitationId))
        return false;
    QVariantMap kept = before;
    kept.remove(fieldJoinInvitationId);
    return store::valuesEqual(QVariant(kept), QVariant(after));
}

std::optional<QVariantMap> projectOf(const Bindings& bound, const DocumentReader& read)
{
    if (!read)
        return std::nullopt;
    return read(QStringLiteral("Projects/") + bound.value(QStringLiteral("projectId")));
}

} // namespace

bool isStaff(const ActingUser& user, const DocumentReader& read)
{
    if (!user.isSignedIn() || !read)
        return false;
    const auto profile = read(QStringLiteral("Users/") + user.uid());
    if (!profile)
        return false;
    const QString role = profile->value(QStringLiteral("userRole")).toString().toLower();
    return role == QLatin1String("dev") || role == QLatin1String("admin") || role == QLatin1String("superadmin");
}

bool isProjectOwner(const QVariantMap& project, const QString& uid)
{
    return roleIn(project, uid) == Role::owner;
}

bool isProjectReader(const QVariantMap& project, const QString& uid)
{
    return roleIn(project, uid) != Role::none;
}

bool isProjectEditor(const QVariantMap& project, const QString& uid)
{
    const Role role = roleIn(project, uid);
    return role == Role::edit || role == Role::owner;
}

bool decideProject(const RuleRequest& request, const Bindings& bound)
{
    const ActingUser& user = request.user;
    if (!user.isSignedIn())
        return false;
    switch (request.access) {
    case Access::Get:
    case Access::List:
        // A project that does not exist is refused like one of somebody
        // else's, so a refusal never tells that an id is taken. Staff may
        // read any project and so learn nothing more from a missing one.
        if (!request.before)
            return isStaff(user, request.read);
        if (roleIn(*request.before, user.uid()) != Role::none || isStaff(user, request.read))
            return true;
        // Someone invited reads the project itself (not its chats or files)
        // to join it as its members and owner stand now.
        return request.access == Access::Get &&
               hasPendingInvitationTo(bound.value(QStringLiteral("projectId")), user.uid(), request.read, request.find);
    case Access::Create:
        return request.after && createdAsOwner(user, *request.after);
    case Access::Update: {
        if (!request.before || !request.after)
            return false;
        const Role role = roleIn(*request.before, user.uid());
        if (role == Role::owner)
            return true;
        if (isInvitedJoin(request, bound.value(QStringLiteral("projectId"))))
            return true;
        if (role != Role::none && onlyJoinMarkRemoved(*request.before, *request.after))
            return true;
        const bool writer = role == Role::edit || isStaff(user, request.read);
        return writer && ownerOnlyFieldsUnchanged(*request.before, *request.after);
    }
    case Access::Delete:
        return request.before && roleIn(*request.before, user.uid()) == Role::owner;
    }
    return false;
}

bool decideProjectSubDocument(const RuleRequest& request, const Bindings& bound)
{
    const ActingUser& user = request.user;
    if (!user.isSignedIn())
        return false;
    const auto project = projectOf(bound, request.read);
    const Role role = project ? roleIn(*project, user.uid()) : Role::none;
    switch (request.access) {
    case Access::Get:
    case Access::List:
        return role != Role::none || isStaff(user, request.read);
    case Access::Create:
    case Access::Update:
    case Access::Delete:
        return role == Role::edit || role == Role::owner || isStaff(user, request.read);
    }
    return false;
}

bool decideProjectVersionDocument(const RuleRequest& request, const Bindings& bound)
{
    if (request.access == Access::Get || request.access == Access::List)
        return decideProjectSubDocument(request, bound);
    // The shared versions of a project move only by its editors and owner:
    // staff read them but never move a branch or the push history.
    if (!request.user.isSignedIn())
        return false;
    const auto project = projectOf(bound, request.read);
    const Role role = project ? roleIn(*project, request.user.uid()) : Role::none;
    return role == Role::edit || role == Role::owner;
}

bool decideProjectPresence(const RuleRequest& request, const Bindings& bound)
{
    if (request.access == Access::Get || request.access == Access::List)
        return decideProjectSubDocument(request, bound);
    // A presence record is written only by the person it names: nobody, not
    // even the owner or staff, announces or removes someone else.
    if (!request.user.isSignedIn() || request.user.uid() != bound.value(QStringLiteral("uid")))
        return false;
    // The support badge is shown to the project's members; only staff may
    // claim it.
    if (request.after && request.after->value(QStringLiteral("isSupport")) == QVariant(true)
        && !isStaff(request.user, request.read))
        return false;
    // Every member, viewers included, keeps their own record; staff keep one
    // on any project they open.
    const auto project = projectOf(bound, request.read);
    if (project && roleIn(*project, request.user.uid()) != Role::none)
        return true;
    return isStaff(request.user, request.read);
}

bool allowsProjectQuery(const ActingUser& user, const Bindings&, const QueryConstraints& constraints,
                        const DocumentReader& read)
{
    // Decided from what the query asks for, never from what it would find:
    // staff may list every project; others only their own (member or owner),
    // or projects named by id that they may read.
    if (!user.isSignedIn())
        return false;
    if (isStaff(user, read))
        return true;
    if (constraints.arrayContains.value(QStringLiteral("memberUids")) == QVariant(user.uid()))
        return true;
    if (constraints.equals.value(QStringLiteral("ownerUid")) == QVariant(user.uid()))
        return true;
    if (!constraints.documentIds)
        return false;
    for (const QString& id : *constraints.documentIds) {
        const auto project = read(QStringLiteral("Projects/") + id);
        if (project && roleIn(*project, user.uid()) == Role::none)
            return false;
    }
    return true;
}

bool allowsProjectSubQuery(const ActingUser& user, const Bindings& bound, const QueryConstraints&,
                           const DocumentReader& read)
{
    if (!user.isSignedIn())
        return false;
    const auto project = projectOf(bound, read);
    return (project && roleIn(*project, user.uid()) != Role::none) || isStaff(user, read);
}

} // namespace orvane::platform::firebase::rules
