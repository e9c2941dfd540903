/*
 * Runs the live queries behind the accounting figures and folds their results into one merged
 * ledger. watchAllTransactions starts a run with the ledger and subscription streams; the first
 * ledger snapshot picks the period, which in turn starts the usage stream. If the full
 * subscription stream fails, the user's own stream and batched lookups fill the same subscription
 * map instead. Data callbacks store their part and schedule a debounced rebuild, which merges the
 * parts, raises the merged generation and emits changed(). The const getters compute lazily and
 * cache their results against that generation.
 */
#include "controller/accounting_controller/controller_accounting.h"

#include "infra/clock/app_timer.h"
#include "infra/crash/guarded_scope.h"
#include "services/accounting/accounting_subscription_ledger_helper.h"

#include <algorithm>

namespace {

// Stable, so rows with equal createdAt keep their incoming order; in the joined list that puts
// ledger rows ahead of usage rows.
void sortNewestFirst(QList<TokenTransactionRecord>& rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const TokenTransactionRecord& a, const TokenTransactionRecord& b) {
        return a.createdAt > b.createdAt;
    });
}

} // namespace

ControllerAccounting::ControllerAccounting(AccountingNeighbours neighbours) : m_neighbours(std::move(neighbours)) {}

ControllerAccounting::~ControllerAccounting()
{
    cancelStream();
}

// Walks the order list rather than the hash, whose iteration order is unspecified, so the result
// keeps the order in which ids were first seen.
QList<SubscriptionModel> ControllerAccounting::subscriptions() const
{
    QList<SubscriptionModel> list;
    list.reserve(m_subscriptionOrder.size());
    for (const QString& id : m_subscriptionOrder)
        list.append(m_subscriptionsById.value(id));
    return list;
}

const QList<TokenTransactionRecord>& ControllerAccounting::creditRevenueTransactions() const
{
    // The cached generation starts out empty, which differs even from generation 0, so the first
    // call computes before any rebuild has happened.
    if (m_revenueGeneration != m_mergedGeneration) {
        m_creditRevenue = AccountingRevenueHelper::creditRevenueRows(m_mergedLedger);
        m_revenueGeneration = m_mergedGeneration;
    }
    return m_creditRevenue;
}

const QList<MonthlyAccountingSummary>& ControllerAccounting::monthlySummaries() const
{
    if (m_monthsGeneration != m_mergedGeneration) {
        // Goes through creditRevenueTransactions() so that the revenue rows are brought up to the
        // same generation first.
        m_monthlySummaries = AccountingRevenueHelper::buildMonthlySummaries(creditRevenueTransactions());
        m_monthsGeneration = m_mergedGeneration;
    }
    return m_monthlySummaries;
}

const AccountingFigures& ControllerAccounting::figuresFor(const std::optional<AccountingPeriodSelection>& selected) const
{
    // One entry is kept, so asking for another period replaces it. The returned reference
    // therefore shows the new figures after the next recomputation; copy the value to hold on to
    // it.
    if (!m_figures || m_figures->generation != m_mergedGeneration || m_figures->selected != selected) {
        m_figures = Memo{m_mergedGeneration, selected,
                         AccountingFigures::compute(m_mergedLedger, subscriptions(), creditRevenueTransactions(),
                                                    selected, m_neighbours.session->today())};
    }
    return m_figures->figures;
}

// A document that can't be parsed is counted and skipped instead of failing the snapshot: three
// documents with one unreadable give two rows and failures = 1.
ControllerAccounting::ParsedRows ControllerAccounting::parseAllRecords(const QList<QVariantMap>& documents)
{
    ParsedRows parsed;
    parsed.rows.reserve(documents.size());
    for (const QVariantMap& document : documents) {
        if (auto row = TokenTransactionRecord::fromMap(document))
            parsed.rows.append(std::move(*row));
        else
            ++parsed.failures;
    }
    sortNewestFirst(parsed.rows);
    return parsed;
}

