// The advice cards of the sales dashboard.
#include "services/sales/sales_insights_helper.h"

#include "infra/clock/app_clock.h"
#include "model/billing/billing_transaction_filter.h"
#include "services/sales/sales_metrics_helper.h"

namespace {

// A day in microseconds, the unit in which the remaining time is divided.
constexpr qint64 microsecondsPerDay = 86'400'000'000LL;

// The card about the code itself. Expiry comes first; otherwise there is a card only when the days
// left are known and at most seven.
std::optional<SalesInsightModel> codeInsight(bool expired, std::optional<qint64> daysLeft)
{
    if (expired)
        return SalesInsightModel{SalesInsightId::expiredCode, QStringLiteral("Issue a new code"),
                                 QStringLiteral("This code expired. New signups cannot join your portfolio until "
                                                "you issue another."),
                                 SalesInsightAction::rotateCode, QStringLiteral("Issue new code"),
                                 SalesInsightTone::warning};
    // Only whole days count, so a code with 7 days and 23 hours left already gets the card, and
    // one with 8 full days does not.
    if (!daysLeft || *daysLeft > 7)
        return std::nullopt;
    QString message;
    // Zero whole days means that less than 24 hours are left, which takes the other text.
    if (*daysLeft >= 1)
        message = QStringLiteral("Expires in %1 %2. Copy it for new signups, then rotate so you do not miss the "
                                 "next ones.")
                      .arg(*daysLeft)
                      .arg(*daysLeft == 1 ? QStringLiteral("day") : QStringLiteral("days"));
    else
        message = QStringLiteral("This code expires today. Copy it for signups happening now, then rotate.");
    return SalesInsightModel{SalesInsightId::expiringSoon, QStringLiteral("Code expires soon"), message,
                             SalesInsightAction::rotateCode, QStringLiteral("Rotate code"), SalesInsightTone::warning};
}

} // namespace

// Fills the first place with the card about the code, if there is one, then walks a chain of
// portfolio cases in which the first match wins. That order is the cards' priority, so moving a
// branch changes which advice is shown.
SalesInsightsSnapshot SalesInsightsHelper::snapshotFor(const QString& code, const SalesPeriodSelection& period,
                                                       const UserModel& user)
{
    const QDateTime now = AppClock::instance().nowUtc();
    const qint64 members = user.salesPortfolioMemberCount;
    const double volume = SalesMetricsHelper::periodPurchaseVolumeUsd(period, user);
    const SalesPeriodDelta delta = SalesMetricsHelper::periodCommissionDelta(period, user);
    const QString label = SalesMetricsHelper::periodLabel(period);
    const std::optional<QDateTime> expiresAt = user.salesReferralCodeExpiresAt;
    // A code whose expiry equals the present moment already counts as expired.
    const bool expired = !code.isEmpty() && expiresAt && !(*expiresAt > now);
    std::optional<qint64> daysLeft;
    // Integer division drops the started day: 36 hours are 129,600,000 ms, or 129,600,000,000
    // microseconds, which gives 1.
    if (expiresAt && !expired)
        daysLeft = now.msecsTo(*expiresAt) * 1000 / microsecondsPerDay;

    SalesInsightsSnapshot snapshot;
    snapshot.primary = codeInsight(expired, daysLeft);
    // Gives up the new card when the first place is taken, so a warning about the code is never
    // replaced by portfolio advice.
    const auto setIfFree = [&](SalesInsightModel insight) {
        if (!snapshot.primary)
            snapshot.primary = std::move(insight);
    };

    // Tested before the volume: with no members there is nobody to follow up with, so the advice
    // is to share the code.
    if (!expired && members == 0) {
        setIfFree({SalesInsightId::noReferrals, QStringLiteral("Share your code to start earning"),
                   QStringLiteral("No referred users yet. Copy the code and send it when someone creates an account."),
                   SalesInsightAction::copyCode, QStringLiteral("Copy code"), SalesInsightTone::opportunity});
    } else if (!expired && !(volume > 0)) {
        const QString count = members == 1 ? QStringLiteral("1 referral, ")
                                           : QStringLiteral("%1 referrals, ").arg(members);
        // Goes to the second place directly, so it can stand beside a card about a code that
        // expires soon. Without such a card the first place stays empty.
        snapshot.secondary = SalesInsightModel{
            SalesInsightId::noVolume, QStringLiteral("Follow up with your portfolio"),
            count + BillingConstantsHelper::formatUsd(0) + QStringLiteral(" qualifying spend in ") + label
                + QStringLiteral(". Open the list and follow up so they buy tokens or an AI plan."),
            SalesInsightAction::viewReferrals, QStringLiteral("View referrals"), SalesInsightTone::opportunity};
    } else if (expired) {
        // An expired code holds the first place alone.
    } else if (delta.previous > 0 && delta.isDown()) {
        // The test on `previous` comes before percentChange() is dereferenced; keep it in front in
        // this branch and the next.
        setIfFree({SalesInsightId::downVsPrior, QStringLiteral("Earnings dipped vs ") + delta.previousLabel,
                   QStringLiteral("Commission is ") + SalesMetricsHelper::formatSignedPercent(*delta.percentChange())
                       + QStringLiteral(" vs last period. Copy the code and send it to new signups."),
                   SalesInsightAction::copyCode, QStringLiteral("Copy code"), SalesInsightTone::opportunity});
    } else if (delta.previous > 0 && delta.isUp()) {
        // The title carries the signed change, such as "+12% vs " and the label of the prior
        // period.
        setIfFree({SalesInsightId::upVsPrior,
                   SalesMetricsHelper::formatSignedPercent(*delta.percentChange()) + QStringLiteral(" vs ")
                       + delta.previousLabel,
                   QStringLiteral("Keep it going — copy the code and add more referrals this period."),
                   SalesInsightAction::copyCode, QStringLiteral("Copy code"), SalesInsightTone::success});
    } else if (members > 0 && volume > 0) {
        // Reached when the prior period earned nothing, or when the change counts as neither down
        // nor up. The amount shown is commission, not the volume that was tested.
        setIfFree({SalesInsightId::keepSharing, QStringLiteral("Keep the pipeline moving"),
                   BillingConstantsHelper::formatUsd(delta.current) + QStringLiteral(" earned in ") + label
                       + QStringLiteral(". Copy the code and send it to the next signup."),
                   SalesInsightAction::copyCode, QStringLiteral("Copy code"), SalesInsightTone::opportunity});
    }
    return snapshot;
}
