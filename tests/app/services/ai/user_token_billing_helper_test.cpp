// The billing client's answers for every kind of reply, the single-flight
// recovery and the price arithmetic. The callable client is replaced by a
// scripted one; the endpoints themselves are covered against the local backend.

#include "model/account/user_model.h"
#include "orvane/platform/firebase/functions.h"
#include "orvane/platform/json_value.h"
#include "orvane/platform/plugin_registry.h"
#include "remote/services/internet_probe.h"
#include "remote/services/services.h"
#include "support/console_capture.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "infra/async/shared_future.h"
#include "services/ai/billing/ai_access_helper.h"
#include "services/ai/billing/user_token_billing_helper.h"
#include "infra/settings/app_settings.h"

#include <QHostAddress>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace {

using orvane::platform::firebase::FirebaseFunctions;
using orvane::platform::firebase::FirebaseFunctionsException;

// Answers every call with the reply scripted for its endpoint: a value, or a
// failure with a code and a message. A closed gate holds calls until opened.
class ScriptedFunctions final : public FirebaseFunctions {
public:
    // The tests fill this by position: {value} is a successful reply, and {{}, code, message} a
    // failure. Reordering the members would change what those lists mean.
    struct Reply {
        QVariant value;
        QString code; // a failure when not empty
        QString message;
    };
    // An endpoint without an entry gets a default Reply, which is a successful call with a null
    // value.
    QHash<QString, Reply> replies;
    QStringList calls; // endpoint names
    // Ordered JSON keeps the keys as the helper inserted them, so a body can be compared as exact
    // text.
    QList<nlohmann::ordered_json> bodies;
    std::optional<SharedFuture<bool>> gate;

    QCoro::Task<QVariant> httpsCallableFromUrl(QString url, nlohmann::ordered_json data,
                                               std::chrono::milliseconds) override
    {
        const QString endpoint = url.section(QLatin1Char('/'), -1);
        // Recorded before the gate, so a test can count a call that is still being held.
        calls.append(endpoint);
        bodies.append(data);
        if (gate) {
            // The copy lives in the coroutine, so the wait does not depend on the gate member,
            // which a test may reset later.
            const SharedFuture<bool> held = *gate;
            auto waiting = held.wait();
            co_await waiting;
        }
        // Looked up after the wait: a held call gets the reply scripted at the time the gate
        // opens.
        const Reply reply = replies.value(endpoint);
        if (!reply.code.isEmpty())
            throw FirebaseFunctionsException(reply.code, reply.message);
        co_return QVariant(reply.value);
    }
};

// Puts the scripted client where the billing helper finds its callable client, and makes the
// internet probe succeed without a real name lookup. Tests then set replies before a call and read
// the recorded calls and bodies after it.
class BillingClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name placeholder must come last in the template, since the scripted client takes the
        // endpoint from the end of the address.
        AppSettings::instance().set(SettingKey::endpointTemplate, QStringLiteral("http://127.0.0.1:9/{name}"));
        AppSettings::instance().set(SettingKey::internetProbeHost, QStringLiteral("probe.test"));
        // Answers at once with the loopback address and no error text, so no test waits for a
        // resolver.
        services.internetProbe().setLookup([](const QString&, QObject*, InternetProbe::Done done) {
            done({QHostAddress(QHostAddress::LocalHost)}, QString());
        });
        functions = std::make_shared<ScriptedFunctions>();
        orvane::platform::PluginRegistry::instance().registerService<FirebaseFunctions>(functions);
    }
    void TearDown() override
    {
        // The registry and the settings are shared by the whole process, so whatever SetUp changed
        // is undone here, or later tests would run with it.
        orvane::platform::PluginRegistry::instance().unregisterService<FirebaseFunctions>();
        AppSettings::instance().set(SettingKey::endpointTemplate, QString());
        AppSettings::instance().set(SettingKey::internetProbeHost, QString());
        services.internetProbe().setLookup({});
    }

    // Held by its concrete type so tests can reach the script and the records; the registry knows
    // it only by its interface.
    std::shared_ptr<ScriptedFunctions> functions;
    Services services;
};

// A complete reply to a begin call. The key is padded to show that it gets trimmed, and no
// reserved amount is given, so the helper has to fall back.
const QVariantMap begun{{"turnId", "t1"}, {"runToken", "run-secret"}, {"cursorApiKey", " key-secret "},
                         {"balanceAfter", qint64(900)}};