void ControllerAccounting::watchAllTransactions()
{
    // The old run is stopped before any state is cleared, so none of its callbacks can write into
    // the fresh state.
    cancelStream();
    const quint64 run = m_generation.next();
    m_isLoading = true;
    m_ledgerLoaded = false;
    m_usageLoaded = false;
    m_subscriptionsLoaded = false;
    m_hasFullSubscriptionAccess = false;
    m_isFetchingFallbackSubscriptions = false;
    m_ledgerParseFailures = 0;
    m_usageParseFailures = 0;
    m_subscriptionsNotice.reset();
    m_subscriptionsById.clear();
    m_subscriptionOrder.clear();
    m_lookedUpUserIds.clear();
    m_ledgerRows = {};
    m_usageRows = {};
    // With no period set, the first ledger snapshot of this run chooses the default one.
    m_period.reset();
    m_usagePeriodKey.reset();
    Q_EMIT changed();

    // Read once per run, so the own stream and the lookup filter agree on the same user
    // throughout.
    m_runUserId = m_neighbours.session->signedInUserId();
    QPointer<ControllerAccounting> self(this);
    // The null check must come first, because the generation lives inside the controller and can't
    // be read once that is destroyed.
    auto current = [self, run] { return self && self->m_generation.isCurrent(run); };

    m_ledgerStream = m_neighbours.documents->streamDocumentsConditions(
        ledgerPath,
        {QueryCondition{QStringLiteral("type"), QVariantList{QStringLiteral("credit"), QStringLiteral("adjustment")},
                        QueryType::whereIn}},
        FirestoreConditionStreamOptions{QString(), true, std::nullopt},
        [self, current](const QList<QVariantMap>& documents) {
            if (current())
                self->onLedger(documents);
        },
        [self, current] {
            if (current())
                self->onLedgerFailed();
        });
    m_subscriptionsStream = m_neighbours.documents->streamDocuments(
        subscriptionsPath,
        [self, current](const QList<QVariantMap>& documents) {
            if (current())
                self->onAllSubscriptions(documents);
        },
        [self, current] {
            if (current())
                self->onAllSubscriptionsRefused();
        });
}

void ControllerAccounting::onLedger(const QList<QVariantMap>& documents)
{
    ParsedRows parsed = parseAllRecords(documents);
    m_ledgerRows = std::move(parsed.rows);
    m_ledgerParseFailures = parsed.failures;
    m_ledgerLoaded = true;
    // Later snapshots keep the period already chosen, so a live update doesn't move the user off
    // it.
    if (!m_period)
        m_period = AccountingRevenueHelper::defaultSelection(m_ledgerRows, m_neighbours.session->today());
    // With an unchanged period key and a running stream this merely stores the selection, so
    // repeated snapshots don't restart the usage query.
    watchUsageForPeriod(*m_period);
    // Each snapshot may bring ledger users not looked up yet.
    if (!m_hasFullSubscriptionAccess)
        GuardedScope::start(fetchMissingFallbackSubscriptions());
    scheduleRebuild();
}

void ControllerAccounting::onLedgerFailed()
{
    // The usage stream is normally started from onLedger, so after a failed ledger usage is marked
    // loaded too; otherwise loading could wait for an answer that was never requested.
    m_ledgerLoaded = true;
    m_usageLoaded = true;
    finishLoadingIfReady();
    Q_EMIT changed();
}

void ControllerAccounting::onAllSubscriptions(const QList<QVariantMap>& documents)
{
    // Set first because lookups still under way test this flag and drop their answers once full
    // access is there.
    m_hasFullSubscriptionAccess = true;
    m_subscriptionsNotice.reset();
    // A full snapshot replaces the map instead of merging into it, so subscriptions missing from
    // the collection disappear here as well.
    m_subscriptionsById.clear();
    m_subscriptionOrder.clear();
    mergeSubscriptionDocs(documents);
    cancelFallbackSubscriptionStreams();
    m_subscriptionsLoaded = true;
    scheduleRebuild();
}

void ControllerAccounting::onAllSubscriptionsRefused()
{
    m_hasFullSubscriptionAccess = false;
    m_subscriptionsNotice = fallbackNotice;
    startFallbackOwnSubscriptionStream();
    // Does nothing while the ledger is still loading; onLedger then starts the lookups itself.
    GuardedScope::start(fetchMissingFallbackSubscriptions());
    scheduleRebuild();
}

