// Every endpoint method sends its own keys, in order, to its own address with
// its own time-out. The functions client is replaced by a recorder here; the
// wire itself is covered against the local server elsewhere.

#include "remote/services/services.h"
#include "remote_fixture.h"

#include "orvane/platform/json_value.h"
#include "infra/app_constant/app_constant.h"

#include <QSet>

#include <nlohmann/json.hpp>

namespace {

using namespace std::chrono_literals;
using orvane::platform::firebase::FirebaseFunctions;

// Takes the place of the functions client: it notes each call and answers at once with the
// prepared reply, so nothing goes over the network.
class RecordingFunctions final : public FirebaseFunctions {
public:
    // The payload is kept as text and not as a parsed object, because the comparison also has to
    // see key order and number form, such as 10.0 against 10.
    struct Call {
        QString url;
        QByteArray json;
        std::chrono::milliseconds timeout;
    };
    QList<Call> calls;
    // A map with ok set to true suits the endpoints that want a map as well as those that look for
    // a confirmation, so the catalogue rows need no reply of their own.
    QVariant reply = QVariantMap{{QStringLiteral("ok"), true}};

    QCoro::Task<QVariant> httpsCallableFromUrl(QString url, nlohmann::ordered_json data,
                                               std::chrono::milliseconds timeout) override
    {
        // ordered_json keeps the order in which keys were inserted, and so does this text. The
        // default nlohmann::json would sort them and hide a change of order.
        calls.append({url, orvane::platform::jsonText(data), timeout});
        co_return QVariant(reply); // a copy: g++ 12 moves members named in co_return
    }
};

class CatalogueTest : public ::testing::Test {
protected:
    // Prepares what a call needs before it reaches the recorder: an address template, an online
    // state and the registered client. No test in this fixture talks to the address, since the
    // recorder answers first.
    void SetUp() override
    {
        // The {name} part is replaced by the endpoint's kebab-case name, which makes the final
        // address predictable for each row.
        setSetting(SettingKey::endpointTemplate, QStringLiteral("http://127.0.0.1:9/{name}"));
        // An offline call returns without asking the client, so without this line the recorder
        // would stay empty.
        setOnline(services, true);
        functions = std::make_shared<RecordingFunctions>();
        // The registry finds the client by its service type. The fixture keeps its own pointer to
        // the same object so that tests can change the reply and read the calls.
        orvane::platform::PluginRegistry::instance().registerService<FirebaseFunctions>(functions);
    }
    // The registry is a singleton that outlives the fixture, so the recorder has to be taken out
    // again; otherwise later tests in the same process would still find it. The settings and the
    // probe's lookup are reset for the same reason.
    void TearDown() override
    {
        orvane::platform::PluginRegistry::instance().unregisterService<FirebaseFunctions>();
        setSetting(SettingKey::endpointTemplate, QString());
        setSetting(SettingKey::internetProbeHost, QString());
        services.internetProbe().setLookup({});
    }
    std::shared_ptr<RecordingFunctions> functions;
    // GoogleTest builds a new fixture object for each test, so no state inside this member carries
    // over from one test to the next.
    Services services;
};

// One expected request: the method to run, and the address, payload and time-out it must lead to.
struct Row {
    QString endpoint; // kebab-case
    // The services come in as an argument, so the lambdas capture nothing. The common Task<void>
    // type lets methods with different results share one table.
    std::function<QCoro::Task<void>(Services&)> call;
    const char* json;
    // Rows that leave this out expect 60 seconds; slower operations name their own, such as 540
    // seconds for publishing a site.
    std::chrono::seconds timeout = 60s;
};

// Turns any endpoint call into a task without a value.
template <class T>
QCoro::Task<void> drop(QCoro::Task<T> task)
{
    // Only the value is dropped. An exception passes through co_await to the caller, so a failing
    // endpoint still fails its row. The task is a by-value parameter and thus lives in this
    // coroutine's frame until it is done.
    co_await std::move(task);
}

TEST_F(CatalogueTest, SendsEachEndpointsKeysToItsAddress)
{
    // Endpoints with optional arguments appear twice, to show a key both sent and left out. Blank
    // handling differs by method: beginAiTurn sends " pro " untouched, while
    // syncOrvaneSubscriptions trims "  p1 " to "p1" and drops an id of blanks. Some values come
    // from the method itself, such as graceMs 300000, limit 25 and the note "Orvane AI turn". The
    // amount 10 is sent as 10.0, because the payload holds it as a floating-point number.
    const std::vector<Row> rows = {
        {"begin-ai-turn",
         [](Services& s) { return drop(s.beginAiTurn(120, 7, QStringLiteral(" pro "), QString(), QString(), std::nullopt)); },
         R"({"estimateBillableFloor":120,"tokenPerCent":7,"modelTier":" pro "})"},
        {"begin-ai-turn",
         [](Services& s) {
             // The counterpart of the row before: the empty model tier is left out and the three
             // ids are sent.
             return drop(s.beginAiTurn(1, 2, QString(), QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("m1")));
         },
         R"({"estimateBillableFloor":1,"tokenPerCent":2,"projectId":"p1","chatId":"c1","messageId":"m1"})"},
        {"report-ai-turn-usage", [](Services& s) { return drop(s.reportAiTurnUsage("t1", -5, 900)); },
         R"({"turnId":"t1","billingDelta":-5,"contextTokens":900})"},
        {"report-ai-turn-usage", [](Services& s) { return drop(s.reportAiTurnUsage("t1", 5, 9, " n ")); },
         R"({"turnId":"t1","billingDelta":5,"contextTokens":9,"note":" n "})"},
        {"settle-ai-turn", [](Services& s) { return drop(s.settleAiTurn("t1", 40, true, 12)); },
         R"({"turnId":"t1","targetBillable":40,"hadBillableWork":true,"contextTokens":12,"note":"Orvane AI turn"})"},
        {"recover-ai-turns", [](Services& s) { return drop(s.recoverAiTurns()); }, R"({"graceMs":300000})"},
        {"sync-orvane-subscriptions", [](Services& s) { return s.syncOrvaneSubscriptions(QStringLiteral("  p1 ")); },
         R"({"projectId":"p1"})"},
        {"sync-orvane-subscriptions", [](Services& s) { return s.syncOrvaneSubscriptions(QStringLiteral("   ")); }, "{}"},
        {"create-token-checkout", [](Services& s) { return drop(s.createTokenCheckout(12.5)); }, R"({"usd":12.5})"},
        {"create-token-checkout", [](Services& s) { return drop(s.createTokenCheckout(10)); }, R"({"usd":10.0})"},
        {"create-ai-subscription-checkout", [](Services& s) { return drop(s.createAiSubscriptionCheckout("pro", "year")); },
         R"({"tier":"pro","period":"year"})"},
        {"create-support-subscription-checkout",
         [](Services& s) { return drop(s.createSupportSubscriptionCheckout("p1", "App", "month")); },
         R"({"projectId":"p1","projectName":"App","period":"month"})"},
        {"create-hosting-checkout", [](Services& s) { return drop(s.createHostingCheckout("p1", "App", "year")); },
         R"({"projectId":"p1","projectName":"App","period":"year"})"},
        {"create-domain-checkout", [](Services& s) { return drop(s.createDomainCheckout("p1", "App", "a.dev")); },
         R"({"projectId":"p1","projectName":"App","domain":"a.dev"})"},
        {"create-deploy-store-checkout",
         [](Services& s) {
             // The period is optional but keeps its place between includeMaintenance and
             // storeAccountMode when given. The note is trimmed to "keys in vault".
             return drop(s.createDeployStoreCheckout("p1", "App", {"ios", "android"}, true, QStringLiteral("year"),
                                                     "own", QStringLiteral("  keys in vault ")));
         },
         R"({"projectId":"p1","projectName":"App","channels":["ios","android"],"includeMaintenance":true,"maintenancePeriod":"year","storeAccountMode":"own","credentialsNote":"keys in vault"})"},
        {"create-deploy-store-checkout",
         [](Services& s) {
             // An empty channel list is still sent as [], unlike the absent period and the blank
             // note, whose keys disappear.
             return drop(s.createDeployStoreCheckout("p1", "App", {}, false, std::nullopt, "ours", QStringLiteral("  ")));
         },
         R"({"projectId":"p1","projectName":"App","channels":[],"includeMaintenance":false,"storeAccountMode":"ours"})"},
        {"cancel-subscription-renewal", [](Services& s) { return drop(s.cancelSubscriptionRenewal(" sub_1 ")); },
         R"({"subscriptionId":"sub_1"})"},
        {"reactivate-subscription-renewal", [](Services& s) { return drop(s.reactivateSubscriptionRenewal("sub_1")); },
         R"({"subscriptionId":"sub_1"})"},
        {"publish-project-site", [](Services& s) { return drop(s.publishProjectSite("p1", "r1", "abc", 4096)); },
         R"({"projectId":"p1","releaseId":"r1","sha256":"abc","byteSize":4096})", 540s},
        {"unpublish-project-site", [](Services& s) { return drop(s.unpublishProjectSite("p1")); },
         R"({"projectId":"p1"})"},
        {"rollback-project-site", [](Services& s) { return drop(s.rollbackProjectSite("p1")); }, R"({"projectId":"p1"})",
         120s},
        {"get-site-hosting-status", [](Services& s) { return drop(s.getSiteHostingStatus("p1")); },
         R"({"projectId":"p1"})", 120s},
        {"set-site-domain", [](Services& s) { return drop(s.setSiteDomain("p1", "a.dev", "proxy", "auto")); },
         R"({"projectId":"p1","hostname":"a.dev","edgeMode":"proxy","setupMode":"auto"})"},
        {"set-site-domain", [](Services& s) { return drop(s.setSiteDomain("p1", "a.dev", "proxy", "auto", true)); },
         R"({"projectId":"p1","hostname":"a.dev","edgeMode":"proxy","setupMode":"auto","remove":true})"},
        {"search-domains", [](Services& s) { return drop(s.searchDomains(" ", QString())); }, "{}"},
        {"search-domains", [](Services& s) { return drop(s.searchDomains(" shop ", " shop.dev ")); },
         R"({"query":"shop","domain":"shop.dev"})"},
        {"transfer-owned-domain-out", [](Services& s) { return drop(s.transferOwnedDomainOut("p1")); },
         R"({"projectId":"p1"})"},
        {"delete-project-remote", [](Services& s) { return drop(s.deleteProjectRemote("p1")); }, R"({"projectId":"p1"})",
         540s},
        {"publish-app-release",
         [](Services& s) { return drop(s.publishAppRelease("1.2.0", "T", "B", QStringLiteral("AppReleases/a.dmg"), std::nullopt)); },
         R"({"version":"1.2.0","changelogTitle":"T","changelogBody":"B","macStoragePath":"AppReleases/a.dmg"})", 600s},
        {"send-verification-email", [](Services& s) { return drop(s.sendVerificationEmail("a@b.co")); },
         R"({"mailto":"a@b.co","subject":"Your Orvane Rezidez verification code","title":"Your verification code"})"},
        {"send-welcome-email", [](Services& s) { return drop(s.sendWelcomeEmail("a@b.co", "  Ada ")); },
         R"({"mailto":"a@b.co","displayName":"Ada"})"},
        {"send-welcome-email", [](Services& s) { return drop(s.sendWelcomeEmail("a@b.co", " ")); },
         R"({"mailto":"a@b.co"})"},
        {"apply-sales-referral-code", [](Services& s) { return drop(s.applySalesReferralCode(" AB23CD45 ")); },
         R"({"code":"AB23CD45"})"},
        {"rotate-sales-referral-code", [](Services& s) { return drop(s.rotateSalesReferralCode()); }, "{}"},
        {"list-sales-portfolio-members", [](Services& s) { return drop(s.listSalesPortfolioMembers()); },
         R"({"limit":25})"},
        {"get-sales-team-reps", [](Services& s) { return drop(s.getSalesTeamReps(2026, 3)); },
         R"({"periodScope":"month","year":2026,"month":3})"},
        {"get-sales-admin-overview", [](Services& s) { return drop(s.getSalesAdminOverview("year", 2026, std::nullopt)); },
         R"({"periodScope":"year","year":2026})"},
        {"get-sales-admin-overview", [](Services& s) { return drop(s.getSalesAdminOverview("month", 2026, 2)); },
         R"({"periodScope":"month","year":2026,"month":2})"},
        {"search-users-for-sales", [](Services& s) { return drop(s.searchUsersForSales(" a@b.co ")); },
         R"({"email":"a@b.co"})"},
        {"promote-user-to-sales", [](Services& s) { return drop(s.promoteUserToSales(" u1 ")); }, R"({"targetUid":"u1"})"},
        {"promote-user-to-sales-manager", [](Services& s) { return drop(s.promoteUserToSalesManager(" u1 ")); },
         R"({"targetUid":"u1"})"},
        {"set-sales-rep-commission-percent", [](Services& s) { return drop(s.setSalesRepCommissionPercent(" u1 ", 3)); },
         R"({"targetUid":"u1","commissionPercent":3})"},
        {"admin-set-user-banned", [](Services& s) { return drop(s.adminSetUserBanned(" u1 ", true)); },
         R"({"targetUid":"u1","banned":true})"},
        {"admin-set-user-token-balance", [](Services& s) { return drop(s.adminSetUserTokenBalance(" u1 ", "add", 500, "  ")); },
         R"({"targetUid":"u1","mode":"add","amount":500})"},
        {"admin-set-user-token-balance",
         [](Services& s) { return drop(s.adminSetUserTokenBalance("u1", "set", 0, " refund ")); },
         R"({"targetUid":"u1","mode":"set","amount":0,"note":"refund"})"},
    };

    // Collects the endpoint names that were reached; rows that repeat an endpoint count once.
    QSet<QString> covered;
    for (const Row& row : rows) {
        // The payload is part of the trace because the endpoint name alone doesn't identify a row.
        SCOPED_TRACE(row.endpoint.toStdString() + " " + row.json);
        // Emptying the list per row makes first() the call of this row and lets the size check
        // notice a second request.
        functions->calls.clear();
        runTask(row.call(services));
        // This has to be an ASSERT: first() on an empty list is not allowed, so the test must stop
        // here when nothing was sent.
        ASSERT_EQ(functions->calls.size(), 1);
        const RecordingFunctions::Call& call = functions->calls.first();
        EXPECT_EQ(call.url, QStringLiteral("http://127.0.0.1:9/") + row.endpoint);
        // Compared byte for byte, so a reordered key or a changed number form fails even if the
        // JSON means the same.
        EXPECT_EQ(call.json, QByteArray(row.json));
        // Rows state seconds and the client receives milliseconds, so 540s is compared as 540000.
        EXPECT_EQ(call.timeout, std::chrono::milliseconds(row.timeout));
        covered.insert(row.endpoint);
    }
    // Every endpoint of the catalogue is reached by its method, and no other address is.
    const QStringList names = AppConstant::callableEndpointNames();
    // Set equality works both ways: a listed name without a row fails, and so does a row whose
    // name isn't listed. A new endpoint name therefore needs a row above.
    EXPECT_EQ(covered, QSet<QString>(names.begin(), names.end()));
}

TEST_F(CatalogueTest, ReplyShapes)
{
    // The same list reply is read in two ways: the checkout method wants a map and gives none,
    // while the email method wraps whatever arrived.
    functions->reply = QVariantList{1, 2};
    EXPECT_FALSE(runTask(services.createTokenCheckout(5)).has_value()) << "a list is no map";
    const auto listResult = runTask(services.sendWelcomeEmail("a@b.co"));
    ASSERT_TRUE(listResult.has_value()) << "a present result counts, whatever it holds";

    functions->reply = QVariant();
    const auto nullResult = runTask(services.sendVerificationEmail("a@b.co"));
    ASSERT_TRUE(nullResult.has_value());
    // The wrapper is present although its data is an invalid QVariant, so callers have to check
    // the two separately.
    EXPECT_FALSE(nullResult->data.isValid());

    functions->reply = QVariantMap{{"url", "https://pay.example/1"}};
    const auto map = runTask(services.createTokenCheckout(5));
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->value("url").toString(), "https://pay.example/1");
}

TEST_F(CatalogueTest, BlankSubscriptionIdIsRefusedWithoutARequest)
{
    // The id is trimmed before it is tested, so blanks and an empty string give the same text. The
    // test comes before any request, which is why the recorder stays empty.
    EXPECT_EQ(runTask(services.cancelSubscriptionRenewal("   ")), QString("Subscription not found"));
    EXPECT_EQ(runTask(services.reactivateSubscriptionRenewal("")), QString("Subscription not found"));
    EXPECT_TRUE(functions->calls.isEmpty());
}

TEST_F(CatalogueTest, NotificationsAreNotSent)
{
    // The task runs to its end without using the functions client, so a caller can't take its
    // completion as proof of delivery.
    runTask(services.sendNotificationFireBaseNJS("u2", "Ada invited you"));
    EXPECT_TRUE(functions->calls.isEmpty());
}

} // namespace
