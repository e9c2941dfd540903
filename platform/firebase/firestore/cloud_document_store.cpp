// liborvane_cloud_documents: the cloud document store over gRPC.
#include "firebase/firestore/cloud_document_store.h"

#include "firebase/firestore/cloud_document_library.h"
#include "firebase/firestore/firestore_connection.h"
#include "firebase/firestore/firestore_listener.h"
#include "firebase/store/buffered_transaction.h"
#include "firebase/common/value_codec.h"

namespace orvane::platform::firebase {

namespace {

using namespace firestore;

// Reads documents by path (in a transaction when `transaction` is not empty),
// in the order asked.
QCoro::Task<StoreResult<QList<DocumentSnapshot>>> batchGet(std::shared_ptr<Connection> connection,
                                                           QStringList paths, std::string transaction)
{
    v1::BatchGetDocumentsRequest request;
    request.set_database(connection->names().database());
    // One path that does not parse fails the whole read before anything is sent.
    for (const QString& path : paths) {
        auto parsed = store::parseDocumentPath(path);
        if (!parsed)
            co_return parsed.error();
        request.add_documents(connection->names().nameOf(path));
    }
    if (!transaction.empty())
        request.set_transaction(transaction);
    auto call = streamCall<v1::BatchGetDocumentsResponse>(
        connection, std::move(request),
        [](v1::Firestore::Stub& stub, grpc::ClientContext* context, const v1::BatchGetDocumentsRequest* held,
           grpc::ClientReadReactor<v1::BatchGetDocumentsResponse>* reader) {
            stub.async()->BatchGetDocuments(context, held, reader);
        });
    auto responses = co_await call;
    if (!responses)
        co_return responses.error();
    // The service may answer in another order than asked, so the answers are gathered by path
    // first and put in order below. A path asked for twice takes one entry here and is still
    // returned twice.
    QHash<QString, DocumentSnapshot> found;
    for (const v1::BatchGetDocumentsResponse& response : responses.value()) {
        // A response that is neither found nor missing carries no document and is passed over, as
        // is one whose name lies outside this database.
        if (response.has_found()) {
            if (const auto path = connection->names().pathOf(response.found().name()))
                found.insert(*path, decodeDocument(response.found(), *path));
        } else if (response.result_case() == v1::BatchGetDocumentsResponse::kMissing) {
            if (const auto path = connection->names().pathOf(response.missing()))
                found.insert(*path, missingDocument(*path));
        }
    }
    QList<DocumentSnapshot> snapshots;
    for (const QString& path : paths) {
        // One unanswered path fails the whole read. A success therefore holds exactly one snapshot
        // per path asked, which lets the single-document reads take first() without a check.
        if (!found.contains(path))
            co_return StoreError{StoreErrorCode::Unavailable,
                                 QStringLiteral("The document service did not answer for \"%1\".").arg(path)};
        snapshots.append(found.value(path));
    }
    co_return snapshots;
}

// Encodes the writes in their order and sends them as one commit, which the service applies as a
// whole or not at all. An operation that cannot be encoded returns its error before the call, so
// nothing is written. With an empty `transaction` the commit stands on its own.
QCoro::Task<StoreResult<void>> commit(std::shared_ptr<Connection> connection, QList<WriteOperation> writes,
                                      std::string transaction)
{
    v1::CommitRequest request;
    request.set_database(connection->names().database());
    for (const WriteOperation& operation : writes) {
        auto write = encodeWrite(connection->names(), operation);
        if (!write)
            co_return write.error();
        *request.add_writes() = std::move(write).value();
    }
    if (!transaction.empty())
        request.set_transaction(transaction);
    auto call = unaryCall<v1::CommitResponse>(
        connection, std::move(request),
        [](v1::Firestore::Stub& stub, grpc::ClientContext* context, const v1::CommitRequest* held,
           v1::CommitResponse* response, std::function<void(grpc::Status)> done) {
            stub.async()->Commit(context, held, response, std::move(done));
        });
    auto committed = co_await call;
    if (!committed)
        co_return committed.error();
    co_return StoreResult<void>();
}

// Gives no result back, so the caller goes on to report the error that made it give up.
QCoro::Task<void> rollback(std::shared_ptr<Connection> connection, std::string transaction)
{
    v1::RollbackRequest request;
    request.set_database(connection->names().database());
    request.set_transaction(transaction);
    auto call = unaryCall<google::protobuf::Empty>(
        connection, std::move(request),
        [](v1::Firestore::Stub& stub, grpc::ClientContext* context, const v1::RollbackRequest* held,
           google::protobuf::Empty* response, std::function<void(grpc::Status)> done) {
            stub.async()->Rollback(context, held, response, std::move(done));
        });
    // A failed rollback leaves the transaction to expire on the service.
    (void)co_await call;
}

// One attempt: reads go to the service inside the transaction, writes wait
// for the commit.
class CloudTransaction final : public BufferedTransaction {
public:
    CloudTransaction(std::shared_ptr<Connection> connection, std::string id)
        : m_connection(std::move(connection)), m_id(std::move(id))
    {
    }

