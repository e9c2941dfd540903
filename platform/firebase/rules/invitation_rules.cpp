/*
 * Decides who may create, read, change and query project invitations. decideInvitation sends a
 * create to createdByOwner and judges other accesses by the stored document, from which it works
 * out whether the caller is sender, recipient or project owner. allowsInvitationQuery judges a
 * query by its equality constraints alone, before any invitation is seen. hasPendingInvitationTo
 * searches for candidates and passes each through isPendingInvitationFor, which shares the
 * recipient test with decideInvitation. Projects and user profiles are loaded through the reader
 * passed in, and without one the checks that need them fail.
 */
#include "firebase/rules/invitation_rules.h"

#include "firebase/rules/project_rules.h"
#include "firebase/common/value_codec.h"

namespace orvane::platform::firebase::rules {

namespace {

const QString fieldStatus = QStringLiteral("status");
const QString statusPending = QStringLiteral("pending");
const QString fieldInviterUid = QStringLiteral("inviterUid");
const QString fieldInviteeUid = QStringLiteral("inviteeUid");
const QString fieldInviteeEmail = QStringLiteral("inviteeEmail");
const QString fieldProjectId = QStringLiteral("projectId");

// A missing field and one of another type both read as empty text, so a number stored as the
// status never equals "pending".
QString text(const QVariantMap& document, const QString& field)
{
    const QVariant value = document.value(field);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

std::optional<QVariantMap> invitedProjectOf(const QVariantMap& invitation, const DocumentReader& read)
{
    // The id becomes part of a document path, so a slash is refused: "a/Chats/b" would name a
    // document below project "a" instead of a project.
    const QString id = text(invitation, fieldProjectId);
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || !read)
        return std::nullopt;
    return read(QStringLiteral("Projects/") + id);
}

// None when there is no reader, no profile or no verified address; otherwise the address comes
// back trimmed and in lower case.
std::optional<QString> verifiedEmailOfUser(const QString& uid, const DocumentReader& read)
{
    if (!read)
        return std::nullopt;
    const auto profile = read(QStringLiteral("Users/") + uid);
    return profile ? verifiedEmailOf(&*profile) : std::nullopt;
}

bool isRecipient(const QVariantMap& invitation, const QString& uid, const DocumentReader& read)
{
    // A chosen account settles the question alone: another user is refused even if their verified
    // address equals "inviteeEmail". An absent or null value falls through to the address.
    const QVariant chosen = invitation.value(fieldInviteeUid);
    if (chosen.isValid() && !chosen.isNull())
        return chosen.typeId() == QMetaType::QString && chosen.toString() == uid;
    // Sent to an address: whoever proved they own it. An address typed into a
    // profile proves nothing, or anyone could read and accept what was sent to
    // someone else.
    const auto email = verifiedEmailOfUser(uid, read);
    // The stored address is normalised like the verified one before comparing. The empty check
    // matters because an invitation without "inviteeEmail" reads as empty text and would otherwise
    // equal an empty verified address.
    return email && !email->isEmpty() && *email == text(invitation, fieldInviteeEmail).trimmed().toLower();
}

bool isProjectOwnerOf(const QVariantMap& invitation, const QString& uid, const DocumentReader& read)
{
    const auto project = invitedProjectOf(invitation, read);
    return project && isProjectOwner(*project, uid);
}

// The fields of `before` and `after` that differ.
QStringList changedFields(const QVariantMap& before, const QVariantMap& after)
{
    // The first loop finds added and altered fields, the second removed ones, so no field is
    // listed twice.
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()) || !store::valuesEqual(before.value(it.key()), it.value()))
            changed.append(it.key());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key()))
            changed.append(it.key());
    return changed;
}

// Adding or removing a field counts as a change too: if only "status" is allowed, an update that
// also drops "role" fails.
bool onlyChanged(const QVariantMap& before, const QVariantMap& after, const QStringList& allowed)
{
    for (const QString& field : changedFields(before, after))
        if (!allowed.contains(field))
            return false;
    return true;
}

bool createdByOwner(const RuleRequest& request, const QString& documentId)
{
    if (!request.after)
        return false;
    const QVariantMap& invitation = *request.after;
    const QString uid = request.user.uid();
    static const QStringList roles = {QStringLiteral("view"), QStringLiteral("edit"), QStringLiteral("owner")};
    const QVariant invitee = invitation.value(fieldInviteeUid);
    // Absent or null means the invitation goes to an address only; a chosen uid must be non-empty
    // text. "inviteeEmail" needs its "@" in both cases.
    const bool inviteeOk = !invitee.isValid() || invitee.isNull() ||
                           (invitee.typeId() == QMetaType::QString && !invitee.toString().isEmpty());
    // The document must repeat its own id in "uid" and name the caller as inviter. Ownership comes
    // last, so the project is read only once the cheaper field checks have passed.
    return text(invitation, QStringLiteral("type")) == QLatin1String("invitation") &&
           text(invitation, QStringLiteral("uid")) == documentId && text(invitation, fieldInviterUid) == uid &&
           text(invitation, fieldStatus) == statusPending && roles.contains(text(invitation, QStringLiteral("role"))) &&
           text(invitation, fieldInviteeEmail).contains(QLatin1Char('@')) && inviteeOk &&
           isProjectOwnerOf(invitation, uid, request.read);
}

} // namespace

