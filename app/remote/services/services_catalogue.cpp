// The endpoint methods of Services: each builds its request (keys in the order
// the endpoint documents them), picks its time-out and its failure behaviour.

#include "remote/services/services.h"

#include "remote/services/callable_failure.h"
#include "remote/services/callable_request.h"
#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"

#include <QDebug>

namespace {
using std::chrono::seconds;
// Nine minutes, for publishing a site and deleting a project; calls that name no time-out get the
// 60 s default.
constexpr seconds longSiteTimeout{540};
// Two minutes, shared by the site rollback and the hosting status query.
constexpr seconds siteStatusTimeout{120};
// Ten minutes, the longest time-out in this file, used for publishing an app release.
constexpr seconds releaseTimeout{600};
// Five minutes in milliseconds. This is a value sent to the endpoint, not a time-out of the call,
// hence the plain integer type.
constexpr qint64 recoverGraceMs = 300000;
constexpr int portfolioMemberLimit = 25;

// The answer of renewalChange to a blank id, given without any request.
const QString subscriptionNotFound = QStringLiteral("Subscription not found");
} // namespace

// --- AI turn billing ---

QCoro::Task<Services::Map> Services::beginAiTurn(qint64 estimateBillableFloor, qint64 tokenPerCent,
                                                 std::optional<QString> modelTier, QString projectId, QString chatId,
                                                 std::optional<QString> messageId)
{
    // The request lives in this coroutine's frame until the awaited call ends, so callMap may take
    // it by reference. The text parameters are taken by value for the same reason: a caller's
    // temporaries need not outlive the first suspension.
    CallableRequest request;
    request.integer("estimateBillableFloor", estimateBillableFloor)
        .integer("tokenPerCent", tokenPerCent)
        .textIfSetAndNotEmpty("modelTier", modelTier)
        .textIfNotEmpty("projectId", projectId)
        .textIfNotEmpty("chatId", chatId)
        .textIfSetAndNotEmpty("messageId", messageId);
    auto callMapTask = callMap(QStringLiteral("beginAiTurn"), request);
    co_return co_await callMapTask;
}

QCoro::Task<Services::Map> Services::reportAiTurnUsage(QString turnId, qint64 billingDelta, qint64 contextTokens,
                                                       QString note, QString idempotencyKey)
{
    // The key is left out when empty, so a caller that may send the same report twice has to pass
    // the same non-empty idempotencyKey both times; otherwise the increment in billingDelta has no
    // key to be counted once by.
    CallableRequest request;
    request.text("turnId", turnId)
        .integer("billingDelta", billingDelta)
        .integer("contextTokens", contextTokens)
        .textIfNotEmpty("note", note)
        .textIfNotEmpty("idempotencyKey", idempotencyKey);
    auto callMapTask2 = callMap(QStringLiteral("reportAiTurnUsage"), request);
    co_return co_await callMapTask2;
}

QCoro::Task<Services::Map> Services::settleAiTurn(QString turnId, qint64 targetBillable, bool hadBillableWork,
                                                  qint64 contextTokens)
{
    // Unlike the usage report, the note is a fixed text here and the caller cannot set it.
    // hadBillableWork is written in both states, so false reaches the endpoint as a value and not
    // as a missing key.
    CallableRequest request;
    request.text("turnId", turnId)
        .integer("targetBillable", targetBillable)
        .flag("hadBillableWork", hadBillableWork)
        .integer("contextTokens", contextTokens)
        .text("note", QStringLiteral("Orvane AI turn"));
    auto callMapTask3 = callMap(QStringLiteral("settleAiTurn"), request);
    co_return co_await callMapTask3;
}

QCoro::Task<Services::Map> Services::recoverAiTurns()
{
    CallableRequest request;
    request.integer("graceMs", recoverGraceMs);
    // The default time-out is spelled out only because the failure mode is the parameter after it.
    // This is the one endpoint here that uses unlessTransient: a passing outage leaves no line,
    // but the caller still has to handle the exception.
    auto callMapTask4 = callMap(QStringLiteral("recoverAiTurns"), request, defaultCallableTimeout,
                               FailureLine::unlessTransient);
    co_return co_await callMapTask4;
}

// --- Subscriptions and checkouts ---

