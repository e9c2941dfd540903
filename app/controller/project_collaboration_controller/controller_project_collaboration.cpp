/*
 * Carries project invitations from sending to answer, and manages the membership that results.
 * inviteMember narrows an email address to an account where it can and stores a pending
 * invitation; acceptInvitation commits the join and the answer in one batch, while
 * rejectInvitation and cancelInvitation touch just the invitation. Accepting, rejecting and the
 * member edits show their effect locally before the store has confirmed it, and put the old state
 * back if the write fails. Methods that return an optional string give nullopt for success and
 * otherwise a text to show. The incoming list, its cursor and its loading flags are shared by the
 * paging, answering and reset methods, which announce their changes through changed().
 */
#include "controller/project_collaboration_controller/controller_project_collaboration.h"

#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/field_value.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QUuid>

#include <algorithm>

namespace {

namespace fv = orvane::platform::firebase::FieldValue;
using orvane::platform::firebase::documentPathOf;
using orvane::platform::firebase::WriteBatch;

const QString projectsCollection = QStringLiteral("Projects");

// Matches on the address exactly as given, so it has to be normalized already. The invitee's uid
// is not part of the query: two accounts can share an address, and the callers sort out afterwards
// whose invitation it is.
QList<QueryCondition> incomingConditions(const QString& email)
{
    return {{QStringLiteral("type"), ProjectInvitationModel::type},
            {QStringLiteral("inviteeEmail"), email},
            {QStringLiteral("status"), QStringLiteral("pending")}};
}

// Looks for the sign and nothing else, so "a@" passes as well. It weeds out input that is plainly
// a name before any lookup is made.
bool hasAtSign(const QString& email)
{
    return email.contains(QLatin1Char('@'));
}

// Being stable, the sort leaves invitations with equal times in the order they had, so one
// prepended by restorePendingInvitationLocally stays ahead of others from the same instant.
void sortNewestFirst(QList<ProjectInvitationModel>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const ProjectInvitationModel& a, const ProjectInvitationModel& b) {
        return a.createdAt > b.createdAt;
    });
}

