#pragma once
// The sales dashboard ("/SalesView", titled "Earnings"): what the referral
// portfolio earns in a month (and for administrators a year), computed from
// the signed-in user's document, the referral panel and its list, and the
// shortcuts to the team and organisation screens. It reaches the backend only
// through the sales controller: once on opening to create a first code, and
// when the user rotates the code or opens the referral list.

#include "model/sales/sales_period.h"
#include "widgets/sales_view/sales_screen_support.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class BackDestinationSource;
class ControllerSales;
class OrvaneDashboardSubviewToolbar;
class QVBoxLayout;
class SalesNavShortcutsWidget;
class SalesOverviewPanelWidget;
class SalesReferralPanelWidget;
class SalesSignedInUser;

class SalesView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 1040;

    struct Routes {
        std::function<void()> back;
        std::function<void()> openTeam;
        std::function<void()> openOrganisation;
    };

    // Over the application's controllers and navigator.
    static SalesView* create();

    SalesView(ControllerSales& sales, SalesSignedInUser& account, BackDestinationSource& backSource, Routes routes,
              QWidget* parent = nullptr);

    const std::optional<SalesPeriodSelection>& selectedPeriod() const { return m_selectedPeriod; }
    void selectPeriod(const SalesPeriodSelection& period);
    // "no-user", "bootstrapping" or "content".
    QString bodyState() const { return m_bodyState; }
    SalesOverviewPanelWidget* overview() const { return m_overview; }
    SalesReferralPanelWidget* referralPanel() const { return m_referral; }
    SalesNavShortcutsWidget* shortcuts() const { return m_shortcuts; }
    QString errorLine() const;

    QCoro::Task<void> rotateCode();
    QCoro::Task<void> copyCode(QString code);
    QCoro::Task<void> openReferralsList();

    // Builds the page again now (it is otherwise rebuilt on the turn after a change).
    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<ControllerSales> m_sales;
    QPointer<SalesSignedInUser> m_account;
    Routes m_routes;
    std::optional<SalesPeriodSelection> m_selectedPeriod;
    bool m_opened = false;
    PostedRebuild m_posted;
    QVBoxLayout* m_column = nullptr;
    OrvaneDashboardSubviewToolbar* m_toolbar = nullptr;
    QWidget* m_body = nullptr;
    QString m_bodyState;
    // Parts of the page, gone with it.
    SalesOverviewPanelWidget* m_overview = nullptr;
    SalesReferralPanelWidget* m_referral = nullptr;
    SalesNavShortcutsWidget* m_shortcuts = nullptr;
    QWidget* m_error = nullptr;
};
