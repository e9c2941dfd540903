#include "firebase/firestore/cloud_document_library.h"

#include "orvane/platform/on_demand_library.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QtDebug>

namespace orvane::platform::firebase {

namespace {

// Listening ends before its one event when removed first.
class RefusedListenerRegistration final : public ListenerRegistration {
public:
    // The flag is shared with the queued event, so either side may be destroyed first. It is a
    // plain bool, so removal and delivery are meant for the same thread.
    explicit RefusedListenerRegistration(std::shared_ptr<bool> live) : m_live(std::move(live)) {}
    // Dropping the registration counts as removing it, so a caller that wants the event has to
    // hold on to it.
    ~RefusedListenerRegistration() override { remove(); }
    void remove() override { *m_live = false; }

private:
    std::shared_ptr<bool> m_live;
};

// The listener's first and last event is `error`, delivered from the event
// loop of `context` (else the application's) as a store's events are.
template <class Listener>
std::unique_ptr<ListenerRegistration> refuseListener(Listener listener, QObject* context, const StoreError& error)
{
    auto live = std::make_shared<bool>(true);
    // A null QPointer alone cannot tell "no context was given" from "the context is gone"; only
    // the second must stop the event.
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    // Captures copies of the listener and the error, since it may run after the store has been
    // destroyed.
    auto deliver = [live, listener = std::move(listener), error, hasContext, guard] {
        if (!*live || (hasContext && !guard))
            return;
        *live = false;
        listener(error);
    };
    QObject* target = context ? context : QCoreApplication::instance();
    // Queued even on the same thread, so the caller has its registration before the listener runs.
    // With neither a context nor an application object there is no target to queue on, and the
    // listener is called at once, before this function returns.
    if (target)
        QMetaObject::invokeMethod(target, std::move(deliver), Qt::QueuedConnection);
    else
        deliver();
    return std::make_unique<RefusedListenerRegistration>(live);
}

// The store registered when the cloud store's library cannot be loaded: it
// reaches nothing, and says why on every call.
class UnavailableDocumentStore final : public DocumentStore {
public:
    // The error is built once, with the reason for the failed load in its message, and reused for
    // every call.
    explicit UnavailableDocumentStore(QString message) : m_error{StoreErrorCode::Unavailable, std::move(message)} {}

    // Without a backend there is no user to act for.
    ActingUser actingUser() const override { return ActingUser::signedOut(); }

    QCoro::Task<StoreResult<DocumentSnapshot>> getDocument(QString) override
    {
        return failWith<DocumentSnapshot>(m_error);
    }
    QCoro::Task<StoreResult<QuerySnapshot>> runQuery(Query) override { return failWith<QuerySnapshot>(m_error); }
    QCoro::Task<StoreResult<void>> setDocument(QString, QVariantMap, bool) override { return failWith<void>(m_error); }
    QCoro::Task<StoreResult<void>> updateDocument(QString, QVariantMap) override { return failWith<void>(m_error); }
    QCoro::Task<StoreResult<void>> deleteDocument(QString) override { return failWith<void>(m_error); }
    QCoro::Task<StoreResult<void>> commitBatch(WriteBatch) override { return failWith<void>(m_error); }
    // The transaction function is never called; the error comes back without a single attempt.
    QCoro::Task<StoreResult<QVariant>> runTransaction(TransactionFunction, TransactionOptions) override
    {
        return failWith<QVariant>(m_error);
    }
    std::unique_ptr<ListenerRegistration> listenDocument(const QString&, DocumentListener listener,
                                                         QObject* context) override
    {
        return refuseListener(std::move(listener), context, m_error);
    }
    std::unique_ptr<ListenerRegistration> listenQuery(const Query&, QueryListener listener,
                                                      QObject* context) override
    {
        return refuseListener(std::move(listener), context, m_error);
    }

private:
    // The task holds its own copy of the error, so it may outlive the store.
    template <class T>
    static QCoro::Task<StoreResult<T>> failWith(StoreError error)
    {
        co_return error;
    }

    const StoreError m_error;
};

} // namespace

std::shared_ptr<DocumentStore> createCloudDocumentStoreFrom(const char* libraryName, CloudDocumentStoreConfig config)
{
    CloudDocumentStoreFactory* factory = nullptr;
    try {
        // The entry point is a function without arguments that returns the factory; the trailing
        // parentheses call it. The factory itself runs only after the try block.
        factory = OnDemandLibrary::entry<CloudDocumentStoreFactory*()>(libraryName, cloudDocumentLibraryEntry)();
    } catch (const OnDemandLibraryError& error) {
        // what() is a narrow string, decoded here in the system's local encoding.
        const QString reason = QString::fromLocal8Bit(error.what());
        qWarning().noquote() << "The cloud document store is unavailable:" << reason;
        return std::make_shared<UnavailableDocumentStore>(
            QStringLiteral("The cloud document store is unavailable. %1").arg(reason));
    }
    // Outside the try block, so an exception thrown while building the store goes to the caller
    // and is not taken for a missing library.
    return factory(std::move(config));
}

std::shared_ptr<DocumentStore> createCloudDocumentStore(CloudDocumentStoreConfig config)
{
    return createCloudDocumentStoreFrom(cloudDocumentLibraryName, std::move(config));
}

} // namespace orvane::platform::firebase