// Gives the roles the variant form a field value needs. Callers write the result as the entire
// memberRoles field, unlike projectJoinUpdateData, which addresses single entries.
QVariantMap rolesMap(const QMap<QString, QString>& roles)
{
    QVariantMap map;
    for (auto it = roles.cbegin(); it != roles.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// The parameters are taken by value so that the coroutine owns them: acceptInvitation starts it
// from temporaries and does not wait for it. It uses nothing of the controller and can therefore
// outlast it.
QCoro::Task<bool> updateProjectDocument(QString projectId, QVariantMap fields)
{
    auto writing = CRUDFirestore::updateDocument(projectsCollection, fields, projectId);
    co_return co_await writing;
}

} // namespace

// Any collaborator may be absent. The methods test each one before use and then either fall back
// to another way or leave that step out.
ControllerProjectCollaboration::ControllerProjectCollaboration(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
}

ControllerProjectCollaboration::~ControllerProjectCollaboration()
{
    // Ended before anything else is torn down, so that a coroutine resuming later finds its token
    // false. The badge subscription goes next because its callback captures this.
    m_lifetime.end();
    m_badgeSubscription.reset();
}

// Without a session the default Caller comes back, and its empty uid makes the actions below
// answer as they do for someone signed out.
ControllerProjectCollaboration::Caller ControllerProjectCollaboration::caller() const
{
    return m_deps.session ? m_deps.session->caller() : Caller{};
}

// nullopt means the page could not be read, which is different from a page without documents. A
// supplied reader replaces the store query altogether and is not told the page size, yet
// loadPendingInvitationsPage compares the number of documents with invitationPageSize; such a
// reader has to use pages of that same size or paging stops early.
QCoro::Task<std::optional<FirestorePageResult>>
ControllerProjectCollaboration::invitationsPage(QList<QueryCondition> conditions,
                                                std::optional<orvane::platform::firebase::DocumentSnapshot> startAfter)
{
    if (m_deps.invitations) {
        auto reading = m_deps.invitations->invitationsNewestFirst(conditions, startAfter);
        co_return co_await reading;
    }
    CRUDFirestore::PageOptions options;
    options.orderByField = QStringLiteral("createdAt");
    options.startAfter = startAfter;
    auto reading = CRUDFirestore::getDocumentsConditionsPage(ProjectInvitationModel::collection, conditions,
                                                                       invitationPageSize, options);
    co_return co_await reading;
}

// Serves both directions of a local edit: showing the new project before its write is confirmed,
// and putting the former one back when the write fails.
void ControllerProjectCollaboration::upsertProjectLocally(const ProjectModel& project)
{
    if (m_deps.projects)
        m_deps.projects->upsertProjectLocally(project);
}

// --- Pure helpers ------------------------------------------------------------

QVariantMap ControllerProjectCollaboration::projectJoinUpdateData(const QString& previousOwnerUid,
                                                                  const QString& invitationId, ProjectRole role,
                                                                  const QString& joiningUid, const QDateTime& time,
                                                                  bool alreadyProjectMember)
{
    // A dotted path changes one entry of the map and leaves the others alone. For uid "u7" it is
    // "memberRoles.u7", so a role given to someone else in the meantime is not overwritten.
    const auto roleEntry = [](const QString& uid) { return QStringLiteral("memberRoles.") + uid; };
    QVariantMap data;
    data.insert(QStringLiteral("updatedAt"), time.toUTC());
    // Ties the project update to the invitation it comes from. The field is temporary:
    // acceptInvitation deletes it after the batch has been committed.
    data.insert(QStringLiteral("joinInvitationId"), invitationId);
    data.insert(roleEntry(joiningUid), projectRoleText(role));
    // Someone already in the project can still accept an owner invitation; then the member array
    // needs no change and only the roles and the owner move.
    if (!alreadyProjectMember)
        data.insert(QStringLiteral("memberUids"), fv::arrayUnion({joiningUid}));
    if (role == ProjectRole::owner) {
        data.insert(QStringLiteral("ownerUid"), joiningUid);
        const QString previous = previousOwnerUid.trimmed();
        // When "b" takes over from "a", this turns "a" into an editor. If both were the same uid,
        // the second insert would hit the same key and replace the owner role just set, hence the
        // comparison.
        if (!previous.isEmpty() && previous != joiningUid)
            data.insert(roleEntry(previous), QStringLiteral("edit"));
    }
    return data;
}

// Works on its own copy of the roles. The new owner is inserted last so that the owner role wins
// if both uids are equal. With a as owner and b as viewer, handing over to b gives a "edit" and b
// "owner"; everyone else keeps their role.
QMap<QString, QString> ControllerProjectCollaboration::projectMemberRolesAfterOwnershipTransfer(
    QMap<QString, QString> roles, const QString& newOwnerUid, const QString& previousOwnerUid)
{
    roles.insert(previousOwnerUid, QStringLiteral("edit"));
    roles.insert(newOwnerUid, QStringLiteral("owner"));
    return roles;
}

// Keeps what this account may see of the documents found for its address. An invitation bound to
// another uid is dropped, one without a uid is kept, because it was sent to the address alone. The
// status is tested again here, so the result does not depend on the query having filtered it.
QList<ProjectInvitationModel> ControllerProjectCollaboration::mapIncomingInvitations(const QList<QVariantMap>& documents,
                                                                                     const QString& uid)
{
    QList<ProjectInvitationModel> out;
    for (const QVariantMap& document : documents) {
        const ProjectInvitationModel invitation = ProjectInvitationModel::fromMap(document);
        if (invitation.status != ProjectInvitationStatus::pending)
            continue;
        if (invitation.inviteeUid && *invitation.inviteeUid != uid)
            continue;
        out.append(invitation);
    }
    return out;
}

// A uid in the invitation settles the matter alone, and the address is then not looked at.
// Otherwise only the caller's address is normalized for the comparison; the stored one must have
// been normalized on writing, as inviteMember does.
bool ControllerProjectCollaboration::isInvitee(const ProjectInvitationModel& invitation, const Caller& who) const
{
    if (invitation.inviteeUid)
        return *invitation.inviteeUid == who.uid;
    // Sent to an address: only to someone who proved it is theirs.
    return who.emailVerified && normalizeProjectEmail(who.email) == invitation.inviteeEmail;
}

// --- Sending -----------------------------------------------------------------

QCoro::Task<QList<ProjectUserCandidate>> ControllerProjectCollaboration::lookupUsersByEmail(QString email,
                                                                                          QString projectId)
{
    // An unusable address, an absent directory and a failed lookup all end in an empty list.
    // Callers cannot tell these from an address without an account, and inviteMember then goes on
    // with an invitation to the bare address.
    const QString address = normalizeProjectEmail(email);
    if (address.isEmpty() || !hasAtSign(address))
        co_return {};
    if (!m_deps.directory)
        co_return {};
    auto reading = m_deps.directory->lookupUsers(address, projectId);
    const std::optional<QList<QVariantMap>> documents = co_await reading;
    QList<ProjectUserCandidate> candidates;
    for (const QVariantMap& user : documents.value_or(QList<QVariantMap>{})) {
        ProjectUserCandidate candidate;
        candidate.uid = user.value(QStringLiteral("uid")).toString();
        // A candidate is chosen and invited by uid, so an entry without one is of no use to the
        // caller.
        if (candidate.uid.isEmpty())
            continue;
        candidate.displayName = user.value(QStringLiteral("displayName")).toString();
        if (candidate.displayName.isEmpty())
            candidate.displayName = QStringLiteral("User");
        candidate.email = user.value(QStringLiteral("email")).toString();
        if (candidate.email.isEmpty())
            candidate.email = address;
        candidates.append(candidate);
    }
    // Plain string comparison goes by character code, so "Zoe" comes before "adam".
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ProjectUserCandidate& a, const ProjectUserCandidate& b) {
                         return a.displayName < b.displayName;
                     });
    co_return candidates;
}

