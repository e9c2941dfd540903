/*
 * Turns application calls into document paths and queries for the registered DocumentStore, and
 * turns its answers into plain maps, lists, pages or live callbacks. The one-shot coroutines look
 * the store up, await a single request or a series of them, print a failure under the operation's
 * name and return a failure value. Reads of one document mostly meet in readAs, paged queries in
 * runPage and list streams in listenList, so those three decide how errors, empty results and
 * cursors behave. Streams go through streamStore and forwardEvents, which hand errors to the
 * caller's callback instead. Nothing is kept between calls; a paged caller carries the position
 * itself by passing back the page's last document.
 */
#include "remote/firebase/crud_firestore/crud_firestore.h"

#include "orvane/platform/plugin_registry.h"
#include "infra/app_constant/app_constant.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QSet>

using namespace orvane::platform::firebase;

namespace {

// The text the name-prefix search ends at: the prefix followed by U+F8FF, so
// the range holds the keys that begin with the prefix and go on with
// characters not above U+F8FF.
const QChar prefixRangeEnd(char16_t(0xF8FF));

// Maps the app's query types to the store's operators. There is no default label, so a compiler
// that warns about unhandled enumerators can point here when QueryType grows; a value that matches
// no case falls through to Equal. No case yields ArrayContains, which is why the member queries
// further down name that operator directly.
FilterOperator filterOperator(QueryType type)
{
    switch (type) {
    case QueryType::isEqualTo:
        return FilterOperator::Equal;
    case QueryType::isNotEqualTo:
        return FilterOperator::NotEqual;
    case QueryType::isGreaterThanOrEqualTo:
        return FilterOperator::GreaterOrEqual;
    case QueryType::isLessThanOrEqualTo:
        return FilterOperator::LessOrEqual;
    case QueryType::whereIn:
        return FilterOperator::In;
    case QueryType::arrayContainsAny:
        return FilterOperator::ArrayContainsAny;
    }
    return FilterOperator::Equal;
}

// Conditions are added in list order, and an empty list leaves a query over the whole collection.
// Ordering, limit and cursor are left to the callers.
Query conditionsQuery(const QString& collectionPath, const QList<QueryCondition>& conditions)
{
    Query query(collectionPath);
    for (const QueryCondition& condition : conditions)
        query.where(condition.field, filterOperator(condition.queryType), condition.value);
    return query;
}

// Gives the map its document's id under "uid". A map that already holds it
// (as the app's own documents do) is left as it is, so a shared map is not
// copied for it.
void setUid(QVariantMap& map, const QString& id)
{
    static const QString key = QStringLiteral("uid");
    const auto found = map.constFind(key);
    // The type is checked as well as the text, because QVariant converts on toString: a stored
    // number 5 in a document with id "5" would compare equal, yet must be replaced so that readers
    // find a string under "uid".
    if (found != map.cend() && found->typeId() == QMetaType::QString && found->toString() == id)
        return;
    // Overwrites a differing "uid" from the stored data, so the document id wins. On a map that
    // shares its data with another, this insert makes the copy, and the other map stays unchanged.
    map.insert(key, id);
}

// Keeps the snapshot's order and leaves the snapshot itself untouched, which the stream listeners
// need because they receive it as const.
QList<QVariantMap> readDocuments(const QuerySnapshot& snapshot)
{
    QList<QVariantMap> documents;
    documents.reserve(snapshot.documents.size());
    for (const DocumentSnapshot& document : snapshot.documents)
        documents.append(readDocumentMap(document));
    return documents;
}

// The same from a snapshot no one reads afterwards: each map is taken over
// rather than copied to add its id.
QList<QVariantMap> takeDocuments(QuerySnapshot&& snapshot)
{
    QList<QVariantMap> documents;
    documents.reserve(snapshot.documents.size());
    // The loop variable is a non-const reference so that the data can be moved out. Afterwards the
    // snapshot's maps must not be read, so anything still needed from them has to be copied before
    // this call.
    for (DocumentSnapshot& document : snapshot.documents) {
        QVariantMap map = std::move(document.data);
        setUid(map, document.id);
        documents.append(std::move(map));
    }
    return documents;
}

// The one error used when the registry has no store, so one-shot calls print the same text that
// streams hand to their error callback.
StoreError noStore()
{
    return StoreError{StoreErrorCode::Unavailable, QStringLiteral("No document store is registered.")};
}

// A store listener that hands errors to `onError` (when given) and each
// snapshot, converted by `onSnapshot`, to the stream's callback.
template <class Snapshot, class OnSnapshot>
std::function<void(const StoreResult<Snapshot>&)> forwardEvents(OnSnapshot onSnapshot,
                                                                CRUDFirestore::ErrorCallback onError)
{
    // Both callables are moved into the returned listener, which therefore owns them after the
    // stream function has returned. Whatever they capture by reference has to outlive the
    // subscription.
    return [onSnapshot = std::move(onSnapshot), onError = std::move(onError)](const StoreResult<Snapshot>& event) {
        // An event carries either an error or a snapshot. An error ends the handling of this event
        // only and is not printed here, so a stream started without `onError` drops it silently.
        if (!event) {
            if (onError)
                onError(event.error());
            return;
        }
        onSnapshot(event.value());
    };
}

} // namespace

