// The local backend's AI turn billing: reservations, usage reports, settlements
// and recovery against one wallet and its ledger, called through the
// application's billing client. After every scenario the wallet equals the sum
// of the user's ledger rows.

#include "controller/app_controllers/app_controllers.h"
#include "remote/services/services.h"
#include "firebase/auth/local_account_registry.h"
#include "firebase/functions/handlers/ai_turn_billing_handlers.h"
#include "firebase/functions/handlers/development_grants.h"
#include "firebase/store/local_document_backend.h"
#include "local_backend_fixture.h"

#include "orvane/platform/ai_usage_billing.h"
#include "orvane/platform/firebase/document_store.h"
#include "firebase/functions/callable_endpoint_server.h"
#include "remote/request/http_client.h"
#include "support/console_capture.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/test_id_token_source.h"
#include "services/ai/billing/user_token_billing_helper.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;
using orvane::platform::firebase::AiTurnLedger::historyCollection;
using orvane::platform::firebase::AiTurnLedger::turnsCollection;
using orvane::platform::PluginRegistry;
using orvane::platform::firebase::ActingUser;
using orvane::platform::firebase::DocumentStore;
using orvane::platform::firebase::FilterOperator;
using orvane::platform::firebase::FirebaseIdTokenSource;
using orvane::platform::firebase::Query;
using Billing = UserTokenBillingHelper;

// What every account made by newUser holds at first. Some expected balances are written as plain
// numbers, such as 9000 and 8800 in the debit test, so a change here has to be carried into those
// too.
constexpr qint64 developmentGrant = 10000;
// The key the backend is configured with. It is a recognisable text so that the tests can find it
// in a begin's answer and look for it in turn documents and console lines.
const QString modelEndpointKey = QStringLiteral("model-endpoint-key");

// Shared ground of the billing tests. Billing calls go out as whichever user signed in last, while
// the checks read and write documents through a separate store with the service identity, so a
// test can look at any user's wallet.
class AiTurnBillingTest : public LocalBackendFixture {
protected:
    orvane::platform::firebase::LocalBackendOptions backendOptions() override
    {
        // The backend gets a function, not a copy of the key. It reads modelKey when called, so a
        // test can clear the key after the backend has started and the next begin sees the change.
        return withAiTurnBilling(LocalBackendFixture::backendOptions(), [this] { return modelKey; }, developmentGrant);
    }

    void SetUp() override
    {
        // A fatal failure inside the base SetUp returns from that function alone. The macro turns
        // it into a return here as well, before the lines below use a backend that may not have
        // started.
        ASSERT_NO_FATAL_FAILURE(LocalBackendFixture::SetUp());
        useSignedInCallers();
        service = backend->documents()->storeActingAs(ActingUser::service());
    }

    // A signed-in user whose profile the application just created; the
    // backend's development grant follows.
    QString newUser(const QString& email, QVariantMap profile = {})
    {
        // Signing in also switches the caller: every begin, debit or settlement after newUser
        // belongs to this account until the next one signs in.
        const QString uid = signIn(email);
        // The wallet starts at zero whatever the given profile says, so the balance seen
        // afterwards is the grant alone.
        profile.insert("tokenBalance", qint64(0));
        EXPECT_TRUE(runTask(service->setDocument("Users/" + uid, profile)).ok());
        // The grant follows the profile's creation through the event loop. Without draining it
        // here, a begin right after could meet an empty wallet and be refused.
        drainEvents();
        return uid;
    }

    QVariantMap document(const QString& path) { return runTask(service->getDocument(path)).value().data; }
    // A missing tokenBalance reads as 0, the same as an empty wallet.
    qint64 balance(const QString& uid) { return document("Users/" + uid).value("tokenBalance").toLongLong(); }

    // Adds the signed amounts of the user's rows: credits are positive, charges negative. After a
    // grant of 10000 and a reservation of 1000 the rows give 10000 - 1000 = 9000, which must equal
    // the wallet.
    qint64 ledgerSum(const QString& uid)
    {
        Query rows(historyCollection);
        rows.where("userUid", FilterOperator::Equal, uid);
        qint64 sum = 0;
        // Kept in a named variable because the loop below walks a list inside it. Looping straight
        // over the call's temporary result could leave the list destroyed before the first row is
        // read.
        const auto found = runTask(service->runQuery(rows));
        for (const auto& row : found.value().documents)
            sum += row.data.value("amount").toLongLong();
        return sum;
    }

    // Begins a turn for the signed-in user. The defaults, tier-a at 40, match the backend's own
    // rate for that model, so a test that is not about rates gets past the price check. An empty
    // model name is sent as no model at all.
    UserTokenBillingResult begin(qint64 floor, qint64 tokenPerCent = 40, const QString& model = "tier-a")
    {
        return runTask(Billing::beginAiTurnSession(appContainer().read(backendServices), "c1", floor, "m1", model.isEmpty() ? std::nullopt : std::optional(model),
                                                   "p1", tokenPerCent));
    }

