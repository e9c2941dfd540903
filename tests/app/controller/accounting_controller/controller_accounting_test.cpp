/*
 * Drives the accounting controller with a store whose answers the test releases and a clock that
 * moves only when told. The tests start a watch, deliver or refuse collections in a chosen order,
 * and let the debounce pass with settle() before they read merged results, since those appear only
 * after a rebuild. They cover the debounce itself, late results of replaced runs, the per-user
 * fallback when the whole subscription collection is refused, the restart of the usage query and
 * the caching of figures.
 */
#include "accounting_fakes.h"
#include "controller/accounting_controller/controller_accounting.h"
#include "support/scoped_time_zone.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// 10:00 UTC is 05:00 in New York, so the row falls on the same day and in the same month in both
// zones.
const QDateTime march5(QDate(2025, 3, 5), QTime(10, 0), Qt::UTC);

QVariantMap credit(const QString& id, const QString& user, double usd, const QDateTime& at = march5)
{
    return {{"uid", id}, {"userUid", user}, {"type", "credit"}, {"category", "hosting"}, {"usdAmount", usd},
            {"createdAt", at}};
}

// Created on 4 January 2025 and renewed on 3 February, 30 days later; both dates lie before the
// session's day of 10 April, so the plan has a paid period behind it.
QVariantMap hostingPlan(const QString& id, const QString& user, double usd)
{
    return {{"uid", id}, {"userUid", user}, {"type", "hosting"}, {"usdAmount", usd}, {"createdAt", march5.addDays(-60)},
            {"renewDate", march5.addDays(-30)}};
}

class AccountingControllerTest : public ::testing::Test {
protected:
    // Zone and clock are declared before the controller because members are built in this order
    // and destroyed in reverse: the controller then lives wholly within both.
    ScopedTimeZone zone{"America/New_York"};
    FakeClock clock;
    FakeClockScope clockScope{clock};
    std::shared_ptr<ManualAccountingStore> store = std::make_shared<ManualAccountingStore>();
    std::shared_ptr<ManualAccountingSession> session = std::make_shared<ManualAccountingSession>();
    ControllerAccounting controller{AccountingNeighbours{store, session}};

    void settle() { clock.advance(ControllerAccounting::rebuildDebounce); }
};

TEST_F(AccountingControllerTest, DeliveriesWithin80msGiveOneRebuildAndOneNotification)
{
    controller.watchAllTransactions();
    EXPECT_TRUE(controller.isLoading());
    QSignalSpy changed(&controller, &ControllerAccounting::changed);
    store->deliver("all", {hostingPlan("plan", "u1", 20)});
    store->deliver("ledger", {credit("r1", "u1", 20), {{"uid", "bad"}, {"createdAt", "not a time"}}});
    clock.advance(40ms);
    // Usage comes after the ledger because its query needs the period, which the first ledger
    // delivery sets; earlier there would be no usage stream to deliver to.
    store->deliver("usage", {});
    // The wait starts again with each delivery. The last one came at 40 ms, so nothing happens at
    // 119 ms and the rebuild comes at 120 ms.
    clock.advance(79ms);
    EXPECT_EQ(changed.count(), 0);
    clock.advance(1ms);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(controller.isLoading());
    // The row with the unreadable time is counted here and left out of the merge: the two entries
    // below are r1 and the payment generated for the plan.
    EXPECT_EQ(controller.ledgerParseFailures(), 1);
    // The paid period of the plan the ledger lacks is added as a payment.
    ASSERT_EQ(controller.mergedLedger().size(), 2);
    EXPECT_TRUE(controller.mergedLedger().last().id.startsWith("accounting_sub_plan_"));
    // A further second would bring out a second notification if an earlier delivery had left a
    // timer running.
    clock.advance(1s);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AccountingControllerTest, ResultsOfAnEarlierRunOrAfterCancelAreDropped)
{
    controller.watchAllTransactions();
    // Kept from the first run, since deliver() would reach the live stream of the second; calling
    // this callback directly plays a result that arrives too late.
    const auto firstLedger = store->live("ledger").first();
    controller.watchAllTransactions();
    firstLedger->onData({credit("stale", "u1", 20)});
    settle();
    EXPECT_TRUE(controller.ledgerRows().isEmpty());

    store->deliver("ledger", {credit("r1", "u1", 20)});
    // Fetched before the cancel, as live() no longer finds a stream once its handle is gone.
    const auto usage = store->live("usage").first();
    controller.cancelStream();
    usage->onData({{{"uid", "late"}, {"type", "ai_debit"}, {"amount", -5}, {"createdAt", march5}}});
    // Gives any pending rebuild time to run, so a late row that had been accepted could not go
    // unnoticed.
    settle();
    EXPECT_TRUE(controller.usageRows().isEmpty());
    EXPECT_TRUE(store->live("ledger").isEmpty());
    EXPECT_TRUE(store->live("all").isEmpty());
}

