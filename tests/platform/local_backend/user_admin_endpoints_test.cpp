// The user administration's endpoints and store rules, called as the program
// calls them: only administrators ban and change balances, a ban spares the
// caller and (for plain admins) super admins, and another user's document is
// read by administrators and written by them only in its agent key (a super
// admin's by super admins only). Also the
// sample back office the embedded backend writes around its first account.

#include "controller/app_controllers/app_controllers.h"
#include "sales_backend_fixture.h"

#include "firebase/functions/handlers/development_sample_organisation.h"

#include "orvane/platform/firebase/field_value.h"
#include "orvane/platform/firebase/document_query.h"
#include "remote/services/services.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace {

using orvane::platform::firebase::ActingUser;
using orvane::platform::firebase::DevelopmentSampleOrganisation;
using orvane::platform::firebase::Query;

// Adds a way to reach the store under a chosen user's rules, and a fixed date for whatever depends
// on the month.
class UserAdminEndpoints : public SalesBackendFixture {
protected:
    // The store returned judges reads and writes as those of the given uid, whoever is signed in.
    // A test can therefore switch between users from line to line without seating them again.
    std::shared_ptr<orvane::platform::firebase::DocumentStore> actingAs(const QString& uid)
    {
        return backend->documents()->storeActingAs(ActingUser::user(uid));
    }

    // A fixed day in March 2025: the sample organisation's month key and the sales figures asked
    // for below have to fall in the same month.
    FakeClock clock{QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC)};
    // Must stay after the clock it refers to, so that it is destroyed first.
    FakeClockScope clockScope{clock};
};

} // namespace

// The refused roles run first and the target is checked after them, so one stray write by any of
// the five shows up. The administrators' own limits follow.
TEST_F(UserAdminEndpoints, OnlyAdministratorsBanAndChangeBalances)
{
    Services& s = appContainer().read(backendServices);
    const QString target = seat("target@example.com", "member", {{"tokenBalance", 100}});
    for (const char* role : {"member", "sales", "salesmanager", "accountant", "dev"}) {
        // Each seat makes that role the caller of the two calls below, while the target stays the
        // same account.
        seat(QStringLiteral("%1@example.com").arg(role), role);
        EXPECT_EQ(outcome(s.adminSetUserBanned(target, true)), "permission-denied") << role;
        EXPECT_EQ(outcome(s.adminSetUserTokenBalance(target, "add", 5)), "permission-denied") << role;
    }
    EXPECT_FALSE(document(target).value("isBanned").toBool());
    EXPECT_EQ(document(target).value("tokenBalance").toLongLong(), 100);

    // The super admin is seated before the admin, which leaves the plain admin as the caller of
    // the next calls.
    const QString superAdmin = seat("root@example.com", "superadmin");
    const QString admin = seat("admin@example.com", "admin");
    // Banning oneself fails on the state of the request and not on the role, hence a different
    // code from the one for a super admin's account below.
    EXPECT_EQ(outcome(s.adminSetUserBanned(admin, true)), "failed-precondition") << "nobody bans themselves";
    EXPECT_EQ(outcome(s.adminSetUserBanned(superAdmin, true)), "permission-denied");
    EXPECT_EQ(outcome(s.adminSetUserBanned("nobody", true)), "not-found");
    EXPECT_EQ(outcome(s.adminSetUserBanned(target, true)), "ok");
    EXPECT_TRUE(document(target).value("isBanned").toBool());
    // Changes the caller without creating an account, so the admin who was refused above is now
    // the target.
    signIn("root@example.com");
    EXPECT_EQ(outcome(s.adminSetUserBanned(admin, true)), "ok") << "a super admin bans an admin";
}

