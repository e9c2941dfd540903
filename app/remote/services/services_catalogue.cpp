// The endpoint methods of Services: each builds its request (keys in the order
// the endpoint documents them), picks its time-out and its failure behaviour.

#include "remote/services/services.h"

#include "remote/services/callable_failure.h"
#include "remote/services/callable_request.h"

#include <QDebug>

namespace {
using std::chrono::seconds;
constexpr seconds kLongSiteTimeout{540};
constexpr seconds kSiteStatusTimeout{120};
constexpr seconds kReleaseTimeout{600};
constexpr qint64 kRecoverGraceMs = 300000;
constexpr int kPortfolioMemberLimit = 25;

const QString kSubscriptionNotFound = QStringLiteral("Subscription not found");
} // namespace

// --- AI turn billing ---

QCoro::Task<Services::Map> Services::beginAiTurn(qint64 estimateBillableFloor, qint64 tokenPerCent,
                                                 std::optional<QString> modelTier, QString projectId, QString chatId,
                                                 std::optional<QString> messageId)
{
    CallableRequest request;
    request.integer("estimateBillableFloor", estimateBillableFloor)
        .integer("tokenPerCent", tokenPerCent)
        .textIfSetAndNotEmpty("modelTier", modelTier)
        .textIfNotEmpty("projectId", projectId)
        .textIfNotEmpty("chatId", chatId)
        .textIfSetAndNotEmpty("messageId", messageId);
    co_return co_await callMap(QStringLiteral("beginAiTurn"), request);
}

QCoro::Task<Services::Map> Services::reportAiTurnUsage(QString turnId, qint64 billingDelta, qint64 contextTokens,
                                                       QString note, QString idempotencyKey)
{
    CallableRequest request;
    request.text("turnId", turnId)
        .integer("billingDelta", billingDelta)
        .integer("contextTokens", contextTokens)
        .textIfNotEmpty("note", note)
        .textIfNotEmpty("idempotencyKey", idempotencyKey);
    co_return co_await callMap(QStringLiteral("reportAiTurnUsage"), request);
}

QCoro::Task<Services::Map> Services::settleAiTurn(QString turnId, qint64 targetBillable, bool hadBillableWork,
                                                  qint64 contextTokens)
{
    CallableRequest request;
    request.text("turnId", turnId)
        .integer("targetBillable", targetBillable)
        .flag("hadBillableWork", hadBillableWork)
        .integer("contextTokens", contextTokens)
        .text("note", QStringLiteral("Orvane AI turn"));
    co_return co_await callMap(QStringLiteral("settleAiTurn"), request);
}

QCoro::Task<Services::Map> Services::recoverAiTurns()
{
    CallableRequest request;
    request.integer("graceMs", kRecoverGraceMs);
    co_return co_await callMap(QStringLiteral("recoverAiTurns"), request, defaultCallableTimeout,
                               FailureLine::unlessTransient);
}

// --- Subscriptions and checkouts ---

QCoro::Task<void> Services::syncOrvaneSubscriptions(QString projectId)
{
    const QString name = QStringLiteral("syncOrvaneSubscriptions");
    CallableRequest request;
    request.trimmedTextIfNotBlank("projectId", projectId);
    try {
        co_await callMap(name, request, defaultCallableTimeout, FailureLine::never);
    } catch (const std::exception& error) {
        if (CallableFailure::isCallableFailure(error))
            printFailure(name, error);
        else
            qInfo().noquote() << name + QStringLiteral(" failed: ") + CallableFailure::textOf(error);
    }
}

QCoro::Task<Services::Map> Services::createTokenCheckout(double usd)
{
    CallableRequest request;
    request.number("usd", usd);
    co_return co_await callMap(QStringLiteral("createTokenCheckout"), request);
}

QCoro::Task<Services::Map> Services::createAiSubscriptionCheckout(QString tier, QString period)
{
    CallableRequest request;
    request.text("tier", tier).text("period", period);
    co_return co_await callMap(QStringLiteral("createAiSubscriptionCheckout"), request);
}

QCoro::Task<Services::Map> Services::createSupportSubscriptionCheckout(QString projectId, QString projectName,
                                                                       QString period)
{
    CallableRequest request;
    request.text("projectId", projectId).text("projectName", projectName).text("period", period);
    co_return co_await callMap(QStringLiteral("createSupportSubscriptionCheckout"), request);
}

QCoro::Task<Services::Map> Services::createHostingCheckout(QString projectId, QString projectName, QString period)
{
    CallableRequest request;
    request.text("projectId", projectId).text("projectName", projectName).text("period", period);
    co_return co_await callMap(QStringLiteral("createHostingCheckout"), request);
}

QCoro::Task<Services::Map> Services::createDomainCheckout(QString projectId, QString projectName, QString domain)
{
    CallableRequest request;
    request.text("projectId", projectId).text("projectName", projectName).text("domain", domain);
    co_return co_await callMap(QStringLiteral("createDomainCheckout"), request);
}