QVariantMap readDocumentMap(const DocumentSnapshot& snapshot)
{
    // Starts as a copy that shares its data with the snapshot; adding the id then changes the copy
    // alone, so the snapshot can still serve as a cursor or be read again.
    QVariantMap document = snapshot.data;
    setUid(document, snapshot.id);
    return document;
}

// Returns null when no store is registered, and callers must check for that before use. An empty
// operation name suppresses the printed line, for a caller that reports the failure itself. The
// returned shared pointer sits in the calling coroutine's frame and so keeps the store alive while
// a request is pending.
std::shared_ptr<DocumentStore> CRUDFirestore::store(const QString& operation)
{
    auto found = orvane::platform::PluginRegistry::instance().service<DocumentStore>();
    if (!found && !operation.isEmpty())
        print(operation, noStore().toString());
    return found;
}

void CRUDFirestore::print(const QString& operation, const QString& error)
{
    // noquote keeps QDebug from wrapping the message in quotation marks and escaping its
    // characters.
    qCWarning(lcRemote).noquote() << QStringLiteral("CRUDFirestore.") + operation + QStringLiteral(": ") + error;
}

// Reads and writes -------------------------------------------------------------

QCoro::Task<std::optional<QString>> CRUDFirestore::setDocument(QString collectionPath, QVariantMap data,
                                                               QString documentId, bool isMerge)
{
    auto documents = store(QStringLiteral("setDocument"));
    if (!documents)
        co_return std::nullopt;
    auto setDocumentTask = documents->setDocument(documentPathOf(collectionPath, documentId), data, isMerge);
    auto written = co_await setDocumentTask;
    if (!written) {
        print(QStringLiteral("setDocument"), written.error().toString());
        co_return std::nullopt;
    }
    co_return documentId;
}

QCoro::Task<bool> CRUDFirestore::updateDocument(QString collectionPath, QVariantMap data, QString documentId)
{
    auto documents = store(QStringLiteral("updateDocument"));
    if (!documents)
        co_return false;
    auto updateDocumentTask = documents->updateDocument(documentPathOf(collectionPath, documentId), data);
    auto written = co_await updateDocumentTask;
    if (!written) {
        print(QStringLiteral("updateDocument"), written.error().toString());
        co_return false;
    }
    co_return true;
}