// Runs the balance through each mode, then checks that the ledger explains the result. Each step
// starts from the balance the step before it left.
TEST_F(UserAdminEndpoints, BalancesAreSetAddedAndRemovedNeverBelowZeroAndLedgered)
{
    Services& s = appContainer().read(backendServices);
    const QString target = seat("target@example.com", "member", {{"tokenBalance", 100}});
    seat("admin@example.com", "admin");
    struct Step {
        const char* mode;
        qint64 amount;
        qint64 balance;
    };
    // From 100: adding 0 keeps 100, adding 50 gives 150, subtracting 400 stops at 0, and setting 7
    // gives 7. A new step changes the start of those after it, and also the row count and the sum
    // below.
    for (const Step& step : {Step{"add", 0, 100}, Step{"add", 50, 150}, Step{"subtract", 400, 0}, Step{"set", 7, 7}}) {
        // The note is passed with spaces around it and is expected in the ledger without them.
        const auto reply = runTask(s.adminSetUserTokenBalance(target, step.mode, step.amount, " fix "));
        ASSERT_TRUE(reply.has_value()) << step.mode;
        EXPECT_EQ(reply->value("tokenBalance").toLongLong(), step.balance) << step.mode;
        EXPECT_EQ(document(target).value("tokenBalance").toLongLong(), step.balance) << step.mode;
    }
    // An unknown mode and a negative amount are refused. Both calls come before the ledger is
    // read, so the count of four also shows that they left no row.
    EXPECT_EQ(outcome(s.adminSetUserTokenBalance(target, "double", 1)), "invalid-argument");
    EXPECT_EQ(outcome(s.adminSetUserTokenBalance(target, "set", -1)), "invalid-argument");

    Query ledger(QStringLiteral("Billing/commerce/TransactionHistory"));
    const auto rows = runTask(service->runQuery(ledger)).value().documents;
    // One row for each accepted step, the one that added 0 included.
    ASSERT_EQ(rows.size(), 4);
    qint64 sum = 0;
    for (const auto& row : rows) {
        EXPECT_EQ(row.data.value("type"), QVariant("adjustment"));
        EXPECT_EQ(row.data.value("note"), QVariant("fix"));
        // The rows must hold the change applied and not the amount asked for: 0 + 50 - 150 + 7 =
        // -93, which is 7 - 100. With the 400 as asked, the sum would be -343.
        sum += row.data.value("amount").toLongLong();
    }
    EXPECT_EQ(sum, 7 - 100) << "the rows add up to the change";
}