TEST_F(BillingClientTest, EveryRefusalReachesTheUserAsItsText)
{
    enum class Call { begin, debit, settle };
    struct Row {
        Call call;
        ScriptedFunctions::Reply reply;
        QString error; // empty: ok
    };
    const QString begin = UserTokenBillingHelper::beginFailedText;
    const QString charge = UserTokenBillingHelper::chargeFailedText;
    const QString settle = UserTokenBillingHelper::settleFailedText;
    const QString insufficient = UserTokenBillingHelper::insufficientTokensText;
    // A success reply can still be refused: a begin without a run token, with a blank key or not a
    // map gives the general text. For a failure, the code decides whether the server's words are
    // shown. A failed-precondition shows its message if it has one, while not-found and
    // unavailable give the call's general text even with a message.
    const std::vector<Row> rows = {
        {Call::begin, {begun}, {}},
        {Call::begin, {QVariantMap{{"turnId", "t1"}, {"cursorApiKey", "k"}}}, begin},
        {Call::begin, {QVariantMap{{"turnId", "t1"}, {"runToken", "r"}, {"cursorApiKey", "  "}}}, begin},
        {Call::begin, {QVariant("not a map")}, begin},
        {Call::begin, {{}, "failed-precondition", "Subscribe to an AI plan to unlock chat"},
         "Subscribe to an AI plan to unlock chat"},
        {Call::begin, {{}, "failed-precondition", ""}, begin},
        {Call::begin, {{}, "resource-exhausted", ""}, UserTokenBillingHelper::tooManyRequestsText},
        {Call::begin, {{}, "resource-exhausted", "Slow down."}, "Slow down."},
        {Call::begin, {{}, "permission-denied", "This account cannot use Orvane AI."},
         "This account cannot use Orvane AI."},
        {Call::begin, {{}, "internal", ""}, begin},
        {Call::debit, {QVariantMap{{"balanceAfter", qint64(5)}}}, {}},
        {Call::debit, {QVariant()}, charge},
        {Call::debit, {{}, "failed-precondition", ""}, insufficient},
        {Call::debit, {{}, "failed-precondition", "Your wallet is empty."}, "Your wallet is empty."},
        {Call::debit, {{}, "not-found", "AI billing session not found."}, charge},
        {Call::settle, {QVariantMap{{"balanceAfter", qint64(5)}}}, {}},
        {Call::settle, {QVariant()}, settle},
        {Call::settle, {{}, "failed-precondition", ""}, insufficient},
        {Call::settle, {{}, "failed-precondition", "No tokens left."}, "No tokens left."},
        {Call::settle, {{}, "unavailable", "offline"}, settle},
    };
    for (const Row& row : rows) {
        // The same reply is set for all three endpoints, so a row only has to say which call to
        // make.
        functions->replies = {{"begin-ai-turn", row.reply}, {"report-ai-turn-usage", row.reply},
                              {"settle-ai-turn", row.reply}};
        UserTokenBillingResult result;
        switch (row.call) {
        case Call::begin:
            result = runTask(UserTokenBillingHelper::beginAiTurnSession(services, "c1", 120, std::nullopt, "tier", "p1", 40));
            break;
        case Call::debit:
            result = runTask(UserTokenBillingHelper::debitForAiTurn(services, " t1 ", 10, 50, "n"));
            break;
        case Call::settle:
            result = runTask(UserTokenBillingHelper::settleAiTurnSession(services, "t1", 120, true, 500));
            break;
        }
        // Needs at least one recorded body, as last() may not be used on an empty list. The
        // amounts above are all positive for that reason: a call with nothing to charge would
        // never reach the client.
        SCOPED_TRACE(orvane::platform::jsonText(functions->bodies.last()).toStdString() + " -> " +
                     row.reply.code.toStdString());
        // An empty error column means success, so one column settles both expectations.
        EXPECT_EQ(result.ok, row.error.isEmpty());
        EXPECT_EQ(result.error.value_or(QString()), row.error);
    }
}

TEST_F(BillingClientTest, BegunTurnCarriesItsCredentialsAndNeverPrintsThem)
{
    functions->replies.insert("begin-ai-turn", {begun});
    // Has to exist before the first call, so that it covers the begin that receives the secrets as
    // well as the later failing one.
    ConsoleCapture console;
    UserTokenBillingResult result =
        runTask(UserTokenBillingHelper::beginAiTurnSession(services, "c1", 120, std::nullopt, std::nullopt, "", 40));
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.turnId, "t1");
    EXPECT_EQ(result.runToken, "run-secret");
    EXPECT_EQ(result.cursorApiKey, "key-secret");
    EXPECT_EQ(result.reservedBillable, 120) << "without a reserved amount in the reply, the floor sent";
    EXPECT_EQ(result.balanceAfter, 900);
    // The missing model and tier and the empty project id leave no keys behind, not even null
    // ones.
    EXPECT_EQ(orvane::platform::jsonText(functions->bodies.last()),
              R"({"estimateBillableFloor":120,"tokenPerCent":40,"chatId":"c1"})");

    functions->replies["begin-ai-turn"] = {{}, "failed-precondition", "Subscribe to an AI plan to unlock chat"};
    result = runTask(UserTokenBillingHelper::beginAiTurnSession(services, "c1", 120, "m1", "tier", "p1", 40));
    // Finding this line also proves that the capture works; without it, the search for secrets
    // below could pass on an empty log.
    EXPECT_TRUE(console.contains("UserTokenBillingHelper.beginAiTurnSession: failed-precondition Subscribe"));
    for (const QString& line : console.lines()) {
        EXPECT_FALSE(line.contains("run-secret")) << line.toStdString();
        EXPECT_FALSE(line.contains("key-secret")) << line.toStdString();
    }
}