// The shared read behind readDocument, getDocument and both feedback reads. `operation` is the
// public caller's name, so the printed line points to the call that failed. A failure sets `error`
// and leaves `status` at its initial value; a missing document sets `status` alone and prints
// nothing.
QCoro::Task<FirestoreDocumentRead> CRUDFirestore::readAs(QString operation, QString collectionPath,
                                                          QString documentId)
{
    FirestoreDocumentRead read;
    // The empty name keeps store() quiet. The error is needed in the outcome too, so it is filled
    // in and printed below; passing the operation here would print it twice.
    auto documents = store(QString());
    if (!documents) {
        read.error = noStore();
        print(operation, read.error->toString());
        co_return read;
    }
    auto getDocumentTask = documents->getDocument(documentPathOf(collectionPath, documentId));
    auto snapshot = co_await getDocumentTask;
    if (!snapshot) {
        read.error = snapshot.error();
        print(operation, snapshot.error().toString());
        co_return read;
    }
    // The request succeeded, but there is no such document. This must be tested before the data is
    // converted, since readDocumentMap would add "uid" and make a missing document look like one
    // with content.
    if (!snapshot.value().exists) {
        read.status = FirestoreDocumentRead::Status::missing;
        co_return read;
    }
    read.status = FirestoreDocumentRead::Status::exists;
    read.document = readDocumentMap(snapshot.value());
    co_return read;
}

QCoro::Task<FirestoreDocumentRead> CRUDFirestore::readDocument(QString collectionPath, QString documentId)
{
    auto readAsTask = readAs(QStringLiteral("readDocument"), collectionPath, documentId);
    co_return co_await readAsTask;
}

QCoro::Task<std::optional<QVariantMap>> CRUDFirestore::getDocument(QString collectionPath, QString documentId)
{
    auto readAsTask2 = readAs(QStringLiteral("getDocument"), collectionPath, documentId);
    const FirestoreDocumentRead read = co_await readAsTask2;
    // A failed read has already been printed by readAs, so nothing is reported here. Callers that
    // must react differently to a missing document and a failure need readDocument.
    if (!read.exists())
        co_return std::nullopt;
    co_return read.document;
}

// An empty collection gives an empty list, while none means that the store was absent or the query
// failed. The paged reads differ: there an empty result is none as well.
QCoro::Task<std::optional<QList<QVariantMap>>> CRUDFirestore::getDocuments(QString collectionPath)
{
    auto documents = store(QStringLiteral("getDocuments"));
    if (!documents)
        co_return std::nullopt;
    auto runQueryTask = documents->runQuery(Query(collectionPath));
    auto result = co_await runQueryTask;
    if (!result) {
        print(QStringLiteral("getDocuments"), result.error().toString());
        co_return std::nullopt;
    }
    co_return readDocuments(result.value());
}

QCoro::Task<std::optional<QList<QVariantMap>>> CRUDFirestore::getDocumentsWhere(QString collectionPath,
                                                                                QString field, QVariant value,
                                                                                WhereOptions options)
{
    auto documents = store(QStringLiteral("getDocumentsWhere"));
    if (!documents)
        co_return std::nullopt;
    Query query(collectionPath);
    query.where(field, FilterOperator::Equal, value);
    // Without an order field the query names no order, and `isDescending` then has no effect. The
    // limit applies independently of the ordering.
    if (!options.orderByField.isEmpty())
        query.orderBy(options.orderByField, options.isDescending);
    if (options.limit)
        query.limitTo(*options.limit);
    auto runQueryTask2 = documents->runQuery(query);
    auto result = co_await runQueryTask2;
    if (!result) {
        print(QStringLiteral("getDocumentsWhere"), result.error().toString());
        co_return std::nullopt;
    }
    co_return readDocuments(result.value());
}

// The common end of the paged reads: the caller supplies filters, ordering and cursor, and this
// adds the limit and packs the result. None stands for a missing store, a failed query and an
// empty page alike; only the first two are printed.
QCoro::Task<std::optional<FirestorePageResult>> CRUDFirestore::runPage(QString operation, Query query, int pageSize)
{
    auto documents = store(operation);
    if (!documents)
        co_return std::nullopt;
    query.limitTo(pageSize);
    auto runQueryTask3 = documents->runQuery(query);
    auto result = co_await runQueryTask3;
    if (!result) {
        print(operation, result.error().toString());
        co_return std::nullopt;
    }
    // Besides ending the paging, this guards last() below, which must not be called on an empty
    // list.
    if (result.value().documents.isEmpty())
        co_return std::nullopt;
    FirestorePageResult page;
    // Has to be copied before takeDocuments moves the maps out of the result. The cursor therefore
    // keeps the document as the store returned it, without an added "uid".
    page.lastDocument = result.value().documents.last();
    // A full page is taken as a sign of more. With a page size of 10, 7 documents give false and
    // 10 give true, even if there is no eleventh; the next call then finds nothing and returns
    // none, so callers must accept that as the end.
    page.hasMore = result.value().documents.size() >= pageSize;
    page.documents = takeDocuments(std::move(result).value());
    co_return page;
}

