#include "firebase/functions/handlers/project_sharing_handlers.h"

#include "firebase/functions/callable_endpoint_server.h"
#include "firebase/functions/callable_error.h"
#include "firebase/common/mail_outbox.h"
#include "firebase/rules/chat_rules.h"
#include "firebase/rules/local_rules.h"
#include "firebase/rules/project_rules.h"

#include "orvane/platform/firebase/document_store.h"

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

QVariantMap publicProfile(const QString& uid, const QVariantMap& user)
{
    const QVariantMap provider = user.value(QStringLiteral("userProvider")).toMap();
    return {{QStringLiteral("uid"), uid},
            {QStringLiteral("displayName"), provider.value(QStringLiteral("displayName")).toString()},
            {QStringLiteral("photoUrl"), provider.value(QStringLiteral("photoUrl")).toString()},
            {QStringLiteral("email"), provider.value(QStringLiteral("email")).toString()}};
}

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
    const QString email = textArgument(call.data, "email").trimmed().toLower();
    if (!MailOutbox::isMailAddress(email))
        throw sharingRefusal("INVALID_ARGUMENT", "Enter a valid email address.");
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
    for (const QVariant& member : project.value(QStringLiteral("memberUids")).toList()) {
        const QString memberUid = member.toString();
        if (memberUid.isEmpty() || memberUid.contains(QLatin1Char('/')))
            continue;
        auto reading = context.serviceStore->getDocument(documentPathOf(sharingUsersCollection, memberUid));
        const StoreResult<DocumentSnapshot> user = co_await reading;
        if (!user)
            throw storeFailure("projectMemberProfiles", user.error());
        members.append(publicProfile(memberUid, user.value().exists ? user.value().data : QVariantMap()));
    }
    co_return QVariantMap{{QStringLiteral("members"), members}};
}

} // namespace

void installProjectSharingHandlers(CallableEndpointServer& server, const EndpointContext& context)
{
    server.setHandler(QStringLiteral("lookup-project-users-by-email"),
                      [context](CallableCall call) { return lookupProjectUsersByEmail(context, std::move(call)); });
    server.setHandler(QStringLiteral("project-member-profiles"),
                      [context](CallableCall call) { return projectMemberProfiles(context, std::move(call)); });
}

} // namespace orvane::platform::firebase