    QCoro::Task<StoreResult<DocumentSnapshot>> get(QString documentPath) override
    {
        auto connection = m_connection;
        auto read = batchGet(connection, QStringList{documentPath}, m_id);
        auto snapshots = co_await read;
        if (!snapshots)
            co_return snapshots.error();
        DocumentSnapshot snapshot = snapshots.value().first();
        co_return snapshot;
    }


private:
    std::shared_ptr<Connection> m_connection;
    // The id from the BeginTransaction answer of this attempt. It goes along with each read, which
    // ties the read to the commit that follows.
    std::string m_id;
};

// Set, update and delete each become a batch of one and go through commitBatch, so they share one
// encoding and one way of failing. The connection is handed on to the transactions and listen
// sessions made here.
class CloudDocumentStore final : public DocumentStore {
public:
    explicit CloudDocumentStore(std::shared_ptr<Connection> connection) : m_connection(std::move(connection)) {}

    ActingUser actingUser() const override { return m_connection->actingUser(); }

    QCoro::Task<StoreResult<DocumentSnapshot>> getDocument(QString documentPath) override
    {
        auto connection = m_connection;
        auto read = batchGet(connection, QStringList{documentPath}, {});
        auto snapshots = co_await read;
        if (!snapshots)
            co_return snapshots.error();
        DocumentSnapshot snapshot = snapshots.value().first();
        co_return snapshot;
    }

    QCoro::Task<StoreResult<QuerySnapshot>> runQuery(Query query) override
    {
        // Held in the coroutine's own frame, because names() is needed again after the await, when
        // the store itself may already be gone.
        auto connection = m_connection;
        auto encoded = encodeQuery(connection->names(), query);
        if (!encoded)
            co_return encoded.error();
        v1::RunQueryRequest request;
        request.set_parent(encoded.value().parent);
        *request.mutable_structured_query() = encoded.value().query;
        auto call = streamCall<v1::RunQueryResponse>(
            connection, std::move(request),
            [](v1::Firestore::Stub& stub, grpc::ClientContext* context, const v1::RunQueryRequest* held,
               grpc::ClientReadReactor<v1::RunQueryResponse>* reader) {
                stub.async()->RunQuery(context, held, reader);
            });
        auto responses = co_await call;
        if (!responses)
            co_return responses.error();
        QuerySnapshot snapshot;
        for (const v1::RunQueryResponse& response : responses.value()) {
            // Some responses only report progress or the read time, so one without a document is
            // normal and does not end the results. The documents keep the order in which the
            // service streamed them.
            if (!response.has_document())
                continue;
            if (const auto path = connection->names().pathOf(response.document().name()))
                snapshot.documents.append(decodeDocument(response.document(), *path));
        }
        co_return snapshot;
    }

    QCoro::Task<StoreResult<void>> setDocument(QString documentPath, QVariantMap data, bool merge) override
    {
        WriteBatch batch;
        batch.set(documentPath, data, merge);
        auto task = commitBatch(std::move(batch));
        co_return co_await task;
    }

    QCoro::Task<StoreResult<void>> updateDocument(QString documentPath, QVariantMap fieldPaths) override
    {
        WriteBatch batch;
        batch.update(documentPath, fieldPaths);
        auto task = commitBatch(std::move(batch));
        co_return co_await task;
    }

    QCoro::Task<StoreResult<void>> deleteDocument(QString documentPath) override
    {
        WriteBatch batch;
        batch.remove(documentPath);
        auto task = commitBatch(std::move(batch));
        co_return co_await task;
    }

    QCoro::Task<StoreResult<void>> commitBatch(WriteBatch batch) override
    {
        // An empty batch succeeds without a call, even when the service is out of reach.
        if (batch.isEmpty())
            co_return StoreResult<void>();
        auto connection = m_connection;
        auto task = commit(connection, batch.operations(), {});
        co_return co_await task;
    }