// Finds an invitation that a new one would duplicate. The uids must agree, and nullopt equals only
// nullopt: a pending invitation to the bare address does not count as a duplicate of one for
// account u1 at that address. The address must come in normalized, and nullopt is also the answer
// when the page could not be read.
QCoro::Task<std::optional<ProjectInvitationModel>>
ControllerProjectCollaboration::findPendingInvite(QString email, std::optional<QString> inviteeUid, QString projectId)
{
    // Pinned to the project: the sender may read only what was sent for it.
    QList<QueryCondition> conditions = incomingConditions(email);
    conditions.append({QStringLiteral("projectId"), projectId});
    auto reading = invitationsPage(conditions);
    const std::optional<FirestorePageResult> page = co_await reading;
    if (!page)
        co_return std::nullopt;
    for (const QVariantMap& document : page->documents) {
        const ProjectInvitationModel invitation = ProjectInvitationModel::fromMap(document);
        if (invitation.projectId != projectId || invitation.status != ProjectInvitationStatus::pending)
            continue;
        if (invitation.inviteeUid == inviteeUid)
            co_return invitation;
    }
    co_return std::nullopt;
}

// The tests that need no request come first, then the directory lookup, then the search for a
// pending invitation, and the write comes last. Each refusal before the write leaves the store as
// it was.
QCoro::Task<std::optional<QString>> ControllerProjectCollaboration::inviteMember(QString email,
                                                                                 std::optional<QString> selectedUid,
                                                                                 ProjectModel project, ProjectRole role)
{
    const Caller who = caller();
    if (who.uid.isEmpty())
        co_return QStringLiteral("Not signed in");
    const QString inviterName = who.displayName.isEmpty() ? QStringLiteral("Someone") : who.displayName;
    if (project.roleForMember(who.uid) != ProjectRole::owner)
        co_return QStringLiteral("Only the project owner can invite members");
    const QString address = normalizeProjectEmail(email);
    if (address.isEmpty() || !hasAtSign(address))
        co_return QStringLiteral("Enter a valid email address");

    // Has to be taken before the first suspension, while the controller surely exists. Both
    // lookups below are followed by a test of it, since the code after them uses members again.
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto looking = lookupUsersByEmail(address, project.uid);
    const QList<ProjectUserCandidate> found = co_await looking;
    if (!alive)
        co_return QStringLiteral("Could not send invitation");
    if (found.size() > 1 && !selectedUid)
        co_return QString::fromUtf8("Multiple accounts use this email \u2014 select a user");
    // The choice may have been made for an address that was edited since, so it has to be among
    // the accounts found for the present one.
    if (selectedUid && std::none_of(found.cbegin(), found.cend(), [&](const ProjectUserCandidate& candidate) {
            return candidate.uid == *selectedUid;
        }))
        co_return QStringLiteral("Selected user does not match this email");

    // An explicit choice wins, and a single match is taken without asking. With no match the uid
    // stays empty, the invitation is bound to the address alone, and isInvitee later asks for a
    // verified email instead of a uid.
    std::optional<QString> inviteeUid = selectedUid;
    if (!inviteeUid && found.size() == 1)
        inviteeUid = found.first().uid;
    if (inviteeUid && project.memberUids.contains(*inviteeUid)) {
        QString name = QStringLiteral("This user");
        for (const ProjectUserCandidate& candidate : found)
            if (candidate.uid == *inviteeUid)
                name = candidate.displayName;
        co_return name + QStringLiteral(" is already a member");
    }

    auto searching = findPendingInvite(address, inviteeUid, project.uid);
    const std::optional<ProjectInvitationModel> existing = co_await searching;
    if (!alive)
        co_return QStringLiteral("Could not send invitation");
    if (existing)
        co_return inviteeUid ? QStringLiteral("This user already has a pending invitation")
                             : address + QStringLiteral(" already has a pending invitation");

    ProjectInvitationModel invitation;
    // The id is fixed before the write because it also names the document. Accepting, rejecting
    // and cancelling later address the invitation by this uid.
    invitation.uid = m_deps.session ? m_deps.session->newInvitationId()
                                    : QUuid::createUuid().toString(QUuid::WithoutBraces);
    invitation.projectId = project.uid;
    invitation.projectName = project.name;
    invitation.inviterUid = who.uid;
    invitation.inviterName = inviterName;
    invitation.inviteeEmail = address;
    invitation.inviteeUid = inviteeUid;
    invitation.role = role;
    invitation.status = ProjectInvitationStatus::pending;
    invitation.createdAt = AppClock::instance().nowUtc().toLocalTime();
    invitation.updatedAt = invitation.createdAt;
    auto writing = CRUDFirestore::setDocument(ProjectInvitationModel::collection, invitation.toMap(),
                                              invitation.uid);
    const std::optional<QString> written = co_await writing;
    // setDocument signals failure by an empty optional; the value itself is not needed here.
    if (!written)
        co_return QStringLiteral("Could not send invitation");
    if (m_deps.messages)
        m_deps.messages->inviteSent(projectRoleText(role));
    // Only an account can be notified, so an invitation to a bare address skips this. It comes
    // after the write, and its result is not looked at: the invitation stands either way.
    if (inviteeUid && m_deps.messages) {
        const QString text = inviterName + QStringLiteral(" invited you to \"") + project.name +
                             QStringLiteral("\" as ") + projectRoleLabel(role);
        auto notifying = m_deps.messages->sendNotification(*inviteeUid, text);
        co_await notifying;
    }
    co_return std::nullopt;
}

