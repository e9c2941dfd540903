// The sales controller against the local backend, through the program's
// provider: caching of the team per month and of the portfolio, the fixed
// failure texts, and a forced reload asked during a load.

#include "remote/services/services.h"
#include "controller/sales_controller/controller_sales.h"

#include "platform/local_backend/sales_backend_fixture.h"
#include "controller/app_controllers/app_controllers.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace {

// Seating an account also makes it the caller, so the last seat before a load decides whose role
// the backend sees. The clock is fixed in March 2025, which makes that the month loaded by
// default, and the scope must be declared after the clock it uses.
class SalesControllerTest : public SalesBackendFixture {
protected:
    int countChanges(ControllerSales& sales, const std::function<void()>& run)
    {
        int changes = 0;
        const auto connection = QObject::connect(&sales, &ControllerSales::changed, [&] { ++changes; });
        run();
        // The handler refers to a local counter, so it has to be disconnected before this function
        // returns.
        QObject::disconnect(connection);
        return changes;
    }

    FakeClock clock{QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC)};
    FakeClockScope clockScope{clock};
    ControllerSales sales;
};

} // namespace

TEST_F(SalesControllerTest, TheProgramsProviderGivesOneController)
{
    EXPECT_EQ(&appContainer().read(salesController), &appContainer().read(salesController));
}

TEST_F(SalesControllerTest, TheTeamIsKeptPerMonthAndFetchedAgainWhenForcedOrAfterAFailure)
{
    // The backend writes the month with a leading zero, "2025-03", while the controller's own key
    // is "2025-3".
    const QString rep = seat("rep@example.com", "member", {{"salesMonthlyVolumeUsd", QVariantMap{{"2025-03", 100.0}}}});
    seat("boss@example.com", "salesmanager");

    runTask(sales.loadTeamReps());
    EXPECT_EQ(sales.teamRepsKey(), QStringLiteral("2025-3")) << "the current local month, no leading zero";
    ASSERT_TRUE(sales.teamLeader());
    // The rep is still a plain member at this point, so the team is empty although the caller may
    // lead one.
    EXPECT_TRUE(sales.teamReps().isEmpty());

    // An empty team is a valid answer and is kept like any other; only a failed load is asked
    // again.
    EXPECT_EQ(countChanges(sales, [&] { runTask(sales.loadTeamReps()); }), 0) << "kept: no call, no notice";

    EXPECT_EQ(runTask(sales.promoteUser(rep)), std::nullopt);
    ASSERT_EQ(sales.teamReps().size(), 1) << "a promotion reloads the team";
    EXPECT_DOUBLE_EQ(sales.teamReps().first().purchaseVolumeUsd, 100);

    EXPECT_EQ(runTask(sales.setRepCommissionPercent(2, rep)), std::nullopt);
    EXPECT_EQ(sales.teamReps().first().commissionPercent, 2);
    // 9 percent is refused with a text, while the 2 percent above was accepted.
    EXPECT_EQ(runTask(sales.setRepCommissionPercent(9, rep)).value_or(QString()).isEmpty(), false);

    // A caller whose role the backend refuses gets an empty team, and the
    // same month is asked again next time.
    seat("plain@example.com", "member");
    runTask(sales.loadTeamReps(true, SalesMonthSelection(2025, 2)));
    EXPECT_FALSE(sales.teamLeader());
    EXPECT_TRUE(sales.teamReps().isEmpty());
    // The refused request was for another month and does not take over the key. The key alone does
    // not prove a usable answer: the next load of this month still goes to the backend.
    EXPECT_EQ(sales.teamRepsKey(), QStringLiteral("2025-3"));
    EXPECT_GT(countChanges(sales, [&] { runTask(sales.loadTeamReps()); }), 0);
}

TEST_F(SalesControllerTest, AForcedReloadAskedDuringALoadIsMadeAfterIt)
{
    const QString rep = seat("rep@example.com", "member", {{"salesMonthlyVolumeUsd", QVariantMap{{"2025-03", 100.0}}}});
    seat("boss@example.com", "salesmanager");
    // The rep is promoted once the first load has answered (an empty team):
    // only a load made after it sees the rep.
    bool promoted = false;
    // Acts at the moment when the first answer is in, so the leader flag is set, but the
    // controller is still loading because a forced reload is due.
    const auto connection = QObject::connect(&sales, &ControllerSales::changed, [&] {
        if (promoted || !sales.isLoadingTeam() || !sales.teamLeader())
            return;
        // Set before the nested run, which processes events and could bring this handler up again.
        promoted = true;
        // Goes directly to the backend. Promoting through the controller would reload the team
        // itself and hide whether the forced reload took place.
        runTask(appContainer().read(backendServices).promoteUserToSales(rep));
    });
    // The task starts at the call and runs to its first wait, so the loading flag is already up
    // before anything awaits it.
    auto first = sales.loadTeamReps();
    ASSERT_TRUE(sales.isLoadingTeam());
    auto forced = sales.loadTeamReps(true);
    runTask(std::move(forced));
    runTask(std::move(first));
    QObject::disconnect(connection);
    EXPECT_TRUE(promoted);
    EXPECT_FALSE(sales.isLoadingTeam());
    // The first answer was empty, so one rep can only come from a second fetch made after the
    // promotion.
    EXPECT_EQ(sales.teamReps().size(), 1);
}