// A plain admin acts on no super admin (their balance, their agent key), and
// nobody changes their own balance; a super admin acts on another.
TEST_F(UserAdminEndpoints, AnAdminCannotActOnASuperAdminNorCreditThemselves)
{
    Services& s = appContainer().read(backendServices);
    const QString root = seat("root@example.com", "superadmin", {{"tokenBalance", 70}, {"personalCursorApiKey", "root-key"}});
    const QString other = seat("other-root@example.com", "superadmin", {{"tokenBalance", 30}});
    const QString admin = seat("admin@example.com", "admin", {{"tokenBalance", 10}});
    // The same write is tried twice: by the admin on a super admin, where it is refused, and by a
    // super admin on another, where it passes. Only who acts and on whom differs.
    const QVariantMap keyWrite{{"personalCursorApiKey", "admin-key"}, {"updatedAt", clock.nowUtc()}};

    // The calls are kept as functions, so nothing runs until the loop reaches the row. They
    // capture by reference and must not outlive the locals above.
    struct Attempt {
        const char* what;
        std::function<QString()> run;
        const char* expected;
    };
    // The admin was seated last and so is the caller here. The last row goes through the store's
    // rules and not an endpoint, so it has no error code to compare, just whether the write
    // passed.
    const Attempt byAdmin[] = {
        {"zero a super admin's balance", [&] { return outcome(s.adminSetUserTokenBalance(root, "set", 0)); },
         "permission-denied"},
        {"credit a super admin", [&] { return outcome(s.adminSetUserTokenBalance(root, "add", 5)); },
         "permission-denied"},
        {"credit themselves", [&] { return outcome(s.adminSetUserTokenBalance(admin, "add", 1000)); },
         "failed-precondition"},
        {"replace a super admin's agent key",
         [&] { return runTask(actingAs(admin)->setDocument("Users/" + root, keyWrite, true)).ok() ? "ok" : "refused"; },
         "refused"},
    };
    for (const Attempt& attempt : byAdmin)
        EXPECT_EQ(attempt.run(), attempt.expected) << attempt.what;
    // Checks the stored values as well as the answers: a refused call must leave balance and key
    // as they were.
    EXPECT_EQ(document(root).value("tokenBalance").toLongLong(), 70);
    EXPECT_EQ(document(root).value("personalCursorApiKey"), QVariant("root-key"));
    EXPECT_EQ(document(admin).value("tokenBalance").toLongLong(), 10);

    signIn("root@example.com");
    // The rule on one's own balance holds whatever the role, and its code is again
    // failed-precondition.
    EXPECT_EQ(outcome(s.adminSetUserTokenBalance(root, "add", 5)), "failed-precondition") << "nor a super admin";
    EXPECT_EQ(outcome(s.adminSetUserTokenBalance(other, "add", 5)), "ok");
    EXPECT_EQ(outcome(s.adminSetUserTokenBalance(admin, "add", 5)), "ok");
    EXPECT_TRUE(runTask(actingAs(root)->setDocument("Users/" + other, keyWrite, true)).ok());
    // 30 and the 5 just added. The refused attempt on the caller's own balance must leave 70
    // below.
    EXPECT_EQ(document(other).value("tokenBalance").toLongLong(), 35);
    EXPECT_EQ(document(other).value("personalCursorApiKey"), QVariant("admin-key"));
    EXPECT_EQ(document(root).value("tokenBalance").toLongLong(), 70);
}

// Goes past the endpoints to the store's rules: first what members are refused, then what an
// administrator may read and write.
TEST_F(UserAdminEndpoints, AdministratorsReadEveryUserAndWriteOnlyAnotherUsersAgentKey)
{
    const QString member = seat("member@example.com", "member", {{"tokenBalance", 5}});
    const QString other = seat("other@example.com", "member");
    const QString admin = seat("admin@example.com", "admin");

    EXPECT_FALSE(runTask(actingAs(other)->getDocument("Users/" + member)).ok()) << "members read only their own";
    // The query sets no filter, so it would return other people's documents, and it is refused as
    // a whole instead of being cut down to the caller's own.
    EXPECT_FALSE(runTask(actingAs(other)->runQuery(Query("Users"))).ok());
    EXPECT_FALSE(runTask(actingAs(other)->setDocument("Users/" + member, {{"personalCursorApiKey", "k"}}, true)).ok());
    EXPECT_FALSE(runTask(actingAs(member)->setDocument("Users/" + member, {{"personalCursorApiKey", "k"}}, true)).ok())
        << "an account does not assign its own key";

    const auto all = runTask(actingAs(admin)->runQuery(Query("Users")));
    ASSERT_TRUE(all.ok());
    // The three accounts seated above. Another seat in this test changes the count.
    EXPECT_EQ(all.value().documents.size(), 3);
    const QVariantMap keyWrite{{"personalCursorApiKey", "key_abcdefghijklmnopqrstuvwxyz"}, {"updatedAt", clock.nowUtc()}};
    // The final true merges the map into the document. The member's balance, not named in the map,
    // is still there at the end of the test.
    EXPECT_TRUE(runTask(actingAs(admin)->setDocument("Users/" + member, keyWrite, true)).ok());
    EXPECT_EQ(document(member).value("personalCursorApiKey"), QVariant("key_abcdefghijklmnopqrstuvwxyz"));
    EXPECT_TRUE(runTask(actingAs(admin)->setDocument("Users/" + admin, keyWrite, true)).ok()) << "their own too";
    // Balance and role are refused even to an administrator writing directly. For the balance, the
    // endpoint used in the tests above is the way in.
    EXPECT_FALSE(runTask(actingAs(admin)->setDocument("Users/" + member, {{"tokenBalance", 900}}, true)).ok());
    EXPECT_FALSE(runTask(actingAs(admin)->setDocument("Users/" + member, {{"userRole", "admin"}}, true)).ok());
    // Removing the key goes by the same rule as setting it: a merge with the delete marker takes
    // out that one field.
    EXPECT_TRUE(runTask(actingAs(admin)->setDocument(
                            "Users/" + member,
                            {{"personalCursorApiKey", orvane::platform::firebase::FieldValue::deleteField()}}, true))
                    .ok());
    EXPECT_FALSE(document(member).contains("personalCursorApiKey"));
    EXPECT_EQ(document(member).value("tokenBalance").toLongLong(), 5);
}