// --- Answering ---------------------------------------------------------------

bool ControllerProjectCollaboration::joinChangesProject(const ProjectInvitationModel& invitation, const QString& uid,
                                                        const ProjectModel& project)
{
    // Tells whether accepting has anything to write on the project. A newcomer always does, an
    // existing member only when taking over ownership. A viewer who accepts an editor invitation
    // gets false: the stored role stays, and only the invitation is marked as accepted.
    if (!project.memberUids.contains(uid))
        return true;
    return invitation.role == ProjectRole::owner && !project.isOwner(uid);
}

// Returns the project as it was read before the join, not as it is afterwards; acceptInvitation
// needs that earlier state for its cleanup test and its fallback. nullopt covers an unreadable
// project as well as a failed commit, and in both cases the invitation has to go back into the
// list.
QCoro::Task<std::optional<ProjectModel>>
ControllerProjectCollaboration::applyInvitationJoin(ProjectInvitationModel invitation, QString uid, QDateTime time)
{
    // The project as it stands now: an owner invitation hands the project over
    // from its current owner, who need not be the one who invited.
    auto reading = CRUDFirestore::getDocument(projectsCollection, invitation.projectId);
    const std::optional<QVariantMap> document = co_await reading;
    if (!document)
        co_return std::nullopt;
    const ProjectModel project = ProjectModel::fromMap(*document);
    // The join and the answer go together, so neither stands without the other.
    WriteBatch batch;
    const bool member = project.memberUids.contains(uid);
    // Where this is false, the batch holds nothing but the answer to the invitation.
    if (joinChangesProject(invitation, uid, project))
        batch.update(documentPathOf(projectsCollection, invitation.projectId),
                     projectJoinUpdateData(project.ownerUid, invitation.uid, invitation.role, uid, time, member));
    // Storing the uid binds an invitation sent to a bare address to the account that accepted it.
    batch.update(documentPathOf(ProjectInvitationModel::collection, invitation.uid),
                 {{QStringLiteral("status"), QStringLiteral("accepted")},
                  {QStringLiteral("inviteeUid"), uid},
                  {QStringLiteral("updatedAt"), time}});
    auto committing = CRUDFirestore::commitBatch(batch);
    if (!co_await committing)
        co_return std::nullopt;
    co_return project;
}

// Reconstructs the joined project without asking the store. If a owns the project and b accepts an
// owner invitation, the members become a and b, the roles a "edit" and b "owner", and ownerUid b.
// The given project may already contain the join: the member is not added twice.
ProjectModel ControllerProjectCollaboration::projectWithAcceptedJoin(const ProjectInvitationModel& invitation,
                                                                     const QString& uid, const QDateTime& time,
                                                                     const ProjectModel& project)
{
    QStringList members = project.memberUids;
    if (!members.contains(uid))
        members.append(uid);
    QMap<QString, QString> roles = project.memberRoles;
    ProjectModel::Changes changes;
    changes.memberUids = members;
    changes.updatedAt = time.toUTC();
    if (invitation.role == ProjectRole::owner) {
        roles.insert(uid, QStringLiteral("owner"));
        // If the given project already names this uid as owner, both uid arguments are equal, and
        // the order of inserts in the helper keeps the role at owner.
        changes.memberRoles = projectMemberRolesAfterOwnershipTransfer(roles, uid, project.ownerUid);
        changes.ownerUid = uid;
    } else {
        roles.insert(uid, projectRoleText(invitation.role));
        changes.memberRoles = roles;
    }
    return project.copyWith(changes);
}

