#pragma once
// Feeds the staff accounting screen. While the screen is open it keeps three
// live views of the document store: the credit and adjustment rows of the
// whole ledger, the AI usage rows of the period shown, and every subscription.
// From them it builds the merged ledger (the rows plus a synthetic payment for
// each paid subscription period the ledger lacks).
//
// Every asynchronous result carries the generation of its start and does
// nothing once a restart or a stop has moved the generation on. Data changes
// are coalesced into one rebuild and one `changed()` per 80 ms. The figures
// the screen shows are computed once per rebuild and period
// (`figuresFor`), not on every paint.
//
// Whether an account may read all of this is the document store's decision:
// its rules give the whole ledger and all subscriptions only to staff. A
// refused subscriptions collection falls back to the user's own live query
// plus lookups per ledger user, six at a time.

#include "controller/accounting_controller/accounting_neighbours.h"
#include "infra/async/generation.h"
#include "model/billing/billing_records.h"
#include "services/accounting/accounting_figures.h"
#include "services/accounting/accounting_revenue_helper.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class AppTimer;

class ControllerAccounting : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds rebuildDebounce{80};
    static constexpr int lookupBatchSize = 6;
    static inline const QString ledgerPath = QStringLiteral("Billing/commerce/TransactionHistory");
    static inline const QString subscriptionsPath = QStringLiteral("Billing/commerce/Subscriptions");
    static inline const QString fallbackNotice = QStringLiteral(
        "Deploy firestore.rules for accountant/admin Subscriptions access. Using limited fallback (own live stream + "
        "one-shot lookups).");

    explicit ControllerAccounting(AccountingNeighbours neighbours);
    ~ControllerAccounting() override;

    void watchAllTransactions();
    void watchUsageForPeriod(const AccountingPeriodSelection& selection);
    void cancelStream();

    bool isLoading() const { return m_isLoading; }
    const QList<TokenTransactionRecord>& mergedLedger() const { return m_mergedLedger; }
    QList<SubscriptionModel> subscriptions() const;
    int ledgerParseFailures() const { return m_ledgerParseFailures; }
    int usageParseFailures() const { return m_usageParseFailures; }
    const std::optional<QString>& subscriptionsNotice() const { return m_subscriptionsNotice; }
    bool hasFullSubscriptionAccess() const { return m_hasFullSubscriptionAccess; }
    bool isFetchingFallbackSubscriptions() const { return m_isFetchingFallbackSubscriptions; }
    std::optional<AccountingPeriodSelection> period() const { return m_period; }
    const QList<TokenTransactionRecord>& ledgerRows() const { return m_ledgerRows; }
    const QList<TokenTransactionRecord>& usageRows() const { return m_usageRows; }
    // Rises with every rebuild of the merged ledger.
    quint64 mergedGeneration() const { return m_mergedGeneration; }

    const QList<TokenTransactionRecord>& creditRevenueTransactions() const;
    const QList<MonthlyAccountingSummary>& monthlySummaries() const;
    // Everything the screen shows for a period (none: the default period of
    // the merged ledger), computed once per rebuild and period.
    const AccountingFigures& figuresFor(const std::optional<AccountingPeriodSelection>& selected) const;

Q_SIGNALS:
    void changed();

private:
    struct ParsedRows {
        QList<TokenTransactionRecord> rows;
        int failures = 0;
    };
    static ParsedRows parseAllRecords(const QList<QVariantMap>& documents);

    void onLedger(const QList<QVariantMap>& documents);
    void onLedgerFailed();
    void onAllSubscriptions(const QList<QVariantMap>& documents);
    void onAllSubscriptionsRefused();
    void startFallbackOwnSubscriptionStream();
    void cancelFallbackSubscriptionStreams();
    QCoro::Task<void> fetchMissingFallbackSubscriptions();
    void mergeSubscriptionDocs(const QList<QVariantMap>& documents);
    void scheduleRebuild();
    void rebuildMergedLedgerNow();
    void finishLoadingIfReady();

    AccountingNeighbours m_neighbours;
    Generation m_generation;
    std::optional<QString> m_runUserId;

    QList<TokenTransactionRecord> m_ledgerRows;
    QList<TokenTransactionRecord> m_usageRows;
    QList<QString> m_subscriptionOrder;
    QHash<QString, SubscriptionModel> m_subscriptionsById;
    QList<TokenTransactionRecord> m_mergedLedger;
    quint64 m_mergedGeneration = 0;
    bool m_isLoading = false;
    bool m_ledgerLoaded = false;
    bool m_usageLoaded = false;
    bool m_subscriptionsLoaded = false;
    bool m_hasFullSubscriptionAccess = false;
    bool m_isFetchingFallbackSubscriptions = false;
    int m_ledgerParseFailures = 0;
    int m_usageParseFailures = 0;
    std::optional<QString> m_subscriptionsNotice;
    QSet<QString> m_lookedUpUserIds;
    std::unique_ptr<AppTimer> m_rebuildTimer;
    std::optional<AccountingPeriodSelection> m_period;
    std::optional<QString> m_usagePeriodKey;

    AccountingDocumentStore::Subscription m_ledgerStream;
    AccountingDocumentStore::Subscription m_usageStream;
    AccountingDocumentStore::Subscription m_subscriptionsStream;
    AccountingDocumentStore::Subscription m_ownSubscriptionsStream;

    struct Memo {
        quint64 generation = 0;
        std::optional<AccountingPeriodSelection> selected;
        AccountingFigures figures;
    };
    mutable std::optional<Memo> m_figures;
    mutable std::optional<quint64> m_revenueGeneration;
    mutable QList<TokenTransactionRecord> m_creditRevenue;
    mutable std::optional<quint64> m_monthsGeneration;
    mutable QList<MonthlyAccountingSummary> m_monthlySummaries;
};