QCoro::Task<std::optional<FirestorePageResult>> CRUDFirestore::getDocumentsConditionsPage(
    QString collectionPath, QList<QueryCondition> conditions, int pageSize, PageOptions options)
{
    Query query = conditionsQuery(collectionPath, conditions);
    // The list of orderings takes precedence, and its first entry is the primary sort key. The
    // single field is looked at only when the list is empty, and it sorts descending; an ascending
    // page has to be asked for through the list.
    if (!options.orderings.isEmpty()) {
        for (const QueryDescending& ordering : options.orderings)
            query.orderBy(ordering.orderByField, ordering.isDescending);
    } else if (!options.orderByField.isEmpty()) {
        query.orderBy(options.orderByField, true);
    }
    // The cursor is the `lastDocument` of the preceding page. It continues that page only if the
    // conditions and orderings are the same as in the call that produced it.
    if (options.startAfter)
        query.startAfter(*options.startAfter);
    auto runPageTask = runPage(QStringLiteral("getDocumentsConditionsPage"), query, pageSize);
    co_return co_await runPageTask;
}

// Pages through the support tickets, most recently updated first; no cursor means the first page.
QCoro::Task<std::optional<FirestorePageResult>> CRUDFirestore::getDocumentsPage(std::optional<DocumentSnapshot> cursor)
{
    Query query(AppConstant::supportTicketsCollection);
    query.orderBy(QStringLiteral("updatedAt"), true);
    if (cursor)
        query.startAfter(*cursor);
    auto runPageTask2 = runPage(QStringLiteral("getDocumentsPage"), query, AppConstant::pageSizeLedgerAndTickets);
    co_return co_await runPageTask2;
}

QCoro::Task<std::optional<FirestorePageResult>> CRUDFirestore::searchMemberProjectsByNamePage(
    QString userId, QString namePrefix, std::optional<DocumentSnapshot> cursor)
{
    // Filters by membership and by a range on "nameSortKey". For the prefix "ab" the range runs
    // from "ab" to "ab" plus U+F8FF, so "abacus" is inside and "ac" is not. The prefix is used as
    // passed, without trimming or case folding, so it has to be in the form in which the sort keys
    // are stored.
    Query query(AppConstant::projectsCollection);
    query.where(AppConstant::fieldMemberUids, FilterOperator::ArrayContains, userId)
        .orderBy(QStringLiteral("nameSortKey"))
        .startAt({namePrefix})
        .endAt({namePrefix + prefixRangeEnd});
    if (cursor)
        query.startAfter(*cursor); // continues after the cursor instead of at the prefix
    auto runSearchPageTask = runPage(QStringLiteral("searchMemberProjectsByNamePage"), query, memberProjectsPageSize);
    co_return co_await runSearchPageTask;
}

QCoro::Task<std::optional<FirestorePageResult>> CRUDFirestore::getMemberProjectsRecentPage(
    QString userId, std::optional<DocumentSnapshot> cursor)
{
    Query query(AppConstant::projectsCollection);
    query.where(AppConstant::fieldMemberUids, FilterOperator::ArrayContains, userId)
        .orderBy(QStringLiteral("updatedAt"), true);
    if (cursor)
        query.startAfter(*cursor);
    auto runPageTask3 = runPage(QStringLiteral("getMemberProjectsRecentPage"), query, memberProjectsPageSize);
    co_return co_await runPageTask3;
}