// The result tells whether the join was committed. Reading the project back, notifying and opening
// the workspace come after that and no longer change it. The caller needs an email address even
// when the invitation names their uid.
QCoro::Task<bool> ControllerProjectCollaboration::acceptInvitation(ProjectInvitationModel invitation)
{
    const Caller who = caller();
    if (who.uid.isEmpty() || who.email.trimmed().isEmpty() || !isInvitee(invitation, who))
        co_return false;
    const LifetimeGuard::Token alive = m_lifetime.token();
    const QDateTime time = AppClock::instance().nowUtc();
    // Takes the entry out of the list at once instead of after the commit; the failure branch
    // below puts it back.
    removePendingInvitationLocally(invitation.uid);

    auto joining = applyInvitationJoin(invitation, who.uid, time);
    const std::optional<ProjectModel> before = co_await joining;
    // With the controller gone, members are out of reach, and all that can still be done is to
    // report how the commit went.
    if (!alive)
        co_return before.has_value();
    if (!before) {
        restorePendingInvitationLocally(invitation);
        co_return false;
    }

    if (m_deps.messages)
        m_deps.messages->inviteJoined(projectRoleText(invitation.role));
    // Runs the same test on the same earlier project as the batch did, so the field is deleted
    // exactly when the batch wrote it. Testing the joined project instead would give false and
    // leave it behind. The cleanup runs detached, and the join does not wait for it.
    if (joinChangesProject(invitation, who.uid, *before))
        GuardedScope::start(updateProjectDocument(invitation.projectId,
                                                  {{QStringLiteral("joinInvitationId"), fv::deleteField()}}));
    auto reading = CRUDFirestore::getDocument(projectsCollection, invitation.projectId);
    const std::optional<QVariantMap> document = co_await reading;
    // The join is already in the store, so the answer is true although the local steps are
    // dropped.
    if (!alive)
        co_return true;
    if (document) {
        const ProjectModel project = ProjectModel::fromMap(*document);
        // The project read back replaces the local one first, so that the dashboard and the
        // workspace opened below work from the joined state.
        upsertProjectLocally(project);
        if (m_deps.messages) {
            const QString name = who.displayName.isEmpty() ? QStringLiteral("A user") : who.displayName;
            auto notifying = m_deps.messages->sendNotification(invitation.inviterUid,
                                                               name + QStringLiteral(" joined \"") + project.name +
                                                                   QStringLiteral("\""));
            co_await notifying;
        }
        if (m_deps.projects) {
            m_deps.projects->reloadDashboard();
            auto opening = m_deps.projects->openJoinedWorkspace(who.uid, project);
            co_await opening;
        }
    } else {
        // Unreadable right after the join: the picture of the join over the
        // project as it was read for it.
        const std::optional<ProjectModel> selected =
            m_deps.session ? m_deps.session->selectedProject() : std::nullopt;
        // Prefers the project the session has selected, but only if it is the one joined. Without
        // the uid test, the membership would be laid over whichever project happens to be open.
        const ProjectModel base = selected && selected->uid == invitation.projectId ? *selected : *before;
        upsertProjectLocally(projectWithAcceptedJoin(invitation, who.uid, time, base));
        if (m_deps.projects)
            m_deps.projects->reloadDashboard();
    }
    co_return true;
}

// Has the same entry conditions as accepting, but changes a single document, so a plain update
// does in place of a batch.
QCoro::Task<bool> ControllerProjectCollaboration::rejectInvitation(ProjectInvitationModel invitation)
{
    const Caller who = caller();
    if (who.uid.isEmpty() || who.email.trimmed().isEmpty() || !isInvitee(invitation, who))
        co_return false;
    const LifetimeGuard::Token alive = m_lifetime.token();
    removePendingInvitationLocally(invitation.uid);
    // As with accepting, the uid is stored so that an invitation to a bare address records which
    // account answered it.
    QVariantMap fields{{QStringLiteral("status"), QStringLiteral("rejected")},
                       {QStringLiteral("inviteeUid"), who.uid},
                       {QStringLiteral("updatedAt"), AppClock::instance().nowUtc()}};
    auto writing = CRUDFirestore::updateDocument(ProjectInvitationModel::collection, fields, invitation.uid);
    const bool ok = co_await writing;
    // The token guards only the list; the outcome of the write is returned whether or not the
    // controller still exists.
    if (!ok && alive)
        restorePendingInvitationLocally(invitation);
    co_return ok;
}

// The invitation is a reference to the caller's object, which is edited in place and used again
// after the write. It must stay alive until the task has finished.
QCoro::Task<std::optional<QString>> ControllerProjectCollaboration::cancelInvitation(ProjectInvitationModel& invitation,
                                                                                     ProjectModel project)
{
    const Caller who = caller();
    if (who.uid.isEmpty())
        co_return QStringLiteral("Not signed in");
    if (project.roleForMember(who.uid) != ProjectRole::owner)
        co_return QStringLiteral("Only the project owner can cancel invitations");
    // Ownership was checked against the given project, so the invitation has to belong to that
    // same project for the check to mean anything.
    if (invitation.projectId != project.uid)
        co_return QStringLiteral("Invitation not found");
    if (invitation.status != ProjectInvitationStatus::pending)
        co_return QStringLiteral("Invitation is no longer pending");
    const ProjectInvitationStatus previous = invitation.status;
    const QDateTime now = AppClock::instance().nowUtc();
    // Set before the write, so the caller's object reads as cancelled while the request is under
    // way; a failed write returns it to pending.
    invitation.status = ProjectInvitationStatus::cancelled;
    invitation.updatedAt = now.toLocalTime();
    QVariantMap fields{{QStringLiteral("status"), QStringLiteral("cancelled")}, {QStringLiteral("updatedAt"), now}};
    const QString id = invitation.uid;
    auto writing = CRUDFirestore::updateDocument(ProjectInvitationModel::collection, fields, id);
    if (co_await writing)
        co_return std::nullopt;
    invitation.status = previous;
    co_return QStringLiteral("Could not cancel invitation");
}

// --- Members -----------------------------------------------------------------

QCoro::Task<QList<ProjectInvitationModel>> ControllerProjectCollaboration::loadProjectPendingInvitations(QString projectId)
{
    // The status is left out of the query, so answered invitations come back too and are dropped
    // below. The result can thus be shorter than the page read, and it is also empty when the page
    // could not be read.
    const QList<QueryCondition> conditions{{QStringLiteral("type"), ProjectInvitationModel::type},
                                           {QStringLiteral("projectId"), projectId}};
    auto reading = invitationsPage(conditions);
    const std::optional<FirestorePageResult> page = co_await reading;
    QList<ProjectInvitationModel> pending;
    if (!page)
        co_return pending;
    for (const QVariantMap& document : page->documents) {
        ProjectInvitationModel invitation = ProjectInvitationModel::fromMap(document);
        if (invitation.status == ProjectInvitationStatus::pending)
            pending.append(invitation);
    }
    sortNewestFirst(pending);
    co_return pending;
}

