/*
 * Checks which insights a sales manager is shown for March 2025 and how they are worded. A compact
 * fixture becomes a user model, the helper turns that user, a referral code and the selected
 * period into a snapshot, and the tests read its optional primary and secondary insight. The fake
 * clock must be installed before the snapshot is taken, because expiry is judged against the
 * current time and the fixtures place it relative to the same fixed noon.
 */
#include "services/sales/sales_insights_helper.h"

#include "support/fake_clock.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

const QDateTime now(QDate(2025, 3, 15), QTime(12, 0), Qt::UTC);
const SalesPeriodSelection march{SalesPeriodScope::month, 2025, 3};

struct Fixture {
    // Minutes from the fixed noon, negative for the past. No value means the user has no expiry
    // date at all, which differs from 0, an expiry exactly at noon.
    std::optional<qint64> expiresInMinutes;
    qint64 members = 0;
    double febVolume = 0;
    double marVolume = 0;
};

UserModel userFor(const Fixture& f)
{
    UserModel user;
    user.userRole = UserRole::salesManager;
    if (f.expiresInMinutes)
        user.salesReferralCodeExpiresAt = now.addSecs(*f.expiresInMinutes * 60);
    user.salesPortfolioMemberCount = f.members;
    // Both months are present even at zero volume. February is the period before the selected
    // March, so these two figures decide between dip, rise and flat.
    user.salesMonthlyVolumeUsd = {{QStringLiteral("2025-02"), f.febVolume}, {QStringLiteral("2025-03"), f.marVolume}};
    return user;
}

constexpr qint64 day = 24 * 60;

} // namespace

TEST(SalesInsights, TheDecisionTableChoosesThePrimaryAndSecondaryInsight)
{
    FakeClock clock(now);
    FakeClockScope installed(clock);
    using Id = SalesInsightId;
    struct Case {
        const char* name;
        QString code;
        Fixture fixture;
        std::optional<Id> primary;
        std::optional<Id> secondary;
    };
    const QString code = QStringLiteral("ABCD2345");
    // Rows differ in as few inputs as possible, so a failure points at one rule. The 8-day limit
    // is probed from both sides: 8 * 1440 - 60 = 11460 minutes is 7 whole days and still soon,
    // while 11520 is not.
    const QList<Case> cases{
        {"expired beats everything", code, {-5, 3, 2000, 0}, Id::expiredCode, std::nullopt},
        {"expiry equal to now is expired", code, {0, 3, 0, 2000}, Id::expiredCode, std::nullopt},
        {"expiring, nobody referred", code, {3 * day, 0, 0, 0}, Id::expiringSoon, std::nullopt},
        {"expiring, members without volume", code, {3 * day, 2, 0, 0}, Id::expiringSoon, Id::noVolume},
        {"expiring hides a dip", code, {3 * day, 2, 2000, 1000}, Id::expiringSoon, std::nullopt},
        {"7 days 23 hours is still soon", code, {8 * day - 60, 2, 0, 100}, Id::expiringSoon, std::nullopt},
        {"8 days left says nothing of the code", code, {8 * day, 2, 0, 100}, Id::keepSharing, std::nullopt},
        {"no referrals", code, {std::nullopt, 0, 0, 0}, Id::noReferrals, std::nullopt},
        {"members without volume", code, {std::nullopt, 3, 100, 0}, std::nullopt, Id::noVolume},
        {"a dip", code, {std::nullopt, 3, 2000, 1600}, Id::downVsPrior, std::nullopt},
        {"a rise", code, {std::nullopt, 3, 1600, 2000}, Id::upVsPrior, std::nullopt},
        {"within half a per cent is flat", code, {std::nullopt, 3, 2000, 2009}, Id::keepSharing, std::nullopt},
        {"nothing before counts as flat", code, {std::nullopt, 3, 0, 2000}, Id::keepSharing, std::nullopt},
        {"an empty code never expires", QString(), {-day, 3, 0, 2000}, Id::expiringSoon, std::nullopt},
    };
    for (const Case& c : cases) {
        const SalesInsightsSnapshot snapshot = SalesInsightsHelper::snapshotFor(c.code, march, userFor(c.fixture));
        // The insight is reduced to an optional id, so an absent insight compares equal to nullopt
        // instead of being dereferenced.
        EXPECT_EQ(snapshot.primary ? std::optional(snapshot.primary->id) : std::nullopt, c.primary) << c.name;
        EXPECT_EQ(snapshot.secondary ? std::optional(snapshot.secondary->id) : std::nullopt, c.secondary) << c.name;
    }
}

TEST(SalesInsights, TextsNameTheDaysThePercentAndThePeriod)
{
    FakeClock clock(now);
    FakeClockScope installed(clock);
    const QString code = QStringLiteral("ABCD2345");
    const auto snapshot = [&](const QString& c, const Fixture& f) { return SalesInsightsHelper::snapshotFor(c, march, userFor(f)); };

    // The five extra minutes show that part days are dropped: 2885 minutes reads as 2 days.
    EXPECT_EQ(snapshot(code, {2 * day + 5, 1, 0, 100}).primary->message,
              QStringLiteral("Expires in 2 days. Copy it for new signups, then rotate so you do not miss the next ones."));
    EXPECT_TRUE(snapshot(code, {day + 5, 1, 0, 100}).primary->message.startsWith(QStringLiteral("Expires in 1 day.")));
    // An empty code with a date one day past is worded as expiring today, not as expired.
    EXPECT_EQ(snapshot(QString(), {-day, 1, 0, 100}).primary->message,
              QStringLiteral("This code expires today. Copy it for signups happening now, then rotate."));

    // Commission at 5% falls from $100 to $80, hence -20%. The reverse is a gain of 20 on 80,
    // hence +25%.
    const auto down = snapshot(code, {std::nullopt, 3, 2000, 1600}).primary;
    EXPECT_EQ(down->title, QStringLiteral("Earnings dipped vs February 2025"));
    EXPECT_EQ(down->message, QStringLiteral("Commission is -20% vs last period. Copy the code and send it to new signups."));
    EXPECT_EQ(snapshot(code, {std::nullopt, 3, 1600, 2000}).primary->title, QStringLiteral("+25% vs February 2025"));

    const auto noVolume = snapshot(code, {std::nullopt, 3, 0, 0}).secondary;
    EXPECT_EQ(noVolume->message, QStringLiteral("3 referrals, $0 qualifying spend in March 2025. Open the list and "
                                                "follow up so they buy tokens or an AI plan."));
    EXPECT_EQ(noVolume->actionLabel, QStringLiteral("View referrals"));
    EXPECT_TRUE(snapshot(code, {std::nullopt, 1, 0, 0}).secondary->message.startsWith(QStringLiteral("1 referral, $0")));

    // 5% of 250.10 is 12.505, which rounds up to 12.51.
    EXPECT_EQ(snapshot(code, {std::nullopt, 3, 0, 250.1}).primary->message,
              QStringLiteral("$12.51 earned in March 2025. Copy the code and send it to the next signup."));
}