QCoro::Task<Services::Map> Services::createDeployStoreCheckout(QString projectId, QString projectName,
                                                               QStringList channels, bool includeMaintenance,
                                                               std::optional<QString> maintenancePeriod,
                                                               QString storeAccountMode, QString credentialsNote)
{
    CallableRequest request;
    request.text("projectId", projectId)
        .text("projectName", projectName)
        .textList("channels", channels)
        .flag("includeMaintenance", includeMaintenance)
        .textIfSet("maintenancePeriod", maintenancePeriod)
        .text("storeAccountMode", storeAccountMode)
        .trimmedTextIfNotBlank("credentialsNote", credentialsNote);
    co_return co_await callMap(QStringLiteral("createDeployStoreCheckout"), request);
}

QCoro::Task<Services::Message> Services::renewalChange(QString name, QString subscriptionId, QString failureText)
{
    const QString id = subscriptionId.trimmed();
    if (id.isEmpty())
        co_return kSubscriptionNotFound;
    CallableRequest request;
    request.text("subscriptionId", id);
    try {
        const std::optional<OrvaneCallableResult> result = co_await callResult(name, request);
        if (result && result->data.typeId() == QMetaType::QVariantMap) {
            const QVariant ok = result->data.toMap().value(QStringLiteral("ok"));
            if (ok.typeId() == QMetaType::Bool && ok.toBool())
                co_return std::nullopt;
        }
        co_return failureText;
    } catch (const std::exception& error) {
        if (const auto failure = CallableFailure::inspect(error)) {
            printFailure(name, error);
            co_return failure->message.isEmpty() ? failureText : failure->message;
        }
        co_return CallableFailure::textOf(error);
    }
}

QCoro::Task<Services::Message> Services::cancelSubscriptionRenewal(QString subscriptionId)
{
    co_return co_await renewalChange(QStringLiteral("cancelSubscriptionRenewal"), subscriptionId,
                                     QStringLiteral("Could not cancel subscription"));
}

QCoro::Task<Services::Message> Services::reactivateSubscriptionRenewal(QString subscriptionId)
{
    co_return co_await renewalChange(QStringLiteral("reactivateSubscriptionRenewal"), subscriptionId,
                                     QStringLiteral("Could not reactivate subscription"));
}

// --- Hosting and domains ---

QCoro::Task<Services::Map> Services::publishProjectSite(QString projectId, QString releaseId, QString sha256,
                                                        qint64 byteSize)
{
    CallableRequest request;
    request.text("projectId", projectId).text("releaseId", releaseId).text("sha256", sha256).integer("byteSize", byteSize);
    co_return co_await callMap(QStringLiteral("publishProjectSite"), request, kLongSiteTimeout);
}

QCoro::Task<Services::Map> Services::unpublishProjectSite(QString projectId)
{
    co_return co_await callWithText(QStringLiteral("unpublishProjectSite"), "projectId", projectId);
}

QCoro::Task<Services::Map> Services::rollbackProjectSite(QString projectId)
{
    co_return co_await callWithText(QStringLiteral("rollbackProjectSite"), "projectId", projectId, kSiteStatusTimeout);
}

QCoro::Task<Services::Map> Services::getSiteHostingStatus(QString projectId)
{
    co_return co_await callWithText(QStringLiteral("getSiteHostingStatus"), "projectId", projectId, kSiteStatusTimeout);
}

QCoro::Task<Services::Map> Services::setSiteDomain(QString projectId, QString hostname, QString edgeMode,
                                                   QString setupMode, bool remove)
{
    CallableRequest request;
    request.text("projectId", projectId).text("hostname", hostname).text("edgeMode", edgeMode).text("setupMode", setupMode);
    if (remove)
        request.flag("remove", true);
    co_return co_await callMap(QStringLiteral("setSiteDomain"), request);
}

QCoro::Task<Services::Map> Services::searchDomains(QString query, QString domain)
{
    CallableRequest request;
    request.trimmedTextIfNotBlank("query", query).trimmedTextIfNotBlank("domain", domain);
    co_return co_await callMap(QStringLiteral("searchDomains"), request);
}

QCoro::Task<Services::Map> Services::transferOwnedDomainOut(QString projectId)
{
    co_return co_await callWithText(QStringLiteral("transferOwnedDomainOut"), "projectId", projectId);
}

// --- Projects and releases ---

QCoro::Task<Services::Map> Services::deleteProjectRemote(QString projectId)
{
    co_return co_await callWithText(QStringLiteral("deleteProjectRemote"), "projectId", projectId, kLongSiteTimeout,
                                    FailureLine::never);
}

