#pragma once
// The document store: documents at paths of alternating collection and document
// segments ("Users/u1", "Projects/p1/Chats/c1/Messages/m1"), reads, queries,
// writes, atomic batches, transactions and live listeners.
//
// One DocumentStore object acts for one ActingUser; the store's access rules are
// checked for that user on every read and write (the caller is not trusted).
// Every operation completes on the thread that owns the store (the UI thread);
// none throws: failures come back as StoreError with the store's codes.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "orvane/platform/export.h"
#include "orvane/platform/firebase/acting_user.h"
#include "orvane/platform/firebase/document_query.h"
#include "orvane/platform/firebase/document_snapshot.h"
#include "orvane/platform/firebase/field_value.h"
#include "orvane/platform/firebase/store_error.h"
#include "orvane/platform/firebase/write_batch.h"

namespace orvane::platform::firebase {

// The reads and buffered writes of one transaction attempt. Reads come first;
// the writes are applied when the transaction function returns successfully,
// and only when no document read in the attempt was written meanwhile.
class ORVANE_PLATFORM_EXPORT Transaction {
public:
    virtual ~Transaction() = default;
    virtual QCoro::Task<StoreResult<DocumentSnapshot>> get(QString documentPath) = 0;
    virtual void set(const QString& documentPath, const QVariantMap& data, bool merge = false) = 0;
    virtual void update(const QString& documentPath, const QVariantMap& fieldPaths) = 0;
    virtual void remove(const QString& documentPath) = 0;
};

// Runs one attempt. Returning an error ends the transaction with that error and
// nothing written; returning a value commits the attempt's writes.
using TransactionFunction = std::function<QCoro::Task<StoreResult<QVariant>>(Transaction& transaction)>;

struct TransactionOptions {
    // Attempts before the transaction fails with "aborted".
    int maxAttempts = 5;
    // Zero means no limit; otherwise an attempt that would commit after this
    // much time since the start fails with "deadline-exceeded".
    std::chrono::milliseconds timeout{0};
};

// Listening ends when the registration is destroyed or removed; no callback
// runs after that.
class ORVANE_PLATFORM_EXPORT ListenerRegistration {
public:
    virtual ~ListenerRegistration() = default;
    virtual void remove() = 0;
};

// A listener first gets the current state, then one call per change. An error
// (for example "permission-denied") is the last call the listener gets.
using DocumentListener = std::function<void(const StoreResult<DocumentSnapshot>& event)>;
using QueryListener = std::function<void(const StoreResult<QuerySnapshot>& event)>;

class ORVANE_PLATFORM_EXPORT DocumentStore {
public:
    virtual ~DocumentStore() = default;

    // Whom the operations of this object act for, as of now.
    virtual ActingUser actingUser() const = 0;

    // A snapshot with exists false when the document is missing.
    virtual QCoro::Task<StoreResult<DocumentSnapshot>> getDocument(QString documentPath) = 0;
    virtual QCoro::Task<StoreResult<QuerySnapshot>> runQuery(Query query) = 0;

    // A full set replaces the document; a merging set changes only the given fields.
    virtual QCoro::Task<StoreResult<void>> setDocument(QString documentPath, QVariantMap data, bool merge = false) = 0;
    // Keys are field paths; "not-found" when the document does not exist.
    virtual QCoro::Task<StoreResult<void>> updateDocument(QString documentPath, QVariantMap fieldPaths) = 0;
    // Deleting a missing document succeeds. Sub-collections are not touched.
    virtual QCoro::Task<StoreResult<void>> deleteDocument(QString documentPath) = 0;
    // All writes or none; an empty batch succeeds without writing.
    virtual QCoro::Task<StoreResult<void>> commitBatch(WriteBatch batch) = 0;
    // Runs `function` until an attempt commits without conflict, at most
    // options.maxAttempts times. Commits are serialised by the store: an attempt
    // commits only when no document it read has been written since.
    virtual QCoro::Task<StoreResult<QVariant>> runTransaction(TransactionFunction function,
                                                              TransactionOptions options = {}) = 0;

    // Events reach the listener only while `context` (when given) is alive.
    [[nodiscard]] virtual std::unique_ptr<ListenerRegistration>
    listenDocument(const QString& documentPath, DocumentListener listener, QObject* context = nullptr) = 0;
    [[nodiscard]] virtual std::unique_ptr<ListenerRegistration>
    listenQuery(const Query& query, QueryListener listener, QObject* context = nullptr) = 0;
};

// Path helpers shared by callers and the store.
// "Users" + "u1" -> "Users/u1".
ORVANE_PLATFORM_EXPORT QString documentPathOf(const QString& collectionPath, const QString& documentId);

} // namespace orvane::platform::firebase