QCoro::Task<std::optional<ProjectModel>> ControllerProjectCollaboration::loadCurrentProject(QString projectId)
{
    if (projectId.isEmpty())
        co_return std::nullopt;
    auto reading = CRUDFirestore::getDocument(projectsCollection, projectId);
    const std::optional<QVariantMap> document = co_await reading;
    // An empty document counts as a missing one, so the caller gets nullopt and not a model built
    // from no fields.
    if (!document || document->isEmpty())
        co_return std::nullopt;
    co_return ProjectModel::fromMap(*document);
}

// The project's member list decides who appears, and the profiles only fill in details. A member
// without a profile, or with no directory present, still gets a row, named "User" and with an
// empty email.
QCoro::Task<QList<ProjectMemberInfo>> ControllerProjectCollaboration::loadProjectMembers(ProjectModel project)
{
    QHash<QString, QVariantMap> profiles;
    if (m_deps.directory) {
        auto reading = m_deps.directory->memberProfiles(project.uid);
        const std::optional<QList<QVariantMap>> read = co_await reading;
        // Keyed by uid so each member below is a direct lookup; if a uid occurs twice, the later
        // profile replaces the earlier one.
        for (const QVariantMap& profile : read.value_or(QList<QVariantMap>{}))
            profiles.insert(profile.value(QStringLiteral("uid")).toString(), profile);
    }
    QList<ProjectMemberInfo> members;
    for (const QString& uid : project.memberUids) {
        const QVariantMap profile = profiles.value(uid);
        ProjectMemberInfo row;
        row.uid = uid;
        row.displayName = profile.value(QStringLiteral("displayName")).toString();
        if (row.displayName.isEmpty())
            row.displayName = QStringLiteral("User");
        row.email = profile.value(QStringLiteral("email")).toString();
        row.role = project.roleForMember(uid);
        members.append(row);
    }
    // Puts the owner first and sorts the rest by name: owner Zed, then Amy, then Bob. Names are
    // compared only when both rows agree on ownership, which keeps the ordering consistent for the
    // sort.
    std::stable_sort(members.begin(), members.end(), [](const ProjectMemberInfo& a, const ProjectMemberInfo& b) {
        const bool aOwner = a.role == ProjectRole::owner;
        const bool bOwner = b.role == ProjectRole::owner;
        if (aOwner != bOwner)
            return aOwner;
        return a.displayName < b.displayName;
    });
    co_return members;
}

// The new roles are derived from the project passed in and written as one complete map, so that
// project has to be current: a role changed elsewhere since it was read would be overwritten. The
// same object is also what gets put back when the write fails.
QCoro::Task<std::optional<QString>> ControllerProjectCollaboration::updateMemberRole(QString memberUid, ProjectRole role,
                                                                                     ProjectModel project)
{
    const Caller who = caller();
    if (who.uid.isEmpty())
        co_return QStringLiteral("Not signed in");
    if (project.roleForMember(who.uid) != ProjectRole::owner)
        co_return QStringLiteral("Only the project owner can change roles");
    if (!project.memberUids.contains(memberUid))
        co_return QStringLiteral("Member not found");
    const QDateTime now = AppClock::instance().nowUtc();
    // Naming a new owner is a transfer. The owner field and both changed roles travel in one
    // update, so the document never names one owner while its roles show another.
    if (role == ProjectRole::owner) {
        if (memberUid == project.ownerUid)
            co_return QStringLiteral("Already the owner");
        const QMap<QString, QString> roles =
            projectMemberRolesAfterOwnershipTransfer(project.memberRoles, memberUid, project.ownerUid);
        // Designated initializers must follow the order in which Changes declares its fields, so a
        // field added here has to take its declared place.
        upsertProjectLocally(project.copyWith({.memberRoles = roles, .ownerUid = memberUid, .updatedAt = now}));
        auto writing = updateProjectDocument(project.uid, {{QStringLiteral("ownerUid"), memberUid},
                                                           {QStringLiteral("memberRoles"), rolesMap(roles)},
                                                           {QStringLiteral("updatedAt"), now}});
        if (co_await writing)
            co_return std::nullopt;
        upsertProjectLocally(project);
        co_return QStringLiteral("Could not transfer ownership");
    }
    // The owner gives up the role only through a transfer to someone else. Allowing it here would
    // leave ownerUid pointing at a member whose role says otherwise.
    if (project.isOwner(memberUid))
        co_return QStringLiteral("The project owner role cannot be changed");
    QMap<QString, QString> roles = project.memberRoles;
    roles.insert(memberUid, projectRoleText(role));
    upsertProjectLocally(project.copyWith({.memberRoles = roles, .updatedAt = now}));
    auto writing = updateProjectDocument(project.uid, {{QStringLiteral("memberRoles"), rolesMap(roles)},
                                                       {QStringLiteral("updatedAt"), now}});
    if (co_await writing)
        co_return std::nullopt;
    upsertProjectLocally(project);
    co_return QStringLiteral("Could not update role");
}