// Seeds around a plain member and then uses the result through the sales endpoints, which shows
// that the seeded documents have the shape those endpoints read.
TEST_F(UserAdminEndpoints, TheSampleOrganisationMakesTheFirstAccountItsAdministratorOnce)
{
    const QString owner = seat("owner@example.com", "member");
    DevelopmentSampleOrganisation sample(
        {service, backend->accounts(), backend->outbox(), appStoreClock(), backend->documents(), nullptr});
    // The first call reports that it seeded, and the second reports false and so adds no second
    // set of people.
    EXPECT_TRUE(runTask(sample.seed(owner)));
    EXPECT_FALSE(runTask(sample.seed(owner))) << "once per store";
    const QVariantMap stored = document(owner);
    EXPECT_EQ(stored.value("userRole"), QVariant("superadmin"));
    // The month comes from the application's clock, which the fixture holds in March 2025. On
    // another date the team's month below would not match.
    EXPECT_EQ(stored.value("salesMonthKey"), QVariant("2025-03"));
    // A stored counter, compared further down with the four members the portfolio endpoint lists.
    // The two have to agree.
    EXPECT_EQ(stored.value("salesPortfolioMemberCount").toLongLong(), 4);

    // The seeded people answer through the sales endpoints as any others.
    Services& s = appContainer().read(backendServices);
    // The owner is still signed in from the seat at the top. The endpoints accept them now because
    // the role is read from the stored document, which the seeding changed.
    const auto team = runTask(s.getSalesTeamReps(2025, 3));
    ASSERT_TRUE(team.has_value());
    EXPECT_EQ(team->value("salesReps").toList().size(), 2);
    const auto overview = runTask(s.getSalesAdminOverview("month", 2025, 3));
    ASSERT_TRUE(overview.has_value());
    EXPECT_EQ(overview->value("managers").toList().size(), 1);
    EXPECT_EQ(runTask(s.listSalesPortfolioMembers())->value("members").toList().size(), 4);
    const auto found = runTask(s.searchUsersForSales("lena.vogt@example.com"));
    EXPECT_EQ(found->value("users").toList().size(), 1) << "found by the address of its identity";
}

// The counterpart of the test above: somebody already administers the store, so the first account
// must not be raised.
TEST_F(UserAdminEndpoints, TheSampleLeavesAStoreWithAnAdministratorItsRoles)
{
    // Has to be in the store before the seeding, which looks for an administrator there.
    seat("boss@example.com", "admin");
    const QString owner = seat("owner@example.com", "member");
    DevelopmentSampleOrganisation sample(
        {service, backend->accounts(), backend->outbox(), appStoreClock(), backend->documents(), nullptr});
    // The seeding still counts as done and returns true. What it leaves out is the change of the
    // owner's role.
    EXPECT_TRUE(runTask(sample.seed(owner)));
    EXPECT_EQ(document(owner).value("userRole"), QVariant("member"));
}