TEST_F(SalesControllerTest, RefusalsBecomeTextsAndThePortfolioLoadsOnce)
{
    seat("plain@example.com", "member");
    EXPECT_FALSE(runTask(sales.rotateReferralCode()).value_or(QString()).isEmpty());
    UserModel user;
    // This user has no referral code, so the controller asks for one, and the backend refuses a
    // plain member. The busy flag must come down on this path too.
    runTask(sales.bootstrapForUser(user));
    EXPECT_TRUE(sales.errorMessage());
    EXPECT_FALSE(sales.isBootstrapping());
    runTask(sales.loadPortfolioMembers());
    EXPECT_FALSE(sales.portfolioLoaded()) << "a failed load is tried again";
    runTask(sales.loadAdminOverview({SalesPeriodScope::year, 2025, 3}));
    EXPECT_TRUE(sales.errorMessage());
    // A refused search gives an empty list, the same as a search that finds nobody.
    EXPECT_TRUE(runTask(sales.searchUsers("a@example.com")).isEmpty());

    const QString rep = seat("rep@example.com", "sales");
    // The document names only its owner, so the member has no name of its own and is shown as
    // "User".
    ASSERT_TRUE(runTask(service->setDocument("Users/joined", {{"salesPortfolioOwnerUid", rep}})).ok());
    runTask(sales.loadPortfolioMembers());
    EXPECT_TRUE(sales.portfolioLoaded());
    // A load that succeeds also clears the error left by the refusals above.
    EXPECT_FALSE(sales.errorMessage());
    ASSERT_EQ(sales.portfolioMembers().size(), 1);
    EXPECT_EQ(sales.portfolioMembers().first().displayName, QStringLiteral("User"));
    EXPECT_EQ(countChanges(sales, [&] { runTask(sales.loadPortfolioMembers()); }), 0);

    user.salesReferralCode = QStringLiteral("   ");
    runTask(sales.bootstrapForUser(user));
    EXPECT_FALSE(sales.errorMessage()) << "a code of spaces only is made anew";
    user.salesReferralCode = QStringLiteral("AB23CD45");
    // A user who already has a code needs no call, so no change is announced.
    EXPECT_EQ(countChanges(sales, [&] { runTask(sales.bootstrapForUser(user)); }), 0);
}

TEST_F(SalesControllerTest, AnswersForAForgottenAccountAreDropped)
{
    const QString rep = seat("rep@example.com", "sales");
    ASSERT_TRUE(runTask(service->setDocument("Users/joined", {{"salesPortfolioOwnerUid", rep}})).ok());
    seat("boss@example.com", "salesmanager");
    runTask(sales.loadTeamReps());
    ASSERT_TRUE(sales.teamLeader());

    // The next account signs in while the previous one's answers are on their way.
    seat("rep@example.com", "sales");
    auto portfolio = sales.loadPortfolioMembers();
    auto team = sales.loadTeamReps(true);
    ASSERT_TRUE(sales.isLoadingPortfolio() && sales.isLoadingTeam());
    // Forgetting takes effect at once: the flags and the team are cleared while both requests are
    // still open.
    EXPECT_GT(countChanges(sales, [&] { sales.forgetAccount(); }), 0);
    EXPECT_FALSE(sales.teamLeader());
    EXPECT_FALSE(sales.isLoadingPortfolio() || sales.isLoadingTeam());
    // Both tasks are run to their end so that the late answers do arrive. They must change
    // nothing, since they belong to the account that was forgotten.
    runTask(std::move(portfolio));
    runTask(std::move(team));
    EXPECT_FALSE(sales.portfolioLoaded());
    EXPECT_TRUE(sales.portfolioMembers().isEmpty());
    EXPECT_FALSE(sales.teamLeader());
    EXPECT_FALSE(sales.teamRepsKey());

    // Loads asked afterwards are made for the account now signed in.
    runTask(sales.loadPortfolioMembers());
    EXPECT_EQ(sales.portfolioMembers().size(), 1);
}

TEST(SalesModels, RowsAreReadLeniently)
{
    // Three entries give two rows, because the 7 is not a map and is skipped. The first row takes
    // its volume from the other key and reads the text "3" as 3; in the second, "x" is no number,
    // so the percent falls back to 5.
    const auto reps = salesRowsOf<SalesRepModel>(QVariantList{
        QVariantMap{{"monthPurchaseVolumeUsd", 12.5}, {"commissionPercent", "3"}},
        QVariant(7),
        QVariantMap{{"commissionPercent", "x"}, {"purchaseVolumeUsd", 2}}});
    ASSERT_EQ(reps.size(), 2);
    EXPECT_DOUBLE_EQ(reps[0].purchaseVolumeUsd, 12.5);
    EXPECT_EQ(reps[0].commissionPercent, 3);
    EXPECT_EQ(reps[0].displayName, QStringLiteral("User"));
    EXPECT_EQ(reps[1].commissionPercent, 5);
    EXPECT_DOUBLE_EQ(reps[1].purchaseVolumeUsd, 2);
    // A value that is not a list gives no rows instead of an error.
    EXPECT_TRUE(salesRowsOf<SalesRepModel>(QVariant(QStringLiteral("no list"))).isEmpty());
}