QCoro::Task<void> Services::syncOrvaneSubscriptions(QString projectId)
{
    // Kept in a variable because the handler needs it again after the call; callMap gets its own
    // copy.
    const QString name = QStringLiteral("syncOrvaneSubscriptions");
    CallableRequest request;
    request.trimmedTextIfNotBlank("projectId", projectId);
    try {
        // FailureLine::never stops the lower layer from printing, because the handler below
        // prints. With the default mode a callable failure would appear in the log twice. The
        // reply itself is dropped, and being offline ends the call without a line.
        auto callMapTask5 = callMap(name, request, defaultCallableTimeout, FailureLine::never);
        co_await callMapTask5;
    } catch (const std::exception& error) {
        // printFailure says nothing about an error that is no callable failure, so such errors
        // need the line of their own in the other branch. Neither branch rethrows, which is what
        // lets callers await this method without a handler.
        if (CallableFailure::isCallableFailure(error))
            printFailure(name, error);
        else
            qCWarning(lcRemote).noquote() << name + QStringLiteral(" failed: ") + ErrorText::of(error);
    }
}

QCoro::Task<Services::Map> Services::createTokenCheckout(double usd)
{
    CallableRequest request;
    // The amount goes out as a floating-point number, so a fraction such as 12.5 is not cut to
    // whole dollars.
    request.number("usd", usd);
    auto callMapTask6 = callMap(QStringLiteral("createTokenCheckout"), request);
    co_return co_await callMapTask6;
}

QCoro::Task<Services::Map> Services::createAiSubscriptionCheckout(QString tier, QString period)
{
    CallableRequest request;
    request.text("tier", tier).text("period", period);
    // As with the other checkouts, the caller has two outcomes to handle besides a map: an empty
    // optional when offline or when the reply is no map, and an exception when the call fails.
    auto callMapTask7 = callMap(QStringLiteral("createAiSubscriptionCheckout"), request);
    co_return co_await callMapTask7;
}

QCoro::Task<Services::Map> Services::createSupportSubscriptionCheckout(QString projectId, QString projectName,
                                                                       QString period)
{
    CallableRequest request;
    request.text("projectId", projectId).text("projectName", projectName).text("period", period);
    auto callMapTask8 = callMap(QStringLiteral("createSupportSubscriptionCheckout"), request);
    co_return co_await callMapTask8;
}

QCoro::Task<Services::Map> Services::createHostingCheckout(QString projectId, QString projectName, QString period)
{
    CallableRequest request;
    request.text("projectId", projectId).text("projectName", projectName).text("period", period);
    auto callMapTask9 = callMap(QStringLiteral("createHostingCheckout"), request);
    co_return co_await callMapTask9;
}

QCoro::Task<Services::Map> Services::createDomainCheckout(QString projectId, QString projectName, QString domain)
{
    CallableRequest request;
    request.text("projectId", projectId).text("projectName", projectName).text("domain", domain);
    auto callMapTask10 = callMap(QStringLiteral("createDomainCheckout"), request);
    co_return co_await callMapTask10;
}

QCoro::Task<Services::Map> Services::createDeployStoreCheckout(QString projectId, QString projectName,
                                                               QStringList channels, bool includeMaintenance,
                                                               std::optional<QString> maintenancePeriod,
                                                               QString storeAccountMode, QString credentialsNote)
{
    // includeMaintenance and maintenancePeriod are written independently of each other. Nothing
    // here ties a period to the flag, so the caller has to keep the two consistent.
    CallableRequest request;
    request.text("projectId", projectId)
        .text("projectName", projectName)
        .textList("channels", channels)
        .flag("includeMaintenance", includeMaintenance)
        .textIfSet("maintenancePeriod", maintenancePeriod)
        .text("storeAccountMode", storeAccountMode)
        .trimmedTextIfNotBlank("credentialsNote", credentialsNote);
    auto callMapTask11 = callMap(QStringLiteral("createDeployStoreCheckout"), request);
    co_return co_await callMapTask11;
}

