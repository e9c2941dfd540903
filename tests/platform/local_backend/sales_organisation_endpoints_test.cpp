// The sales organisation's endpoints, called through the application's
// callable client: each checks the caller's stored role, and what it writes or
// answers follows the caller's seat.

#include "controller/app_controllers/app_controllers.h"
#include "sales_backend_fixture.h"

#include "remote/services/services.h"
#include "support/fake_clock.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The clock is declared before its scope because members are built in that order and destroyed in
// reverse: the scope needs a live clock when it takes it and when it lets go.
class SalesOrganisationEndpoints : public SalesBackendFixture {
protected:
    FakeClock clock;
    FakeClockScope clockScope{clock};
};

} // namespace

// Walks a table of roles against eight endpoints. The targets named "nobody" do not exist, so a
// caller who passes the role check gets not-found and one who fails it gets permission-denied. The
// two refusals tell which check answered.
TEST_F(SalesOrganisationEndpoints, EachEndpointRefusesARoleItDoesNotServe)
{
    Services& s = appContainer().read(backendServices);
    struct Row {
        const char* role;
        QString rotate, portfolio, team, search, promote, manager, percent, overview;
    };
    const QString no = QStringLiteral("permission-denied");
    const QString yes = QStringLiteral("ok");
    // "yes" rows reach the endpoint's own checks (a missing target is not-found).
    const QString nf = QStringLiteral("not-found");
    const QList<Row> rows{
        {"member", no, no, no, no, no, no, no, no},
        {"accountant", no, no, no, no, no, no, no, no},
        {"sales", yes, yes, no, no, no, no, no, no},
        {"salesmanager", yes, yes, yes, yes, nf, no, nf, no},
        {"admin", yes, yes, yes, yes, nf, nf, nf, yes},
        {"superadmin", yes, yes, yes, yes, nf, nf, nf, yes},
    };
    // The counter gives each row an address of its own (caller1, caller2 and so on), so no role is
    // laid over an account left by an earlier row. Seating also makes the new account the caller
    // of the calls that follow.
    int n = 0;
    for (const Row& r : rows) {
        seat(QStringLiteral("caller%1@example.com").arg(++n), QString::fromLatin1(r.role));
        const char* role = r.role;
        EXPECT_EQ(outcome(s.rotateSalesReferralCode()), r.rotate) << role;
        EXPECT_EQ(outcome(s.listSalesPortfolioMembers()), r.portfolio) << role;
        EXPECT_EQ(outcome(s.getSalesTeamReps(2025, 3)), r.team) << role;
        EXPECT_EQ(outcome(s.searchUsersForSales("a@example.com")), r.search) << role;
        EXPECT_EQ(outcome(s.promoteUserToSales("nobody")), r.promote) << role;
        EXPECT_EQ(outcome(s.promoteUserToSalesManager("nobody")), r.manager) << role;
        EXPECT_EQ(outcome(s.setSalesRepCommissionPercent("nobody", 3)), r.percent) << role;
        EXPECT_EQ(outcome(s.getSalesAdminOverview("month", 2025, 3)), r.overview) << role;
    }
    // The last account seated is a super admin, whose role the table accepts for this call, so the
    // refusal below can come only from the missing sign-in.
    tokens->signedIn = false;
    EXPECT_EQ(outcome(s.rotateSalesReferralCode()), "unauthenticated");
}

