/*
 * Tests how subscriptions fill the gaps of a payment ledger and how payments are told apart as new
 * or renewed. A subscription yields a list of paid period starts; a start that no ledger row
 * covers gets a synthetic payment, and the merged list is what the accounting reads. Coverage
 * depends on a time window around the start and on the subscription's id or its amount, category
 * and project. A plain full-scan version of that rule serves as the reference for the windowed
 * search, and a large ledger limits how many rows the search may look at.
 */
#include "accounting_rows.h"
#include "services/accounting/accounting_subscription_ledger_helper.h"
#include "support/random_seed.h"
#include "support/scoped_time_zone.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using LedgerHelper = AccountingSubscriptionLedgerHelper;

QStringList ids(const QList<TokenTransactionRecord>& rows)
{
    QStringList out;
    for (const TokenTransactionRecord& row : rows)
        out << row.id;
    return out;
}

QList<QDateTime> localTimes(std::initializer_list<QDateTime> times)
{
    return QList<QDateTime>(times);
}

TEST(AccountingSubscriptionLedger, PaidPeriodStartsRollOverMissingDaysAndStopAtTheRenewalOrTheCap)
{
    ScopedTimeZone zone("America/New_York");
    struct Case {
        const char* name;
        QDateTime created;
        BillingPeriod period;
        QDateTime renew;
        QList<QDateTime> expected;
    };
    // February 31 rolls over to March 3, and later starts keep the 3rd instead of returning to the
    // 31st; QDateTime::addMonths would clamp to February 28. The renewal date itself is not a
    // start, so with a renewal on May 1 the list ends at April 3. In the last case 700 and 900 ms
    // are both cut off, creation and renewal become equal, and no start remains.
    const QList<Case> cases{
        {"Jan 31 rolls into March and stays on the 3rd", localAt(2025, 1, 31, 9), BillingPeriod::monthly,
         localAt(2025, 5, 1, 9), localTimes({localAt(2025, 1, 31, 9), localAt(2025, 3, 3, 9), localAt(2025, 4, 3, 9)})},
        {"Feb 29 yearly moves to March 1", localAt(2024, 2, 29, 9), BillingPeriod::yearly, localAt(2026, 1, 1),
         localTimes({localAt(2024, 2, 29, 9), localAt(2025, 3, 1, 9)})},
        {"December goes to January", localAt(2024, 12, 15), BillingPeriod::monthly, localAt(2025, 2, 1),
         localTimes({localAt(2024, 12, 15), localAt(2025, 1, 15)})},
        {"renewal at the creation gives none", localAt(2025, 3, 5), BillingPeriod::monthly, localAt(2025, 3, 5), {}},
        {"renewal before the creation gives none", localAt(2025, 3, 5), BillingPeriod::monthly, localAt(2025, 2, 5),
         {}},
        {"times are cut to seconds first", localAt(2025, 3, 5, 10).addMSecs(700), BillingPeriod::monthly,
         localAt(2025, 3, 5, 10).addMSecs(900), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LedgerHelper::paidPeriodStarts(c.created, c.period, c.renew), c.expected) << c.name;

    // A renewal a century away must not produce 1,200 payments. The list stops after the creation
    // plus 240 months, which is 241 starts, ending 20 years on.
    const QList<QDateTime> capped =
        LedgerHelper::paidPeriodStarts(localAt(2000, 1, 1), BillingPeriod::monthly, localAt(2100, 1, 1));
    EXPECT_EQ(capped.size(), 241);
    EXPECT_EQ(capped.first(), localAt(2000, 1, 1));
    EXPECT_EQ(capped.last(), localAt(2020, 1, 1));
}

TEST(AccountingSubscriptionLedger, TheSyntheticPaymentIsNamedByTheSubscriptionAndItsStartInMilliseconds)
{
    ScopedTimeZone zone("UTC");
    const QDateTime start(QDate(2025, 3, 5), QTime(10, 0), Qt::UTC);
    const SubscriptionModel hosting =
        subscription(QStringLiteral("abc"), SubscriptionType::hosting, 20, start, start.addDays(1));
    // The id is made of the subscription's id and the start in milliseconds since the epoch, so
    // merging the same data again gives the same id.
    const TokenTransactionRecord payment = LedgerHelper::syntheticPayment(hosting, start.toLocalTime());
    EXPECT_EQ(payment.id, QStringLiteral("accounting_sub_abc_1741168800000"));
    EXPECT_EQ(payment.type, TokenTransactionType::credit);
    EXPECT_EQ(payment.category, TransactionCategory::hosting);
    EXPECT_EQ(payment.subscriptionId, QStringLiteral("abc"));
    // A whole amount is written with one decimal, "$20.0", while 19.99 keeps both of its digits.
    EXPECT_EQ(payment.note, QStringLiteral("Hosting — $20.0"));

    SubscriptionModel support = hosting;
    support.type = SubscriptionType::support;
    support.usdAmount = 19.99;
    EXPECT_EQ(LedgerHelper::syntheticPayment(support, start).note, QStringLiteral("Premium Support — $19.99"));
    EXPECT_EQ(LedgerHelper::syntheticPayment(support, start).category, TransactionCategory::support);
}

TEST(AccountingSubscriptionLedger, AMatchingRowOfAnyUserCoversItsStartAndOnlyUncoveredStartsAreAdded)
{
    ScopedTimeZone zone("Europe/Berlin");
    // The starts are March 5, April 5 and May 5, because the renewal on June 5 is not counted. The
    // April row lies one day after its start and covers it although it belongs to another user.
    const SubscriptionModel hosting = subscription(QStringLiteral("h1"), SubscriptionType::hosting, 20,
                                                   localAt(2025, 3, 5, 8), localAt(2025, 6, 5, 8));
    const TokenTransactionRecord april =
        paymentRow(QStringLiteral("row"), localAt(2025, 4, 6, 8), TransactionCategory::hosting, 20.00,
                   QStringLiteral("someone-else"));
    const QList<TokenTransactionRecord> merged = LedgerHelper::mergeLedgerWithSubscriptions({april}, {hosting});
    // Clocks change in Berlin between March and May. Taking both values from localAt expects the
    // starts to stay at 08:00 local time.
    const qint64 march = localAt(2025, 3, 5, 8).toMSecsSinceEpoch();
    const qint64 may = localAt(2025, 5, 5, 8).toMSecsSinceEpoch();
    // The result is newest first, with the ledger row between the two added payments.
    EXPECT_EQ(ids(merged), (QStringList{QStringLiteral("accounting_sub_h1_%1").arg(may), QStringLiteral("row"),
                                        QStringLiteral("accounting_sub_h1_%1").arg(march)}));
}

TEST(AccountingSubscriptionLedger, CoverageNeedsTheWindowAndEitherTheSubscriptionsIdOrAmountCategoryAndProject)
{
    ScopedTimeZone zone("America/New_York");
    const QDateTime created = localAt(2025, 3, 5, 8);
    // Renewal after ten days leaves a single monthly start, so the merge adds either one payment
    // or none.
    SubscriptionModel hosting =
        subscription(QStringLiteral("h1"), SubscriptionType::hosting, 20, created, created.addDays(10));
    hosting.projectId = QStringLiteral("p1");
    const qint64 window = LedgerHelper::nearWindowMs;

    // Category and amount are both wrong for the plan, so the id alone can make this row count.
    // The blanks around it check that the id is trimmed.
    auto named = [&](qint64 offsetMs) {
        TokenTransactionRecord row =
            paymentRow(QStringLiteral("row"), created.addMSecs(offsetMs), TransactionCategory::support, 1);
        row.subscriptionId = QStringLiteral("  h1 ");
        return row;
    };
    // Two days away is well inside the window, so these rows are decided by amount, category and
    // project, as they carry no subscription id.
    auto hostingRow = [&](std::optional<double> usd, TransactionCategory category, std::optional<QString> project) {
        TokenTransactionRecord row = paymentRow(QStringLiteral("row"), created.addDays(2), category, usd);
        row.projectId = project;
        return row;
    };
    // No dollar amount is set, so the $20 has to come from the note.
    TokenTransactionRecord noteOnly = hostingRow(std::nullopt, TransactionCategory::hosting, std::nullopt);
    noteOnly.note = QStringLiteral("Hosting renewal $20 by card");

    struct Case {
        const char* name;
        TokenTransactionRecord row;
        bool covers;
    };
    // The window includes its edge on both sides: exactly 72 hours covers, one millisecond more
    // does not. On the amount, 19.995 is off by 0.005 and passes, 19.99 is off by 0.01 and fails.
    // A row without a project still covers a plan that has one; just a different project rules it
    // out.
    const QList<Case> cases{
        {"a row naming the subscription 72 h away, any amount", named(window), true},
        {"the same 72 h and 1 ms away", named(window + 1), false},
        {"the same 72 h before", named(-window), true},
        {"$19.995 matches $20", hostingRow(19.995, TransactionCategory::hosting, std::nullopt), true},
        {"$19.99 does not", hostingRow(19.99, TransactionCategory::hosting, std::nullopt), false},
        {"the note's amount of an inbound row", noteOnly, true},
        {"another category", hostingRow(20, TransactionCategory::support, std::nullopt), false},
        {"the same project", hostingRow(20, TransactionCategory::hosting, QStringLiteral("p1")), true},
        {"another project", hostingRow(20, TransactionCategory::hosting, QStringLiteral("p2")), false},
    };
    for (const Case& c : cases) {
        const QList<TokenTransactionRecord> merged = LedgerHelper::mergeLedgerWithSubscriptions({c.row}, {hosting});
        // One row means that the start was covered; two means that a synthetic payment was added.
        EXPECT_EQ(merged.size(), c.covers ? 1 : 2) << c.name;
    }
}

TEST(AccountingSubscriptionLedger, WithoutPaidSubscriptionsTheLedgerComesBackInItsOwnOrder)
{
    ScopedTimeZone zone("America/New_York");
    // Deliberately not newest first: the merge must not reorder what it does not change.
    const QList<TokenTransactionRecord> ledger{
        paymentRow(QStringLiteral("a"), localAt(2025, 1, 1), TransactionCategory::token, 5),
        paymentRow(QStringLiteral("b"), localAt(2025, 2, 1), TransactionCategory::token, 5)};
    EXPECT_EQ(ids(LedgerHelper::mergeLedgerWithSubscriptions(ledger, {})), (QStringList{"a", "b"}));
    // A plan that costs nothing has no payments to add, even with a year of periods.
    const SubscriptionModel free = subscription(QStringLiteral("f"), SubscriptionType::hosting, 0,
                                                localAt(2024, 1, 1), localAt(2025, 1, 1));
    EXPECT_EQ(ids(LedgerHelper::mergeLedgerWithSubscriptions(ledger, {free})), (QStringList{"a", "b"}));
}

TEST(AccountingSubscriptionLedger, ARowWithoutSubscriptionIdBelongsToTheNearSubscriptionElseTheFirstCreatedBeforeIt)
{
    ScopedTimeZone zone("America/New_York");
    // Both plans have the same type and price, so only dates and list order can decide between
    // them.
    const SubscriptionModel older = subscription(QStringLiteral("older"), SubscriptionType::hosting, 20,
                                                 localAt(2025, 1, 1), localAt(2025, 12, 1));
    const SubscriptionModel recent = subscription(QStringLiteral("recent"), SubscriptionType::hosting, 20,
                                                  localAt(2025, 3, 1), localAt(2025, 12, 1));
    const TokenTransactionRecord nearRecent =
        paymentRow(QStringLiteral("r"), localAt(2025, 3, 2), TransactionCategory::hosting, 20);
    // March 2 is one day from the creation of "recent" and two months from that of "older".
    // Nearness wins over list order here, since "older" stands first.
    EXPECT_EQ(LedgerHelper::subscriptionFor({older, recent}, nearRecent)->id, QStringLiteral("recent"));
    EXPECT_EQ(LedgerHelper::paymentKind({older, recent}, nearRecent), SubscriptionPaymentKind::initial);

    const TokenTransactionRecord later =
        paymentRow(QStringLiteral("r"), localAt(2025, 5, 1), TransactionCategory::hosting, 20);
    // May 1 is close to neither creation, so the first plan in the list that was created before
    // the row is taken. The list is turned round here to put "recent" first.
    EXPECT_EQ(LedgerHelper::subscriptionFor({recent, older}, later)->id, QStringLiteral("recent"));
    EXPECT_EQ(LedgerHelper::paymentKind({older, recent}, later), SubscriptionPaymentKind::renewal);

    TokenTransactionRecord named = later;
    named.subscriptionId = QStringLiteral("missing");
    // A row that names a subscription is not given to another one when that id is absent; there is
    // no fallback.
    EXPECT_FALSE(LedgerHelper::subscriptionFor({older, recent}, named));
    const TokenTransactionRecord tooEarly =
        paymentRow(QStringLiteral("r"), localAt(2024, 6, 1), TransactionCategory::hosting, 20);
    // The row is older than both plans, so it belongs to neither and has no kind.
    EXPECT_FALSE(LedgerHelper::paymentKind({older, recent}, tooEarly));
}

TEST(AccountingSubscriptionLedger, APurchaseWithoutSubscriptionIsNewForTheUsersFirstAndARenewalAfter)
{
    ScopedTimeZone zone("America/New_York");
    // The blanks around the user id must be trimmed, or this row would count as belonging to
    // someone else.
    const TokenTransactionRecord first =
        paymentRow(QStringLiteral("b"), localAt(2025, 1, 1), TransactionCategory::token, 5, QStringLiteral(" u1 "));
    const TokenTransactionRecord tie =
        paymentRow(QStringLiteral("c"), localAt(2025, 1, 1), TransactionCategory::token, 5, QStringLiteral("u1"));
    const TokenTransactionRecord second =
        paymentRow(QStringLiteral("a"), localAt(2025, 2, 1), TransactionCategory::token, 5, QStringLiteral("u1"));
    // "b" and "c" share the earliest time, and "b" is chosen although "c" stands before it in the
    // list. "a" has the smallest id but a later date, so time is compared before the id.
    const QList<TokenTransactionRecord> rows{second, tie, first};
    EXPECT_EQ(LedgerHelper::firstPaymentIdsByUser(rows).value(QStringLiteral("u1")), QStringLiteral("b"));
    EXPECT_EQ(LedgerHelper::tokenPurchaseKind(rows, std::nullopt, {}, first), SubscriptionPaymentKind::initial);
    EXPECT_EQ(LedgerHelper::tokenPurchaseKind(rows, std::nullopt, {}, second), SubscriptionPaymentKind::renewal);
    TokenTransactionRecord nobody = second;
    nobody.userUid.clear();
    // The same payment was a renewal for u1. Without a user there is no history to compare with,
    // so it counts as new.
    EXPECT_EQ(LedgerHelper::tokenPurchaseKind(rows, std::nullopt, {}, nobody), SubscriptionPaymentKind::initial);
}

} // namespace