QCoro::Task<Services::Message> Services::renewalChange(QString name, QString subscriptionId, QString failureText)
{
    // Trimmed before the test, so an id of blanks alone is refused here, and the request below
    // carries the trimmed form.
    const QString id = subscriptionId.trimmed();
    if (id.isEmpty())
        co_return subscriptionNotFound;
    CallableRequest request;
    request.text("subscriptionId", id);
    try {
        // callResult is used instead of callMap because callMap would already print a callable
        // failure, and the handler below prints it too.
        auto callResultTask = callResult(name, request);
        const std::optional<OrvaneCallableResult> result = co_await callResultTask;
        // Offline leaves the result empty and falls through to failureText, as does a reply that
        // is no map.
        if (result && result->data.typeId() == QMetaType::QVariantMap) {
            const QVariant ok = result->data.toMap().value(QStringLiteral("ok"));
            // The type is tested before the value because QVariant::toBool also accepts numbers
            // and texts. {"ok": true} counts as success, while {"ok": 1} and {"ok": "true"} end in
            // failureText.
            if (ok.typeId() == QMetaType::Bool && ok.toBool())
                co_return std::nullopt;
        }
        co_return failureText;
    } catch (const std::exception& error) {
        // A callable failure is printed and its own message shown, with failureText standing in
        // when that message is empty. Other errors are turned into text without a line in the log,
        // so the returned message is their only trace.
        if (const auto failure = CallableFailure::inspect(error)) {
            printFailure(name, error);
            co_return failure->message.isEmpty() ? failureText : failure->message;
        }
        co_return ErrorText::of(error);
    }
}

QCoro::Task<Services::Message> Services::cancelSubscriptionRenewal(QString subscriptionId)
{
    // An empty optional means the change was accepted; a value is the text to show. Testing the
    // result as if a value meant success would turn the meaning round.
    auto renewalChangeTask = renewalChange(QStringLiteral("cancelSubscriptionRenewal"), subscriptionId,
                                     QStringLiteral("Could not cancel subscription"));
    co_return co_await renewalChangeTask;
}

QCoro::Task<Services::Message> Services::reactivateSubscriptionRenewal(QString subscriptionId)
{
    auto renewalChangeTask2 = renewalChange(QStringLiteral("reactivateSubscriptionRenewal"), subscriptionId,
                                     QStringLiteral("Could not reactivate subscription"));
    co_return co_await renewalChangeTask2;
}

// --- Hosting and domains ---

QCoro::Task<Services::Map> Services::publishProjectSite(QString projectId, QString releaseId, QString sha256,
                                                        qint64 byteSize)
{
    CallableRequest request;
    // The release is named by its id, hash and size; no file content passes through this call.
    request.text("projectId", projectId).text("releaseId", releaseId).text("sha256", sha256).integer("byteSize", byteSize);
    auto callMapTask12 = callMap(QStringLiteral("publishProjectSite"), request, longSiteTimeout);
    co_return co_await callMapTask12;
}

QCoro::Task<Services::Map> Services::unpublishProjectSite(QString projectId)
{
    // Runs under the 60 s default, unlike the rollback and status calls next to it.
    auto callWithTextTask = callWithText(QStringLiteral("unpublishProjectSite"), "projectId", projectId);
    co_return co_await callWithTextTask;
}

QCoro::Task<Services::Map> Services::rollbackProjectSite(QString projectId)
{
    auto callWithTextTask2 = callWithText(QStringLiteral("rollbackProjectSite"), "projectId", projectId, siteStatusTimeout);
    co_return co_await callWithTextTask2;
}

QCoro::Task<Services::Map> Services::getSiteHostingStatus(QString projectId)
{
    auto callWithTextTask3 = callWithText(QStringLiteral("getSiteHostingStatus"), "projectId", projectId, siteStatusTimeout);
    co_return co_await callWithTextTask3;
}

QCoro::Task<Services::Map> Services::setSiteDomain(QString projectId, QString hostname, QString edgeMode,
                                                   QString setupMode, bool remove)
{
    CallableRequest request;
    request.text("projectId", projectId).text("hostname", hostname).text("edgeMode", edgeMode).text("setupMode", setupMode);
    // The key is written only for a removal. An ordinary domain change sends no "remove" at all,
    // rather than a false one.
    if (remove)
        request.flag("remove", true);
    auto callMapTask13 = callMap(QStringLiteral("setSiteDomain"), request);
    co_return co_await callMapTask13;
}

QCoro::Task<Services::Map> Services::searchDomains(QString query, QString domain)
{
    CallableRequest request;
    // Both arguments default to empty and are handled separately, so a call may carry a query, a
    // domain, both or neither.
    request.trimmedTextIfNotBlank("query", query).trimmedTextIfNotBlank("domain", domain);
    auto callMapTask14 = callMap(QStringLiteral("searchDomains"), request);
    co_return co_await callMapTask14;
}

QCoro::Task<Services::Map> Services::transferOwnedDomainOut(QString projectId)
{
    auto callWithTextTask4 = callWithText(QStringLiteral("transferOwnedDomainOut"), "projectId", projectId);
    co_return co_await callWithTextTask4;
}

