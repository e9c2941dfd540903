/*
 * Passes the collaboration feature's requests to the backend services and reduces their replies to
 * simple outcomes. The two user lookups give a list, or none when the call fails, while removing a
 * member tells success, failure and a backend without that endpoint apart. Standard exceptions
 * from these three calls end here, so callers check the result instead. Notifications and the
 * invitations' analytics are handed straight on.
 */
#include "controller/project_collaboration_controller/collaboration_backend.h"

#include "controller/app_controllers/app_controllers.h"
#include "infra/analytics/product_analytics_helper.h"
#include "orvane/platform/coded_exception.h"
#include "remote/services/services.h"

#include <exception>

namespace {

// The list under `key` of an endpoint's reply; none when the call failed.
std::optional<QList<QVariantMap>> listedIn(const std::optional<QVariantMap>& reply, const char* key)
{
    // None and an empty list mean different things: none is a failed call, while a reply without
    // the key gives an empty list, that is, nobody found.
    if (!reply)
        return std::nullopt;
    QList<QVariantMap> out;
    // An entry that is not a map becomes an empty map instead of being dropped, so the result has
    // as many entries as the reply.
    for (const QVariant& entry : reply->value(QLatin1String(key)).toList())
        out.append(entry.toMap());
    return out;
}

} // namespace

QCoro::Task<std::optional<QList<QVariantMap>>> BackendCollaborationDirectory::lookupUsers(QString email,
                                                                                          QString projectId)
{
    Services::Map reply;
    try {
        auto calling = appContainer().read(backendServices).lookupProjectUsersByEmail(email, projectId);
        reply = co_await calling;
    } catch (const std::exception&) {
        // Makes the failure an empty reply, which the last step turns into none.
        reply.reset();
    }
    co_return listedIn(reply, "users");
}

QCoro::Task<std::optional<QList<QVariantMap>>> BackendCollaborationDirectory::memberProfiles(QString projectId)
{
    Services::Map reply;
    try {
        auto calling = appContainer().read(backendServices).projectMemberProfiles(projectId);
        reply = co_await calling;
    } catch (const std::exception&) {
        reply.reset();
    }
    co_return listedIn(reply, "members");
}

QCoro::Task<CollaborationDirectory::Removal> BackendCollaborationDirectory::removeMember(QString projectId,
                                                                                        QString memberUid)
{
    Services::Map reply;
    try {
        auto calling = appContainer().read(backendServices).removeProjectMember(projectId, memberUid);
        // Handlers are tried in order, so the one that can read the error code has to stand before
        // the general one.
        reply = co_await calling;
    } catch (const orvane::platform::CodedException& error) {
        // These two codes mean that the endpoint itself is absent, so the caller can tell this
        // from a removal that was tried and failed; other codes count as failed.
        if (error.code() == QLatin1String("not-found") || error.code() == QLatin1String("unimplemented"))
            co_return Removal::unsupported;
        reply.reset();
    } catch (const std::exception&) {
        reply.reset();
    }
    // Only a reply whose "ok" reads as true counts as removed; a missing reply or a missing field
    // is a failure.
    co_return reply && reply->value(QStringLiteral("ok")).toBool() ? Removal::removed : Removal::failed;
}

QCoro::Task<void> BackendCollaborationMessages::sendNotification(QString recipientUid, QString text)
{
    // Returns the service's task directly without a handler, so unlike in the calls above an error
    // reaches whoever awaits it.
    return appContainer().read(backendServices).sendNotificationFireBaseNJS(recipientUid, text);
}

void BackendCollaborationMessages::inviteSent(QString role)
{
    ProductAnalyticsHelper::inviteSent(role);
}

void BackendCollaborationMessages::inviteJoined(QString role)
{
    ProductAnalyticsHelper::inviteJoined(role);
}
