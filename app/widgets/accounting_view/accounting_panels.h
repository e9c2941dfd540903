#pragma once
// The parts of the accounting screen: the period filter, the revenue overview,
// one chart card per activity type, the revenue summary table and the monthly
// history. Each shows what it is given and knows nothing of the controller.

#include "services/accounting/accounting_figures.h"

#include <QDate>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class OrvaneOptionChip;

// "1 payment", "n payments".
QString accountingPaymentCountText(int count);

class AccountingPeriodFilterWidget : public QWidget {
    Q_OBJECT
public:
    using OnChange = std::function<void(const AccountingPeriodSelection& selection)>;
    AccountingPeriodFilterWidget(const AccountingPeriodSelection& period, const QList<QDate>& months,
                                 const QList<int>& years, OnChange onChange, QWidget* parent = nullptr);

    // The text of the month or year button ("—" with no options); none for all time.
    std::optional<QString> menuButtonText() const;
    QPushButton* menuButton() const { return m_menuButton; }
    QList<OrvaneOptionChip*> scopeChips() const { return m_chips; }
    // What picking an option of the menu does.
    void pickMonth(const QDate& month);
    void pickYear(int year);

private:
    void openMenu();

    AccountingPeriodSelection m_period;
    QList<QDate> m_months;
    QList<int> m_years;
    OnChange m_onChange;
    QList<OrvaneOptionChip*> m_chips;
    QPushButton* m_menuButton = nullptr;
};

class AccountingOverviewPanelWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int chipMinWidth = 640;
    AccountingOverviewPanelWidget(const AccountingFigures& figures, QWidget* parent = nullptr);
    QString summaryLine() const;
    bool showsPaymentsChip() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_summary = nullptr;
    QWidget* m_chip = nullptr;
    QWidget* m_metrics = nullptr;
};

class AccountingTypeChartsPanelWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int twoColumnWidth = 720;
    explicit AccountingTypeChartsPanelWidget(const QList<AccountingTypeSeries>& series, QWidget* parent = nullptr);
    int columns() const { return m_columns; }
    // The headline of a type's card ("1 234 567" or "$20").
    static QString headlineFor(const AccountingTypeSeries& series);
    static QString captionFor(const AccountingTypeSeries& series);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutCards();
    QList<QWidget*> m_cards;
    int m_columns = 0;
};

class AccountingRevenueTableWidget : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString label;
        QString newText;
        QString renewalText;
        QString payments;
        QString revenue;
        QString share;
    };
    AccountingRevenueTableWidget(const QList<AccountingTypeSeries>& series, UsdMicros revenue, int paymentCount,
                                 QWidget* parent = nullptr);
    // The rows as shown, the footer last.
    static QList<Row> rowsFor(const QList<AccountingTypeSeries>& series, UsdMicros revenue, int paymentCount);
};

class AccountingMonthlyHistoryPanelWidget : public QWidget {
    Q_OBJECT
public:
    explicit AccountingMonthlyHistoryPanelWidget(const QList<MonthlyAccountingSummary>& months,
                                                 QWidget* parent = nullptr);
    // The pills of a month, "Hosting $20", in table order.
    static QStringList pillsFor(const MonthlyAccountingSummary& month);
};