    // A raw call of an endpoint as the signed-in user, with a body the
    // application's client would never send.
    HttpResponse call(const QByteArray& endpoint, const QVariantMap& data)
    {
        // Callable endpoints expect their arguments under a "data" member of the request body.
        const QByteArray body =
            QJsonDocument(QJsonObject{{"data", QJsonObject::fromVariantMap(data)}}).toJson(QJsonDocument::Compact);
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(backend->endpoints().port()) + QString::fromLatin1(endpoint));
        // The token is read at the moment of the call, so the request carries the sign-in current
        // at that time.
        return runTask(sendHttpRequest("POST", url,
                                       {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + tokens->token.toUtf8()}},
                                       body, 5s, 1024 * 1024));
    }

    // The agent's report of a run's usage, with no sign-in: the run token is
    // its credential.
    HttpResponse runReport(const QVariantMap& data)
    {
        const QByteArray body =
            QJsonDocument(QJsonObject{{"data", QJsonObject::fromVariantMap(data)}}).toJson(QJsonDocument::Compact);
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/report-ai-run-usage").arg(backend->endpoints().port()));
        return runTask(sendHttpRequest("POST", url, {{"Content-Type", "application/json"}}, body, 5s, 1024 * 1024));
    }
    // Builds a well-formed report from plain counts. The other overload takes the raw map, which
    // lets a test leave out or distort single fields.
    HttpResponse runReport(const QString& runToken, const QString& runId, qint64 input, qint64 output, qint64 cacheRead = 0)
    {
        return runReport({{"runToken", runToken},
                          {"runId", runId},
                          {"usage", QVariantMap{{"inputTokens", input}, {"outputTokens", output}, {"cacheReadTokens", cacheRead}}}});
    }
    // Joins status and message with a space so that a table row can compare both as one text, as
    // in "INVALID_ARGUMENT The usage report ...". A body without an error object gives a lone
    // space, which matches none of the expected texts.
    static QString errorOf(const HttpResponse& response)
    {
        const QJsonObject error = QJsonDocument::fromJson(response.body).object().value("error").toObject();
        return error.value("status").toString() + ' ' + error.value("message").toString();
    }

    // A user with a wallet of `tokens`, its ledger matching.
    QString richUser(const QString& email, qint64 tokens)
    {
        // The normal grant comes first, so its ledger row of 10000 already exists when the wallet
        // is raised below.
        const QString uid = newUser(email);
        EXPECT_TRUE(runTask(service->updateDocument("Users/" + uid, {{"tokenBalance", tokens}})).ok());
        // The extra row covers just the difference to the grant. For 50000 tokens it holds 40000,
        // and 10000 + 40000 equals the wallet; the full amount would count the grant twice.
        EXPECT_TRUE(runTask(service->setDocument(historyCollection + "/topup-" + uid,
                                                 {{"userUid", uid}, {"amount", tokens - developmentGrant}})).ok());
        return uid;
    }

    FakeClock clock;
    // Declared after the clock because members are destroyed in reverse order: the scope ends
    // while the clock it refers to still exists.
    FakeClockScope clockScope{clock};
    // Read by the backend through the function given in backendOptions. Clearing it takes the
    // configured key away while the backend runs.
    QString modelKey = modelEndpointKey;
    std::shared_ptr<DocumentStore> service;
};

TEST_F(AiTurnBillingTest, NewAccountsGetTheirDevelopmentGrantOnce)
{
    const QString uid = newUser("ada@example.com");
    EXPECT_EQ(balance(uid), developmentGrant);
    // The grant also opens AI access for 30 days. Exact equality is possible because the fake
    // clock has not been advanced between the grant and this check.
    EXPECT_EQ(document("Users/" + uid).value("aiAccessExpiresAt").toDateTime(), clock.nowUtc().addDays(30));
    // The row's id is built from the user's id, so one user has one possible grant row, and a test
    // can fetch it without a query.
    const QVariantMap row = document(historyCollection + "/devgrant-" + uid);
    EXPECT_EQ(row.value("type"), "credit");
    EXPECT_EQ(row.value("amount").toLongLong(), developmentGrant);

    // A later change of the profile, or another look at it, grants nothing more.
    ASSERT_TRUE(runTask(service->updateDocument("Users/" + uid, {{"city", "Paris"}})).ok());
    // Lets the backend react to the profile change before the balance is checked. Otherwise a
    // second grant could still be waiting in the event loop and the checks below would miss it.
    drainEvents();
    // Asking for the grant directly answers false when the user has had it; the wallet and the
    // ledger sum below show that nothing was written either.
    EXPECT_FALSE(runTask(backend->developmentGrants().grant(uid)));
    EXPECT_EQ(balance(uid), developmentGrant);
    EXPECT_EQ(ledgerSum(uid), developmentGrant);
}