TEST_F(BillingClientTest, NothingToChargeMakesNoCall)
{
    // A floor of zero or less counts as success with nothing reserved, so the caller needs no
    // special case for a free turn.
    EXPECT_TRUE(runTask(UserTokenBillingHelper::beginAiTurnSession(services, "c1", 0, {}, {}, "p1", 40)).ok);
    EXPECT_TRUE(runTask(UserTokenBillingHelper::beginAiTurnSession(services, "c1", -3, {}, {}, "p1", 40)).ok);
    EXPECT_TRUE(runTask(UserTokenBillingHelper::debitForAiTurn(services, "t1", 0, 10)).ok);
    // The amount is positive here, so the blank turn id alone causes the refusal, and it is caught
    // before a request is made.
    const UserTokenBillingResult blank = runTask(UserTokenBillingHelper::debitForAiTurn(services, "  ", 10, 10));
    EXPECT_FALSE(blank.ok);
    EXPECT_EQ(blank.error, UserTokenBillingHelper::sessionNotReadyText);
    EXPECT_TRUE(functions->calls.isEmpty());

    // A debit carries its increment and its key as given.
    functions->replies.insert("report-ai-turn-usage", {QVariantMap{{"balanceAfter", qint64(7)}}});
    // The turn id is trimmed before sending, and the empty argument in front of the key adds no
    // field to the body.
    const UserTokenBillingResult debited = runTask(UserTokenBillingHelper::debitForAiTurn(services, " t1 ", 25, 300, "", "k-1"));
    EXPECT_EQ(debited.balanceAfter, 7);
    EXPECT_EQ(orvane::platform::jsonText(functions->bodies.last()),
              R"({"turnId":"t1","billingDelta":25,"contextTokens":300,"idempotencyKey":"k-1"})");
}

TEST_F(BillingClientTest, RecoveryIsSingleFlightQuietOnTransientFailuresAndSkippedOffline)
{
    functions->replies.insert("recover-ai-turns", {QVariantMap{{"recovered", 1}}});
    // A future that is not settled yet, so the first recovery stays in flight until the test lets
    // it go.
    functions->gate = SharedFuture<bool>();
    bool firstDone = false;
    bool secondDone = false;
    // Named: the coroutines read the flags through the closures, which must outlive them.
    const auto recover = [this](bool& done) -> QCoro::Task<void> {
        QCoro::Task<void> recovering = UserTokenBillingHelper::recoverAiTurnSessions(services, false);
        co_await recovering;
        done = true;
    };
    QCoro::Task<void> first = recover(firstDone);
    // Lets the first recovery get as far as the gate, so that the second one meets a request that
    // is really under way.
    drainEvents();
    QCoro::Task<void> second = recover(secondDone);
    drainEvents();
    EXPECT_EQ(functions->calls, QStringList{"recover-ai-turns"}) << "the second call joins the running one";
    EXPECT_FALSE(firstDone || secondDone);
    // One reply has to finish both callers, since the second never made a request of its own.
    functions->gate->settle(true);
    drainEvents();
    EXPECT_TRUE(firstDone && secondDone);
    // The grace period is sent in milliseconds: 300000 is five minutes.
    EXPECT_EQ(orvane::platform::jsonText(functions->bodies.last()), R"({"graceMs":300000})");
    // Without a gate the calls below are answered at once, so runTask can wait for them.
    functions->gate.reset();

    ConsoleCapture console;
    // The code unavailable is treated as passing trouble and leaves no log line, whereas
    // permission-denied below is logged with its code and message.
    functions->replies["recover-ai-turns"] = {{}, "unavailable", "try later"};
    runTask(UserTokenBillingHelper::recoverAiTurnSessions(services, false));
    EXPECT_EQ(functions->calls.size(), 2) << "a finished recovery does not hold later ones";
    EXPECT_FALSE(console.contains("UserTokenBillingHelper.recoverAiTurnSessions"));
    functions->replies["recover-ai-turns"] = {{}, "permission-denied", "no"};
    runTask(UserTokenBillingHelper::recoverAiTurnSessions(services, false));
    EXPECT_TRUE(console.contains("UserTokenBillingHelper.recoverAiTurnSessions: permission-denied no"));

    runTask(UserTokenBillingHelper::recoverAiTurnSessions(services, /*knownOffline=*/true));
    // Still three: the shared recovery and the two failing ones.
    EXPECT_EQ(functions->calls.size(), 3) << "offline: no call";
}

