/*
 * Connects the DocumentStore interface to one shared LocalStoreEngine. Reads, writes and non-empty
 * batches take the same path: settle the acting user, let the fault injector delay or fail the
 * call, then ask the engine, which checks the access rules and touches the file. Transactions go
 * straight to the engine, which takes faults itself on each attempt, and listeners go there with a
 * function that names their user anew at each evaluation. Stores own the engine jointly with the
 * backend, so they still work once the backend is gone.
 */
#include "firebase/store/local_document_backend.h"

#include "firebase/store/local_store_engine.h"
#include "orvane/platform/plugin_registry.h"

namespace orvane::platform::firebase {

namespace {

// A DocumentStore bound to one acting user: a fixed one, or whoever is signed
// in at the moment of each call.
class LocalDocumentStore final : public DocumentStore {
public:
    LocalDocumentStore(std::shared_ptr<LocalStoreEngine> engine, std::optional<ActingUser> fixedUser)
        : m_engine(std::move(engine)), m_fixedUser(std::move(fixedUser))
    {
    }

    ActingUser actingUser() const override
    {
        return m_fixedUser ? *m_fixedUser : ActingUser::user(m_engine->signedInUid());
    }

    QCoro::Task<StoreResult<DocumentSnapshot>> getDocument(QString documentPath) override
    {
        // The coroutine holds its own reference because an injected delay can suspend it, and the
        // store may be destroyed meanwhile. After the co_await only locals and parameters are
        // used, not members.
        auto engine = m_engine;
        // Settled before the wait: a sign-in change during an injected delay does not alter who
        // this read runs as.
        const ActingUser user = actingUser();
        auto takeFaultTask = engine->takeFault(StoreOperation::Get, QStringList(documentPath));
        auto fault = co_await takeFaultTask;
        // Success here means go on: either no fault matched, or the one that did carried only a
        // delay.
        if (!fault)
            co_return fault.error();
        co_return engine->readDocument(user, documentPath);
    }

    QCoro::Task<StoreResult<QuerySnapshot>> runQuery(Query query) override
    {
        auto engine = m_engine;
        const ActingUser user = actingUser();
        // A query is matched by its collection path alone, so a fault with the prefix "rooms/a"
        // hits a get of "rooms/a" but not a query on "rooms".
        auto takeFaultTask2 = engine->takeFault(StoreOperation::Query, QStringList(query.collectionPath));
        auto fault = co_await takeFaultTask2;
        if (!fault)
            co_return fault.error();
        co_return engine->readQuery(user, query);
    }

    QCoro::Task<StoreResult<void>> setDocument(QString documentPath, QVariantMap data, bool merge) override
    {
        // Built before the co_await: GCC 12 destroys brace-initialised
        // temporaries of a co_await expression twice.
        WriteOperation operation{WriteOperation::Kind::Set, documentPath, data, merge};
        auto writeTask = write(std::move(operation));
        co_return co_await writeTask;
    }

    QCoro::Task<StoreResult<void>> updateDocument(QString documentPath, QVariantMap fieldPaths) override
    {
        // Built before the co_await: GCC 12 destroys brace-initialised
        // temporaries of a co_await expression twice.
        WriteOperation operation{WriteOperation::Kind::Update, documentPath, fieldPaths, false};
        auto writeTask2 = write(std::move(operation));
        co_return co_await writeTask2;
    }

    QCoro::Task<StoreResult<void>> deleteDocument(QString documentPath) override
    {
        // Built before the co_await: GCC 12 destroys brace-initialised
        // temporaries of a co_await expression twice.
        WriteOperation operation{WriteOperation::Kind::Delete, documentPath, {}, false};
        auto writeTask3 = write(std::move(operation));
        co_return co_await writeTask3;
    }

    QCoro::Task<StoreResult<void>> commitBatch(WriteBatch batch) override
    {
        // Leaves before takeFault, so an empty batch uses up none of a fault's `times`.
        if (batch.isEmpty())
            co_return StoreResult<void>();
        auto engine = m_engine;
        const ActingUser user = actingUser();
        QStringList paths;
        for (const WriteOperation& write : batch.operations())
            paths.append(write.documentPath);
        // Asked once for the whole batch: a fault with `times` 2 drops to 1 even when several of
        // the paths match it.
        auto takeFaultTask3 = engine->takeFault(StoreOperation::Batch, paths);
        auto fault = co_await takeFaultTask3;
        if (!fault)
            co_return fault.error();
        // One engine transaction covers all the operations, so a failure in one leaves none of
        // them stored. The conflict flag can be dropped, as it is set only when read versions are
        // passed.
        co_return engine->commitWrites(user, batch.operations()).result;
    }