TEST_F(AiTurnBillingTest, BeginRefusesWhatTheWalletOrTheAccountCannotCarry)
{
    // Must run before any newUser, since that call signs a user in and this refusal needs a caller
    // without a sign-in.
    EXPECT_EQ(begin(100).error, "Sign in to use Orvane AI.") << "signed out";

    struct Row {
        const char* name;
        QVariantMap profile;
        qint64 floor;
        qint64 tokenPerCent;
        QString error;
    };
    const QDateTime past = clock.nowUtc().addDays(-40);
    // Each row breaks one condition and satisfies the others, so the message names the cause under
    // test. The second asks for 10001 tokens from a wallet of 10000, the smallest amount that is
    // too much.
    const std::vector<Row> rows = {
        {"banned", {{"isBanned", true}}, 100, 40, "This account cannot use Orvane AI."},
        {"above the wallet", {}, developmentGrant + 1, 40, Billing::insufficientTokensText},
    };
    int n = 0;
    for (const Row& row : rows) {
        const QString uid = newUser(QStringLiteral("u%1@example.com").arg(++n), row.profile);
        const UserTokenBillingResult result = begin(row.floor, row.tokenPerCent);
        EXPECT_FALSE(result.ok) << row.name;
        EXPECT_EQ(result.error.value_or(""), row.error) << row.name;
        // A refused begin must leave no reservation behind, so the whole grant is still in the
        // wallet.
        EXPECT_EQ(balance(uid), developmentGrant) << row.name;
    }

    // Access ran out after the grant.
    const QString expired = newUser("late@example.com");
    // Written after newUser has drained the grant, because the grant sets an expiry date 30 days
    // ahead.
    ASSERT_TRUE(runTask(service->updateDocument("Users/" + expired, {{"aiAccessExpiresAt", past}})).ok());
    EXPECT_EQ(begin(100).error, "Subscribe to an AI plan to unlock chat");

    // No model key configured and none of the user's own.
    newUser("nokey@example.com");
    // The new user has a full wallet and current access, so the missing key is the one remaining
    // reason to refuse.
    modelKey.clear();
    EXPECT_EQ(begin(100).error, "The AI model endpoint has no key. Add one in the settings and try again.");
}

TEST_F(AiTurnBillingTest, BeginReservesIssuesCredentialsAndCapsTheEstimate)
{
    const QString uid = newUser("ada@example.com");
    // Starts before the begin, so that everything logged while the credentials are made and handed
    // out is captured.
    ConsoleCapture console;
    const UserTokenBillingResult begun = begin(1000);
    ASSERT_TRUE(begun.ok) << begun.error.value_or("").toStdString();
    EXPECT_EQ(begun.cursorApiKey, modelEndpointKey);
    EXPECT_EQ(begun.reservedBillable, 1000);
    // The reservation leaves the wallet at once: 10000 - 1000 = 9000. The ledger sum has to agree
    // already at this point, so the reservation has its ledger row before anything is used or
    // settled.
    EXPECT_EQ(begun.balanceAfter, developmentGrant - 1000);
    EXPECT_EQ(balance(uid), developmentGrant - 1000);
    EXPECT_EQ(ledgerSum(uid), balance(uid));

    const QVariantMap turn = document(turnsCollection + "/" + *begun.turnId);
    EXPECT_EQ(turn.value("userUid"), uid);
    EXPECT_EQ(turn.value("projectId"), "p1");
    EXPECT_EQ(turn.value("modelTier"), "tier-a");
    // Compares whole field values of the turn document, so a field holding the hash passes and a
    // field equal to the token fails.
    EXPECT_FALSE(turn.values().contains(QVariant(*begun.runToken))) << "only the run token's hash is kept";
    EXPECT_FALSE(turn.values().contains(QVariant(modelEndpointKey)));
    // Unlike the check of the document's fields, this one searches inside each line, so a token in
    // the middle of a longer message is found too.
    for (const QString& line : console.lines()) {
        EXPECT_FALSE(line.contains(*begun.runToken));
        EXPECT_FALSE(line.contains(modelEndpointKey));
    }

    // A user's own key is the turn's key.
    newUser("own@example.com", {{"personalCursorApiKey", " own-key "}});
    // The profile's key wins although the backend's own key is still configured, and the spaces
    // around it are trimmed.
    EXPECT_EQ(begin(100).cursorApiKey, "own-key");
}