// Returns an empty list for no ids, for a missing store and for a failed query, so a caller cannot
// tell these apart from the value. Ids without a document simply add nothing, which means the
// result may be shorter than the input and must not be matched to it by position.
QCoro::Task<QList<QVariantMap>> CRUDFirestore::getProjectDocumentsByIds(QStringList projectIds)
{
    if (projectIds.isEmpty())
        co_return QList<QVariantMap>();
    // Done before splitting: the same id in two chunks would otherwise bring its document back
    // twice.
    projectIds.removeDuplicates(); // keeps the first occurrence
    auto documents = store(QStringLiteral("getProjectDocumentsByIds"));
    if (!documents)
        co_return QList<QVariantMap>();
    QList<QVariantMap> found;
    // Splits the ids to keep within projectIdsPerQuery for one query. With 65 ids, `start` takes
    // 0, 30 and 60, and mid() returns 30, 30 and the remaining 5. The queries run one after the
    // other.
    for (qsizetype start = 0; start < projectIds.size(); start += projectIdsPerQuery) {
        Query query(AppConstant::projectsCollection);
        query.whereDocumentIdIn(projectIds.mid(start, projectIdsPerQuery));
        auto runQueryTask4 = documents->runQuery(query);
        auto chunk = co_await runQueryTask4;
        if (!chunk) {
            print(QStringLiteral("getProjectDocumentsByIds"), chunk.error().toString());
            // One failed chunk discards those already read, so callers never receive a partial
            // list as if it were the whole.
            co_return QList<QVariantMap>();
        }
        found.append(readDocuments(chunk.value()));
    }
    co_return found;
}

// Reads the projects one at a time, unlike getProjectDocumentsByIds, so that one refused document
// can be skipped without failing the others. The results follow the order of the ids. None means a
// missing store or an error other than those skipped below; an empty list means that nothing was
// asked for or nothing was readable.
QCoro::Task<std::optional<QList<QVariantMap>>> CRUDFirestore::getReadableProjectDocumentsByIds(QStringList projectIds)
{
    if (projectIds.isEmpty())
        co_return QList<QVariantMap>();
    auto documents = store(QStringLiteral("getReadableProjectDocumentsByIds"));
    if (!documents)
        co_return std::nullopt;
    projectIds.removeDuplicates(); // compared before trimming, first occurrence first
    QList<QVariantMap> found;
    // The reference stays valid across the co_await because the list is a parameter held in the
    // coroutine frame. as_const keeps the loop from detaching the list.
    for (const QString& rawId : std::as_const(projectIds)) {
        const QString id = rawId.trimmed();
        if (id.isEmpty())
            continue;
        auto getDocumentTask2 = documents->getDocument(documentPathOf(AppConstant::projectsCollection, id));
        auto snapshot = co_await getDocumentTask2;
        if (!snapshot) {
            const StoreErrorCode code = snapshot.error().code;
            if (code == StoreErrorCode::PermissionDenied || code == StoreErrorCode::NotFound)
                continue; // a project this user may not read is left out quietly
            print(QStringLiteral("getReadableProjectDocumentsByIds(") + id + QLatin1Char(')'),
                  snapshot.error().toString());
            co_return std::nullopt;
        }
        // Emptiness has to be tested on the raw data, because readDocumentMap adds "uid" and its
        // result is never empty.
        if (!snapshot.value().exists || snapshot.value().data.isEmpty())
            continue;
        found.append(readDocumentMap(snapshot.value()));
    }
    co_return found;
}

// Needs only the feedback id, since the collection is fixed to aiFeedbackCollection. None covers
// both a missing document and a failed read; readSubcollectionDocument keeps them apart.
QCoro::Task<std::optional<QVariantMap>> CRUDFirestore::getSubcollectionDocument(QString feedbackId)
{
    auto readFeedbackTask = readAs(QStringLiteral("getSubcollectionDocument"), AppConstant::aiFeedbackCollection, feedbackId);
    const FirestoreDocumentRead read = co_await readFeedbackTask;
    if (!read.exists())
        co_return std::nullopt;
    co_return read.document;
}

