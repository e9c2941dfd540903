#pragma once
// The signed-in user's wallet: their ledger rows (newest first) and their
// subscriptions (latest renewal first), read live from the billing
// collections while a wallet screen watches them. The balance itself is the
// account's (`UserModel::tokenBalance`). Purchases need the cloud backend.

#include "controller/accounting_controller/accounting_neighbours.h"
#include "infra/async/generation.h"
#include "model/billing/billing_records.h"

#include <QObject>

class ControllerBilling : public QObject {
    Q_OBJECT
public:
    enum class Load { idle, loading, ready, failed };

    explicit ControllerBilling(std::shared_ptr<AccountingDocumentStore> documents);
    ~ControllerBilling() override;

    // Starts the live reads for the signed-in user `uid`; again for the same
    // user while they run (any screen may ask) changes nothing. An empty uid
    // (nobody signed in) stops them.
    void watch(const QString& uid);
    // Ends the reads and forgets what they gave.
    void stop();

    Load ledgerLoad() const { return m_ledgerLoad; }
    Load subscriptionsLoad() const { return m_subscriptionsLoad; }
    const QList<TokenTransactionRecord>& ledger() const { return m_ledger; }
    const QList<SubscriptionModel>& subscriptions() const { return m_subscriptions; }

Q_SIGNALS:
    void changed();

private:
    void onLedger(const QList<QVariantMap>& documents);
    void onSubscriptions(const QList<QVariantMap>& documents);

    std::shared_ptr<AccountingDocumentStore> m_documents;
    Generation m_generation;
    std::optional<QString> m_uid;
    AccountingDocumentStore::Subscription m_ledgerStream;
    AccountingDocumentStore::Subscription m_subscriptionsStream;
    Load m_ledgerLoad = Load::idle;
    Load m_subscriptionsLoad = Load::idle;
    QList<TokenTransactionRecord> m_ledger;
    QList<SubscriptionModel> m_subscriptions;
};
