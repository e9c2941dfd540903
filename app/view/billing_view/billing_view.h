#pragma once
// The wallet screens. "/BillingView" ("Billings"): the token balance and the
// signed-in user's ledger rows, read-only, with the "Subscriptions" button and,
// for accountants, admins and super admins, the "Accounting" button.
// "/BillingSubscriptionsView": the user's subscriptions, or an empty state.
// Both read the billing controller's live lists while they are on screen and
// say that purchases are not available with the embedded backend.

#include <QPointer>
#include <QWidget>

#include <memory>

class BackDestinationSource;
class ControllerBilling;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Where the wallet's controls lead: back, to the accounting screen and to the
// subscriptions. The application's navigator by default.
class BillingRoutes {
public:
    virtual ~BillingRoutes() = default;
    // Leaves `screen`, the wallet screen whose back button was pressed.
    virtual void back(QWidget* screen);
    virtual void openAccounting();
    virtual void openSubscriptions();
};

class BillingScreen : public QWidget {
    Q_OBJECT
public:
    static QString purchasesUnavailableText();
    // The body shown now: "loading", "empty", "content" or "failed".
    QString bodyState() const { return m_bodyState; }

protected:
    BillingScreen(ControllerBilling& controller, BackDestinationSource& backSource,
                  std::shared_ptr<BillingRoutes> routes, QList<QWidget*> trailing, QWidget* parent);
    ~BillingScreen() override;
    void showEvent(QShowEvent* event) override;

    ControllerBilling& controller() const;
    void rebuild();
    virtual QWidget* buildBody(QString& state) = 0;

private:
    QPointer<ControllerBilling> m_controller;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_body = nullptr;
    QString m_bodyState;
    bool m_started = false;
};

class BillingView : public BillingScreen {
    Q_OBJECT
public:
    static BillingView* create();

    BillingView(ControllerBilling& controller, qint64 tokenBalance, bool showsAccounting,
                BackDestinationSource& backSource, std::shared_ptr<BillingRoutes> routes, QWidget* parent = nullptr);

    // None for accounts without an accounting role.
    QPushButton* accountingButton() const { return m_accounting; }
    QPushButton* subscriptionsButton() const { return m_subscriptionsButton; }

protected:
    QWidget* buildBody(QString& state) override;

private:
    struct Buttons {
        QPushButton* subscriptions;
        QPushButton* accounting; // none without an accounting role
        QList<QWidget*> trailing() const;
    };
    BillingView(Buttons buttons, ControllerBilling& controller, qint64 tokenBalance, BackDestinationSource& backSource,
                std::shared_ptr<BillingRoutes> routes, QWidget* parent);

    QPushButton* m_accounting;
    QPushButton* m_subscriptionsButton;
    qint64 m_balance;
};

class BillingSubscriptionsView : public BillingScreen {
    Q_OBJECT
public:
    static BillingSubscriptionsView* create();

    BillingSubscriptionsView(ControllerBilling& controller, BackDestinationSource& backSource,
                             std::shared_ptr<BillingRoutes> routes, QWidget* parent = nullptr);

protected:
    QWidget* buildBody(QString& state) override;
};
