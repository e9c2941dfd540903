#pragma once
// The billing screen ("/BillingView") with least behaviour until the wallet
// and billing screens are built: its top bar with the back action and, for
// accountants, admins and super admins, the "Accounting" button that opens the
// accounting screen; its body says that billing is not available yet.

#include <QWidget>

#include <functional>

class BackDestinationSource;
class QPushButton;

class BillingViewLeast : public QWidget {
    Q_OBJECT
public:
    static BillingViewLeast* create();

    BillingViewLeast(bool showsAccounting, BackDestinationSource& backSource, std::function<void()> onBack,
                     std::function<void()> openAccounting, QWidget* parent = nullptr);

    // None for accounts without an accounting role.
    QPushButton* accountingButton() const { return m_accounting; }

private:
    QPushButton* m_accounting = nullptr;
};