TEST_F(AccountingControllerTest, ARefusedCollectionFallsBackToTheOwnStreamAndLookupsInBatchesOfSix)
{
    controller.watchAllTransactions();
    store->refuse("all");
    EXPECT_EQ(controller.subscriptionsNotice(), ControllerAccounting::fallbackNotice);
    ASSERT_EQ(store->live("own").size(), 1);
    EXPECT_EQ(store->live("own").first()->userId, QStringLiteral("me"));

    // Ten rows for nine users: the signed-in one, u1 to u8, and u1 once more. The lookups leave
    // out the signed-in user, whose plans come from the own stream, ask for u1 once, and follow
    // the order of the ledger.
    QList<QVariantMap> ledger{credit("mine", "me", 5)};
    for (int i = 1; i <= 8; ++i)
        ledger.append(credit(QStringLiteral("r%1").arg(i), QStringLiteral("u%1").arg(i), 5));
    ledger.append(credit("again", "u1", 5));
    store->deliver("ledger", ledger);
    EXPECT_EQ(store->lookedUp, (QStringList{"u1", "u2", "u3", "u4", "u5", "u6"}));
    EXPECT_TRUE(controller.isFetchingFallbackSubscriptions());

    // A second delivery while the run waits starts no second run.
    store->deliver("ledger", ledger);
    EXPECT_EQ(store->lookedUp.size(), 6);
    // The lookup of u2 ends in nullopt, which stands for a failure and must not hold up the rest
    // of the batch.
    for (int i = 1; i <= 6; ++i)
        store->answer(QStringLiteral("u%1").arg(i), i == 2 ? std::nullopt
                                                           : std::optional<QList<QVariantMap>>(
                                                                 {hostingPlan(QStringLiteral("p%1").arg(i),
                                                                              QStringLiteral("u%1").arg(i), 20)}));
    // Lets the resumed lookups finish, so that the run can go on to the two users left over, u7
    // and u8.
    drainEvents();
    EXPECT_EQ(store->lookedUp, (QStringList{"u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8"}));
    store->answer("u7", QList<QVariantMap>{});
    store->answer("u8", QList<QVariantMap>{hostingPlan("p8", "u8", 20)});
    drainEvents();
    EXPECT_FALSE(controller.isFetchingFallbackSubscriptions());
    store->deliver("own", {hostingPlan("mine-plan", "me", 9)});
    store->deliver("usage", {});
    settle();
    // Five plans from the first batch, as u2 failed, none from u7, one from u8 and one from the
    // own stream: 5 + 0 + 1 + 1 = 7.
    EXPECT_EQ(controller.subscriptions().size(), 7);
    EXPECT_FALSE(controller.isLoading());

    // Looked-up users, the failed one included, are not asked again in this run.
    store->deliver("ledger", ledger);
    drainEvents();
    EXPECT_EQ(store->lookedUp.size(), 8);

    // The whole collection becoming readable replaces what the fallback found.
    store->deliver("all", {hostingPlan("only", "u1", 20)});
    settle();
    EXPECT_TRUE(controller.hasFullSubscriptionAccess());
    EXPECT_FALSE(controller.subscriptionsNotice());
    EXPECT_TRUE(store->live("own").isEmpty());
    ASSERT_EQ(controller.subscriptions().size(), 1);
    EXPECT_EQ(controller.subscriptions().first().id, QStringLiteral("only"));
}

TEST_F(AccountingControllerTest, TheWholeCollectionArrivingMidRunDropsTheBatchInFlight)
{
    controller.watchAllTransactions();
    store->refuse("all");
    store->deliver("ledger", {credit("r1", "u1", 5), credit("r2", "u2", 5)});
    ASSERT_EQ(store->lookedUp.size(), 2);
    // An empty delivery is still a full answer. The two lookups already under way are answered
    // after it, and their plans must not be added to the empty list.
    store->deliver("all", {});
    store->answer("u1", QList<QVariantMap>{hostingPlan("p1", "u1", 20)});
    store->answer("u2", QList<QVariantMap>{hostingPlan("p2", "u2", 20)});
    drainEvents();
    settle();
    EXPECT_FALSE(controller.isFetchingFallbackSubscriptions());
    EXPECT_TRUE(controller.subscriptions().isEmpty());
}