// The rate and the largest turn are the backend's, from its catalogue of
// models; forged begins are refused or held to the model's own bounds, and a
// settlement never charges past the model's largest turn.
TEST_F(AiTurnBillingTest, BeginTakesRateAndLargestTurnFromTheBackendsCatalogue)
{
    // The wallet is larger than the floor of 8000000 asked for below. A smaller reservation
    // therefore comes from the model's limit and not from a lack of tokens.
    const QString uid = richUser("rich@example.com", 9000000);
    const QString notConfigured = "Billing rates are not configured for this model.";
    const QString disagrees = "The billing rate sent does not match this model's price.";
    struct Row {
        const char* name;
        QString model;
        qint64 tokenPerCent;
        qint64 floor;
        QString error;      // empty: begun
        qint64 reserved;
    };
    // The rate sent has to equal the model's own: 40 for tier-a and 2 for tier-b. An excessive
    // floor is not refused but cut to the model's largest turn, 160000 or 2000. An unknown or
    // missing model is refused before its rate can matter, with a message of its own.
    const std::vector<Row> rows = {
        {"the catalogue's rate", "tier-a", 40, 1000, "", 1000},
        {"a cheaper rate than the model's", "tier-a", 1, 1000, disagrees, 0},
        {"the top of the old range", "tier-a", 1000, 1000, disagrees, 0},
        {"no rate", "tier-a", 0, 1000, disagrees, 0},
        {"another model's rate", "tier-b", 40, 1000, disagrees, 0},
        {"a model the backend does not bill", "tier-z", 40, 1000, notConfigured, 0},
        {"no model", "", 40, 1000, notConfigured, 0},
        {"a floor past the model's largest turn", "tier-a", 40, 8000000, "", 160000},
        {"a cheap model's largest turn", "tier-b", 2, 8000000, "", 2000},
    };
    // Runs along with the reservations, which stay open through the loop. The three accepted rows
    // leave 9000000 - 1000 - 160000 - 2000 = 8837000, and a refused row must leave the value as it
    // was.
    qint64 wallet = 9000000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const UserTokenBillingResult result = begin(row.floor, row.tokenPerCent, row.model);
        EXPECT_EQ(result.ok, row.error.isEmpty());
        EXPECT_EQ(result.error.value_or(""), row.error);
        if (result.ok) {
            EXPECT_EQ(result.reservedBillable, row.reserved);
            wallet -= row.reserved;
        }
        EXPECT_EQ(balance(uid), wallet);
    }

    // A claim of work far past the model's largest turn pays that turn.
    const UserTokenBillingResult cheap = begin(100, 2, "tier-b");
    ASSERT_TRUE(cheap.ok);
    // The target of 4000000 is cut to tier-b's largest turn of 2000. With 100 reserved, the
    // settlement takes 1900 more.
    ASSERT_TRUE(runTask(Billing::settleAiTurnSession(appContainer().read(backendServices), *cheap.turnId, 4000000, true, 10)).ok);
    EXPECT_EQ(document(historyCollection + "/" + *cheap.turnId).value("amount").toLongLong(), -2000);
    EXPECT_EQ(ledgerSum(uid), balance(uid));
}

TEST_F(AiTurnBillingTest, DebitsChargeOnlyBeyondWhatTheTurnPaidAndNeverBeyondTheWallet)
{
    const QString uid = newUser("ada@example.com");
    // Reports add up over the turn, and the wallet pays where their total passes what the turn has
    // already paid. Here 600 + 600 = 1200 against 1000 reserved takes 200, so 9000 becomes 8800. A
    // report repeated under its key k2 adds nothing to the total.
    const QString turnId = *begin(1000).turnId; // wallet 9000

    // Within the reservation: nothing more leaves the wallet.
    EXPECT_EQ(runTask(Billing::debitForAiTurn(appContainer().read(backendServices), turnId, 600, 100, "", "k1")).balanceAfter, 9000);
    // Beyond it: only the excess.
    EXPECT_EQ(runTask(Billing::debitForAiTurn(appContainer().read(backendServices), turnId, 600, 100, "", "k2")).balanceAfter, 8800);
    // The same report again counts once.
    EXPECT_EQ(runTask(Billing::debitForAiTurn(appContainer().read(backendServices), turnId, 600, 100, "", "k2")).balanceAfter, 8800);
    // More than the turn paid plus the wallet: refused, nothing taken.
    const UserTokenBillingResult refused = runTask(Billing::debitForAiTurn(appContainer().read(backendServices), turnId, 8801, 100));
    // The total would be 1200 + 8801 = 10001, one more than the 1200 paid plus the 8800 left. The
    // refusal is whole: no part of the wallet is taken, and the report does not count towards the
    // total, or the next one for 8800 could not succeed.
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, Billing::insufficientTokensText);
    EXPECT_EQ(balance(uid), 8800);
    // Exactly the wallet: accepted.
    EXPECT_EQ(runTask(Billing::debitForAiTurn(appContainer().read(backendServices), turnId, 8800, 100)).balanceAfter, 0);
    // The grant of 10000 and the turn's charge of 10000 cancel out.
    EXPECT_EQ(ledgerSum(uid), 0);

    // Only the turn's owner reports on it.
    newUser("eve@example.com");
    // Signing in eve makes her the caller, while turnId still names ada's turn. She gets the same
    // answer as for a turn that does not exist.
    EXPECT_EQ(runTask(Billing::debitForAiTurn(appContainer().read(backendServices), turnId, 5, 1)).error, Billing::chargeFailedText);
    EXPECT_EQ(runTask(Billing::debitForAiTurn(appContainer().read(backendServices), "no/such", 5, 1)).error, Billing::chargeFailedText);
}

