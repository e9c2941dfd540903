#pragma once
// CRUDFirestore and the remote error log over the local store of StoreFixture (a temporary file, a
// manual clock): the store is registered through a recording wrapper that
// counts what reaches it, and console lines are captured.

#include "orvane/platform/plugin_registry.h"
#include "platform/firebase/store_fixture.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "remote/firebase/crud_firestore/firestore_error_log.h"
#include "support/start_task.h"

namespace crud_test {

using namespace orvane::platform::firebase;

// Passes everything to the real store and keeps a record of reads and batches.
class RecordingStore final : public DocumentStore {
public:
    explicit RecordingStore(std::shared_ptr<DocumentStore> inner) : m_inner(std::move(inner)) {}

    QList<int> idQuerySizes;  // values of each document-id query
    QStringList documentReads;
    QList<int> batchSizes;
    int queries = 0;

    ActingUser actingUser() const override { return m_inner->actingUser(); }
    QCoro::Task<StoreResult<DocumentSnapshot>> getDocument(QString path) override
    {
        documentReads << path;
        return m_inner->getDocument(path);
    }
    QCoro::Task<StoreResult<QuerySnapshot>> runQuery(Query query) override
    {
        ++queries;
        for (const QueryFilter& filter : query.filters)
            if (filter.op == FilterOperator::DocumentIdIn)
                idQuerySizes << int(filter.value.toList().size());
        return m_inner->runQuery(query);
    }
    QCoro::Task<StoreResult<void>> setDocument(QString path, QVariantMap data, bool merge) override
    {
        return m_inner->setDocument(path, data, merge);
    }
    QCoro::Task<StoreResult<void>> updateDocument(QString path, QVariantMap fields) override
    {
        return m_inner->updateDocument(path, fields);
    }
    QCoro::Task<StoreResult<void>> deleteDocument(QString path) override { return m_inner->deleteDocument(path); }
    QCoro::Task<StoreResult<void>> commitBatch(WriteBatch batch) override
    {
        batchSizes << int(batch.operations().size());
        return m_inner->commitBatch(batch);
    }
    QCoro::Task<StoreResult<QVariant>> runTransaction(TransactionFunction function, TransactionOptions options) override
    {
        return m_inner->runTransaction(std::move(function), options);
    }
    std::unique_ptr<ListenerRegistration> listenDocument(const QString& path, DocumentListener listener,
                                                         QObject* context) override
    {
        return m_inner->listenDocument(path, std::move(listener), context);
    }
    std::unique_ptr<ListenerRegistration> listenQuery(const Query& query, QueryListener listener,
                                                      QObject* context) override
    {
        return m_inner->listenQuery(query, std::move(listener), context);
    }

private:
    std::shared_ptr<DocumentStore> m_inner;
};

class CrudFixture : public store_test::StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        if (HasFatalFailure())
            return;
        useStore(service);
        s_console = &console;
        m_previousHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (s_console)
                s_console->append(text);
        });
    }

    void TearDown() override
    {
        qInstallMessageHandler(m_previousHandler);
        s_console = nullptr;
        orvane::platform::PluginRegistry::instance().unregisterService<DocumentStore>();
    }

    // Makes CRUDFirestore use `store` (through the recording wrapper).
    void useStore(std::shared_ptr<DocumentStore> store)
    {
        recording = std::make_shared<RecordingStore>(std::move(store));
        orvane::platform::PluginRegistry::instance().registerService<DocumentStore>(recording);
    }

    bool exists(const QString& path) { return runTask(service->getDocument(path)).value().exists; }

    QStringList linesStartingWith(const QString& start) const
    {
        QStringList found;
        for (const QString& line : console)
            if (line.startsWith(start))
                found << line;
        return found;
    }

    static QStringList uids(const QList<QVariantMap>& documents)
    {
        QStringList out;
        for (const QVariantMap& document : documents)
            out << document.value(QStringLiteral("uid")).toString();
        return out;
    }

    // The remote error log of the test: a fresh one, so no dedup carries over.
    FirestoreErrorLog errorLog;
    std::shared_ptr<RecordingStore> recording;
    QStringList console;

private:
    static inline QStringList* s_console = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace crud_test