// --- Projects and releases ---

QCoro::Task<Services::Map> Services::deleteProjectRemote(QString projectId)
{
    // Nothing is printed on the way, so a failure is known only through the exception: the caller
    // has to log or show it. An empty optional is not a confirmed deletion either, since offline
    // gives the same answer.
    auto callWithTextTask5 = callWithText(QStringLiteral("deleteProjectRemote"), "projectId", projectId, longSiteTimeout,
                                    FailureLine::never);
    co_return co_await callWithTextTask5;
}

QCoro::Task<Services::Map> Services::publishAppRelease(QString version, QString changelogTitle, QString changelogBody,
                                                       std::optional<QString> macStoragePath,
                                                       std::optional<QString> windowsStoragePath)
{
    // The storage paths are optional one by one, so a release can name a file for a single
    // platform.
    CallableRequest request;
    request.text("version", version)
        .text("changelogTitle", changelogTitle)
        .text("changelogBody", changelogBody)
        .textIfSet("macStoragePath", macStoragePath)
        .textIfSet("windowsStoragePath", windowsStoragePath);
    auto callMapTask15 = callMap(QStringLiteral("publishAppRelease"), request, releaseTimeout);
    co_return co_await callMapTask15;
}

// --- Mail ---

QCoro::Task<std::optional<OrvaneCallableResult>> Services::sendVerificationEmail(QString mailto)
{
    // No code: the backend makes it and mails it, so the caller never knows it.
    CallableRequest request;
    request.text("mailto", mailto)
        .text("subject", QStringLiteral("Your Orvane Rezidez verification code"))
        .text("title", QStringLiteral("Your verification code"));
    // callResult does not look at the shape of the reply. Even a JSON null gives a present result,
    // holding an invalid QVariant, and so counts as sent; an empty optional means that no request
    // was made.
    auto callResultTask2 = callResult(QStringLiteral("sendVerificationEmail"), request);
    co_return co_await callResultTask2;
}

QCoro::Task<Services::Map> Services::verifyEmailCode(QString mailto, QString code)
{
    CallableRequest request;
    // Blanks around a typed or pasted code are dropped, but the address goes out as given, so it
    // should be the same text that sendVerificationEmail received. A wrong code is no exception:
    // it arrives as an ordinary map, and the caller has to read "verified" instead of taking a
    // present map as success.
    request.text("mailto", mailto).trimmedText("code", code);
    auto callMapTask16 = callMap(QStringLiteral("verifyEmailCode"), request);
    co_return co_await callMapTask16;
}

QCoro::Task<Services::Map> Services::lookupProjectUsersByEmail(QString email, QString projectId)
{
    CallableRequest request;
    // The address is sent untrimmed, unlike in searchUsersForSales, so the caller should strip
    // stray blanks first.
    request.text("email", email).text("projectId", projectId);
    auto calling = callMap(QStringLiteral("lookupProjectUsersByEmail"), request);
    co_return co_await calling;
}

QCoro::Task<Services::Map> Services::projectMemberProfiles(QString projectId)
{
    auto calling = callWithText(QStringLiteral("projectMemberProfiles"), "projectId", projectId);
    co_return co_await calling;
}

QCoro::Task<Services::Map> Services::removeProjectMember(QString projectId, QString memberUid)
{
    CallableRequest request;
    // Removing someone and leaving use the same request; memberUid alone says who goes.
    request.text("projectId", projectId).text("memberUid", memberUid);
    auto calling = callMap(QStringLiteral("removeProjectMember"), request);
    co_return co_await calling;
}

QCoro::Task<std::optional<OrvaneCallableResult>> Services::sendWelcomeEmail(QString mailto, QString displayName)
{
    CallableRequest request;
    // The name is optional: a blank one is left out, so the request then holds just the address.
    request.text("mailto", mailto).trimmedTextIfNotBlank("displayName", displayName);
    auto callResultTask3 = callResult(QStringLiteral("sendWelcomeEmail"), request);
    co_return co_await callResultTask3;
}

// --- Sales and back office ---

QCoro::Task<Services::Map> Services::applySalesReferralCode(QString code)
{
    // Trimmed here because callWithText writes the value through the plain text setter. The same
    // holds for the e-mail search and the two promotions below.
    auto callWithTextTask6 = callWithText(QStringLiteral("applySalesReferralCode"), "code", code.trimmed());
    co_return co_await callWithTextTask6;
}