QCoro::Task<FirestoreDocumentRead> CRUDFirestore::readSubcollectionDocument(QString feedbackId)
{
    // Not a coroutine itself: it hands on the task of readAs, whose by-value parameters hold their
    // own copies of the strings.
    return readAs(QStringLiteral("readSubcollectionDocument"), AppConstant::aiFeedbackCollection, feedbackId);
}

QCoro::Task<std::optional<QString>> CRUDFirestore::setSubcollectionDocument(QVariantMap data, QString subDocumentId,
                                                                            QString parentCollectionPath,
                                                                            QString parentDocumentId,
                                                                            QString subcollectionName, bool isMerge)
{
    auto documents = store(QStringLiteral("setSubcollectionDocument"));
    if (!documents)
        co_return std::nullopt;
    // The collection path is the parent document's path, a slash and the subcollection's name; the
    // document id is then added to it as for a top-level collection.
    const QString collection = documentPathOf(parentCollectionPath, parentDocumentId) + QLatin1Char('/')
                               + subcollectionName;
    auto setDocumentTask2 = documents->setDocument(documentPathOf(collection, subDocumentId), data, isMerge);
    auto written = co_await setDocumentTask2;
    if (!written) {
        print(QStringLiteral("setSubcollectionDocument"), written.error().toString());
        co_return std::nullopt;
    }
    co_return subDocumentId;
}

// Removes one entry from a project's editorPresenceCollection. The document id comes first and the
// project id second; both are strings, so swapped arguments would compile and address another
// path.
QCoro::Task<bool> CRUDFirestore::deleteSubcollectionDocument(QString presenceDocumentId, QString projectId)
{
    auto documents = store(QStringLiteral("deleteSubcollectionDocument"));
    if (!documents)
        co_return false;
    const QString collection = AppConstant::projectSubcollectionPath(projectId, AppConstant::editorPresenceCollection);
    auto deleteDocumentTask = documents->deleteDocument(documentPathOf(collection, presenceDocumentId));
    auto deleted = co_await deleteDocumentTask;
    if (!deleted) {
        print(QStringLiteral("deleteSubcollectionDocument"), deleted.error().toString());
        co_return false;
    }
    co_return true;
}

// Streams ----------------------------------------------------------------------

CRUDFirestore::Subscription CRUDFirestore::streamDocument(const QString& collectionPath, const QString& documentId,
                                                          std::function<void(const QVariantMap&)> onData,
                                                          ErrorCallback onError, QObject* context)
{
    // The callback is passed by reference here and moved only further down, so it is still usable
    // if the store is missing. In that case `onError` runs before this function returns null.
    auto documents = streamStore(QStringLiteral("streamDocument"), onError);
    if (!documents)
        return nullptr;
    // A missing (or deleted) document is an empty map, not an error.
    auto onSnapshot = [onData = std::move(onData)](const DocumentSnapshot& snapshot) {
        onData(snapshot.exists ? readDocumentMap(snapshot) : QVariantMap());
    };
    return documents->listenDocument(documentPathOf(collectionPath, documentId),
                                     forwardEvents<DocumentSnapshot>(std::move(onSnapshot), std::move(onError)),
                                     context);
}

CRUDFirestore::Subscription CRUDFirestore::streamDocumentSnapshots(
    const QString& collectionPath, StreamOptions options, std::function<void(const FirestoreSnapshotEvent&)> onData,
    ErrorCallback onError, QObject* context)
{
    auto documents = streamStore(QStringLiteral("streamDocumentSnapshots"), onError);
    if (!documents)
        return nullptr;
    Query query(collectionPath);
    if (!options.orderByField.isEmpty())
        query.orderBy(options.orderByField, options.isDescending);
    if (options.limit)
        query.limitTo(*options.limit);
    auto onSnapshot = [onData = std::move(onData)](const QuerySnapshot& snapshot) {
        // Passes on whether the snapshot came from the local cache, which the plain list streams
        // do not report.
        onData(FirestoreSnapshotEvent{readDocuments(snapshot), snapshot.isFromCache});
    };
    return documents->listenQuery(query, forwardEvents<QuerySnapshot>(std::move(onSnapshot), std::move(onError)),
                                  context);
}

