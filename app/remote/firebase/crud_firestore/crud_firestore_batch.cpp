// Batches of sets, recursive deletes following the table of known
// sub-collections, deletes by field, and the two conditional writes.

#include "remote/firebase/crud_firestore/crud_firestore.h"

#include "infra/app_constant/app_constant.h"
#include "infra/clock/app_clock.h"

#include <QDebug>

using namespace orvane::platform::firebase;

namespace {

// Both conditional writes share these limits, so a change here alters how long and how often each
// of them may try.
TransactionOptions conditionalWriteOptions()
{
    TransactionOptions options;
    options.maxAttempts = CRUDFirestore::conditionalWriteAttempts;
    options.timeout = CRUDFirestore::conditionalWriteTimeout;
    return options;
}

// Stored and new data both go through here, so a document without a sha compares equal to one
// whose sha is empty.
QString shaOf(const QVariantMap& data)
{
    return data.value(QStringLiteral("sha")).toString(); // absent: the empty text
}

} // namespace

// The segments must start at the root collection: an even count names a document, and two or four
// are looked up here. Deeper documents, such as a chat message with six segments, get an empty
// list, which ends the recursion of deleteDocumentRecursively.
QStringList CRUDFirestore::knownSubcollections(const QStringList& segments)
{
    if (segments.size() == 2 && segments.at(0) == AppConstant::projectsCollection)
        return AppConstant::knownProjectSubcollectionNames();
    if (segments.size() != 4)
        return {};
    if (segments.at(0) == AppConstant::projectsCollection && segments.at(2) == AppConstant::chatsCollection)
        return {AppConstant::chatMessagesCollection};
    // Drops the document id to get the path of the collection around it: a/b/c/d becomes a/b/c,
    // which is compared as one text with the constants.
    const QString collection = segments.mid(0, 3).join(QLatin1Char('/'));
    if (collection == AppConstant::roadmapFeedbackCollection)
        return {AppConstant::roadmapCommentsCollection};
    if (collection == AppConstant::supportTicketsCollection)
        return {AppConstant::supportMessagesCollection};
    return {};
}

QCoro::Task<bool> CRUDFirestore::commitBatch(WriteBatch batch)
{
    auto documents = store(QStringLiteral("commitBatch"));
    if (!documents)
        co_return false;
    auto committing = documents->commitBatch(std::move(batch));
    const StoreResult<void> committed = co_await committing;
    if (!committed)
        print(QStringLiteral("commitBatch"), committed.error().toString());
    co_return bool(committed);
}

// An empty list succeeds without asking for a store. Otherwise all sets go into one batch, which
// is sent at most twice.
QCoro::Task<bool> CRUDFirestore::commitDocumentSets(QString collectionPath, QList<FirestoreDocumentSet> sets)
{
    if (sets.isEmpty())
        co_return true;
    auto documents = store(QStringLiteral("commitDocumentSets"));
    if (!documents)
        co_return false;
    for (int attempt = 1;; ++attempt) {
        // Built anew for each attempt from the untouched list, so the second try writes the same
        // data to the same paths.
        WriteBatch batch;
        for (const FirestoreDocumentSet& set : std::as_const(sets))
            batch.set(documentPathOf(collectionPath, set.first), set.second);
        auto commitBatchTask = documents->commitBatch(batch);
        auto committed = co_await commitBatchTask;
        if (committed)
            co_return true;
        // Only a missed deadline on the first attempt is retried, after a pause. A second one, or
        // any other error at once, is printed and returns false.
        if (committed.error().code == StoreErrorCode::DeadlineExceeded && attempt == 1) {
            auto delayTask = AppClock::instance().delay(batchRetryPause);
            co_await delayTask;
            continue;
        }
        print(QStringLiteral("commitDocumentSets"), committed.error().toString());
        co_return false;
    }
}

