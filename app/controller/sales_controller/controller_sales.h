#pragma once
// The back office's sales data for the life of the program: the signed-in
// user's referral code (created and rotated by the backend, which writes it to
// the user's document), the portfolio list, a manager's team for one month,
// user search and promotion, each rep's commission share and the
// administrators' organisation overview. Operations never throw: a failure is
// the error message, an empty result or the returned text.

#include "model/account/user_model.h"
#include "model/sales/sales_models.h"
#include "model/sales/sales_period.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class ControllerSales : public QObject {
    Q_OBJECT
public:
    ControllerSales() = default;

    bool isBootstrapping() const { return m_isBootstrapping; }
    bool isRotatingCode() const { return m_isRotatingCode; }
    bool isLoadingPortfolio() const { return m_isLoadingPortfolio; }
    bool isLoadingTeam() const { return m_isLoadingTeam; }
    bool isLoadingAdminOverview() const { return m_isLoadingAdminOverview; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const QList<SalesPortfolioMemberModel>& portfolioMembers() const { return m_portfolioMembers; }
    bool portfolioLoaded() const { return m_portfolioLoaded; }
    const QList<SalesRepModel>& teamReps() const { return m_teamReps; }
    const std::optional<SalesTeamLeaderModel>& teamLeader() const { return m_teamLeader; }
    const std::optional<SalesTeamTotalsModel>& teamTotals() const { return m_teamTotals; }
    const std::optional<QString>& teamRepsKey() const { return m_teamRepsKey; }
    const std::optional<SalesMonthSelection>& teamMonth() const { return m_teamMonth; }
    const QList<SalesAdminManagerRowModel>& adminManagers() const { return m_adminManagers; }
    const std::optional<SalesAdminOverviewTotalsModel>& adminTotals() const { return m_adminTotals; }

    // Creates a first code for a user who has none.
    QCoro::Task<void> bootstrapForUser(std::optional<UserModel> user);
    // None on success, else the text to show.
    QCoro::Task<std::optional<QString>> rotateReferralCode();
    // Loaded once successfully in the controller's life.
    QCoro::Task<void> loadPortfolioMembers();
    // The team of `month` (else the last month asked, else the current one);
    // kept per month unless forced. A forced load asked while another runs is
    // made once that one ends.
    QCoro::Task<void> loadTeamReps(bool force = false, std::optional<SalesMonthSelection> month = std::nullopt);
    QCoro::Task<QList<SalesUserSearchHit>> searchUsers(QString email);
    QCoro::Task<std::optional<QString>> promoteUser(QString uid);
    QCoro::Task<std::optional<QString>> promoteSalesManager(QString uid);
    QCoro::Task<std::optional<QString>> setRepCommissionPercent(int percent, QString uid);
    QCoro::Task<void> loadAdminOverview(SalesPeriodSelection period);

    // Drops everything held for the signed-in account (code state, portfolio,
    // team, overview, error); answers still on their way for it are dropped
    // when they come. Called on sign-out and when another account signs in.
    void forgetAccount();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> fetchTeam(SalesMonthSelection month, quint64 account);
    bool isForgotten(quint64 account) const { return account != m_account; }

    // Counts forgetAccount() calls: work begun for an earlier account leaves
    // what this one holds alone.
    quint64 m_account = 0;

    bool m_isBootstrapping = false;
    bool m_isRotatingCode = false;
    bool m_isLoadingPortfolio = false;
    bool m_isLoadingTeam = false;
    bool m_isLoadingAdminOverview = false;
    bool m_teamReloadQueued = false;
    std::optional<QString> m_errorMessage;
    QList<SalesPortfolioMemberModel> m_portfolioMembers;
    bool m_portfolioLoaded = false;
    QList<SalesRepModel> m_teamReps;
    std::optional<SalesTeamLeaderModel> m_teamLeader;
    std::optional<SalesTeamTotalsModel> m_teamTotals;
    std::optional<QString> m_teamRepsKey;
    std::optional<SalesMonthSelection> m_teamMonth;
    QList<SalesAdminManagerRowModel> m_adminManagers;
    std::optional<SalesAdminOverviewTotalsModel> m_adminTotals;
};

// The search of a controller that may be gone by the time a screen's field
// asks: none then. A coroutine of its own, so that nothing it reads lives in a
// lambda's captures.
QCoro::Task<QList<SalesUserSearchHit>> searchSalesUsers(QPointer<ControllerSales> sales, QString email);
