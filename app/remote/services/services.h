#pragma once
// The one object through which the backend's callable endpoints are called (one
// method per endpoint, named after it), plus the internet probe and the plain
// file download. It keeps no state between calls beyond the probe's short-lived
// online answer.
//
// Failure behaviour of each endpoint method, as its comment says:
//   F  a callable failure is printed ("<name> failed: <code> <message>") and
//      rethrown; other errors are rethrown without a line;
//   R  as F, but transient failures are rethrown without a line;
//   Q  nothing is thrown; failures are printed;
//   M  the method answers a message text for the user on failure, none on success;
//   P  errors pass through unprinted.
// Offline (the probe says so), no request is made: map and result methods
// answer none, M methods their failure text, Q methods complete.

#include "remote/request/http_client.h"
#include "remote/services/orvane_callable_result.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include <QCoro/QCoroTask>

class CallableRequest;
class InternetProbe;

class Services {
public:
    using Map = std::optional<QVariantMap>;
    using Message = std::optional<QString>;

    static constexpr std::chrono::seconds defaultCallableTimeout{60};
    static constexpr std::chrono::seconds downloadTimeout{30};
    // A download is held in memory whole: larger answers are refused.
    static constexpr qint64 maxDownloadBytes = 256LL * 1024 * 1024;

    // One per program run (the container's `backendServices`); a test may make its own.
    Services();
    ~Services();

    // True when the machine is online (see InternetProbe).
    QCoro::Task<bool> checkInternetConnection();
    InternetProbe& internetProbe();

    // GET of an http(s) address with the legacy request's headers, bounded by
    // 30 s. None when offline, for a blank address and for an address that is no
    // http(s) address with a host. Transport failures and the time-out are thrown.
    QCoro::Task<std::optional<HttpResponse>> downloadFile(QString address);

    // --- AI turn billing (F, R) ---
    QCoro::Task<Map> beginAiTurn(qint64 estimateBillableFloor, qint64 tokenPerCent, std::optional<QString> modelTier,
                                 QString projectId, QString chatId, std::optional<QString> messageId);
    // `billingDelta` is an increment; a report sent again with the same
    // `idempotencyKey` counts once.
    QCoro::Task<Map> reportAiTurnUsage(QString turnId, qint64 billingDelta, qint64 contextTokens, QString note = {},
                                       QString idempotencyKey = {});
    QCoro::Task<Map> settleAiTurn(QString turnId, qint64 targetBillable, bool hadBillableWork, qint64 contextTokens);
    QCoro::Task<Map> recoverAiTurns(); // R

    // --- Subscriptions and checkouts (Q, F, M) ---
    QCoro::Task<void> syncOrvaneSubscriptions(QString projectId = {}); // Q
    QCoro::Task<Map> createTokenCheckout(double usd);
    QCoro::Task<Map> createAiSubscriptionCheckout(QString tier, QString period);
    QCoro::Task<Map> createSupportSubscriptionCheckout(QString projectId, QString projectName, QString period);
    QCoro::Task<Map> createHostingCheckout(QString projectId, QString projectName, QString period);
    QCoro::Task<Map> createDomainCheckout(QString projectId, QString projectName, QString domain);
    QCoro::Task<Map> createDeployStoreCheckout(QString projectId, QString projectName, QStringList channels,
                                               bool includeMaintenance, std::optional<QString> maintenancePeriod,
                                               QString storeAccountMode, QString credentialsNote = {});
    QCoro::Task<Message> cancelSubscriptionRenewal(QString subscriptionId);     // M
    QCoro::Task<Message> reactivateSubscriptionRenewal(QString subscriptionId); // M

    // --- Hosting and domains (F) ---
    QCoro::Task<Map> publishProjectSite(QString projectId, QString releaseId, QString sha256, qint64 byteSize);
    QCoro::Task<Map> unpublishProjectSite(QString projectId);
    QCoro::Task<Map> rollbackProjectSite(QString projectId);
    QCoro::Task<Map> getSiteHostingStatus(QString projectId);
    QCoro::Task<Map> setSiteDomain(QString projectId, QString hostname, QString edgeMode, QString setupMode,
                                   bool remove = false);
    QCoro::Task<Map> searchDomains(QString query = {}, QString domain = {});
    QCoro::Task<Map> transferOwnedDomainOut(QString projectId);