TEST_F(AiTurnBillingTest, SettlementPaysWhatWasUsedOrTheTargetAndReturnsTheRest)
{
    struct Row {
        const char* name;
        qint64 reported;
        qint64 target;
        bool hadWork;
        qint64 paid;
    };
    // The rule behind the rows: with work claimed, the turn pays the larger of the reported use
    // and the target; without it, the reported use alone. So 300 reported with a target of 1000
    // pays 1000 when work is claimed, and 300 reported with a target of 5000 pays 300 when it is
    // not.
    const std::vector<Row> rows = {
        {"no work, nothing used", 0, 1000, false, 0},
        {"recorded use, though the client says no work", 300, 0, false, 300},
        {"no work claimed: a target is not paid", 300, 5000, false, 300},
        {"work below the estimate pays the target", 300, 1000, true, 1000},
        {"use beyond the estimate", 1500, 1500, true, 1500},
        {"a target below the use pays the use", 1500, 100, true, 1500},
    };
    for (const Row& row : rows) {
        // Makes an address out of the row's name, with dots for spaces and no commas. Each row
        // thus has its own user with an untouched grant.
        const QString uid = newUser(QString::fromLatin1(row.name).replace(' ', '.').remove(',') + "@example.com");
        const QString turnId = *begin(1000).turnId;
        // A row with nothing reported sends no debit at all, so its turn reaches the settlement
        // without any usage report.
        if (row.reported > 0) {
            ASSERT_TRUE(runTask(Billing::debitForAiTurn(appContainer().read(backendServices), turnId, row.reported, 10)).ok) << row.name;
        }
        const UserTokenBillingResult settled = runTask(Billing::settleAiTurnSession(appContainer().read(backendServices), turnId, row.target, row.hadWork, 10));
        ASSERT_TRUE(settled.ok) << row.name;
        // Paying less than the reservation gives the difference back: 300 used of 1000 reserved
        // returns 700 and leaves 9700. Use of 1500 has taken 500 beyond the reservation and leaves
        // 8500.
        EXPECT_EQ(settled.balanceAfter, developmentGrant - row.paid) << row.name;
        // The turn's single ledger row, stored under the turn's id, ends at the final price. It
        // does not keep the reserved 1000 with a separate refund beside it.
        EXPECT_EQ(document(historyCollection + "/" + turnId).value("amount").toLongLong(), -row.paid) << row.name;
        EXPECT_EQ(ledgerSum(uid), balance(uid)) << row.name;
    }
}

TEST_F(AiTurnBillingTest, RecoverySettlesOnlyTurnsAbandonedLongerThanTheGrace)
{
    const QString uid = newUser("ada@example.com");
    const QString old = *begin(1000).turnId;
    // Some use, but less than the estimate, so the recovery has to choose between 200 and 1000.
    ASSERT_TRUE(runTask(Billing::debitForAiTurn(appContainer().read(backendServices), old, 200, 10)).ok);
    clock.advance(4min);
    const QString recent = *begin(1000).turnId;
    clock.advance(90s); // old: 5.5 min untouched; recent: 1.5 min
    // One recovery run meets both turns, so their different outcome comes from the time each was
    // left alone.
    runTask(Billing::recoverAiTurnSessions(appContainer().read(backendServices), false));
    EXPECT_EQ(document(turnsCollection + "/" + old).value("status"), "settled");
    EXPECT_EQ(document(turnsCollection + "/" + recent).value("status"), "open");
    EXPECT_EQ(balance(uid), developmentGrant - 1000 - 1000)
        << "the abandoned turn that reported less than its estimate pays the estimate";
    EXPECT_EQ(ledgerSum(uid), balance(uid));

    // The grace is the backend's own: a request for none settles no live turn.
    const QString live = *begin(1000).turnId;
    // Makes the new turn a second old. With an honoured grace of zero it would count as abandoned,
    // which the next check would show.
    clock.advance(1s);
    // A raw call, because the request has to carry a graceMs of the caller's choosing. It is
    // answered with 200 as usual, but the value has no effect on which turns are settled.
    const HttpResponse asked = call("recover-ai-turns", {{"graceMs", 0}});
    EXPECT_EQ(asked.statusCode, 200) << asked.body.toStdString();
    EXPECT_EQ(document(turnsCollection + "/" + live).value("status"), "open");
    EXPECT_EQ(document(turnsCollection + "/" + recent).value("status"), "open");

    clock.advance(6min);
    runTask(Billing::recoverAiTurnSessions(appContainer().read(backendServices), false));
    EXPECT_EQ(document(turnsCollection + "/" + live).value("status"), "settled");
    // By now all three turns are settled at their estimates of 1000, which leaves 10000 - 3000 =
    // 7000.
    EXPECT_EQ(balance(uid), developmentGrant - 3000);
    EXPECT_EQ(ledgerSum(uid), balance(uid));
}

// A turn whose client never reports usage nor settles is settled by the
// backend on its own once abandoned: it pays its estimate (or what it
// reported, when more), and a turn still in use is left open.
TEST_F(AiTurnBillingTest, TheBackendSettlesATurnItsClientAbandonedAtItsEstimate)
{
    const QString uid = richUser("quiet@example.com", 50000);
    const QString silent = *begin(1000).turnId;
    const QString heavy = *begin(1000).turnId;
    // 2500 used against 1000 reserved takes another 1500 from the wallet at once, so the later
    // settlement has nothing left to collect for this turn.
    ASSERT_TRUE(runTask(Billing::debitForAiTurn(appContainer().read(backendServices), heavy, 2500, 10)).ok);
    clock.advance(4min);
    const QString running = *begin(700).turnId;
    clock.advance(2min); // silent and heavy: 6 min untouched; running: 2 min
    // No recovery is requested in this test. Running the event loop gives the backend the chance
    // to settle the turns by itself, and the wait ends early once the status changes.
    EXPECT_TRUE(processEventsWhile(
        [&] { return document(turnsCollection + "/" + silent).value("status") != "settled"; }, 5000));
    EXPECT_TRUE(processEventsWhile(
        [&] { return document(turnsCollection + "/" + heavy).value("status") != "settled"; }, 5000));
    // Checked after both older turns are settled, so the backend has demonstrably been at work and
    // has passed this one over.
    EXPECT_EQ(document(turnsCollection + "/" + running).value("status"), "open");
    EXPECT_EQ(document(historyCollection + "/" + silent).value("amount").toLongLong(), -1000)
        << "no usage report, still a debit";
    EXPECT_EQ(document(historyCollection + "/" + heavy).value("amount").toLongLong(), -2500);
    // The open turn still holds its reservation of 700, so it is missing from the wallet too:
    // 50000 - 1000 - 2500 - 700 = 45800.
    EXPECT_EQ(balance(uid), 50000 - 1000 - 2500 - 700);
    EXPECT_EQ(ledgerSum(uid), balance(uid));

    // The client's late settlement claiming no work changes nothing.
    ASSERT_TRUE(runTask(Billing::settleAiTurnSession(appContainer().read(backendServices), silent, 0, false, 0)).ok);
    EXPECT_EQ(document(historyCollection + "/" + silent).value("amount").toLongLong(), -1000);
    EXPECT_EQ(ledgerSum(uid), balance(uid));
}