    QCoro::Task<StoreResult<QVariant>> runTransaction(TransactionFunction function,
                                                      TransactionOptions options) override
    {
        auto engine = m_engine;
        // The user is read once here and serves all attempts. An injected Aborted fault makes the
        // engine retry: with `times` 1 and two attempts allowed, the function runs twice and the
        // second attempt can commit.
        auto runTransactionTask = engine->runTransaction(actingUser(), std::move(function), options);
        co_return co_await runTransactionTask;
    }

    std::unique_ptr<ListenerRegistration> listenDocument(const QString& documentPath, DocumentListener listener,
                                                         QObject* context) override
    {
        // The caller must keep the registration, since destroying it removes the listener. A read
        // error also ends the listening, after it has been delivered.
        return m_engine->addDocumentListener(actorSource(), documentPath, std::move(listener), context);
    }

    std::unique_ptr<ListenerRegistration> listenQuery(const Query& query, QueryListener listener,
                                                      QObject* context) override
    {
        return m_engine->addQueryListener(actorSource(), query, std::move(listener), context);
    }

private:
    // Common path of set, update and delete, so a fault of kind Write matches all three.
    QCoro::Task<StoreResult<void>> write(WriteOperation operation)
    {
        auto engine = m_engine;
        const ActingUser user = actingUser();
        auto takeFaultTask4 = engine->takeFault(StoreOperation::Write, QStringList(operation.documentPath));
        auto fault = co_await takeFaultTask4;
        if (!fault)
            co_return fault.error();
        co_return engine->commitWrites(user, QList<WriteOperation>{operation}).result;
    }

    // The engine calls the result at each evaluation, possibly after this store is gone, so
    // neither function captures `this`.
    LocalStoreEngine::ActorSource actorSource() const
    {
        if (m_fixedUser)
            return [user = *m_fixedUser] { return user; };
        // Weak because the engine keeps this function in its listener: a shared pointer would form
        // a cycle and the engine would never be destroyed.
        std::weak_ptr<LocalStoreEngine> weak = m_engine;
        return [weak] {
            auto engine = weak.lock();
            return engine ? ActingUser::user(engine->signedInUid()) : ActingUser::signedOut();
        };
    }

    std::shared_ptr<LocalStoreEngine> m_engine;
    // None means the user follows the engine's signed-in uid.
    std::optional<ActingUser> m_fixedUser;
};

} // namespace

StoreResult<std::shared_ptr<LocalDocumentBackend>> LocalDocumentBackend::open(const QString& filePath,
                                                                              std::shared_ptr<StoreClock> clock)
{
    auto engine = LocalStoreEngine::open(filePath, std::move(clock));
    if (!engine)
        return engine.error();
    // The constructor is private, so std::make_shared cannot be used.
    std::shared_ptr<LocalDocumentBackend> backend(new LocalDocumentBackend);
    backend->m_engine = std::move(engine).value();
    return backend;
}

LocalDocumentBackend::~LocalDocumentBackend() = default;

const QString& LocalDocumentBackend::filePath() const
{
    return m_engine->filePath();
}

std::shared_ptr<DocumentStore> LocalDocumentBackend::signedInStore()
{
    return std::make_shared<LocalDocumentStore>(m_engine, std::nullopt);
}

std::shared_ptr<DocumentStore> LocalDocumentBackend::storeActingAs(const ActingUser& user)
{
    return std::make_shared<LocalDocumentStore>(m_engine, user);
}

StoreResult<QStringList> LocalDocumentBackend::documentPathsBelow(const QString& documentPath)
{
    // The document itself is not in the list: for "a/b" the engine returns paths strictly between
    // "a/b/" and "a/b0".
    return m_engine->documentPathsBelow(documentPath);
}

void LocalDocumentBackend::setSignedInUid(const QString& uid)
{
    // An unchanged uid does nothing. Otherwise listeners with a fixed user are evaluated again
    // too, but one whose result has the same versions is not called.
    m_engine->setSignedInUid(uid);
}

QString LocalDocumentBackend::signedInUid() const
{
    return m_engine->signedInUid();
}

void LocalDocumentBackend::injectFault(const StoreFault& fault)
{
    m_engine->injectFault(fault);
}

void LocalDocumentBackend::clearFaults()
{
    m_engine->clearFaults();
}

void LocalDocumentBackend::pollForExternalChanges()
{
    m_engine->pollForExternalChanges();
}

void registerLocalDocumentBackend(const std::shared_ptr<LocalDocumentBackend>& backend)
{
    // This store looks up the uid at each call, so it stays registered across sign-ins and
    // sign-outs.
    PluginRegistry::instance().registerService<DocumentStore>(backend->signedInStore(),
                                                              QStringLiteral("document store"));
    PluginRegistry::instance().registerService<LocalDocumentBackend>(backend,
                                                                     QStringLiteral("local document backend"));
}

} // namespace orvane::platform::firebase