    // --- Projects and releases ---
    QCoro::Task<Map> deleteProjectRemote(QString projectId); // P
    QCoro::Task<Map> publishAppRelease(QString version, QString changelogTitle, QString changelogBody,
                                       std::optional<QString> macStoragePath,
                                       std::optional<QString> windowsStoragePath);

    // --- Mail (P): a present result counts as sent ---
    QCoro::Task<std::optional<OrvaneCallableResult>> sendVerificationEmail(QString mailto);
    QCoro::Task<std::optional<OrvaneCallableResult>> sendWelcomeEmail(QString mailto, QString displayName = {});
    // (F) The backend checks the code it mailed to the address and, when it
    // matches, records the address as the caller's verified e-mail:
    // {"verified": true}; a code that does not match: {"verified": false}.
    QCoro::Task<Map> verifyEmailCode(QString mailto, QString code);

    // --- Sharing (F): public fields only (uid, displayName, photoUrl, email) ---
    // The accounts with the verified address, for the project's owner: {"users": [...]}.
    QCoro::Task<Map> lookupProjectUsersByEmail(QString email, QString projectId);
    // Every member of the project, for a member: {"members": [...]}.
    QCoro::Task<Map> projectMemberProfiles(QString projectId);
    // Takes the member out of the project (the owner removing someone, or a
    // member leaving); the backend also cancels the member's pending
    // invitations to it and renews its files' download tokens: {"ok": true}.
    QCoro::Task<Map> removeProjectMember(QString projectId, QString memberUid);

    // --- Sales and back office (F) ---
    QCoro::Task<Map> applySalesReferralCode(QString code);
    QCoro::Task<Map> rotateSalesReferralCode();
    QCoro::Task<Map> listSalesPortfolioMembers();
    QCoro::Task<Map> getSalesTeamReps(int year, int month);
    QCoro::Task<Map> getSalesAdminOverview(QString periodScope, int year, std::optional<int> month);
    QCoro::Task<Map> searchUsersForSales(QString email);
    QCoro::Task<Map> promoteUserToSales(QString targetUid);
    QCoro::Task<Map> promoteUserToSalesManager(QString targetUid);
    QCoro::Task<Map> setSalesRepCommissionPercent(QString targetUid, int commissionPercent);
    QCoro::Task<Map> adminSetUserBanned(QString targetUid, bool banned);
    QCoro::Task<Map> adminSetUserTokenBalance(QString targetUid, QString mode, qint64 amount, QString note = {});

    // Push notifications are not sent: completes at once.
    QCoro::Task<void> sendNotificationFireBaseNJS(QString recipientUid, QString text);

    // The kebab-case endpoint name of a method name ("beginAiTurn" -> "begin-ai-turn").
    static QString endpointNameOf(const QString& methodName);

    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

private:
    enum class FailureLine { always, unlessTransient, never };

    // The transport: none when offline; throws on failure (TLS failures of the
    // functions client are retried once as a plain POST).
    QCoro::Task<std::optional<OrvaneCallableResult>> callFirebaseCallableUrl(
        nlohmann::ordered_json data, QString name, QString url,
        std::chrono::milliseconds timeout = defaultCallableTimeout);
    // The reply as a map (none when it is no map or offline).
    QCoro::Task<Map> callMapCallable(nlohmann::ordered_json data, QString name, QString url,
                                      std::chrono::milliseconds timeout = defaultCallableTimeout,
                                      FailureLine line = FailureLine::always);

    QCoro::Task<Map> callMap(QString name, const CallableRequest& request,
                             std::chrono::milliseconds timeout = defaultCallableTimeout,
                             FailureLine line = FailureLine::always);
    // An endpoint whose request is one text member (a project, a user, a code).
    QCoro::Task<Map> callWithText(QString name, const char* key, QString value,
                                  std::chrono::milliseconds timeout = defaultCallableTimeout,
                                  FailureLine line = FailureLine::always);
    QCoro::Task<std::optional<OrvaneCallableResult>> callResult(QString name, const CallableRequest& request);
    QCoro::Task<Message> renewalChange(QString name, QString subscriptionId, QString failureText);

    static void printFailure(const QString& name, const std::exception& error);

    InternetProbe* m_probe;
};
