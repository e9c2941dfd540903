#pragma once
// CRUDFirestore over a local store in a temporary file: the store is
// registered (through a recording wrapper that counts what reaches it), the
// clock is manual and console lines are captured.

#include "firebase/store/local_document_backend.h"
#include "orvane/platform/plugin_registry.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "utils/helper/clock/app_store_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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

class CrudFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        auto opened = LocalDocumentBackend::open(dir.filePath(QStringLiteral("documents.sqlite")), appStoreClock());
        ASSERT_TRUE(opened.ok()) << qPrintable(opened.error().toString());
        backend = opened.value();
        service = backend->storeActingAs(ActingUser::service());
        useStore(service);
        CRUDFirestore::resetExceptionState();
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

    void put(const QString& path, const QVariantMap& data)
    {
        auto written = runTask(service->setDocument(path, data));
        ASSERT_TRUE(written.ok()) << qPrintable(written.error().toString());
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

    CRUDFirestore& crud() { return CRUDFirestore::instance(); }

    QTemporaryDir dir;
    FakeClock clock;
    FakeClockScope clockScope{clock};
    std::shared_ptr<LocalDocumentBackend> backend;
    std::shared_ptr<DocumentStore> service;
    std::shared_ptr<RecordingStore> recording;
    QStringList console;

private:
    static inline QStringList* s_console = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
};

// Starts a task now and keeps its result for when it finishes (on the manual clock).
template <class T>
std::shared_ptr<std::optional<T>> startTask(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> running, std::shared_ptr<std::optional<T>> result) -> QCoro::Task<void> {
        result->emplace(co_await running);
    }(std::move(task), out);
    return out;
}

inline std::shared_ptr<bool> startTask(QCoro::Task<void> task)
{
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<void> running, std::shared_ptr<bool> finished) -> QCoro::Task<void> {
        co_await running;
        *finished = true;
    }(std::move(task), done);
    return done;
}

} // namespace crud_test
