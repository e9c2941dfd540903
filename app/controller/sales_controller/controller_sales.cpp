/*
 * Sends the sales requests to the backend service and keeps the replies as state for the screens,
 * announcing each change with changed(). Operations that change something go through outcomeOf(),
 * which turns a refusal or an exception into text; the loads read the reply themselves and fill
 * the lists and totals. Each operation that writes state after waiting first notes m_account and
 * compares it when the reply comes, so forgetAccount() cuts off the work begun before it. A
 * successful promotion to rep or commission change also forces a reload of the team.
 */
#include "controller/sales_controller/controller_sales.h"

#include "controller/app_controllers/app_controllers.h"
#include "infra/error/error_text.h"
#include "remote/services/services.h"
#include "services/sales/sales_metrics_helper.h"

#include <exception>

namespace {

// Only a real boolean true counts: a missing reply, a missing "ok", the text "true" or the number
// 1 are all taken as refusals.
bool isOk(const Services::Map& reply)
{
    return reply && reply->value(QStringLiteral("ok")).typeId() == QMetaType::Bool
           && reply->value(QStringLiteral("ok")).toBool();
}

template <class T>
std::optional<T> modelOf(const QVariant& value)
{
    // A missing value or one of another type gives none, not a model built from an empty map.
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return T::fromMap(value.toMap());
}

QString failureText(const std::exception_ptr& error)
{
    return ErrorText::of(error);
}

// None on "ok", else `refused`; a thrown failure gives its own text.
QCoro::Task<std::optional<QString>> outcomeOf(QCoro::Task<Services::Map> call, QString refused)
{
    try {
        const Services::Map reply = co_await std::move(call);
        if (isOk(reply))
            co_return std::nullopt;
        co_return refused;
    } catch (...) {
        co_return failureText(std::current_exception());
    }
}

} // namespace