namespace {

// The coverage rule as written: every start scans the whole ledger.
QStringList naiveMergeIds(const QList<TokenTransactionRecord>& ledger, const QList<SubscriptionModel>& subscriptions)
{
    QList<TokenTransactionRecord> added;
    // Payment times by trimmed subscription id. A named row near a start covers it whatever its
    // amount or category.
    QHash<QString, QList<QDateTime>> filed;
    for (const TokenTransactionRecord& row : ledger)
        if (row.subscriptionId && !row.subscriptionId->trimmed().isEmpty())
            filed[row.subscriptionId->trimmed()].append(row.createdAt);
    for (const SubscriptionModel& subscription : subscriptions) {
        // Written as a negation so that a NaN amount is skipped too.
        if (!(subscription.usdAmount > 0))
            continue;
        for (const QDateTime& start :
             LedgerHelper::paidPeriodStarts(subscription.createdAt, subscription.period, subscription.renewDate)) {
            bool covered = false;
            for (const QDateTime& at : filed.value(subscription.id))
                covered = covered || LedgerHelper::near(at, start);
            for (const TokenTransactionRecord& row : ledger) {
                if (covered)
                    break;
                if (!LedgerHelper::near(row.createdAt, start))
                    continue;
                // An exact id match needs no further test; setting the flag makes the next pass
                // leave the loop.
                if (row.subscriptionId && !row.subscriptionId->isEmpty() && *row.subscriptionId == subscription.id) {
                    covered = true;
                    continue;
                }
                const auto amount = BillingTransactionHelper::effectiveUsdAmount(row);
                // The extra 1e-9 absorbs binary rounding, so a difference of 0.009 itself still
                // counts as equal.
                const bool amountMatches = amount && std::abs(*amount - subscription.usdAmount) <= 0.009 + 1e-9;
                // A hosting plan accepts hosting rows alone. Any other type accepts a row that is
                // support by its category or by its subscription type.
                const bool categoryMatches = subscription.type == SubscriptionType::hosting
                                                 ? row.category == TransactionCategory::hosting
                                                 : row.category == TransactionCategory::support
                                                       || row.subscriptionType == SubscriptionType::support;
                // The project rules a row out just when both sides name one and the two differ.
                const bool projectMatches = !subscription.projectId || subscription.projectId->isEmpty()
                                            || !row.projectId || *row.projectId == *subscription.projectId;
                // Overwriting the flag loses nothing, because the loop has already stopped if an
                // earlier row covered the start.
                covered = amountMatches && categoryMatches && projectMatches;
            }
            if (!covered) {
                added.append(LedgerHelper::syntheticPayment(subscription, start));
                // An added payment counts as filed from now on, so a later start of the same id
                // within the window is not added twice.
                filed[subscription.id].append(start);
            }
        }
    }
    QStringList ids;
    for (const TokenTransactionRecord& row : ledger + added)
        ids << row.id;
    // The reference does not reproduce the merge order, so both sides are compared as sorted
    // lists.
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

TEST(AccountingSubscriptionLedger, TheWindowedCoverageAnswersAsTheFullScanDoes)
{
    ScopedTimeZone zone("Europe/Berlin");
    const testsupport::RandomSeed seed;
    QRandomGenerator random(seed.value());
    const QDateTime origin = localAt(2024, 1, 1, 0);
    for (int round = 0; round < 20; ++round) {
        QList<TokenTransactionRecord> ledger;
        for (int i = 0; i < 60; ++i) {
            const auto category = random.bounded(2) ? TransactionCategory::hosting : TransactionCategory::support;
            // The two possible amounts both lie within the tolerance of the $20 plans, and about a
            // third of the rows have none. Matches and misses therefore both occur often.
            TokenTransactionRecord row =
                paymentRow(QStringLiteral("r%1").arg(i), origin.addSecs(random.bounded(400 * 24 * 3600)), category,
                           random.bounded(3) ? std::optional<double>(random.bounded(2) ? 20.0 : 19.995) : std::nullopt);
            // About one row in five names one of the four plans, whatever its category, which
            // exercises the path by id beside the one by amount.
            if (random.bounded(5) == 0)
                row.subscriptionId = QStringLiteral("s%1").arg(random.bounded(4));
            if (random.bounded(4) == 0)
                row.projectId = QStringLiteral("p%1").arg(random.bounded(2));
            ledger.append(row);
        }
        QList<SubscriptionModel> subscriptions;
        for (int s = 0; s < 4; ++s) {
            const QDateTime created = origin.addSecs(random.bounded(100 * 24 * 3600));
            // Plans begin within the first 100 days and run for 0 to 299 days, so they stay inside
            // the 400 days of the ledger. A length of 0 gives a plan without any start.
            SubscriptionModel model = subscription(QStringLiteral("s%1").arg(s),
                                                   s % 2 ? SubscriptionType::support : SubscriptionType::hosting, 20,
                                                   created, created.addDays(random.bounded(300)));
            if (random.bounded(2))
                model.projectId = QStringLiteral("p%1").arg(random.bounded(2));
            subscriptions.append(model);
        }
        QStringList windowed = ids(LedgerHelper::mergeLedgerWithSubscriptions(ledger, subscriptions));
        std::sort(windowed.begin(), windowed.end());
        // Stops at the first round that differs, so the output names a single failing ledger.
        ASSERT_EQ(windowed, naiveMergeIds(ledger, subscriptions)) << "round " << round;
    }
}

TEST(AccountingSubscriptionLedger, ALargeLedgerIsSearchedOnlyNearEachStart)
{
    ScopedTimeZone zone("UTC");
    // 40,000 rows spread over five years, 200 monthly subscriptions of two years.
    QList<TokenTransactionRecord> ledger;
    const QDateTime origin = localAt(2020, 1, 1, 0);
    // One row every 3,943 seconds makes about 1,825 days. The $5 token rows can never cover a $20
    // hosting plan, so the search has to go through the whole window at every start.
    for (int i = 0; i < 40000; ++i)
        ledger.append(paymentRow(QStringLiteral("r%1").arg(i), origin.addSecs(qint64(i) * 3943),
                                 TransactionCategory::token, 5));
    QList<SubscriptionModel> subscriptions;
    for (int s = 0; s < 200; ++s) {
        const QDateTime created = origin.addDays(s * 3);
        // 24 months give 24 starts, as the renewal date is left out. With the last plan created on
        // day 597, its starts still lie within the ledger's five years.
        subscriptions.append(subscription(QStringLiteral("s%1").arg(s), SubscriptionType::hosting, 20, created,
                                          created.addMonths(24)));
    }
    // Filled by the merge with the number of rows it looked at. Counting rows instead of measuring
    // time keeps the result the same on any machine; the limit below comes to 672,000.
    qint64 examined = 0;
    const QList<TokenTransactionRecord> merged =
        LedgerHelper::mergeLedgerWithSubscriptions(ledger, subscriptions, &examined);
    // No start is covered, so 4,800 payments join the 40,000 rows.
    EXPECT_EQ(merged.size(), 40000 + 200 * 24);
    // A full scan per start would look at 200 × 24 × 40,000 = 192,000,000 rows;
    // the window holds about 132 rows of this ledger.
    EXPECT_LT(examined, 200 * 24 * 140);
}
