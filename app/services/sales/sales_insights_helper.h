#pragma once
// The advice cards of the sales dashboard: at most two short insights on what
// to do next with the referral code and the portfolio.

#include "model/account/user_model.h"
#include "model/sales/sales_period.h"

#include <QString>

#include <optional>

enum class SalesInsightId { expiredCode, expiringSoon, upVsPrior, downVsPrior, keepSharing, noVolume, noReferrals };
enum class SalesInsightAction { rotateCode, copyCode, viewReferrals };
enum class SalesInsightTone { warning, success, opportunity };

struct SalesInsightModel {
    SalesInsightId id;
    QString title;
    QString message;
    SalesInsightAction action;
    QString actionLabel;
    SalesInsightTone tone;
};

struct SalesInsightsSnapshot {
    std::optional<SalesInsightModel> primary;
    std::optional<SalesInsightModel> secondary;
};

class SalesInsightsHelper {
public:
    // `code` is the user's referral code trimmed (empty for none). Reads the
    // clock once.
    static SalesInsightsSnapshot snapshotFor(const QString& code, const SalesPeriodSelection& period,
                                             const UserModel& user);

    SalesInsightsHelper() = delete;
};
