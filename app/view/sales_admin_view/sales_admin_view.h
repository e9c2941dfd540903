#pragma once
// The sales organisation screen ("/SalesAdminView"), for admins and super
// admins only: the company's total commissions for a month or a year, every
// sales manager's card with the team, and the search that makes members sales
// managers. Open cards stay open across reloads for as long as the screen lives.

#include "model/sales/sales_models.h"
#include "model/sales/sales_period.h"
#include "widgets/sales_view/sales_screen_support.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class BackDestinationSource;
class ControllerSales;
class QLabel;
class QProgressBar;
class SalesEmailSearchRow;
class SalesSearchHitRow;
class SalesSignedInUser;

class SalesAdminView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 1040;

    static SalesAdminView* create();
    SalesAdminView(ControllerSales& sales, SalesSignedInUser& account, BackDestinationSource& backSource,
                   std::function<void()> onBack, QWidget* parent = nullptr);

    // The status or button a search hit gets, judged on its role in lower case:
    // "Already manager", "Ineligible", or none (offered "Make manager").
    static std::optional<QString> hitStatusFor(const QString& role);

    SalesPeriodSelection resolvedPeriod() const;
    void choosePeriod(const SalesPeriodSelection& period);
    void toggleManager(const QString& uid);
    QCoro::Task<void> reload();
    QCoro::Task<void> runSearch();
    QCoro::Task<void> promoteManager(QString uid);

    bool allowed() const;
    SalesEmailSearchRow* searchRow() const { return m_search; }
    const QList<SalesUserSearchHit>& hits() const { return m_finder.hits(); }
    const QSet<QString>& expandedManagerUids() const { return m_expanded; }
    // "Total commissions …: $…", empty when no totals are held.
    QString totalLine() const;
    // "bar", "empty", "cards" or "nothing".
    QString organisationState() const { return m_organisationState; }
    QList<SalesSearchHitRow*> hitRows() const;
    // The open cards' member rows' titles, in order.
    QStringList openCardTexts() const;

    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<ControllerSales> m_sales;
    QPointer<SalesSignedInUser> m_account;
    std::optional<SalesPeriodSelection> m_period;
    SalesUserSearch m_finder;
    QSet<QString> m_expanded;
    bool m_opened = false;
    PostedRebuild m_posted;
    QString m_organisationState;

    QLabel* m_notAllowed = nullptr;
    QWidget* m_main = nullptr;
    QLabel* m_total = nullptr;
    QWidget* m_filterHost = nullptr;
    QWidget* m_hitsHost = nullptr;
    QWidget* m_cardsHost = nullptr;
    SalesEmailSearchRow* m_search = nullptr;
};