    // Runs begin, the caller's function and commit as one attempt, and starts over only when the
    // commit comes back as aborted. The function can therefore run several times, each time with a
    // new CloudTransaction whose buffer starts empty, so its effects outside the transaction may
    // be repeated.
    QCoro::Task<StoreResult<QVariant>> runTransaction(TransactionFunction function,
                                                      TransactionOptions options) override
    {
        auto connection = m_connection;
        // Taken once, before the loop, because the time limit spans all attempts together.
        const qint64 startedMs = connection->clock().monotonicMs();
        std::string previous;
        // A maxAttempts of 0 or less still gives one attempt.
        for (int attempt = 0; attempt < std::max(1, options.maxAttempts); ++attempt) {
            v1::BeginTransactionRequest begin;
            begin.set_database(connection->names().database());
            // From the second attempt on, the request names the aborted transaction, so the
            // service knows it as a retry. On the first, touching read_write is enough to choose
            // that mode.
            if (!previous.empty())
                begin.mutable_options()->mutable_read_write()->set_retry_transaction(previous);
            else
                begin.mutable_options()->mutable_read_write();
            auto beginCall = unaryCall<v1::BeginTransactionResponse>(
                connection, std::move(begin),
                [](v1::Firestore::Stub& stub, grpc::ClientContext* context, const v1::BeginTransactionRequest* held,
                   v1::BeginTransactionResponse* response, std::function<void(grpc::Status)> done) {
                    stub.async()->BeginTransaction(context, held, response, std::move(done));
                });
            auto begun = co_await beginCall;
            if (!begun)
                co_return begun.error();
            const std::string id = begun.value().transaction();

            // Lives in this frame for one attempt only; the function gets a reference and must not
            // keep it.
            CloudTransaction transaction(connection, id);
            auto attemptTask = function(transaction);
            auto outcome = co_await attemptTask;
            // Looked at only once the function has finished, so a running function is not
            // interrupted. A timeout of 0 or less switches the limit off. With 5000 ms, a function
            // done at 5000 is in time and one done at 5001 is late.
            const bool late = options.timeout.count() > 0
                              && connection->clock().monotonicMs() - startedMs > options.timeout.count();
            // Nothing is committed yet, so a rollback is enough to let go of the transaction on
            // the service. When the function failed and the time ran out as well, the function's
            // own error is the one reported.
            if (!outcome || late) {
                auto undo = rollback(connection, id);
                co_await undo;
                if (!outcome)
                    co_return outcome.error();
                co_return StoreError{StoreErrorCode::DeadlineExceeded,
                                     QStringLiteral("The transaction ran out of time.")};
            }
            // The buffered writes are read only now, after the function has ended, and go out
            // under the id its reads used.
            auto commitTask = commit(connection, transaction.writes(), id);
            auto committed = co_await commitTask;
            if (committed) {
                QVariant value = outcome.value();
                co_return value;
            }
            // Aborted means that a competing change won and a new attempt may succeed. Other
            // errors go straight to the caller.
            if (committed.error().code != StoreErrorCode::Aborted)
                co_return committed.error();
            previous = id;
        }
        // Reached only when the commit of each attempt was aborted.
        co_return StoreError{StoreErrorCode::Aborted,
                             QStringLiteral("The transaction lost every attempt to a conflicting write.")};
    }

    std::unique_ptr<ListenerRegistration> listenDocument(const QString& documentPath, DocumentListener listener,
                                                         QObject* context) override
    {
        // The session is started before its registration is handed out, so the caller receives a
        // listener that is already under way. listenQuery differs only in passing a query as the
        // target.
        auto session =
            ListenSession::make(new ListenSession(m_connection, documentPath, std::move(listener), context));
        session->start();
        return std::make_unique<CloudListenerRegistration>(session);
    }

    std::unique_ptr<ListenerRegistration> listenQuery(const Query& query, QueryListener listener,
                                                      QObject* context) override
    {
        auto session = ListenSession::make(new ListenSession(m_connection, query, std::move(listener), context));
        session->start();
        return std::make_unique<CloudListenerRegistration>(session);
    }

private:
    std::shared_ptr<Connection> m_connection;
};

std::shared_ptr<DocumentStore> makeCloudDocumentStore(CloudDocumentStoreConfig config)
{
    // Each store gets a Connection of its own, shared by the calls made through it.
    return std::make_shared<CloudDocumentStore>(std::make_shared<Connection>(config));
}

} // namespace

} // namespace orvane::platform::firebase

// C linkage keeps the symbol's name unmangled, so it can be looked up by the text in
// cloudDocumentLibraryEntry; the two must change together. It returns the factory's address, typed
// as CloudDocumentStoreFactory, and makes no store itself.
extern "C" Q_DECL_EXPORT orvane::platform::firebase::CloudDocumentStoreFactory* orvane_cloud_document_store_factory()
{
    return &orvane::platform::firebase::makeCloudDocumentStore;
}