QCoro::Task<Services::Map> Services::rotateSalesReferralCode()
{
    // The temporary request is destroyed at the end of this statement, before the co_await. That
    // works because a QCoro::Task starts running at once and callMap copies the data before it
    // first suspends; moving that copy behind a co_await would leave a dangling reference here.
    auto callMapTask17 = callMap(QStringLiteral("rotateSalesReferralCode"), CallableRequest());
    co_return co_await callMapTask17;
}

QCoro::Task<Services::Map> Services::listSalesPortfolioMembers()
{
    CallableRequest request;
    // The limit is fixed at 25, and no offset or page is sent with it.
    request.integer("limit", portfolioMemberLimit);
    auto callMapTask18 = callMap(QStringLiteral("listSalesPortfolioMembers"), request);
    co_return co_await callMapTask18;
}

QCoro::Task<Services::Map> Services::getSalesTeamReps(int year, int month)
{
    CallableRequest request;
    // The scope is always "month" here, so both numbers are required. Year 2024 and month 3 go out
    // as periodScope "month", year 2024, month 3, with no shift of the month number.
    request.text("periodScope", QStringLiteral("month")).integer("year", year).integer("month", month);
    auto callMapTask19 = callMap(QStringLiteral("getSalesTeamReps"), request);
    co_return co_await callMapTask19;
}

QCoro::Task<Services::Map> Services::getSalesAdminOverview(QString periodScope, int year, std::optional<int> month)
{
    CallableRequest request;
    request.text("periodScope", periodScope).integer("year", year);
    // An absent month leaves the key out instead of sending zero. The scope is not compared with
    // it, so a caller that asks for a monthly scope has to pass the month itself.
    if (month)
        request.integer("month", *month);
    auto callMapTask20 = callMap(QStringLiteral("getSalesAdminOverview"), request);
    co_return co_await callMapTask20;
}

QCoro::Task<Services::Map> Services::searchUsersForSales(QString email)
{
    auto callWithTextTask7 = callWithText(QStringLiteral("searchUsersForSales"), "email", email.trimmed());
    co_return co_await callWithTextTask7;
}

QCoro::Task<Services::Map> Services::promoteUserToSales(QString targetUid)
{
    auto callWithTextTask8 = callWithText(QStringLiteral("promoteUserToSales"), "targetUid", targetUid.trimmed());
    co_return co_await callWithTextTask8;
}

QCoro::Task<Services::Map> Services::promoteUserToSalesManager(QString targetUid)
{
    auto callWithTextTask9 = callWithText(QStringLiteral("promoteUserToSalesManager"), "targetUid", targetUid.trimmed());
    co_return co_await callWithTextTask9;
}

QCoro::Task<Services::Map> Services::setSalesRepCommissionPercent(QString targetUid, int commissionPercent)
{
    CallableRequest request;
    // The percentage is an integer, so fractions of a per cent cannot be expressed; the value is
    // passed on as given.
    request.trimmedText("targetUid", targetUid).integer("commissionPercent", commissionPercent);
    auto callMapTask21 = callMap(QStringLiteral("setSalesRepCommissionPercent"), request);
    co_return co_await callMapTask21;
}

QCoro::Task<Services::Map> Services::adminSetUserBanned(QString targetUid, bool banned)
{
    CallableRequest request;
    // One endpoint serves both directions: false is sent explicitly and asks for the ban to be
    // lifted.
    request.trimmedText("targetUid", targetUid).flag("banned", banned);
    auto callMapTask22 = callMap(QStringLiteral("adminSetUserBanned"), request);
    co_return co_await callMapTask22;
}

QCoro::Task<Services::Map> Services::adminSetUserTokenBalance(QString targetUid, QString mode, qint64 amount,
                                                              QString note)
{
    CallableRequest request;
    // Neither mode nor amount is interpreted here; both reach the endpoint as given, and only the
    // uid and the note are tidied.
    request.trimmedText("targetUid", targetUid)
        .text("mode", mode)
        .integer("amount", amount)
        .trimmedTextIfNotBlank("note", note);
    auto callMapTask23 = callMap(QStringLiteral("adminSetUserTokenBalance"), request);
    co_return co_await callMapTask23;
}

QCoro::Task<void> Services::sendNotificationFireBaseNJS(QString recipientUid, QString text)
{
    Q_UNUSED(recipientUid);
    Q_UNUSED(text);
    // This statement is what makes the function a coroutine. Without it, the body would be an
    // ordinary function that returns no task for the caller to await.
    co_return;
}