TEST_F(AccountingControllerTest, APeriodChangeRestartsOnlyTheUsageQuery)
{
    controller.watchAllTransactions();
    store->deliver("all", {});
    store->deliver("ledger", {credit("r1", "u1", 20)});
    // The default period comes from the first ledger delivery: March 2025 in New York.
    ASSERT_EQ(controller.period(), (AccountingPeriodSelection{AccountingPeriodScope::month, 2025, 3}));
    ASSERT_EQ(store->opened("usage"), 1);
    const auto usage = store->live("usage").first();
    ASSERT_EQ(usage->conditions.size(), 3);
    // The bounds are local midnights turned into UTC. Daylight saving began on 9 March 2025, so
    // the month starts at 05:00 UTC on 1 March but ends just before 04:00 UTC on 1 April; a fixed
    // offset would be an hour out at one end.
    EXPECT_EQ(usage->conditions.at(1).value.toDateTime(),
              QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::LocalTime).toUTC());
    // The end is inclusive, hence one millisecond less than the start of the next month.
    EXPECT_EQ(usage->conditions.at(2).value.toDateTime(),
              QDateTime(QDate(2025, 4, 1), QTime(0, 0), Qt::LocalTime).toUTC().addMSecs(-1));
    EXPECT_EQ(usage->options.orderByField, QStringLiteral("createdAt"));
    EXPECT_FALSE(usage->options.isDescending);

    // Choosing the period already in force keeps the running query; only a real change opens a new
    // one and releases the old.
    controller.watchUsageForPeriod({AccountingPeriodScope::month, 2025, 3});
    EXPECT_EQ(store->opened("usage"), 1);
    controller.watchUsageForPeriod({AccountingPeriodScope::allTime, 2025, 3});
    EXPECT_EQ(store->opened("usage"), 2);
    EXPECT_FALSE(usage->live);
    const auto allTime = store->live("usage").first();
    EXPECT_EQ(allTime->conditions.size(), 2); // no end
    EXPECT_EQ(store->opened("ledger"), 1);
    EXPECT_EQ(store->opened("all"), 1);

    // Later ledger deliveries keep the chosen period.
    store->deliver("ledger", {credit("r2", "u1", 20, march5.addMonths(2))});
    // The new row is dated 5 May, so a default worked out again from the ledger would have month
    // scope and replace the choice.
    EXPECT_EQ(controller.period()->scope, AccountingPeriodScope::allTime);
}

TEST_F(AccountingControllerTest, NobodySignedInAndRefusedCountsSubscriptionsAsLoadedAtOnce)
{
    // Without a user id there is no own stream to fall back on, so nothing would ever report
    // subscriptions. Loading has to end all the same, also with the ledger refused and no usage
    // delivered.
    session->userId.reset();
    controller.watchAllTransactions();
    store->refuse("all");
    EXPECT_TRUE(store->live("own").isEmpty());
    store->refuse("ledger");
    settle();
    EXPECT_FALSE(controller.isLoading());
    EXPECT_TRUE(controller.mergedLedger().isEmpty());
}

TEST_F(AccountingControllerTest, FiguresAreComputedOncePerRebuildAndPeriod)
{
    controller.watchAllTransactions();
    store->deliver("all", {});
    store->deliver("ledger", {credit("r1", "u1", 20)});
    store->deliver("usage", {});
    settle();
    // The address is kept to compare identity: the same address on the next call means that the
    // stored figures were returned. It is not used again after the later rebuild.
    const AccountingFigures* first = &controller.figuresFor(std::nullopt);
    // Revenue is counted in millionths of a dollar, so 20 dollars are 20'000'000.
    EXPECT_EQ(first->revenue, 20'000'000);
    EXPECT_EQ(&controller.figuresFor(std::nullopt), first);
    const quint64 generation = controller.mergedGeneration();
    // The only credit is dated 5 March, so February has no revenue; the figures of another period
    // must not come from the entry stored for no period.
    EXPECT_EQ(controller.figuresFor(AccountingPeriodSelection{AccountingPeriodScope::month, 2025, 2}).revenue, 0);
    store->deliver("ledger", {credit("r1", "u1", 20), credit("r2", "u2", 5)});
    settle();
    EXPECT_GT(controller.mergedGeneration(), generation);
    // 20 + 5 dollars: the rebuild raised the generation, and the figures stored for the earlier
    // one no longer count.
    EXPECT_EQ(controller.figuresFor(std::nullopt).revenue, 25'000'000);
}

} // namespace
