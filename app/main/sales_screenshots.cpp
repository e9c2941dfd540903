/*
 * Builds four sales screens from made-up data, without a backend. sampleUser() composes the user
 * record for a role, SampleUser hands it to the view, and SampleFunctions answers the endpoint
 * calls. dashboard() and staffScreen() install the sample endpoints first, then create the
 * controller, the user and the view, and make the first two children of the view. The replies and
 * the connection lookup go into application-wide objects, so they stay in place after a view is
 * built. The user's dates and monthly figures follow the app clock's current UTC date.
 */
#include "main/sales_screenshots.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/navigator_back_destination_source.h"
#include "controller/sales_controller/controller_sales.h"
#include "infra/clock/app_clock.h"
#include "orvane/platform/firebase/functions.h"
#include "orvane/platform/plugin_registry.h"
#include "remote/services/internet_probe.h"
#include "remote/services/services.h"
#include "view/sales_admin_view/sales_admin_view.h"
#include "view/sales_team_view/sales_team_view.h"
#include "view/sales_view/sales_view.h"
#include "widgets/sales_view/sales_signed_in_user.h"

#include <QHostAddress>

#include <nlohmann/json.hpp>

namespace {

using orvane::platform::firebase::FirebaseFunctions;

// 4 March 2025 gives "2025-03". The month is zero-padded, so these keys sort by time in the volume
// maps, which are ordered by text.
QString monthKey(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM"));
}

// Holds its own copy of the record and returns it unchanged on each call, so the view sees one
// signed-in user for its whole life.
class SampleUser final : public SalesSignedInUser {
public:
    explicit SampleUser(UserModel user) : m_user(std::move(user)) {}
    std::optional<UserModel> user() const override { return m_user; }

private:
    UserModel m_user;
};

UserModel sampleUser(UserRole role, bool expiredCode)
{
    // Read once, so the code's expiry, the month keys and the daily figures rest on the same
    // moment even if midnight passes meanwhile.
    const QDateTime now = AppClock::instance().nowUtc();
    const QDate today = now.date();
    UserModel user;
    UserProvider provider;
    provider.uid = QStringLiteral("sample-owner");
    provider.displayName = QStringLiteral("Sam Rivera");
    provider.email = QStringLiteral("sam.rivera@example.com");
    user.userProvider = provider;
    user.userRole = role;
    user.salesReferralCode = QStringLiteral("K7QM4XWP");
    user.salesReferralCodeExpiresAt = expiredCode ? now.addDays(-2) : now.addDays(21);
    user.salesPortfolioMemberCount = 1284;
    user.salesMonthKey = monthKey(today);
    double running = 0;
    // Runs from the 1st up to and including today, so there is at least one entry. Every third day
    // is zero, the others vary: day 1 gives 40 + 37 = 77, day 2 gives 40 + 74 = 114, day 3 gives
    // 0, and day 4 gives 40 + (148 % 90) = 98.
    for (int day = 1; day <= today.day(); ++day) {
        const double amount = (day % 3 == 0) ? 0 : 40.0 + double((day * 37) % 90);
        user.salesMonthDailyVolumeUsd.insert(QDate(today.year(), today.month(), day).toString(Qt::ISODate), amount);
        running += amount;
    }
    // The month's total is the sum of the daily entries, so the two cannot disagree: on the 3rd it
    // is 77 + 114 + 0 = 191.
    user.salesMonthPurchaseVolumeUsd = running;
    // The five months before this one get 1030, 1160, 900, 1030 and 1160. Qt's addMonths() falls
    // back to the last day of a shorter month, so 31 March less one month still lands in February
    // and no month is skipped.
    for (int back = 1; back <= 5; ++back)
        user.salesMonthlyVolumeUsd.insert(monthKey(today.addMonths(-back)), 900.0 + 130.0 * double(back % 3));
    user.salesMonthlyVolumeUsd.insert(monthKey(today), running);
    // A plain rep gets no team figures. For the other roles each override value is 0.4 of the
    // user's own, so the daily entries still add up to the override's monthly total.
    if (role != UserRole::sales) {
        user.salesTeamOverrideMonthKey = monthKey(today);
        user.salesTeamOverrideMonthPurchaseVolumeUsd = running * 0.4;
        for (auto it = user.salesMonthDailyVolumeUsd.constBegin(); it != user.salesMonthDailyVolumeUsd.constEnd(); ++it)
            user.salesTeamOverrideMonthDailyVolumeUsd.insert(it.key(), it.value() * 0.4);
        user.salesTeamOverrideMonthlyVolumeUsd.insert(monthKey(today), running * 0.4);
    }
    return user;
}

// The commission is derived from the spend: 612.4 at 3 percent gives 18.372, and 288 at 5 percent
// gives 14.4.
QVariantMap rep(const char* uid, const char* name, const char* email, int percent, double spend)
{
    return {{"uid", uid}, {"displayName", name}, {"email", email}, {"commissionPercent", percent},
            {"purchaseVolumeUsd", spend}, {"commissionUsd", spend * percent / 100.0}};
}

// Answers the sales endpoints from fixed replies.
class SampleFunctions final : public FirebaseFunctions {
public:
    // Picks the reply by a piece of the URL and ignores the request body and the timeout. It never
    // suspends, so the result is ready as soon as the call is made.
    QCoro::Task<QVariant> httpsCallableFromUrl(QString url, nlohmann::ordered_json, std::chrono::milliseconds) override
    {
        // The totals in the replies are typed in by hand and have to be kept in step with these
        // two reps: their commissions make 32.77 after rounding, and their spend plus the leader's
        // 1140 makes 2040.4. The team commission is 57 + 12.25 + 32.77 = 102.02.
        const QVariantList reps{rep("r1", "Ines Laurent", "ines.laurent@example.com", 3, 612.4),
                                rep("r2", "Tom Becker", "tom.becker@example.com", 5, 288)};
        if (url.contains(QLatin1String("get-sales-team-reps")))
            co_return QVariantMap{
                {"ok", true},
                {"salesReps", reps},
                {"leader", QVariantMap{{"displayName", "Sam Rivera"}, {"email", "sam.rivera@example.com"},
                                       {"personalVolumeUsd", 1140.0}, {"personalCommissionUsd", 57.0},
                                       {"overrideCommissionUsd", 12.25}, {"youEarnUsd", 69.25}}},
                {"teamTotals", QVariantMap{{"repsCommissionUsd", 32.77}, {"teamVolumeUsd", 2040.4},
                                           {"teamCommissionUsd", 102.02}}}};
        if (url.contains(QLatin1String("get-sales-admin-overview"))) {
            // These figures hang together as well: the one rep earns 2 percent of 300, which is 6;
            // the total is 41 + 9 = 50, and the team commission is 50 + 6 = 56.
            const QVariantMap maya{{"uid", "m1"}, {"displayName", "Maya Chen"}, {"email", "maya.chen@example.com"},
                                   {"personalVolumeUsd", 820.0}, {"personalCommissionUsd", 41.0},
                                   {"teamOverrideCommissionUsd", 9.0}, {"totalCommissionUsd", 50.0},
                                   {"repsCommissionUsd", 6.0}, {"teamVolumeUsd", 1120.0}, {"teamCommissionUsd", 56.0},
                                   {"reps", QVariantList{rep("r3", "Omar Haddad", "omar.haddad@example.com", 2, 300)}}};
            const QVariantMap sam{{"uid", "m2"}, {"displayName", "Sam Rivera"}, {"email", "sam.rivera@example.com"},
                                  {"personalVolumeUsd", 1140.0}, {"personalCommissionUsd", 57.0},
                                  {"teamOverrideCommissionUsd", 12.25}, {"totalCommissionUsd", 69.25},
                                  {"repsCommissionUsd", 32.77}, {"teamVolumeUsd", 2040.4}, {"teamCommissionUsd", 102.02},
                                  {"reps", QVariantList{}}};
            // The grand total is the sum of both managers' team commissions, 56 + 102.02.
            co_return QVariantMap{{"ok", true},
                                  {"managers", QVariantList{maya, sam}},
                                  {"totals", QVariantMap{{"allCommissionUsd", 158.02}}}};
        }
        // An endpoint that is not named above gets a bare success without data.
        co_return QVariantMap{{"ok", true}};
    }
};

// The endpoints answer from the sample; the connection check passes at once.
void installSampleEndpoints()
{
    orvane::platform::PluginRegistry::instance().registerService<FirebaseFunctions>(std::make_shared<SampleFunctions>());
    // Calls back at once with the loopback address, inside the lookup itself, so this step needs
    // no network.
    appContainer().read(backendServices).internetProbe().setLookup([](const QString&, QObject*, InternetProbe::Done done) {
        done({QHostAddress(QHostAddress::LocalHost)}, QString());
    });
}

// The sample endpoints go in before the controller and the view exist, so whatever these request
// while being constructed already meets the sample replies.
QWidget* dashboard(UserRole role, bool expiredCode)
{
    installSampleEndpoints();
    auto* sales = new ControllerSales();
    auto* user = new SampleUser(sampleUser(role, expiredCode));
    auto* view = new SalesView(*sales, *user, NavigatorBackDestinationSource::application(), {});
    // The view takes the controller and the user by reference and can only become their parent
    // once it exists, which is why they are created bare and handed over afterwards.
    sales->setParent(view);
    user->setParent(view);
    return view;
}

// The counterpart of dashboard() for the staff views: View has to accept the same four constructor
// arguments. The referral code is current here, and "after" can bring the finished view into a
// further state before it is returned.
template <class View>
QWidget* staffScreen(UserRole role, const std::function<void(View&)>& after = {})
{
    installSampleEndpoints();
    auto* sales = new ControllerSales();
    auto* user = new SampleUser(sampleUser(role, false));
    auto* view = new View(*sales, *user, NavigatorBackDestinationSource::application(), [] {});
    sales->setParent(view);
    user->setParent(view);
    // The hook defaults to an empty function, and calling an empty std::function throws.
    if (after)
        after(*view);
    return view;
}

} // namespace

ScreenshotViews salesScreenshotViews()
{
    return {{QStringLiteral("sales"), [](QMainWindow*) { return dashboard(UserRole::superAdmin, false); }},
            {QStringLiteral("sales-rep"), [](QMainWindow*) { return dashboard(UserRole::sales, true); }},
            {QStringLiteral("sales-team"),
             [](QMainWindow*) { return staffScreen<SalesTeamView>(UserRole::salesManager); }},
            {QStringLiteral("sales-admin"), [](QMainWindow*) {
                 // "m1" is the uid of Maya Chen in the overview reply of SampleFunctions, so the
                 // two have to change together.
                 return staffScreen<SalesAdminView>(UserRole::admin,
                                                    [](SalesAdminView& view) { view.toggleManager(QStringLiteral("m1")); });
             }}};
}