// Follows one rep from promotion to the manager's and the administrator's figures. The order of
// the seats matters: the last one seated is the caller, so the manager under test comes after the
// rep and the other manager.
TEST_F(SalesOrganisationEndpoints, AManagerPromotesARepSetsTheShareAndSeesTheTeamsMonth)
{
    Services& s = appContainer().read(backendServices);
    const QString member = seat("rep@example.com", "member",
                                {{"salesMonthlyVolumeUsd", QVariantMap{{"2025-03", 200.0}, {"2025-02", 50.0}}}});
    const QString otherManager = seat("other@example.com", "salesmanager");
    const QString manager = seat("boss@example.com", "salesmanager",
                                 {{"salesMonthlyVolumeUsd", QVariantMap{{"2025-03", 100.0}}}});

    // The address is typed with spaces around it and in capitals but stored plain and in lower
    // case, so a hit shows that the search trims and folds its input.
    const auto found = runTask(s.searchUsersForSales("  REP@example.com "));
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->value("users").toList().size(), 1);
    EXPECT_EQ(found->value("users").toList().first().toMap().value("uid"), QVariant(member));

    EXPECT_EQ(outcome(s.promoteUserToSales(member)), "ok");
    EXPECT_EQ(document(member).value("userRole"), QVariant("sales"));
    // The rep is tied to the manager who made the call. The team list, the override and the right
    // to change the share all depend on this link.
    EXPECT_EQ(document(member).value("salesManagerUid"), QVariant(manager));
    EXPECT_EQ(outcome(s.promoteUserToSales(member)), "failed-precondition") << "a rep is not promoted twice";
    // A share of 6 is refused as an argument, although this manager may set the rep's share, as
    // the 3 accepted next shows.
    EXPECT_EQ(outcome(s.setSalesRepCommissionPercent(member, 6)), "invalid-argument");
    EXPECT_EQ(outcome(s.setSalesRepCommissionPercent(member, 3)), "ok");

    const auto team = runTask(s.getSalesTeamReps(2025, 3));
    ASSERT_TRUE(team.has_value());
    const QVariantMap rep = team->value("salesReps").toList().value(0).toMap();
    // March alone counts here: the rep's 200 at 3 % gives 6. The manager earns 5 on their own 100,
    // plus 2 % of the rep's 200, which is 4, so 9 in all. The 50 from February must not appear.
    EXPECT_EQ(rep.value("commissionPercent").toInt(), 3);
    EXPECT_DOUBLE_EQ(rep.value("purchaseVolumeUsd").toDouble(), 200);
    EXPECT_DOUBLE_EQ(rep.value("commissionUsd").toDouble(), 6);
    const QVariantMap leader = team->value("leader").toMap();
    EXPECT_DOUBLE_EQ(leader.value("personalCommissionUsd").toDouble(), 5);
    EXPECT_DOUBLE_EQ(leader.value("overrideCommissionUsd").toDouble(), 4);
    EXPECT_DOUBLE_EQ(leader.value("youEarnUsd").toDouble(), 9);

    // Another manager may not change this manager's rep.
    signIn("other@example.com");
    EXPECT_EQ(outcome(s.setSalesRepCommissionPercent(member, 1)), "permission-denied");
    // Reads the stored share again, since a refusal that came after the write would still have
    // changed it.
    EXPECT_EQ(document(member).value("salesRepCommissionPercent").toInt(), 3);
    // The rep belongs to the first manager, so the second one gets an empty list and not an error.
    EXPECT_TRUE(runTask(s.getSalesTeamReps(2025, 3))->value("salesReps").toList().isEmpty());
    (void)otherManager;

    // The overview refuses managers, so an administrator has to become the caller first.
    const QString admin = seat("admin@example.com", "admin");
    (void)admin;
    // With no month given, the year takes in both stored months, so the rep's volume is 200 + 50 =
    // 250.
    const auto overview = runTask(s.getSalesAdminOverview("year", 2025, std::nullopt));
    ASSERT_TRUE(overview.has_value());
    // The manager without reps or sales is listed as well, which makes two.
    EXPECT_EQ(overview->value("managers").toList().size(), 2);
    // 2025: the rep's 250 at 3 % (7.50) and 2 % to the manager (5.00), the manager's own 5.00.
    EXPECT_DOUBLE_EQ(overview->value("totals").toMap().value("allCommissionUsd").toDouble(), 17.5);
}

TEST_F(SalesOrganisationEndpoints, RotatingGivesAFreshCodeValidForThirtyDaysAndThePortfolioListsMembers)
{
    Services& s = appContainer().read(backendServices);
    // Starts from a known code, so that the comparison below can tell a new code from one left in
    // place.
    const QString rep = seat("rep@example.com", "sales", {{"salesReferralCode", "AB23CD45"}});
    // Written straight to the store, without the sales endpoints: the owner uid alone puts this
    // user in the rep's portfolio.
    ASSERT_TRUE(runTask(service->setDocument("Users/joined", {{"salesPortfolioOwnerUid", rep}, {"email", "j@example.com"}}))
                    .ok());
    EXPECT_EQ(outcome(s.rotateSalesReferralCode()), "ok");
    const QVariantMap after = document(rep);
    const QString code = after.value("salesReferralCode").toString();
    EXPECT_NE(code, "AB23CD45");
    EXPECT_TRUE(QRegularExpression("^[A-HJ-NP-Z2-9]{8}$").match(code).hasMatch()) << code.toStdString();
    // An exact comparison works because the time comes from the test's clock, which nothing moves
    // between the call and this line.
    EXPECT_EQ(after.value("salesReferralCodeExpiresAt").toDateTime(), clock.nowUtc().addDays(30));

    const auto members = runTask(s.listSalesPortfolioMembers());
    ASSERT_TRUE(members.has_value());
    ASSERT_EQ(members->value("members").toList().size(), 1);
    EXPECT_EQ(members->value("members").toList().first().toMap().value("displayName"), QVariant("User"));
}
