/*
 * Answers three project calls: finding accounts by address, naming the members, and taking a
 * member out. Each handler starts from the signed-in uid, loads the project through readProject
 * and tests that uid against it before it touches other users' data. The two lookups only read,
 * and pass user documents through publicProfile. The removal writes in a fixed order: membership
 * and invitations in one batch, then new download tokens, then the attachment addresses in chat
 * messages, which depend on those tokens.
 */
#include "firebase/functions/handlers/project_sharing_handlers.h"

#include "firebase/functions/callable_endpoint_server.h"
#include "firebase/functions/callable_error.h"
#include "firebase/common/mail_outbox.h"
#include "firebase/files/local_file_backend.h"
#include "firebase/rules/chat_rules.h"
#include "firebase/rules/local_rules.h"
#include "firebase/rules/project_rules.h"
#include "firebase/store/local_document_backend.h"

#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/file_store.h"
#include "orvane/platform/firebase/write_batch.h"

#include <QDebug>
#include <QRegularExpression>

namespace orvane::platform::firebase {

namespace {

const QString sharingUsersCollection = QStringLiteral("Users");
const QString projects = QStringLiteral("Projects");
// More accounts on one address than a picker shows is not a lookup any more.
constexpr int maxAccountsPerAddress = 20;

CallableError sharingRefusal(const char* code, const char* message)
{
    return CallableError(QString::fromLatin1(code), QString::fromUtf8(message));
}

// Builds the reply from named fields instead of filtering the user document, so a field added to
// that document later is not sent out by itself. Text that is missing becomes an empty string; an
// empty user map thus gives the uid and three empty texts.
QVariantMap publicProfile(const QString& uid, const QVariantMap& user)
{
    const QVariantMap provider = user.value(QStringLiteral("userProvider")).toMap();
    return {{QStringLiteral("uid"), uid},
            {QStringLiteral("displayName"), provider.value(QStringLiteral("displayName")).toString()},
            {QStringLiteral("photoUrl"), provider.value(QStringLiteral("photoUrl")).toString()},
            {QStringLiteral("email"), provider.value(QStringLiteral("email")).toString()}};
}

// Loads the project but does not judge the caller: each handler must test ownership or membership
// on the returned data itself. The endpoint name is kept as a bare pointer across the suspension,
// so it has to be a string that outlives the call, such as a literal.
QCoro::Task<QVariantMap> readProject(EndpointContext context, QString projectId, const char* endpoint)
{
    if (projectId.isEmpty() || projectId.contains(QLatin1Char('/')))
        throw sharingRefusal("INVALID_ARGUMENT", "Unknown project.");
    auto reading = context.serviceStore->getDocument(documentPathOf(projects, projectId));
    const StoreResult<DocumentSnapshot> project = co_await reading;
    if (!project)
        throw storeFailure(endpoint, project.error());
    // A missing project and someone else's answer alike.
    if (!project.value().exists)
        throw sharingRefusal("PERMISSION_DENIED", "You do not have access to this project.");
    co_return project.value().data;
}

QCoro::Task<QVariant> lookupProjectUsersByEmail(EndpointContext context, CallableCall call)
{
    const QString uid = requireCaller(call, QStringLiteral("Sign in to invite people."));
    // The query below compares text exactly, so the address is brought to trimmed lower case
    // first; the same form is compared with the verified address afterwards.
    const QString email = textArgument(call.data, "email").trimmed().toLower();
    if (!MailOutbox::isMailAddress(email))
        throw sharingRefusal("INVALID_ARGUMENT", "Enter a valid email address.");
    // The ownership test comes before the user query, so someone who does not own the project
    // learns nothing about who holds an address.
    auto loading = readProject(context, textArgument(call.data, "projectId"), "lookupProjectUsersByEmail");
    const QVariantMap project = co_await loading;
    if (!platform::firebase::rules::isProjectOwner(project, uid))
        throw sharingRefusal("PERMISSION_DENIED", "You do not have access to this project.");

    Query holders(sharingUsersCollection);
    holders.where(QStringLiteral("userProvider.email"), FilterOperator::Equal, email).limitTo(maxAccountsPerAddress);
    auto querying = context.serviceStore->runQuery(holders);
    const StoreResult<platform::firebase::QuerySnapshot> found = co_await querying;
    if (!found)
        throw storeFailure("lookupProjectUsersByEmail", found.error());
    QVariantList users;
    for (const DocumentSnapshot& user : found.value().documents) {
        // Only an address its holder proved: anyone may type any address into
        // their profile, and would then be offered to the inviter.
        if (platform::firebase::rules::verifiedEmailOf(&user.data) == email)
            users.append(publicProfile(user.id, user.data));
    }
    co_return QVariantMap{{QStringLiteral("users"), users}};
}

QCoro::Task<QVariant> projectMemberProfiles(EndpointContext context, CallableCall call)
{
    const QString uid = requireCaller(call, QStringLiteral("Sign in to see the project's members."));
    auto loading = readProject(context, textArgument(call.data, "projectId"), "projectMemberProfiles");
    const QVariantMap project = co_await loading;
    if (!platform::firebase::rules::isProjectMember(project, uid))
        throw sharingRefusal("PERMISSION_DENIED", "You do not have access to this project.");
    QVariantList members;
    // Members are read one at a time and keep the order of memberUids. A store failure on one of
    // them fails the whole call, while an entry that cannot be a document id is passed over.
    for (const QVariant& member : project.value(QStringLiteral("memberUids")).toList()) {
        const QString memberUid = member.toString();
        if (memberUid.isEmpty() || memberUid.contains(QLatin1Char('/')))
            continue;
        auto reading = context.serviceStore->getDocument(documentPathOf(sharingUsersCollection, memberUid));
        const StoreResult<DocumentSnapshot> user = co_await reading;
        if (!user)
            throw storeFailure("projectMemberProfiles", user.error());
        // A member whose user document is gone still gets a row, with the uid and empty texts, so
        // the list does not hide that they are in the project.
        members.append(publicProfile(memberUid, user.value().exists ? user.value().data : QVariantMap()));
    }
    co_return QVariantMap{{QStringLiteral("members"), members}};
}

const char* const removeMemberEndpoint = "removeProjectMember";
const QString sharingNotifications = QStringLiteral("Notifications");

// The member's invitations to the project that could still be accepted: those
// naming the member and those to an address the member has proved.
QCoro::Task<QStringList> pendingInvitationsOf(EndpointContext context, QString projectId, QString memberUid)
{
    auto readingUser = context.serviceStore->getDocument(documentPathOf(sharingUsersCollection, memberUid));
    const StoreResult<DocumentSnapshot> user = co_await readingUser;
    if (!user)
        throw storeFailure(removeMemberEndpoint, user.error());
    // Without a user document or a verified address this stays empty, and then invitations can
    // match by uid alone.
    const std::optional<QString> email =
        user.value().exists ? platform::firebase::rules::verifiedEmailOf(&user.value().data) : std::nullopt;

    // The store narrows by type, project and status; whom an invitation is for is decided in the
    // loop, because that is a choice between two fields.
    Query query(sharingNotifications);
    query.where(QStringLiteral("type"), FilterOperator::Equal, QStringLiteral("invitation"))
        .where(QStringLiteral("projectId"), FilterOperator::Equal, projectId)
        .where(QStringLiteral("status"), FilterOperator::Equal, QStringLiteral("pending"));
    auto querying = context.serviceStore->runQuery(query);
    const StoreResult<platform::firebase::QuerySnapshot> found = co_await querying;
    if (!found)
        throw storeFailure(removeMemberEndpoint, found.error());
    QStringList paths;
    for (const DocumentSnapshot& invitation : found.value().documents) {
        const QVariant invitee = invitation.data.value(QStringLiteral("inviteeUid"));
        const QString inviteeUid = invitee.isNull() ? QString() : invitee.toString();
        const QString address = invitation.data.value(QStringLiteral("inviteeEmail")).toString().trimmed().toLower();
        // The address counts only for invitations that name no uid. For member "u1", an invitation
        // with inviteeUid "u1" matches; one with an empty inviteeUid matches if its address is the
        // verified one; one with inviteeUid "u2" does not match, even with the same address.
        if (inviteeUid == memberUid || (inviteeUid.isEmpty() && email && !email->isEmpty() && address == *email))
            paths.append(invitation.path);
    }
    co_return paths;
}

// The project's chat messages keep the download addresses of their
// attachments: after the tokens changed they get the new ones, so the
// remaining members still open them. A message that cannot be renewed keeps
// its old address (its attachment still opens by its object path).
QCoro::Task<void> renewAttachmentAddresses(EndpointContext context, QString projectPath)
{
    // Renewal is an extra after the removal has been committed, so a missing store or a failed
    // listing ends it without an error and the removal still answers ok.
    if (!context.documentBackend || !context.serviceFiles)
        co_return;
    const StoreResult<QStringList> below = context.documentBackend->documentPathsBelow(projectPath);
    if (!below) {
        qWarning().noquote() << removeMemberEndpoint << "cannot list the project's messages:" << below.error().message;
        co_return;
    }
    for (const QString& path : below.value()) {
        const QStringList segments = path.split(QLatin1Char('/'));
        // A message path has the form Projects/id/Chats/id/Messages/id: six segments, with the
        // fixed names at indexes 2 and 4. Documents at other depths or in other collections below
        // the project are skipped.
        if (segments.size() != 6 || segments.at(2) != QLatin1String("Chats") || segments.at(4) != QLatin1String("Messages"))
            continue;
        auto reading = context.serviceStore->getDocument(path);
        const StoreResult<DocumentSnapshot> message = co_await reading;
        if (!message || !message.value().exists)
            continue;
        QVariantList attachments = message.value().data.value(QStringLiteral("attachments")).toList();
        bool renewed = false;
        // The entries are changed through the reference in a local copy of the list, and the whole
        // list is written back once per message. Attachments that fail or have no address keep
        // their entry, so one bad file does not hold up its neighbours.
        for (QVariant& entry : attachments) {
            QVariantMap attachment = entry.toMap();
            const QString objectPath = attachment.value(QStringLiteral("storagePath")).toString();
            if (objectPath.isEmpty() || attachment.value(QStringLiteral("storageUrl")).toString().isEmpty())
                continue;
            auto addressing = context.serviceFiles->getDownloadUrl(objectPath);
            const FileStoreResult<QString> address = co_await addressing;
            if (!address)
                continue;
            attachment.insert(QStringLiteral("storageUrl"), address.value());
            entry = attachment;
            renewed = true;
        }
        if (!renewed)
            continue;
        auto writing = context.serviceStore->updateDocument(path, {{QStringLiteral("attachments"), attachments}});
        if (const StoreResult<void> written = co_await writing; !written)
            qWarning().noquote() << removeMemberEndpoint << "cannot renew the addresses of" << path << written.error().message;
    }
}

// Takes a member out of a project: the owner removes another member, or a
// member who is not the owner leaves. In one batch the member loses the role
// and every invitation of theirs to the project that is still pending is
// cancelled, so none of them lets them back in; then the project's files get
// new download tokens, so addresses the member was given stop working (the
// project's messages get their attachments' new addresses).
QCoro::Task<QVariant> removeProjectMember(EndpointContext context, CallableCall call)
{
    const QString uid = requireCaller(call, QStringLiteral("Sign in to change the project's members."));
    const QString projectId = textArgument(call.data, "projectId");
    const QString memberUid = textArgument(call.data, "memberUid");
    static const QRegularExpression segment(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // This id also goes into a file store path below, so it is held to a narrower set of
    // characters than readProject asks for.
    if (!segment.match(projectId).hasMatch())
        throw sharingRefusal("INVALID_ARGUMENT", "Unknown project.");
    if (memberUid.isEmpty() || memberUid.contains(QLatin1Char('/')))
        throw sharingRefusal("INVALID_ARGUMENT", "Unknown member.");
    auto loading = readProject(context, projectId, removeMemberEndpoint);
    const QVariantMap project = co_await loading;
    // The two flags give four cases: an owner removing someone else and a non-owner leaving may go
    // on, while an owner leaving and a non-owner removing someone else are refused. For an owner,
    // a uid that is no longer in the project passes too, which lets the call be repeated after a
    // failed token renewal.
    const bool callerIsOwner = platform::firebase::rules::isProjectOwner(project, uid);
    const bool leaving = memberUid == uid;
    if (leaving && callerIsOwner)
        throw sharingRefusal("FAILED_PRECONDITION", "Project owners cannot leave this project");
    if (!leaving && !callerIsOwner)
        throw sharingRefusal("PERMISSION_DENIED", "Only the project owner can remove members");
    // Someone who is not in the project has nothing to leave (and must not
    // make the project's download addresses change).
    if (leaving && !platform::firebase::rules::isProjectMember(project, uid))
        throw sharingRefusal("PERMISSION_DENIED", "You do not have access to this project.");
    if (!leaving && platform::firebase::rules::isProjectOwner(project, memberUid))
        throw sharingRefusal("FAILED_PRECONDITION", "Cannot remove the project owner");

    // Both fields are rewritten whole from the project as read above. removeAll also drops
    // duplicates, so ["a", "b", "a"] without "a" becomes ["b"], and a member who is not listed
    // leaves the list as it was.
    QVariantList members = project.value(QStringLiteral("memberUids")).toList();
    members.removeAll(QVariant(memberUid));
    QVariantMap roles = project.value(QStringLiteral("memberRoles")).toMap();
    roles.remove(memberUid);
    const QDateTime now = context.now();

    // The invitations are looked up before the batch is built, so that the membership and their
    // cancellation can go into one commit and share one timestamp.
    auto searching = pendingInvitationsOf(context, projectId, memberUid);
    const QStringList invitations = co_await searching;
    WriteBatch batch;
    batch.update(documentPathOf(projects, projectId), {{QStringLiteral("memberUids"), members},
                                                       {QStringLiteral("memberRoles"), roles},
                                                       {QStringLiteral("updatedAt"), now}});
    for (const QString& invitation : invitations)
        batch.update(invitation, {{QStringLiteral("status"), QStringLiteral("cancelled")},
                                  {QStringLiteral("updatedAt"), now}});
    auto committing = context.serviceStore->commitBatch(batch);
    const StoreResult<void> committed = co_await committing;
    if (!committed)
        throw storeFailure(removeMemberEndpoint, committed.error());

    if (!context.fileBackend)
        throw CallableError(QStringLiteral("UNAVAILABLE"), QStringLiteral("The backend store is unavailable. Try again."));
    // Comes after the commit, so the stored project no longer lists the member when the new tokens
    // are made.
    const FileStoreResult<int> rotated = context.fileBackend->rotateDownloadTokens(projects + QLatin1Char('/') + projectId);
    if (!rotated) {
        // The member is out already; the caller may repeat the removal to
        // renew the tokens.
        qWarning().noquote() << removeMemberEndpoint << "file store failure:" << rotated.error().toString();
        throw CallableError(QStringLiteral("UNAVAILABLE"), QStringLiteral("The backend store is unavailable. Try again."));
    }
    // Must follow the rotation: getDownloadUrl is asked for each attachment's address again, and
    // before the rotation it would give the one about to stop working.
    auto renewing = renewAttachmentAddresses(context, documentPathOf(projects, projectId));
    co_await renewing;
    co_return QVariantMap{{QStringLiteral("ok"), true}, {QStringLiteral("cancelledInvitations"), int(invitations.size())}};
}

} // namespace

void installProjectSharingHandlers(CallableEndpointServer& server, const EndpointContext& context)
{
    server.setHandler(QStringLiteral("lookup-project-users-by-email"),
                      [context](CallableCall call) { return lookupProjectUsersByEmail(context, std::move(call)); });
    server.setHandler(QStringLiteral("project-member-profiles"),
                      [context](CallableCall call) { return projectMemberProfiles(context, std::move(call)); });
    server.setHandler(QStringLiteral("remove-project-member"),
                      [context](CallableCall call) { return removeProjectMember(context, std::move(call)); });
}

} // namespace orvane::platform::firebase