// Subcollections go first, because Firestore does not remove them together with their parent
// document. Both recursive functions take their arguments by value, so the store and the path stay
// alive while the coroutine is suspended.
QCoro::Task<StoreResult<void>> CRUDFirestore::deleteDocumentRecursively(std::shared_ptr<DocumentStore> documents,
                                                                        QString documentPath)
{
    for (const QString& name : knownSubcollections(documentPath.split(QLatin1Char('/')))) {
        auto deleteCollectionRecursivelyTask = deleteCollectionRecursively(documents, documentPath + QLatin1Char('/') + name);
        auto deleted = co_await deleteCollectionRecursivelyTask;
        // A failed subcollection is printed and the loop goes on; the result returned below is
        // that of the document's own delete.
        if (!deleted)
            print(QStringLiteral("_deleteDocumentRecursively(") + name + QLatin1Char(')'), deleted.error().toString());
    }
    auto deleteDocumentTask = documents->deleteDocument(documentPath);
    co_return co_await deleteDocumentTask;
}

// Calls deleteDocumentRecursively for each document, which calls back here for the known
// subcollections below it. Documents are removed one by one, so those deleted before an error stay
// deleted.
QCoro::Task<StoreResult<void>> CRUDFirestore::deleteCollectionRecursively(std::shared_ptr<DocumentStore> documents,
                                                                          QString collectionPath)
{
    for (;;) {
        // No cursor is needed: deleted documents leave the query, so its first page always holds
        // what remains. A collection that fits in one page takes two queries, the second finding
        // it empty.
        auto runQueryTask = documents->runQuery(Query(collectionPath).limitTo(deletePageSize));
        auto page = co_await runQueryTask;
        if (!page)
            co_return page.error();
        if (page.value().documents.isEmpty())
            co_return StoreResult<void>();
        for (const DocumentSnapshot& document : std::as_const(page.value().documents)) {
            auto deleteDocumentRecursivelyTask = deleteDocumentRecursively(documents, document.path);
            auto deleted = co_await deleteDocumentRecursivelyTask;
            // Leaving on the first failure also keeps the outer loop from reading the same
            // undeletable document again and again.
            if (!deleted)
                co_return deleted;
        }
    }
}

QCoro::Task<bool> CRUDFirestore::deleteDocument(QString collectionPath, QString documentId)
{
    auto documents = store(QStringLiteral("deleteDocument"));
    if (!documents)
        co_return false;
    auto deleteDocumentRecursivelyTask2 = deleteDocumentRecursively(documents, documentPathOf(collectionPath, documentId));
    auto deleted = co_await deleteDocumentRecursivelyTask2;
    if (!deleted) {
        print(QStringLiteral("deleteDocument"), deleted.error().toString());
        co_return false;
    }
    co_return true;
}

// A collection that is already empty counts as success, as its first page ends the recursive
// delete without an error.
QCoro::Task<bool> CRUDFirestore::deleteCollectionDocuments(QString collectionPath)
{
    auto documents = store(QStringLiteral("deleteCollectionDocuments"));
    if (!documents)
        co_return false;
    auto deleteCollectionRecursivelyTask2 = deleteCollectionRecursively(documents, collectionPath);
    auto deleted = co_await deleteCollectionRecursivelyTask2;
    if (!deleted) {
        print(QStringLiteral("deleteCollectionDocuments"), deleted.error().toString());
        co_return false;
    }
    co_return true;
}

// Removes the matching documents only; unlike deleteDocument it does not visit their
// subcollections. Finding no match returns true.
QCoro::Task<bool> CRUDFirestore::deleteDocumentsWhere(QString collectionPath, QString field, QVariant value)
{
    auto documents = store(QStringLiteral("deleteDocumentsWhere"));
    if (!documents)
        co_return false;
    // Each round commits one page as its own batch and queries again from the start. After a
    // failure the pages committed earlier stay deleted, and a repeated call carries on with the
    // rest.
    for (;;) {
        Query query(collectionPath);
        query.where(field, FilterOperator::Equal, value).limitTo(deletePageSize);
        auto runQueryTask2 = documents->runQuery(query);
        auto page = co_await runQueryTask2;
        if (!page) {
            print(QStringLiteral("deleteDocumentsWhere"), page.error().toString());
            co_return false;
        }
        if (page.value().documents.isEmpty())
            co_return true;
        WriteBatch batch;
        for (const DocumentSnapshot& document : std::as_const(page.value().documents))
            batch.remove(document.path);
        auto commitBatchTask2 = documents->commitBatch(batch);
        auto committed = co_await commitBatchTask2;
        if (!committed) {
            print(QStringLiteral("deleteDocumentsWhere"), committed.error().toString());
            co_return false;
        }
    }
}

