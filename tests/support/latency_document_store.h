/*
 * Calls pass through to the inner store unless a switch applies to them. Held calls suspend on a
 * gate, one for queries and another for batches, and reach the inner store only after the release.
 * Each hold installs a new gate, so release one hold before starting the next. Single document
 * reads, transactions and listeners are neither held nor failed.
 */
#pragma once
// A document store in front of another one that a test can slow down and make
// fail: while queries are held, every query waits until the test releases
// them; with failing writes, document writes answer "unavailable" and change
// nothing.

#include "infra/async/shared_future.h"
#include "orvane/platform/firebase/document_store.h"

#include <memory>

class LatencyDocumentStore final : public orvane::platform::firebase::DocumentStore {
public:
    using Store = orvane::platform::firebase::DocumentStore;
    explicit LatencyDocumentStore(std::shared_ptr<Store> inner) : m_inner(std::move(inner)) {}

    // Queries started from now on wait for releaseQueries().
    void holdQueries() { m_gate = SharedFuture<bool>(); m_holding = true; }
    // The next `count` queries run; those after them wait for releaseQueries().
    void holdQueriesAfter(int count)
    {
        // The limit counts from the queries already started: after 3 queries, a count of 2 sets it
        // to 5, so queries 4 and 5 run and the 6th waits. A count of 0 holds the very next one.
        m_gate = SharedFuture<bool>();
        m_holdAfter = m_queries + count;
    }
    void releaseQueries()
    {
        // Both ways of holding are switched off before the gate settles, so a query started while
        // the waiters resume is not held again. The check lets a second release pass without
        // settling the gate twice.
        m_holding = false;
        m_holdAfter = -1;
        if (!m_gate.isSettled())
            m_gate.settle(true);
    }
    // The queries waiting at this moment; the number falls again as they resume, while queries()
    // counts every query started, held ones included.
    int heldQueries() const { return m_held; }
    int queries() const { return m_queries; }
    bool failWrites = false;
    // Document deletes answer "unavailable" (writes stay as they are).
    bool failDeletes = false;
    // Batched writes wait until released (a save that does not answer).
    void holdWrites() { m_writeGate = SharedFuture<bool>(); m_holdingWrites = true; }
    void releaseWrites()
    {
        // Dropped before the gate settles, so a batch committed as the waiters resume goes
        // straight through.
        m_holdingWrites = false;
        m_writeGate.settle(true);
    }

    orvane::platform::firebase::ActingUser actingUser() const override { return m_inner->actingUser(); }
    QCoro::Task<orvane::platform::firebase::StoreResult<orvane::platform::firebase::DocumentSnapshot>>
    getDocument(QString path) override
    {
        return m_inner->getDocument(path);
    }
    QCoro::Task<orvane::platform::firebase::StoreResult<orvane::platform::firebase::QuerySnapshot>>
    runQuery(orvane::platform::firebase::Query query) override
    {
        // Counted before the check, so m_queries is this query's own number, starting at 1, when
        // it is compared with the limit.
        ++m_queries;
        if (m_holding || (m_holdAfter >= 0 && m_queries > m_holdAfter)) {
            ++m_held;
            // A copy in the coroutine keeps this query on the gate it began with, even when a
            // later hold replaces m_gate.
            const SharedFuture<bool> gate = m_gate;
            auto waiting = gate.wait();
            co_await waiting;
            // Lowered before the inner query starts, so a query running in the inner store no
            // longer counts as held.
            --m_held;
        }
        // The inner store first sees the query here, so a held query answers with the data as it
        // is after the release, not as it was when the query was made.
        auto running = m_inner->runQuery(query);
        co_return co_await running;
    }
    QCoro::Task<orvane::platform::firebase::StoreResult<void>> setDocument(QString path, QVariantMap data,
                                                                          bool merge) override
    {
        if (failWrites)
            co_return unavailable();
        auto writing = m_inner->setDocument(path, data, merge);
        co_return co_await writing;
    }
    QCoro::Task<orvane::platform::firebase::StoreResult<void>> updateDocument(QString path,
                                                                             QVariantMap fields) override
    {
        if (failWrites)
            co_return unavailable();
        auto writing = m_inner->updateDocument(path, fields);
        co_return co_await writing;
    }
    QCoro::Task<orvane::platform::firebase::StoreResult<void>> deleteDocument(QString path) override
    {
        // Independent of failWrites: a test can refuse deletes while sets and updates succeed, or
        // the other way round.
        if (failDeletes)
            co_return unavailable();
        auto deleting = m_inner->deleteDocument(path);
        co_return co_await deleting;
    }
    QCoro::Task<orvane::platform::firebase::StoreResult<void>>
    commitBatch(orvane::platform::firebase::WriteBatch batch) override
    {
        // Checked before the hold, so a failing batch answers at once even while writes are held.
        // A batch already waiting has passed this check and is written after the release, whatever
        // the flag says by then.
        if (failWrites)
            co_return unavailable();
        // Only batches wait here; setDocument() and updateDocument() go on while writes are held.
        if (m_holdingWrites) {
            const SharedFuture<bool> gate = m_writeGate;
            auto waiting = gate.wait();
            co_await waiting;
        }
        auto writing = m_inner->commitBatch(batch);
        co_return co_await writing;
    }
    QCoro::Task<orvane::platform::firebase::StoreResult<QVariant>>
    runTransaction(orvane::platform::firebase::TransactionFunction function,
                   orvane::platform::firebase::TransactionOptions options) override
    {
        // Writes made inside a transaction go to the inner store directly, so failWrites does not
        // reach them.
        return m_inner->runTransaction(std::move(function), options);
    }
    std::unique_ptr<orvane::platform::firebase::ListenerRegistration>
    listenDocument(const QString& path, orvane::platform::firebase::DocumentListener listener,
                   QObject* context) override
    {
        return m_inner->listenDocument(path, std::move(listener), context);
    }
    std::unique_ptr<orvane::platform::firebase::ListenerRegistration>
    listenQuery(const orvane::platform::firebase::Query& query, orvane::platform::firebase::QueryListener listener,
                QObject* context) override
    {
        // Registered on the inner store itself, so holding queries does not delay a listener.
        return m_inner->listenQuery(query, std::move(listener), context);
    }

private:
    static orvane::platform::firebase::StoreError unavailable()
    {
        return {orvane::platform::firebase::StoreErrorCode::Unavailable, QStringLiteral("writes are failing")};
    }

    std::shared_ptr<Store> m_inner;
    SharedFuture<bool> m_gate;
    SharedFuture<bool> m_writeGate;
    bool m_holdingWrites = false;
    bool m_holding = false;
    // The number of the last query that may run, or -1 when no limit is set.
    int m_holdAfter = -1;
    int m_held = 0;
    int m_queries = 0;
};