// Covers two actions, told apart by whether the member is the caller. Member m may remove m, which
// is leaving; owner o may remove m; m may not remove n, and o may not remove o.
QCoro::Task<std::optional<QString>> ControllerProjectCollaboration::removeMember(QString memberUid, ProjectModel project)
{
    const Caller who = caller();
    if (who.uid.isEmpty())
        co_return QStringLiteral("Not signed in");
    const bool callerIsOwner = project.isOwner(who.uid);
    const bool leaving = memberUid == who.uid;
    if (leaving && callerIsOwner)
        co_return QStringLiteral("Project owners cannot leave this project");
    if (!leaving && !callerIsOwner)
        co_return QStringLiteral("Only the project owner can remove members");
    if (!leaving && project.isOwner(memberUid))
        co_return QStringLiteral("Cannot remove the project owner");
    const QDateTime now = AppClock::instance().nowUtc();
    QMap<QString, QString> roles = project.memberRoles;
    roles.remove(memberUid);
    QStringList members = project.memberUids;
    members.removeAll(memberUid);
    // Shows the project without the member before the request is made; the untouched parameter is
    // the copy to return to on failure.
    upsertProjectLocally(project.copyWith({.memberRoles = roles, .memberUids = members, .updatedAt = now}));
    // Starting from unsupported sends a controller without a directory down the same path as a
    // backend that lacks the endpoint. Any other result but removed counts as failure and does not
    // lead to the direct write.
    CollaborationDirectory::Removal removal = CollaborationDirectory::Removal::unsupported;
    if (m_deps.directory) {
        auto removing = m_deps.directory->removeMember(project.uid, memberUid);
        removal = co_await removing;
    }
    bool removed = removal == CollaborationDirectory::Removal::removed;
    // A backend without the removal endpoint (a deployment of an older
    // release) still lets the owner take the member out of the project's
    // document; the store's rules decide, as before the endpoint existed.
    if (removal == CollaborationDirectory::Removal::unsupported) {
        // The member is taken out of the array by value, so additions made meanwhile survive,
        // while the roles are written as a complete map from the given project.
        auto writing = updateProjectDocument(project.uid, {{QStringLiteral("memberUids"), fv::arrayRemove({memberUid})},
                                                           {QStringLiteral("memberRoles"), rolesMap(roles)},
                                                           {QStringLiteral("updatedAt"), now}});
        removed = co_await writing;
    }
    if (!removed) {
        upsertProjectLocally(project);
        co_return QStringLiteral("Could not remove member");
    }
    // An owner who removes somebody keeps the project, but a member who left no longer belongs to
    // it, so only leaving calls for a new dashboard.
    if (leaving && m_deps.projects)
        m_deps.projects->reloadDashboard();
    co_return std::nullopt;
}

// --- Incoming invitations ----------------------------------------------------

QCoro::Task<void> ControllerProjectCollaboration::loadPendingInvitationsPage(bool forPagination, bool refresh)
{
    // A first load marks itself with m_isLoadingPendingInvitations; a further page leaves that
    // flag alone, as loadMorePendingInvitations keeps its own. Both stop while a first load is
    // running.
    if (m_isLoadingPendingInvitations || (forPagination && !m_hasMorePendingInvitations))
        co_return;
    const Caller who = caller();
    const QString email = normalizeProjectEmail(who.email);
    if (who.uid.isEmpty() || email.isEmpty())
        co_return;
    // Dropping the cursor makes the query start from the top. Without refresh the cursor is used
    // as it stands, so the call continues after the last page read.
    if (refresh) {
        m_pendingInvitations.clear();
        m_hasMorePendingInvitations = false;
        m_pendingInvitationsCursor.reset();
    }
    // Set only after the early returns above, which would otherwise leave the flag on with nothing
    // to clear it.
    if (!forPagination) {
        m_isLoadingPendingInvitations = true;
        Q_EMIT changed();
    }
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto reading = invitationsPage(incomingConditions(email), m_pendingInvitationsCursor);
    const std::optional<FirestorePageResult> page = co_await reading;
    if (!alive)
        co_return;
    // A failed read leaves the list and the cursor as they are, so the next attempt asks for the
    // same page.
    if (!page) {
        qCWarning(lcProject).noquote() << QStringLiteral("ControllerProjectCollaboration.loadPendingInvitationsPage: ") +
                                 QStringLiteral("the page could not be read");
    } else if (page->documents.isEmpty()) {
        m_hasMorePendingInvitations = false;
    } else {
        for (const ProjectInvitationModel& invitation : mapIncomingInvitations(page->documents, who.uid)) {
            // An invitation can already be held, for example after restorePendingInvitationLocally
            // put it back, and must not be listed twice.
            const bool known = std::any_of(m_pendingInvitations.cbegin(), m_pendingInvitations.cend(),
                                           [&](const ProjectInvitationModel& held) { return held.uid == invitation.uid; });
            if (!known)
                m_pendingInvitations.append(invitation);
        }
        m_pendingInvitationsCursor = page->lastDocument;
        // Counts the documents read, not the invitations kept. With a page size of 3, three
        // documents of which one is for another account add two entries, yet more may follow. If
        // the last page is exactly full, one further read comes back empty and clears the flag.
        m_hasMorePendingInvitations = page->documents.size() == invitationPageSize;
    }
    if (!forPagination)
        m_isLoadingPendingInvitations = false;
    Q_EMIT changed();
}