// Whatever happens to a turn, the wallet stays the sum of its ledger rows.
TEST_F(AiTurnBillingTest, TheLedgerNeverLosesOrDoubleCounts)
{
    // The steps get the clock and the turn as arguments, since the functions in the table capture
    // nothing. A fatal assertion inside one leaves just that function, and the loop still makes
    // its checks on the wallet and the ledger.
    struct Row {
        const char* name;
        std::function<void(FakeClock& clock, const QString& turnId)> steps;
        qint64 paid;
    };
    const std::vector<Row> rows = {
        {"concurrent debits of one turn",
         [](FakeClock&, const QString& turnId) {
             // The tasks start when they are created, so all four debits are under way before the
             // first is waited for. Together they make 4 x 400 = 1600, of which 600 lies beyond
             // the reservation; a lost update would show as a smaller sum.
             std::vector<QCoro::Task<UserTokenBillingResult>> running;
             for (int i = 0; i < 4; ++i)
                 running.push_back(Billing::debitForAiTurn(appContainer().read(backendServices), turnId, 400, 10));
             for (auto& task : running)
                 EXPECT_TRUE(runTask(std::move(task)).ok);
             ASSERT_TRUE(runTask(Billing::settleAiTurnSession(appContainer().read(backendServices), turnId, 1600, true, 40)).ok);
         },
         1600},
        {"concurrent repeats of one report",
         [](FakeClock&, const QString& turnId) {
             // Three overlapping reports with one key count as a single 1400. This row has no
             // settlement, so the loop's check also shows that the turn's ledger row already holds
             // the charge while the turn is open.
             std::vector<QCoro::Task<UserTokenBillingResult>> running;
             for (int i = 0; i < 3; ++i)
                 running.push_back(Billing::debitForAiTurn(appContainer().read(backendServices), turnId, 1400, 10, "", "same-key"));
             for (auto& task : running)
                 EXPECT_TRUE(runTask(std::move(task)).ok);
         },
         1400},
        {"a repeated settle",
         [](FakeClock&, const QString& turnId) {
             ASSERT_TRUE(runTask(Billing::debitForAiTurn(appContainer().read(backendServices), turnId, 1200, 10)).ok);
             ASSERT_TRUE(runTask(Billing::settleAiTurnSession(appContainer().read(backendServices), turnId, 1200, true, 10)).ok);
             // After the first settlement the price is fixed: neither a higher target here nor the
             // claim of no work that follows moves it from 1200.
             ASSERT_TRUE(runTask(Billing::settleAiTurnSession(appContainer().read(backendServices), turnId, 5000, true, 10)).ok);
             ASSERT_TRUE(runTask(Billing::settleAiTurnSession(appContainer().read(backendServices), turnId, 0, false, 10)).ok);
         },
         1200},
        {"a settle after recovery",
         [](FakeClock& clock, const QString& turnId) {
             ASSERT_TRUE(runTask(Billing::debitForAiTurn(appContainer().read(backendServices), turnId, 300, 10)).ok);
             clock.advance(6min);
             // Recovery settles at the estimate of 1000, since just 300 was reported. The late
             // settlement that follows claims no work and must not get 700 back.
             runTask(Billing::recoverAiTurnSessions(appContainer().read(backendServices), false));
             ASSERT_TRUE(runTask(Billing::settleAiTurnSession(appContainer().read(backendServices), turnId, 0, false, 10)).ok);
         },
         1000},
        {"a crash between debit and settle, then the intent's top-up",
         [](FakeClock& clock, const QString& turnId) {
             // The settled turn has paid 1000. The later top-up of 700 brings the recorded use to
             // 300 + 700 = 1000, which that payment already covers, so neither it nor its repeat
             // takes anything more.
             ASSERT_TRUE(runTask(Billing::debitForAiTurn(appContainer().read(backendServices), turnId, 300, 10, "", "d1")).ok);
             clock.advance(6min);
             runTask(Billing::recoverAiTurnSessions(appContainer().read(backendServices), false));
             // The client's stored intent tops up to the estimate against the settled turn.
             ASSERT_TRUE(runTask(Billing::debitForAiTurn(appContainer().read(backendServices), turnId, 700, 10, "", "reconcile")).ok);
             ASSERT_TRUE(runTask(Billing::debitForAiTurn(appContainer().read(backendServices), turnId, 700, 10, "", "reconcile")).ok);
         },
         1000},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString uid = newUser(QStringLiteral("r%1@example.com").arg(++n));
        const QString turnId = *begin(1000).turnId;
        // The clock is shared by the rows and is not turned back. Each turn begins inside the
        // loop, so its age counts from the time the earlier rows have reached.
        row.steps(clock, turnId);
        const qint64 paid = -document(historyCollection + "/" + turnId).value("amount").toLongLong();
        EXPECT_EQ(paid, row.paid);
        EXPECT_EQ(balance(uid), developmentGrant - row.paid);
        EXPECT_EQ(ledgerSum(uid), balance(uid));
    }
}