QCoro::Task<void> ControllerSales::bootstrapForUser(std::optional<UserModel> user)
{
    // A code made only of spaces counts as missing, so such a user gets a new one.
    if (!user || !user->salesReferralCode.value_or(QString()).trimmed().isEmpty())
        co_return;
    // Noted before the first wait, so that the check afterwards can tell whether forgetAccount()
    // ran in between.
    const quint64 account = m_account;
    m_isBootstrapping = true;
    m_errorMessage.reset();
    Q_EMIT changed();
    auto call = appContainer().read(backendServices).rotateSalesReferralCode();
    auto outcome = outcomeOf(std::move(call), QStringLiteral("Could not create referral code"));
    std::optional<QString> failure = co_await outcome;
    // Nothing is written here, not even the flag: forgetAccount() has already reset it, and it may
    // by now belong to a request of the next account.
    if (isForgotten(account))
        co_return;
    m_errorMessage = std::move(failure);
    m_isBootstrapping = false;
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> ControllerSales::rotateReferralCode()
{
    const quint64 account = m_account;
    m_isRotatingCode = true;
    m_errorMessage.reset();
    Q_EMIT changed();
    auto call = appContainer().read(backendServices).rotateSalesReferralCode();
    auto outcome = outcomeOf(std::move(call), QStringLiteral("Could not rotate referral code"));
    // The failure text goes back to the caller and is not stored in m_errorMessage, which was only
    // cleared above.
    const std::optional<QString> result = co_await outcome;
    if (isForgotten(account))
        co_return result;
    m_isRotatingCode = false;
    Q_EMIT changed();
    co_return result;
}

QCoro::Task<void> ControllerSales::loadPortfolioMembers()
{
    // Only a successful load sets m_portfolioLoaded, so after a failure the next call asks the
    // backend again.
    if (m_isLoadingPortfolio || m_portfolioLoaded)
        co_return;
    const quint64 account = m_account;
    m_isLoadingPortfolio = true;
    m_errorMessage.reset();
    Q_EMIT changed();
    try {
        auto call = appContainer().read(backendServices).listSalesPortfolioMembers();
        const Services::Map reply = co_await call;
        if (isForgotten(account))
            co_return;
        if (isOk(reply)) {
            m_portfolioMembers = salesRowsOf<SalesPortfolioMemberModel>(reply->value(QStringLiteral("members")));
            m_portfolioLoaded = true;
        } else {
            m_errorMessage = QStringLiteral("Could not load portfolio");
            m_portfolioMembers.clear();
        }
    } catch (...) {
        if (isForgotten(account))
            co_return;
        m_errorMessage = failureText(std::current_exception());
        m_portfolioMembers.clear();
    }
    m_isLoadingPortfolio = false;
    Q_EMIT changed();
}

QCoro::Task<void> ControllerSales::loadTeamReps(bool force, std::optional<SalesMonthSelection> month)
{
    if (m_isLoadingTeam) {
        // The running load may answer for figures from before the change that
        // asked for this one: load once more after it.
        if (force)
            m_teamReloadQueued = true;
        if (month)
            m_teamMonth = month;
        co_return;
    }
    const SalesMonthSelection chosen = month ? *month : m_teamMonth.value_or(SalesMetricsHelper::defaultMonth());
    m_teamMonth = chosen;
    // Year 2025 and month 3 give "2025-3", without padding. fetchTeam() builds its key the same
    // way, and the two must stay alike or a month already held would be fetched again.
    const QString key = QStringLiteral("%1-%2").arg(chosen.year()).arg(chosen.month());
    // The leader is tested as well because a failed fetch clears it but leaves the key: without
    // that test, a failure would pass for a month already loaded.
    if (!force && m_teamRepsKey == key && m_teamLeader)
        co_return;
    const quint64 account = m_account;
    m_isLoadingTeam = true;
    Q_EMIT changed();
    auto first = fetchTeam(chosen, account);
    co_await first;
    if (isForgotten(account))
        co_return;
    // Forced calls made during a load share one flag, so three of them cause one more fetch, not
    // three. It uses the month asked for last.
    while (m_teamReloadQueued) {
        // Lowered before the fetch, so that a forced call arriving during it raises the flag again
        // and gets another round.
        m_teamReloadQueued = false;
        // The screens show the answer had so far while the next one comes.
        Q_EMIT changed();
        auto again = fetchTeam(m_teamMonth.value_or(chosen), account);
        co_await again;
        if (isForgotten(account))
            co_return;
    }
    m_isLoadingTeam = false;
    Q_EMIT changed();
}

// Replaces the team data with one month's answer, or empties it on failure. The loading flag and
// the signal are left to loadTeamReps(), which awaits it.
QCoro::Task<void> ControllerSales::fetchTeam(SalesMonthSelection month, quint64 account)
{
    const QString key = QStringLiteral("%1-%2").arg(month.year()).arg(month.month());
    try {
        auto call = appContainer().read(backendServices).getSalesTeamReps(month.year(), month.month());
        const Services::Map reply = co_await call;
        if (isForgotten(account))
            co_return;
        if (isOk(reply)) {
            m_teamReps = salesRowsOf<SalesRepModel>(reply->value(QStringLiteral("salesReps")));
            m_teamLeader = modelOf<SalesTeamLeaderModel>(reply->value(QStringLiteral("leader")));
            m_teamTotals = modelOf<SalesTeamTotalsModel>(reply->value(QStringLiteral("teamTotals")));
            // Written together with the data it describes, so the key names the month of the last
            // successful fetch.
            m_teamRepsKey = key;
            co_return;
        }
    } catch (...) {
    }
    // A refused reply and an exception both end up here. The account is checked again because an
    // exception skips the check above.
    if (isForgotten(account))
        co_return;
    m_teamReps.clear();
    m_teamLeader.reset();
    m_teamTotals.reset();
}

QCoro::Task<QList<SalesUserSearchHit>> ControllerSales::searchUsers(QString email)
{
    try {
        auto call = appContainer().read(backendServices).searchUsersForSales(email);
        const Services::Map reply = co_await call;
        if (isOk(reply))
            co_return salesRowsOf<SalesUserSearchHit>(reply->value(QStringLiteral("users")));
    } catch (...) {
    }
    // A refusal and an exception give the same empty list as a search without matches.
    co_return {};
}

QCoro::Task<std::optional<QString>> ControllerSales::promoteUser(QString uid)
{
    auto call = appContainer().read(backendServices).promoteUserToSales(uid);
    auto outcome = outcomeOf(std::move(call), QStringLiteral("Could not promote user"));
    const std::optional<QString> result = co_await outcome;
    // No text means success. The reload is awaited before returning, but if a team load is already
    // running, loadTeamReps() only queues another and returns at once.
    if (!result) {
        auto reload = loadTeamReps(true);
        co_await reload;
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> ControllerSales::promoteSalesManager(QString uid)
{
    auto call = appContainer().read(backendServices).promoteUserToSalesManager(uid);
    auto outcome = outcomeOf(std::move(call), QStringLiteral("Could not create sales manager"));
    co_return co_await outcome;
}

QCoro::Task<std::optional<QString>> ControllerSales::setRepCommissionPercent(int percent, QString uid)
{
    auto call = appContainer().read(backendServices).setSalesRepCommissionPercent(uid, percent);
    auto outcome = outcomeOf(std::move(call), QStringLiteral("Could not update commission"));
    const std::optional<QString> result = co_await outcome;
    // A refused change skips the reload and leaves the team shown as it was.
    if (!result) {
        auto reload = loadTeamReps(true);
        co_await reload;
    }
    co_return result;
}

QCoro::Task<void> ControllerSales::loadAdminOverview(SalesPeriodSelection period)
{
    // A call made during a running load is ignored together with its period.
    if (m_isLoadingAdminOverview)
        co_return;
    const quint64 account = m_account;
    m_isLoadingAdminOverview = true;
    m_errorMessage.reset();
    Q_EMIT changed();
    const bool wholeYear = period.scope() == SalesPeriodScope::year;
    try {
        // A whole year is sent as "year" with no month; otherwise the scope is "month" and the
        // month number goes along.
        auto call = appContainer().read(backendServices).getSalesAdminOverview(
            wholeYear ? QStringLiteral("year") : QStringLiteral("month"), period.year(),
            wholeYear ? std::nullopt : std::optional<int>(period.month()));
        const Services::Map reply = co_await call;
        if (isForgotten(account))
            co_return;
        if (isOk(reply)) {
            m_adminManagers = salesRowsOf<SalesAdminManagerRowModel>(reply->value(QStringLiteral("managers")));
            m_adminTotals = modelOf<SalesAdminOverviewTotalsModel>(reply->value(QStringLiteral("totals")));
        } else {
            // The old figures go as well, so that numbers of an earlier period do not stand beside
            // the error.
            m_adminManagers.clear();
            m_adminTotals.reset();
            m_errorMessage = QStringLiteral("Could not load sales organization");
        }
    } catch (...) {
        if (isForgotten(account))
            co_return;
        m_adminManagers.clear();
        m_adminTotals.reset();
        m_errorMessage = failureText(std::current_exception());
    }
    m_isLoadingAdminOverview = false;
    Q_EMIT changed();
}

void ControllerSales::forgetAccount()
{
    // Work that noted 0 finds 1 here when its reply comes and drops it. The loading flags must be
    // lowered below, because dropped work returns without doing so.
    ++m_account;
    m_isBootstrapping = false;
    m_isRotatingCode = false;
    m_isLoadingPortfolio = false;
    m_isLoadingTeam = false;
    m_isLoadingAdminOverview = false;
    m_teamReloadQueued = false;
    m_errorMessage.reset();
    m_portfolioMembers.clear();
    m_portfolioLoaded = false;
    m_teamReps.clear();
    m_teamLeader.reset();
    m_teamTotals.reset();
    m_teamRepsKey.reset();
    // Without a remembered month, the next account starts from the default one.
    m_teamMonth.reset();
    m_adminManagers.clear();
    m_adminTotals.reset();
    Q_EMIT changed();
}

QCoro::Task<QList<SalesUserSearchHit>> searchSalesUsers(QPointer<ControllerSales> sales, QString email)
{
    // One check is enough: searchUsers() reads no member of the controller, so nothing depends on
    // it after the wait.
    if (!sales)
        co_return {};
    auto searching = sales->searchUsers(email);
    const QList<SalesUserSearchHit> found = co_await searching;
    co_return found;
}