TEST(BillingArithmetic, PartsBelowOneAddNothing)
{
    struct Row {
        qint64 input, output, inputRate, outputRate, cacheRead, cacheRate, expected;
    };
    // Each part is tokens times rate divided by 100, rounded up, and the parts are then added. For
    // the first row, 1000 * 30 / 100 = 300 and 500 * 150 / 100 = 750. In the third, 101 * 1 / 100
    // = 1.01 becomes 2. A negative count adds nothing and does not lower the sum.
    const std::vector<Row> rows = {
        {1000, 500, 30, 150, 0, 0, 300 + 750},
        {1, 1, 1, 1, 0, 0, 2},        // each part rounds up on its own
        {101, 0, 1, 150, 0, 0, 2},    // no output tokens: output adds 0
        {1000, 1000, 0, 150, 0, 0, 1500},
        {1000, 1000, 30, 0, 0, 0, 300},
        {-5, 100, 30, 150, 0, 0, 150},
        {100, 100, 10, 10, 1000, 3, 10 + 10 + 30},
        {100, 100, 10, 10, 1000, 0, 20}, // cache reads without a rate add nothing
        {100, 100, 10, 10, 0, 3, 20},
        {0, 0, 30, 150, 0, 0, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(UserTokenBillingHelper::billingTokensForVertexUsage(r.input, r.output, r.inputRate, r.outputRate,
                                                                      r.cacheRead, r.cacheRate),
                  r.expected)
            << r.input << " " << r.output << " " << r.inputRate << " " << r.outputRate << " " << r.cacheRead << " "
            << r.cacheRate;
    // The product of the largest count and 1000 does not fit in 64 bits, and neither does a
    // hundredth of it, so the result stays at the maximum.
    EXPECT_EQ(UserTokenBillingHelper::billingTokensForVertexUsage(std::numeric_limits<qint64>::max(), 0, 1000, 0),
              std::numeric_limits<qint64>::max())
        << "saturates instead of overflowing";
}

TEST(AiAccess, WhoMayUseTheAssistant)
{
    // A fixed time handed to the helper, so the expiry rows can sit exactly on the boundary and
    // one second past it.
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    struct Row {
        const char* name;
        std::function<void(UserModel&)> setup;
        bool expected;
    };
    // Access must end strictly after now, so an expiry equal to now is already over. A personal
    // key or one of three roles is enough by itself, but a ban overrides the role.
    const std::vector<Row> rows = {
        {"member without access", [](UserModel&) {}, false},
        {"access ends later", [&](UserModel& u) { u.aiAccessExpiresAt = now.addSecs(1); }, true},
        {"access ends now", [&](UserModel& u) { u.aiAccessExpiresAt = now; }, false},
        {"personal key", [](UserModel& u) { u.personalCursorApiKey = "k"; }, true},
        {"blank personal key", [](UserModel& u) { u.personalCursorApiKey = "   "; }, false},
        {"dev", [](UserModel& u) { u.userRole = UserRole::dev; }, true},
        {"admin", [](UserModel& u) { u.userRole = UserRole::admin; }, true},
        {"superAdmin", [](UserModel& u) { u.userRole = UserRole::superAdmin; }, true},
        {"accountant", [](UserModel& u) { u.userRole = UserRole::accountant; }, false},
        {"banned admin", [](UserModel& u) { u.userRole = UserRole::admin; u.isBanned = true; }, false},
    };
    for (const Row& row : rows) {
        // A new user for each row, so a role or key set by one setup does not carry over to the
        // next.
        UserModel user;
        row.setup(user);
        EXPECT_EQ(AiAccessHelper::hasActiveAiAccess(now, &user), row.expected) << row.name;
    }
    // No user at all is answered with no access, so callers may ask before anyone is signed in.
    EXPECT_FALSE(AiAccessHelper::hasActiveAiAccess(now, nullptr));
    EXPECT_EQ(AiAccessHelper::lockedText, "Subscribe to an AI plan to unlock chat");
}

} // namespace