// Wraps the paging call with its own busy flag, so that repeated requests while a page is on its
// way return at once instead of reading the same page again.
QCoro::Task<void> ControllerProjectCollaboration::loadMorePendingInvitations()
{
    if (m_isLoadingPendingInvitations || m_isLoadingMorePendingInvitations || !m_hasMorePendingInvitations)
        co_return;
    m_isLoadingMorePendingInvitations = true;
    Q_EMIT changed();
    const LifetimeGuard::Token alive = m_lifetime.token();
    // The flag is cleared on every way out, also when the page fails.
    struct Clear {
        ControllerProjectCollaboration* self;
        LifetimeGuard::Token alive;
        // Runs when the coroutine frame goes, which can be after the controller is gone. It
        // therefore asks its own copy of the token before using self.
        ~Clear()
        {
            if (!alive)
                return;
            self->m_isLoadingMorePendingInvitations = false;
            Q_EMIT self->changed();
        }
    } clear{this, alive};
    auto loading = loadPendingInvitationsPage(true);
    // Awaited inside this scope so that clear lives until the page is in; otherwise the flag would
    // drop while the load is still running.
    co_await loading;
}

// Returns the list to its state before any load. The badge is left alone here; cancelStreams is
// what clears it.
void ControllerProjectCollaboration::resetPendingInvitationsList()
{
    m_pendingInvitations.clear();
    m_isLoadingPendingInvitations = false;
    m_isLoadingMorePendingInvitations = false;
    m_hasMorePendingInvitations = false;
    m_pendingInvitationsCursor.reset();
    Q_EMIT changed();
}

void ControllerProjectCollaboration::watchPendingInvitationBadge()
{
    const Caller who = caller();
    const QString email = normalizeProjectEmail(who.email);
    if (who.uid.isEmpty() || email.isEmpty())
        return;
    // The former subscription ends before the new one starts, so two callbacks never compete for
    // the badge.
    m_badgeSubscription.reset();
    CRUDFirestore::ConditionStreamOptions options;
    options.orderByField = QStringLiteral("createdAt");
    options.isDescending = true;
    // The badge is a yes or no, decided from the newest matching invitation alone, so no more than
    // one document is streamed.
    options.limit = 1;
    // The uid is fixed for the life of the subscription; after a change of account this method has
    // to be called again.
    const QString uid = who.uid;
    m_badgeSubscription = CRUDFirestore::streamDocumentsConditions(
        ProjectInvitationModel::collection, incomingConditions(email), options,
        [this, uid](const QList<QVariantMap>& documents) {
            const bool pending = !mapIncomingInvitations(documents, uid).isEmpty();
            // The stream also reports changes that leave the answer the same, and those should not
            // cause a redraw.
            if (pending == m_hasPendingInvitationBadge)
                return;
            m_hasPendingInvitationBadge = pending;
            Q_EMIT changed();
        },
        [](const CRUDFirestore::StoreError& error) {
            // An error is only logged, and the badge keeps the last value it had.
            qCWarning(lcProject).noquote() << QStringLiteral("ControllerProjectCollaboration.watchPendingInvitationBadge: ") +
                                     error.toString();
        },
        this);
}

// The subscription goes first, so that no later document can set the badge again. The flag is
// cleared before the reset because the changed() emitted there announces both.
void ControllerProjectCollaboration::cancelStreams()
{
    m_badgeSubscription.reset();
    m_hasPendingInvitationBadge = false;
    resetPendingInvitationsList();
}

// An invitation that is not in the loaded pages is no error: nothing changes and no signal is
// sent.
void ControllerProjectCollaboration::removePendingInvitationLocally(const QString& invitationId)
{
    const auto it = std::find_if(m_pendingInvitations.begin(), m_pendingInvitations.end(),
                                 [&](const ProjectInvitationModel& held) { return held.uid == invitationId; });
    if (it == m_pendingInvitations.end())
        return;
    m_pendingInvitations.erase(it);
    Q_EMIT changed();
}

// Undoes removePendingInvitationLocally after a failed answer. A page loaded in the meantime may
// have brought the invitation back already, hence the search first.
void ControllerProjectCollaboration::restorePendingInvitationLocally(const ProjectInvitationModel& invitation)
{
    if (std::any_of(m_pendingInvitations.cbegin(), m_pendingInvitations.cend(),
                    [&](const ProjectInvitationModel& held) { return held.uid == invitation.uid; }))
        return;
    m_pendingInvitations.prepend(invitation);
    // The former position is not remembered; sorting by creation time finds the place again.
    sortNewestFirst(m_pendingInvitations);
    Q_EMIT changed();
}