void ControllerAccounting::startFallbackOwnSubscriptionStream()
{
    if (m_ownSubscriptionsStream)
        return;
    // Without a user there is no own stream to wait for, so subscriptions count as loaded and
    // can't hold up the end of loading.
    if (!m_runUserId || m_runUserId->isEmpty()) {
        m_subscriptionsLoaded = true;
        return;
    }
    const quint64 run = m_generation.current();
    QPointer<ControllerAccounting> self(this);
    auto current = [self, run] { return self && self->m_generation.isCurrent(run); };
    m_ownSubscriptionsStream = m_neighbours.documents->streamDocumentsWhere(
        *m_runUserId,
        [self, current](const QList<QVariantMap>& documents) {
            if (!current())
                return;
            self->mergeSubscriptionDocs(documents);
            self->m_subscriptionsLoaded = true;
            self->scheduleRebuild();
        },
        [self, current] {
            if (!current())
                return;
            // A failed own stream also counts as loaded; whatever subscriptions were gathered so
            // far remain in use.
            self->m_subscriptionsLoaded = true;
            self->scheduleRebuild();
        });
}

void ControllerAccounting::cancelFallbackSubscriptionStreams()
{
    m_ownSubscriptionsStream.reset();
}

QCoro::Task<void> ControllerAccounting::fetchMissingFallbackSubscriptions()
{
    // The fetching flag allows one pass at a time, and without ledger rows there are no users to
    // look up.
    if (m_hasFullSubscriptionAccess || m_isFetchingFallbackSubscriptions || !m_ledgerLoaded)
        co_return;
    QStringList pending;
    for (const TokenTransactionRecord& row : m_ledgerRows) {
        const QString& user = row.userUid;
        // Leaves out the signed-in user, whom the own stream covers, as well as users already
        // looked up in this run or already queued. Five rows from two other users thus give two
        // lookups.
        if (user.isEmpty() || user == m_runUserId || m_lookedUpUserIds.contains(user) || pending.contains(user))
            continue;
        pending.append(user);
    }
    if (pending.isEmpty())
        co_return;

    const quint64 run = m_generation.current();
    QPointer<ControllerAccounting> self(this);
    auto stillWanted = [self, run] {
        return self && self->m_generation.isCurrent(run) && !self->m_hasFullSubscriptionAccess;
    };
    m_isFetchingFallbackSubscriptions = true;
    // The coroutine holds its own share of the store, so the store outlives the awaits even if the
    // controller goes away.
    std::shared_ptr<AccountingDocumentStore> documents = m_neighbours.documents;
    try {
        // Fourteen pending users make batches of 6, 6 and 2.
        for (qsizetype first = 0; first < pending.size(); first += lookupBatchSize) {
            if (!stillWanted())
                break;
            const QStringList batch = pending.mid(first, lookupBatchSize);
            std::vector<QCoro::Task<std::optional<QList<QVariantMap>>>> lookups;
            lookups.reserve(static_cast<size_t>(batch.size()));
            for (const QString& user : batch)
                lookups.push_back(documents->getDocumentsWhere(subscriptionsPath, QStringLiteral("userUid"), user));
            // All six are under way; take their answers in order.
            QList<std::optional<QList<QVariantMap>>> answers;
            for (auto& lookup : lookups) {
                auto answer = co_await lookup;
                answers.append(std::move(answer));
            }
            // The awaits may have let a restart, a stop, full access or destruction happen, so
            // this is checked again before any member is touched.
            if (!stillWanted()) {
                if (self)
                    self->m_isFetchingFallbackSubscriptions = false;
                co_return;
            }
            for (qsizetype i = 0; i < batch.size(); ++i) {
                // Marked even when the lookup failed, so a failing user isn't queried again on
                // every ledger snapshot of the run.
                self->m_lookedUpUserIds.insert(batch.at(i));
                if (answers.at(i))
                    self->mergeSubscriptionDocs(*answers.at(i));
            }
            // Rebuilding after each batch lets subscriptions appear step by step instead of after
            // the last lookup.
            self->scheduleRebuild();
        }
    } catch (...) {
        if (self)
            self->m_isFetchingFallbackSubscriptions = false;
        throw;
    }
    if (self)
        self->m_isFetchingFallbackSubscriptions = false;
}

void ControllerAccounting::mergeSubscriptionDocs(const QList<QVariantMap>& documents)
{
    for (const SubscriptionModel& subscription : SubscriptionHelper::parseSubscriptions(documents)) {
        if (subscription.id.isEmpty())
            continue;
        // A repeated id keeps its first position but takes the newest data: A, B, then A again
        // leaves the order A, B with the later A.
        if (!m_subscriptionsById.contains(subscription.id))
            m_subscriptionOrder.append(subscription.id);
        m_subscriptionsById.insert(subscription.id, subscription);
    }
}

