#pragma once
// The staff screen of revenue and AI usage over the whole token ledger
// ("/AccountingView"). Only accountants, admins and super admins see it; any
// other account gets a notice and nothing is loaded. It starts the
// controller's live queries once its first frame is painted and stops them
// right after it is taken down. The figures come from the controller, which
// computes them once per rebuild of its ledger and period.

#include "services/accounting/accounting_revenue_helper.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class BackDestinationSource;
class ControllerAccounting;
class QScrollArea;
class QVBoxLayout;

class AccountingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 1040;

    // Over the application's controllers and navigator.
    static AccountingView* create();

    AccountingView(ControllerAccounting& controller, bool staffRole, BackDestinationSource& backSource,
                   std::function<void()> onBack, QWidget* parent = nullptr);
    ~AccountingView() override;

    const std::optional<AccountingPeriodSelection>& selectedPeriod() const { return m_selectedPeriod; }
    void selectPeriod(const AccountingPeriodSelection& selection);
    // The body shown now: "loading", "empty", "content" or "refused".
    QString bodyState() const { return m_bodyState; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    QPointer<ControllerAccounting> m_controller;
    bool m_staff = false;
    bool m_started = false;
    std::optional<AccountingPeriodSelection> m_selectedPeriod;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_body = nullptr;
    QString m_bodyState;
};