// The agent's report of a run needs the open turn's own run token; anything
// else is refused with one answer and changes nothing.
TEST_F(AiTurnBillingTest, TheAgentsRunReportNeedsTheOpenTurnsRunToken)
{
    const QString uid = newUser("ada@example.com");
    // Capturing begins before the token is issued, so the check at the end covers the begin, the
    // refused reports and the settlement.
    ConsoleCapture console;
    const UserTokenBillingResult begun = begin(1000);
    ASSERT_TRUE(begun.ok);
    const QString token = *begun.runToken;
    const QString refused = "PERMISSION_DENIED The run token does not belong to an open AI turn.";
    struct Row {
        const char* name;
        QVariantMap data;
        QString error;
    };
    const QVariantMap usage{{"inputTokens", 5000}, {"outputTokens", 500}};
    // An invalid variant leaves the runToken member out entirely, which is how the first row sends
    // a report without a token. Other kinds of value, such as the number 42, are passed on as they
    // are.
    const auto report = [&](const QVariant& runToken, const QVariant& runId, const QVariant& counts) {
        QVariantMap data{{"runId", runId}, {"usage", counts}};
        if (runToken.isValid())
            data.insert("runToken", runToken);
        return data;
    };
    // The first six rows fail on the token and share one answer. The altered token keeps its
    // length and differs in its last character, and the hash shows that the stored form does not
    // work as a credential. The remaining rows carry the right token, so they get as far as the
    // checks of the run id and the counts.
    const std::vector<Row> rows = {
        {"no token", report({}, "r1", usage), refused},
        {"a guessed token", report("guess", "r1", usage), refused},
        {"the token altered", report(token.chopped(1) + (token.endsWith('A') ? "B" : "A"), "r1", usage), refused},
        {"the token's hash", report(QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex()), "r1", usage), refused},
        {"a token of another kind", report(42, "r1", usage), refused},
        {"an overlong token", report(QString(300, 'a'), "r1", usage), refused},
        {"a run id that is no key", report(token, "../r1", usage), "INVALID_ARGUMENT The usage report names no valid run."},
        {"no counts", report(token, "r1", {}), "INVALID_ARGUMENT The usage report has no token counts."},
        {"negative counts", report(token, "r1", QVariantMap{{"inputTokens", -5000}, {"outputTokens", 500}}),
         "INVALID_ARGUMENT The usage report has no token counts."},
        {"counts as text", report(token, "r1", QVariantMap{{"inputTokens", "5000"}, {"outputTokens", 500}}),
         "INVALID_ARGUMENT The usage report has no token counts."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HttpResponse answer = runReport(row.data);
        EXPECT_NE(answer.statusCode, 200);
        EXPECT_EQ(errorOf(answer), row.error);
    }
    // None of the refused reports has been recorded, and the wallet is short of just the
    // reservation.
    EXPECT_EQ(document(turnsCollection + "/" + *begun.turnId).value("billedTotal").toLongLong(), 0);
    EXPECT_EQ(balance(uid), developmentGrant - 1000);

    // A settled turn's token is refused alike.
    ASSERT_TRUE(runTask(Billing::settleAiTurnSession(appContainer().read(backendServices), *begun.turnId, 0, false, 0)).ok);
    const HttpResponse late = runReport(token, "r2", 5000, 500);
    EXPECT_EQ(errorOf(late), refused);
    EXPECT_EQ(balance(uid), developmentGrant);
    EXPECT_EQ(ledgerSum(uid), balance(uid));
    for (const QString& line : console.lines())
        EXPECT_FALSE(line.contains(token));
}