// Prints the missing store through store() and also tells the callback, if there is one. The call
// is synchronous, so a caller hears the error before it receives the null subscription.
std::shared_ptr<DocumentStore> CRUDFirestore::streamStore(const QString& operation, const ErrorCallback& onError)
{
    auto documents = store(operation);
    if (!documents && onError)
        onError(noStore());
    return documents;
}

// The common end of the list streams. `onData` gets the full list of the snapshot's documents on
// every event, not just the changes, so a receiver can replace what it holds. It is called without
// a check and must therefore not be empty. The caller has to keep the returned subscription, as
// destroying it ends the stream.
CRUDFirestore::Subscription CRUDFirestore::listenList(const QString& operation, const Query& query,
                                                      std::function<void(const QList<QVariantMap>&)> onData,
                                                      ErrorCallback onError, QObject* context)
{
    auto documents = streamStore(operation, onError);
    if (!documents)
        return nullptr;
    auto onSnapshot = [onData = std::move(onData)](const QuerySnapshot& snapshot) { onData(readDocuments(snapshot)); };
    return documents->listenQuery(query, forwardEvents<QuerySnapshot>(std::move(onSnapshot), std::move(onError)),
                                  context);
}

CRUDFirestore::Subscription CRUDFirestore::streamDocuments(const QString& collectionPath, StreamOptions options,
                                                           std::function<void(const QList<QVariantMap>&)> onData,
                                                           ErrorCallback onError, QObject* context)
{
    Query query(collectionPath);
    if (!options.orderByField.isEmpty())
        query.orderBy(options.orderByField, options.isDescending);
    return listenList(QStringLiteral("streamDocuments"), query, std::move(onData), std::move(onError), context);
}

CRUDFirestore::Subscription CRUDFirestore::streamDocumentsConditions(
    const QString& collectionPath, const QList<QueryCondition>& conditions, ConditionStreamOptions options,
    std::function<void(const QList<QVariantMap>&)> onData, ErrorCallback onError, QObject* context)
{
    Query query = conditionsQuery(collectionPath, conditions);
    if (!options.orderByField.isEmpty())
        query.orderBy(options.orderByField, options.isDescending);
    if (options.limit)
        query.limitTo(*options.limit);
    return listenList(QStringLiteral("streamDocumentsConditions"), query, std::move(onData), std::move(onError),
                      context);
}

CRUDFirestore::Subscription CRUDFirestore::streamSubcollectionDocuments(
    const QString& projectId, std::function<void(const QList<QVariantMap>&)> onData, ErrorCallback onError,
    QObject* context)
{
    // The same collection that deleteSubcollectionDocument removes from, so a presence entry
    // deleted there drops out of this stream's next list.
    const Query query(AppConstant::projectSubcollectionPath(projectId, AppConstant::editorPresenceCollection));
    return listenList(QStringLiteral("streamSubcollectionDocuments"), query, std::move(onData), std::move(onError),
                      context);
}

CRUDFirestore::Subscription CRUDFirestore::streamMemberProjects(const QString& userId,
                                                                std::function<void(const QList<QVariantMap>&)> onData,
                                                                ErrorCallback onError, QObject* context)
{
    Query query(AppConstant::projectsCollection);
    query.where(QStringLiteral("memberUids"), FilterOperator::ArrayContains, userId);
    return listenList(QStringLiteral("streamMemberProjects"), query, std::move(onData), std::move(onError), context);
}

// Fixed to the subscriptions whose "userUid" equals `userId`; collection and field are not
// parameters, unlike in getDocumentsWhere.
CRUDFirestore::Subscription CRUDFirestore::streamDocumentsWhere(const QString& userId,
                                                                std::function<void(const QList<QVariantMap>&)> onData,
                                                                ErrorCallback onError, QObject* context)
{
    Query query(AppConstant::subscriptionsCollection);
    query.where(QStringLiteral("userUid"), FilterOperator::Equal, userId);
    return listenList(QStringLiteral("streamDocumentsWhere"), query, std::move(onData), std::move(onError), context);
}