void ControllerAccounting::watchUsageForPeriod(const AccountingPeriodSelection& selection)
{
    const QString key = selection.key();
    // A key match alone isn't enough: the stream must also exist, or the usage rows would never be
    // requested.
    if (key == m_usagePeriodKey && m_usageStream) {
        m_period = selection;
        return;
    }
    m_period = selection;
    m_usagePeriodKey = key;
    m_usageStream.reset();
    m_usageLoaded = false;

    const AccountingPeriodBounds bounds = selection.createdAtBounds(m_neighbours.session->today());
    QList<QueryCondition> conditions{
        {QStringLiteral("type"), QStringLiteral("ai_debit"), QueryType::isEqualTo},
        {QStringLiteral("createdAt"), bounds.start.toUTC(), QueryType::isGreaterThanOrEqualTo}};
    // The end bound is exclusive while the query is inclusive, so one millisecond is taken off: an
    // end at 00:00:00.000 becomes 23:59:59.999 of the day before. Without an end the range stays
    // open.
    if (bounds.end)
        conditions.append({QStringLiteral("createdAt"), bounds.end->toUTC().addMSecs(-1),
                           QueryType::isLessThanOrEqualTo});

    // A period change belongs to the run in progress, so it takes the current generation; a new
    // one would silence the ledger and subscription callbacks.
    const quint64 run = m_generation.current();
    QPointer<ControllerAccounting> self(this);
    auto current = [self, run] { return self && self->m_generation.isCurrent(run); };
    m_usageStream = m_neighbours.documents->streamDocumentsConditions(
        ledgerPath, conditions, FirestoreConditionStreamOptions{QStringLiteral("createdAt"), false, std::nullopt},
        [self, current](const QList<QVariantMap>& documents) {
            if (!current())
                return;
            ParsedRows parsed = parseAllRecords(documents);
            self->m_usageRows = std::move(parsed.rows);
            self->m_usageParseFailures = parsed.failures;
            self->m_usageLoaded = true;
            self->scheduleRebuild();
        },
        [self, current] {
            if (!current())
                return;
            // On failure usage is emptied and counted as loaded, so the screen can still finish
            // with the ledger alone.
            self->m_usageRows = {};
            self->m_usageLoaded = true;
            self->scheduleRebuild();
        });
}

void ControllerAccounting::scheduleRebuild()
{
    if (!m_rebuildTimer)
        m_rebuildTimer = m_neighbours.session->createTimer();
    // Restarting the wait makes the rebuild follow the last change: changes at 0, 50 and 100 ms
    // give one rebuild at about 180 ms.
    m_rebuildTimer->stop();
    QPointer<ControllerAccounting> self(this);
    m_rebuildTimer->start(rebuildDebounce, false, [self] {
        if (self)
            self->rebuildMergedLedgerNow();
    });
}

void ControllerAccounting::rebuildMergedLedgerNow()
{
    QList<TokenTransactionRecord> joined = m_ledgerRows + m_usageRows;
    // Both lists are sorted already, but their concatenation isn't.
    sortNewestFirst(joined);
    m_mergedLedger = AccountingSubscriptionLedgerHelper::mergeLedgerWithSubscriptions(joined, subscriptions());
    // Raised before changed() is emitted, so a slot that asks for figures gets them from the new
    // ledger instead of the cache.
    ++m_mergedGeneration;
    finishLoadingIfReady();
    Q_EMIT changed();
}

void ControllerAccounting::finishLoadingIfReady()
{
    // Subscriptions are ready through either the full collection or the fallback. Loading ends
    // here alone, and only watchAllTransactions turns it on again.
    if (m_ledgerLoaded && m_usageLoaded && (m_subscriptionsLoaded || m_hasFullSubscriptionAccess))
        m_isLoading = false;
}

void ControllerAccounting::cancelStream()
{
    // Invalidated before the streams are dropped, so callbacks and lookups still in flight find
    // their run outdated. The rows and merged ledger stay readable after a stop.
    m_generation.invalidate();
    // The next stream makes its timer anew, from the clock in place then.
    m_rebuildTimer.reset();
    m_ledgerStream.reset();
    m_usageStream.reset();
    m_subscriptionsStream.reset();
    cancelFallbackSubscriptionStreams();
}
