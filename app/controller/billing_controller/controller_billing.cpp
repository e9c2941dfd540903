/*
 * Runs two live streams for one user and turns each delivery into a complete replacement of the
 * ledger or the subscriptions, each with its own load state. Every new watch passes through
 * stop(), which advances the generation so that callbacks from earlier streams are ignored. All
 * state changes are announced through the same signal, so listeners read the getters again.
 */
#include "controller/billing_controller/controller_billing.h"

#include "infra/app_constant/app_constant.h"

#include <QPointer>

#include <algorithm>

ControllerBilling::ControllerBilling(std::shared_ptr<AccountingDocumentStore> documents)
    : m_documents(std::move(documents))
{
}

ControllerBilling::~ControllerBilling() = default;

void ControllerBilling::watch(const QString& uid)
{
    // Load::failed leaves the stream handles in place, so asking again for the same user after a
    // failure also returns here; a retry needs stop() first.
    if (!uid.isEmpty() && uid == m_uid && m_ledgerStream)
        return;
    // Clears the previous user's rows before the new uid is set, so they can't appear under the
    // new user.
    stop();
    if (uid.isEmpty())
        return;
    m_uid = uid;
    m_ledgerLoad = Load::loading;
    m_subscriptionsLoad = Load::loading;
    Q_EMIT changed();

    const quint64 run = m_generation.next();
    QPointer<ControllerBilling> self(this);
    // The pointer is tested first because m_generation lives inside the controller and can't be
    // read once that is gone.
    auto current = [self, run] { return self && self->m_generation.isCurrent(run); };
    // The store lets a user list only their own rows, so the query names them.
    m_ledgerStream = m_documents->streamDocumentsConditions(
        AppConstant::transactionHistoryCollection, {QueryCondition{QStringLiteral("userUid"), uid}},
        FirestoreConditionStreamOptions{QString(), true, std::nullopt},
        [self, current](const QList<QVariantMap>& documents) {
            if (current())
                self->onLedger(documents);
        },
        [self, current] {
            if (!current())
                return;
            self->m_ledgerLoad = Load::failed;
            Q_EMIT self->changed();
        });
    m_subscriptionsStream = m_documents->streamDocumentsWhere(
        uid,
        [self, current](const QList<QVariantMap>& documents) {
            if (current())
                self->onSubscriptions(documents);
        },
        [self, current] {
            if (!current())
                return;
            self->m_subscriptionsLoad = Load::failed;
            Q_EMIT self->changed();
        });
}

void ControllerBilling::stop()
{
    // Comes before the streams are released, so a callback that still arrives during the release
    // already counts as stale.
    m_generation.invalidate();
    m_ledgerStream.reset();
    m_subscriptionsStream.reset();
    // Must be worked out before the fields are cleared; stopping an idle controller then emits
    // nothing.
    const bool hadAny = m_uid || !m_ledger.isEmpty() || !m_subscriptions.isEmpty();
    m_uid.reset();
    m_ledger.clear();
    m_subscriptions.clear();
    m_ledgerLoad = Load::idle;
    m_subscriptionsLoad = Load::idle;
    if (hadAny)
        Q_EMIT changed();
}

void ControllerBilling::onLedger(const QList<QVariantMap>& documents)
{
    QList<TokenTransactionRecord> rows;
    rows.reserve(documents.size());
    // A row without a readable time cannot be placed in the history: skipped.
    for (const QVariantMap& document : documents)
        if (std::optional<TokenTransactionRecord> row = TokenTransactionRecord::fromMap(document))
            rows.append(std::move(*row));
    // Newest first; rows with the same time keep the order in which they were delivered.
    std::stable_sort(rows.begin(), rows.end(), [](const TokenTransactionRecord& a, const TokenTransactionRecord& b) {
        return a.createdAt > b.createdAt;
    });
    m_ledger = std::move(rows);
    m_ledgerLoad = Load::ready;
    Q_EMIT changed();
}

void ControllerBilling::onSubscriptions(const QList<QVariantMap>& documents)
{
    m_subscriptions = SubscriptionHelper::parseSubscriptions(documents);
    m_subscriptionsLoad = Load::ready;
    Q_EMIT changed();
}