bool isPendingInvitationFor(const QVariantMap& invitation, const QString& projectId, const QString& uid,
                            const DocumentReader& read)
{
    // isRecipient stays last because it may have to read the user's profile.
    return text(invitation, QStringLiteral("type")) == QLatin1String("invitation") &&
           text(invitation, fieldStatus) == statusPending && text(invitation, fieldProjectId) == projectId &&
           isRecipient(invitation, uid, read);
}

bool hasPendingInvitationTo(const QString& projectId, const QString& uid, const DocumentReader& read,
                            const DocumentFinder& find)
{
    // An empty project id has to stop here: it would equal the empty text read from an invitation
    // that has no "projectId".
    if (!find || projectId.isEmpty() || uid.isEmpty())
        return false;
    QHash<QString, QVariant> pinned{{QStringLiteral("type"), QStringLiteral("invitation")},
                                    {fieldProjectId, projectId},
                                    {fieldStatus, statusPending}};
    // Sent to the user's account, or to the address they proved.
    QList<QHash<QString, QVariant>> searches;
    searches.append(pinned);
    // Each search is its own copy of the pinned fields, so the uid added here does not also narrow
    // the search by address.
    searches.last().insert(fieldInviteeUid, uid);
    if (const auto email = verifiedEmailOfUser(uid, read); email && !email->isEmpty()) {
        searches.append(pinned);
        searches.last().insert(fieldInviteeEmail, *email);
    }
    constexpr int enough = 20;
    for (const auto& search : searches)
        for (const QVariantMap& invitation : find(QStringLiteral("Notifications"), search, enough))
            if (isPendingInvitationFor(invitation, projectId, uid, read))
                return true;
    return false;
}

bool decideInvitation(const RuleRequest& request, const Bindings& bound)
{
    if (!request.user.isSignedIn())
        return false;
    const QString uid = request.user.uid();
    // Handled before the `before` check, which would refuse a create that has no earlier document.
    if (request.access == Access::Create)
        return createdByOwner(request, bound.value(QStringLiteral("id")));
    if (!request.before)
        return request.access == Access::Get; // asking for a missing one reveals nothing
    const QVariantMap& before = *request.before;
    const bool sender = text(before, fieldInviterUid) == uid;
    const bool recipient = isRecipient(before, uid, request.read);
    switch (request.access) {
    case Access::Get:
    case Access::List:
    case Access::Delete:
        return sender || recipient || isProjectOwnerOf(before, uid, request.read);
    case Access::Update: {
        // Only a pending invitation can change, so accepted, rejected and cancelled are final.
        if (!request.after || text(before, fieldStatus) != statusPending)
            return false;
        const QVariantMap& after = *request.after;
        const QString status = text(after, fieldStatus);
        if (recipient && (status == QLatin1String("rejected") || status == QLatin1String("accepted"))) {
            // The answer must carry the caller's uid. For an invitation sent to an address this
            // ties it to the answering account; where a uid was already chosen, it has to stay the
            // same.
            if (text(after, fieldInviteeUid) != uid ||
                !onlyChanged(before, after, {fieldStatus, fieldInviteeUid, QStringLiteral("updatedAt")}))
                return false;
            if (status == QLatin1String("rejected"))
                return true;
            // Accepted only with the join: written before, or in the same batch.
            const auto project = invitedProjectOf(before, request.readAfter ? request.readAfter : request.read);
            return project && project->value(QStringLiteral("memberUids")).toList().contains(uid);
        }
        // Cancelling may not touch "inviteeUid", unlike an answer. A recipient who is neither
        // sender nor owner ends at the refusal below.
        if (status == QLatin1String("cancelled") && (sender || isProjectOwnerOf(before, uid, request.read)))
            return onlyChanged(before, after, {fieldStatus, QStringLiteral("updatedAt")});
        return false;
    }
    case Access::Create:
        break;
    }
    return false;
}

bool allowsInvitationQuery(const ActingUser& user, const Bindings&, const QueryConstraints& constraints,
                           const DocumentReader& read)
{
    if (!user.isSignedIn())
        return false;
    // One's own incoming invitations, by the verified address.
    const QVariant email = constraints.equals.value(fieldInviteeEmail);
    // The query's address is compared as given with the lower-case verified one, so capitals in it
    // fail here. A mismatch does not refuse yet: the project constraint below can still grant the
    // query.
    if (email.typeId() == QMetaType::QString) {
        const auto own = verifiedEmailOfUser(user.uid(), read);
        if (own && !own->isEmpty() && *own == email.toString())
            return true;
    }
    // Everything sent for a project, for its owner.
    const QVariant projectId = constraints.equals.value(fieldProjectId);
    if (projectId.typeId() == QMetaType::QString && !projectId.toString().contains(QLatin1Char('/')) && read) {
        const auto project = read(QStringLiteral("Projects/") + projectId.toString());
        return project && isProjectOwner(*project, user.uid());
    }
    return false;
}

} // namespace orvane::platform::firebase::rules