// The backend prices a run's counts at the turn's own rates for each kind of
// token, by the client's rule, and records them once; the turn pays them at
// its settlement whatever the client claims.
TEST_F(AiTurnBillingTest, TheAgentsRunReportIsPricedAtTheTurnsRatesAndPaidOnce)
{
    const QString uid = newUser("ada@example.com");
    const UserTokenBillingResult begun = begin(1000, 40, "tier-c");
    ASSERT_TRUE(begun.ok) << begun.error.value_or("").toStdString();
    // 10,000 input at 30, 2,000 output at 120 and 5,000 cache reads at 4.
    const qint64 billable = 3000 + 2400 + 200;
    ASSERT_EQ(Billing::billingTokensForVertexUsage(10000, 2000, 30, 120, 5000, 4), billable) << "the client's rule";

    const HttpResponse reported = runReport(*begun.runToken, "run-a", 10000, 2000, 5000);
    ASSERT_EQ(reported.statusCode, 200) << reported.body.toStdString();
    // The reservation covers 1000 of the 5600, so 4600 more is taken and 4400 remains.
    EXPECT_EQ(balance(uid), developmentGrant - billable) << "use beyond the reservation leaves the wallet";
    // The same run again, from the agent or from the client: counted once.
    EXPECT_EQ(runReport(*begun.runToken, "run-a", 10000, 2000, 5000).statusCode, 200);
    // The client reports the same run under the key that runUsageKey makes from its id. Sharing
    // this key with the agent's report is what keeps the run from being charged twice.
    ASSERT_TRUE(runTask(Billing::debitForAiTurn(appContainer().read(backendServices), *begun.turnId, billable, 17000, "",
                                                orvane::platform::AiUsageBilling::runUsageKey("run-a")))
                    .ok);
    EXPECT_EQ(balance(uid), developmentGrant - billable);
    const QVariantMap turn = document(turnsCollection + "/" + *begun.turnId);
    EXPECT_EQ(turn.value("billedTotal").toLongLong(), billable);
    // The run's input, output and cache reads together: 10000 + 2000 + 5000.
    EXPECT_EQ(turn.value("contextTokens").toLongLong(), 17000);

    // A run without tokens records nothing.
    EXPECT_EQ(runReport(*begun.runToken, "run-b", 0, 0).statusCode, 200);

    ASSERT_TRUE(runTask(Billing::settleAiTurnSession(appContainer().read(backendServices), *begun.turnId, 0, false, 0)).ok);
    EXPECT_EQ(document(historyCollection + "/" + *begun.turnId).value("amount").toLongLong(), -billable);
    EXPECT_EQ(balance(uid), developmentGrant - billable);
    EXPECT_EQ(ledgerSum(uid), balance(uid));
}

// The agent and the client both report a run, under its one key: whichever
// comes first, the run is paid once, at the larger report (the client may
// have reported only the part of the run it merged first), and the
// settlement of a client that claims no work pays it too.
TEST_F(AiTurnBillingTest, EitherReportOfARunFirstPaysItOnce)
{
    struct Row {
        const char* name;
        bool agentFirst;
        qint64 input; // the agent's counts of the whole run
        qint64 output;
        qint64 clientReport;
        qint64 paid; // at 40 per 100 tokens
    };
    // The price is the larger of the two reports. At 40 per 100, the agent's 3000 + 500 tokens
    // make 1400 and its 600 + 150 make 300. When the client reported 480 first, the agent's report
    // raises the run by 920 to 1400; adding the two would give 1880.
    const std::vector<Row> rows = {
        {"the agent first, beyond the reservation", true, 3000, 500, 1400, 1400},
        {"the client first, beyond the reservation", false, 3000, 500, 1400, 1400},
        {"the agent first, within the reservation", true, 600, 150, 300, 300},
        {"the client first, within the reservation", false, 600, 150, 300, 300},
        {"the client's part of the run first", false, 3000, 500, 480, 1400},
        {"the client's part of the run after", true, 3000, 500, 480, 1400},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString uid = newUser(QStringLiteral("e%1@example.com").arg(++n));
        const UserTokenBillingResult begun = begin(1000);
        ASSERT_TRUE(begun.ok);
        const QString runId = QStringLiteral("8c1f6a2e-run-%1").arg(n);
        const QString key = orvane::platform::AiUsageBilling::runUsageKey(runId);
        const auto agent = [&] { EXPECT_EQ(runReport(*begun.runToken, runId, row.input, row.output).statusCode, 200); };
        const auto client = [&] { EXPECT_TRUE(runTask(Billing::debitForAiTurn(appContainer().read(backendServices), *begun.turnId, row.clientReport, 10, "", key)).ok); };
        // Whoever comes second reports twice, so each row also covers a repeat that arrives after
        // both sides have been heard.
        if (row.agentFirst) {
            agent();
            client();
            client();
        } else {
            client();
            agent();
            agent();
        }
        // With no work claimed and no target, the settlement pays what the reports recorded. In
        // the rows priced at 300 it returns 700 of the reservation.
        ASSERT_TRUE(runTask(Billing::settleAiTurnSession(appContainer().read(backendServices), *begun.turnId, 0, false, 0)).ok);
        EXPECT_EQ(document(historyCollection + "/" + *begun.turnId).value("amount").toLongLong(), -row.paid);
        EXPECT_EQ(balance(uid), developmentGrant - row.paid);
        EXPECT_EQ(ledgerSum(uid), balance(uid));
    }
    // Ties the table to the client's own pricing rule: the amounts expected for the agent's counts
    // are what the client would compute from the same counts.
    EXPECT_EQ(Billing::billingTokensForVertexUsage(3000, 500, 40, 40), 1400);
    EXPECT_EQ(Billing::billingTokensForVertexUsage(600, 150, 40, 40), 300);
}

} // namespace