QCoro::Task<Services::Map> Services::publishAppRelease(QString version, QString changelogTitle, QString changelogBody,
                                                       std::optional<QString> macStoragePath,
                                                       std::optional<QString> windowsStoragePath)
{
    CallableRequest request;
    request.text("version", version)
        .text("changelogTitle", changelogTitle)
        .text("changelogBody", changelogBody)
        .textIfSet("macStoragePath", macStoragePath)
        .textIfSet("windowsStoragePath", windowsStoragePath);
    co_return co_await callMap(QStringLiteral("publishAppRelease"), request, kReleaseTimeout);
}

// --- Mail ---

QCoro::Task<std::optional<OrvaneCallableResult>> Services::sendVerificationEmail(QString mailto)
{
    // No code: the backend makes it and mails it, so the caller never knows it.
    CallableRequest request;
    request.text("mailto", mailto)
        .text("subject", QStringLiteral("Your Orvane Rezidez verification code"))
        .text("title", QStringLiteral("Your verification code"));
    co_return co_await callResult(QStringLiteral("sendVerificationEmail"), request);
}

QCoro::Task<Services::Map> Services::verifyEmailCode(QString mailto, QString code)
{
    CallableRequest request;
    request.text("mailto", mailto).trimmedText("code", code);
    co_return co_await callMap(QStringLiteral("verifyEmailCode"), request);
}

QCoro::Task<std::optional<OrvaneCallableResult>> Services::sendWelcomeEmail(QString mailto, QString displayName)
{
    CallableRequest request;
    request.text("mailto", mailto).trimmedTextIfNotBlank("displayName", displayName);
    co_return co_await callResult(QStringLiteral("sendWelcomeEmail"), request);
}

// --- Sales and back office ---

QCoro::Task<Services::Map> Services::applySalesReferralCode(QString code)
{
    co_return co_await callWithText(QStringLiteral("applySalesReferralCode"), "code", code.trimmed());
}

QCoro::Task<Services::Map> Services::rotateSalesReferralCode()
{
    co_return co_await callMap(QStringLiteral("rotateSalesReferralCode"), CallableRequest());
}

QCoro::Task<Services::Map> Services::listSalesPortfolioMembers()
{
    CallableRequest request;
    request.integer("limit", kPortfolioMemberLimit);
    co_return co_await callMap(QStringLiteral("listSalesPortfolioMembers"), request);
}

QCoro::Task<Services::Map> Services::getSalesTeamReps(int year, int month)
{
    CallableRequest request;
    request.text("periodScope", QStringLiteral("month")).integer("year", year).integer("month", month);
    co_return co_await callMap(QStringLiteral("getSalesTeamReps"), request);
}

QCoro::Task<Services::Map> Services::getSalesAdminOverview(QString periodScope, int year, std::optional<int> month)
{
    CallableRequest request;
    request.text("periodScope", periodScope).integer("year", year);
    if (month)
        request.integer("month", *month);
    co_return co_await callMap(QStringLiteral("getSalesAdminOverview"), request);
}

QCoro::Task<Services::Map> Services::searchUsersForSales(QString email)
{
    co_return co_await callWithText(QStringLiteral("searchUsersForSales"), "email", email.trimmed());
}

QCoro::Task<Services::Map> Services::promoteUserToSales(QString targetUid)
{
    co_return co_await callWithText(QStringLiteral("promoteUserToSales"), "targetUid", targetUid.trimmed());
}

QCoro::Task<Services::Map> Services::promoteUserToSalesManager(QString targetUid)
{
    co_return co_await callWithText(QStringLiteral("promoteUserToSalesManager"), "targetUid", targetUid.trimmed());
}

QCoro::Task<Services::Map> Services::setSalesRepCommissionPercent(QString targetUid, int commissionPercent)
{
    CallableRequest request;
    request.trimmedText("targetUid", targetUid).integer("commissionPercent", commissionPercent);
    co_return co_await callMap(QStringLiteral("setSalesRepCommissionPercent"), request);
}

QCoro::Task<Services::Map> Services::adminSetUserBanned(QString targetUid, bool banned)
{
    CallableRequest request;
    request.trimmedText("targetUid", targetUid).flag("banned", banned);
    co_return co_await callMap(QStringLiteral("adminSetUserBanned"), request);
}

QCoro::Task<Services::Map> Services::adminSetUserTokenBalance(QString targetUid, QString mode, qint64 amount,
                                                              QString note)
{
    CallableRequest request;
    request.trimmedText("targetUid", targetUid)
        .text("mode", mode)
        .integer("amount", amount)
        .trimmedTextIfNotBlank("note", note);
    co_return co_await callMap(QStringLiteral("adminSetUserTokenBalance"), request);
}

QCoro::Task<void> Services::sendNotificationFireBaseNJS(QString recipientUid, QString text)
{
    Q_UNUSED(recipientUid);
    Q_UNUSED(text);
    co_return;
}
