#pragma once
// The sales team screen ("/SalesTeamView"): a manager's earnings and each
// rep's commission for one month, each rep's share of the 5 % pool, and the
// search that gives users the sales role. Every change goes through the sales
// controller, at once and without a confirmation; the screen keeps only its
// search, its month and the reps whose share change is in flight.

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
class QProgressBar;
class QVBoxLayout;
class SalesEmailSearchRow;
class SalesRepRow;
class SalesSearchHitRow;
class SalesSectionPanel;
class SalesSignedInUser;
class SalesTeamSummaryPanel;

class SalesTeamView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 1040;

    static SalesTeamView* create();
    SalesTeamView(ControllerSales& sales, SalesSignedInUser& account, BackDestinationSource& backSource,
                  std::function<void()> onBack, QWidget* parent = nullptr);

    SalesMonthSelection resolvedMonth() const;
    void chooseMonth(const SalesMonthSelection& month);
    QCoro::Task<void> runSearch();
    QCoro::Task<void> promote(QString uid);
    QCoro::Task<void> setRepPercent(QString uid, int percent);

    bool showsPage() const;
    SalesEmailSearchRow* searchRow() const { return m_search; }
    const QList<SalesUserSearchHit>& hits() const { return m_finder.hits(); }
    const QSet<QString>& busyRepUids() const { return m_busy; }
    QString teamSubtitle() const;
    SalesTeamSummaryPanel* summary() const { return m_summary; }
    QList<SalesRepRow*> repRows() const;
    QList<SalesSearchHitRow*> hitRows() const;
    bool showsProgressBar() const;
    bool showsManagerRow() const;

    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<ControllerSales> m_sales;
    QPointer<SalesSignedInUser> m_account;
    std::optional<SalesMonthSelection> m_month;
    SalesUserSearch m_finder;
    QSet<QString> m_busy;
    bool m_opened = false;
    PostedRebuild m_posted;

    QWidget* m_waiting = nullptr;
    QWidget* m_main = nullptr;
    QWidget* m_filterHost = nullptr;
    QWidget* m_summaryHost = nullptr;
    QWidget* m_hitsHost = nullptr;
    QWidget* m_rowsHost = nullptr;
    SalesSectionPanel* m_teamPanel = nullptr;
    SalesEmailSearchRow* m_search = nullptr;
    QProgressBar* m_progress = nullptr;
    SalesTeamSummaryPanel* m_summary = nullptr;
};