// Compare and set on the "sha" field: the check and the write run in one transaction, so no other
// write can slip in between them. A conflict is an ordinary outcome and prints nothing, while
// failed stands for a missing store or a transaction error.
QCoro::Task<FirestoreCasOutcome> CRUDFirestore::setDocumentIfShaMatches(QString collectionPath, QVariantMap data,
                                                                        QString documentId,
                                                                        std::optional<QString> expectedSha)
{
    auto documents = store(QStringLiteral("setDocumentIfShaMatches"));
    if (!documents)
        co_return FirestoreCasOutcome::failed;
    const QString path = documentPathOf(collectionPath, documentId);
    // Named before the co_await: GCC 12 destroys a lambda temporary of a
    // co_await expression twice.
    TransactionFunction attempt = [path, data,
                                   expectedSha](Transaction& transaction) -> QCoro::Task<StoreResult<QVariant>> {
        // Read through the transaction, not the store, so that the sha check belongs to the same
        // transaction as the write. The function may run more than once, so it works on its own
        // copies and leaves them unchanged.
        auto getTask = transaction.get(path);
        auto current = co_await getTask;
        if (!current)
            co_return current.error();
        const QString newSha = shaOf(data);
        // A missing document has nothing to protect and is written whatever sha was expected.
        if (current.value().exists) {
            // With "a1" stored and "b2" new, expecting "a1" saves, while expecting "c3", an empty
            // text or nothing is a conflict. With "a1" new as well, the write goes through
            // whatever was expected.
            const QString currentSha = shaOf(current.value().data);
            // Storing the same state again is always allowed.
            if (currentSha != newSha
                && (!expectedSha || expectedSha->isEmpty() || *expectedSha != currentSha))
                co_return QVariant(int(FirestoreCasOutcome::conflict));
        }
        transaction.set(path, data);
        // The transaction carries a QVariant, so the outcome travels as an int and is cast back
        // after the run.
        co_return QVariant(int(FirestoreCasOutcome::saved));
    };
    auto runTransactionTask = documents->runTransaction(std::move(attempt), conditionalWriteOptions());
    auto outcome = co_await runTransactionTask;
    if (!outcome) {
        print(QStringLiteral("setDocumentIfShaMatches"), outcome.error().toString());
        co_return FirestoreCasOutcome::failed;
    }
    co_return FirestoreCasOutcome(outcome.value().toInt());
}

// Works like setDocumentIfShaMatches but checks existence alone: a document already stored under
// this id is left as it is and reported as alreadyExists. The collection is fixed, so the caller
// chooses only the id.
QCoro::Task<FirestoreCreateOutcome> CRUDFirestore::createSubcollectionDocumentIfAbsent(QVariantMap data,
                                                                                       QString feedbackId)
{
    auto documents = store(QStringLiteral("createSubcollectionDocumentIfAbsent"));
    if (!documents)
        co_return FirestoreCreateOutcome::failed;
    const QString path = documentPathOf(AppConstant::aiFeedbackCollection, feedbackId);
    TransactionFunction attempt = [path, data](Transaction& transaction) -> QCoro::Task<StoreResult<QVariant>> {
        auto getTask2 = transaction.get(path);
        auto current = co_await getTask2;
        if (!current)
            co_return current.error();
        if (current.value().exists)
            co_return QVariant(int(FirestoreCreateOutcome::alreadyExists));
        transaction.set(path, data);
        co_return QVariant(int(FirestoreCreateOutcome::created));
    };
    auto runTransactionTask2 = documents->runTransaction(std::move(attempt), conditionalWriteOptions());
    auto outcome = co_await runTransactionTask2;
    if (!outcome) {
        print(QStringLiteral("createSubcollectionDocumentIfAbsent"), outcome.error().toString());
        co_return FirestoreCreateOutcome::failed;
    }
    co_return FirestoreCreateOutcome(outcome.value().toInt());
}
