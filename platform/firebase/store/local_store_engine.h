#pragma once
// The working part of the local document store, shared by every DocumentStore
// object of one backend: the SQLite connection, the commit path (rules, write
// values, field index, pair indexes), listeners and their polling, and
// injected faults.
//
// Invariants: a document's row, its field-index rows and its pair-index rows
// change in the same SQLite transaction; a whole pair index holds a row for
// every document of its collection that has its fields, and one being filled
// holds exactly those rows of the documents whose ordered value comes up to its
// bound; every commit gives the documents it writes one new version from a
// store-wide counter, so a version never repeats for a path. The counter in
// the file is the highest version handed out to any connection: an engine
// takes a block of versions from it in one of its commits and gives them to
// its next commits, so most commits leave the counter's page alone.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "firebase/rules/local_rules.h"
#include "firebase/store/local_document_backend.h"
#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/store_clock.h"

namespace orvane::platform::firebase {

namespace store {
class SqliteDatabase;
struct QuerySql;
struct LeadingValuesSql;
struct LeadingGroup;
struct PairIndexShape;
struct IndexRow;
}

class LocalStoreEngine : public std::enable_shared_from_this<LocalStoreEngine> {
public:
    using ActorSource = std::function<ActingUser()>;
    // The cloud store's limits on one document (its size as the cloud counts
    // it, and the nesting of maps and lists with its own fields as the first level).
    static constexpr qint64 maxDocumentBytes = 1024 * 1024;
    static constexpr int maxDocumentDepth = 20;

    static StoreResult<std::shared_ptr<LocalStoreEngine>> open(const QString& filePath,
                                                                std::shared_ptr<StoreClock> clock);
    ~LocalStoreEngine();

    const QString& filePath() const { return m_filePath; }
    StoreClock& clock() { return *m_clock; }

    void setSignedInUid(const QString& uid);
    const QString& signedInUid() const { return m_signedInUid; }

    StoreResult<DocumentSnapshot> readDocument(const ActingUser& user, const QString& documentPath);
    StoreResult<QuerySnapshot> readQuery(const ActingUser& user, const Query& query);
    // The paths of every stored document below `documentPath` (in its
    // sub-collections, at any depth), without rules: for service work only.
    StoreResult<QStringList> documentPathsBelow(const QString& documentPath);
    // False when the query has too many leading values to run by groups.
    StoreResult<bool> readGroupedQuery(const Query& query, const store::LeadingValuesSql& leading,
                                       QuerySnapshot& result);
    StoreResult<void> appendQueryRows(const store::QuerySql& sql, QuerySnapshot& result);
    // False when the query (or the leading value's group) walks no pair index.
    StoreResult<bool> readPairedQuery(const Query& query, const store::LeadingGroup* group, QuerySnapshot& result);

    struct CommitResult {
        bool conflict = false; // a document read by the transaction was written meanwhile
        StoreResult<void> result;
    };
    // Applies the writes in one SQLite transaction; with `readVersions`, only
    // when every listed document still has the version that was read.
    CommitResult commitWrites(const ActingUser& user, const QList<WriteOperation>& writes,
                              const QHash<QString, qint64>* readVersions = nullptr);

    QCoro::Task<StoreResult<QVariant>> runTransaction(ActingUser user, TransactionFunction function,
                                                      TransactionOptions options);

    // Waits and fails as an injected fault for the operation says; succeeds at
    // once when none matches.
    QCoro::Task<StoreResult<void>> takeFault(StoreOperation operation, QStringList paths);
    void injectFault(const StoreFault& fault) { m_faults.append(fault); }
    void clearFaults() { m_faults.clear(); }

    std::unique_ptr<ListenerRegistration> addDocumentListener(ActorSource user, const QString& documentPath,
                                                              DocumentListener listener, QObject* context);
    std::unique_ptr<ListenerRegistration> addQueryListener(ActorSource user, const Query& query,
                                                           QueryListener listener, QObject* context);
    void removeListener(quint64 id);
    void pollForExternalChanges();

private:
    struct Listener;
    LocalStoreEngine() = default;

    StoreResult<std::optional<std::pair<QVariantMap, qint64>>> loadStored(const QString& path);
    // Stored documents as the access rules read them (a user's role, a project's members).
    rules::DocumentReader ruleReader();
    // Stored documents found by their fields, as the service reads them.
    rules::DocumentFinder ruleFinder();
    // `stored` is the document as it is stored, where the caller read it
    // in the same transaction; without it the document is read again.
    using StoredData = std::optional<QVariantMap>;
    StoreResult<void> writeDocument(const QString& path, const QStringList& segments, const QVariantMap& data,
                                    qint64 version, qint64 timeMs, const StoredData* stored = nullptr);
    StoreResult<void> eraseDocument(const QString& path, const StoredData* stored = nullptr);
    // Brings the document's rows of its collection's pair indexes from the
    // stored document to `data` (none: the document goes); runs before the
    // document itself is written.
    StoreResult<void> updatePairRows(const QString& path, const QVariantMap* data, const StoredData* stored);
    // The collection's pair index of that shape: its id, and while it is
    // being filled the bound its rows reach (none before its first run). A
    // missing one is made and filled off the query (none until it is made,
    // and when it cannot be made); a half-filled one is filled on off the
    // query.
    struct PairIndexFound {
        qint64 id = 0;
        bool filling = false;
        std::optional<QByteArray> bound;
    };
    StoreResult<std::optional<PairIndexFound>> pairIndexFor(const QString& parent, const store::PairIndexShape& shape);
    // Starts the builds that pairIndexFor left to start, each on a thread of
    // its own.
    void startPendingBuilds();
    // True when a page read from a pair index being filled is the page the
    // whole index gives: it is full, or the query ends within the bound.
    static StoreResult<bool> pageIsWhole(const Query& query, const PairIndexFound& index, qsizetype rows,
                                         bool descending);
    StoreResult<qint64> dataVersion();
    // The version of the commit in progress: the next of this engine's
    // block, or the first of a new block taken from the file's counter in
    // the commit's transaction (`reservedTo` then its last).
    StoreResult<qint64> nextVersion(std::optional<qint64>& reservedTo);

    // Keeps a page's document, as decoded from `stored`, for the next reads
    // of it (see m_decoded).
    void keepDecoded(const QByteArray& pathBytes, const QByteArray& stored, const DocumentSnapshot& snapshot,
                     qint64 updateMs);

    std::unique_ptr<ListenerRegistration> addListener(std::shared_ptr<Listener> listener);
    void scheduleListeners(const QSet<quint64>& ids);
    void notifyWritten(const QSet<QString>& documentPaths);
    void flushListeners();
    void evaluate(const std::shared_ptr<Listener>& listener);
    void updatePolling();

    QString m_filePath;
    std::shared_ptr<StoreClock> m_clock;
    std::unique_ptr<store::SqliteDatabase> m_db;
    QString m_signedInUid;
    QList<StoreFault> m_faults;
    QHash<QString, qint64> m_pairIndexIds; // by collection and shape
    // The versions this engine holds: those after m_lastVersion up to
    // m_reservedVersion, taken from the file's counter by a commit of its own.
    qint64 m_lastVersion = 0;
    qint64 m_reservedVersion = 0;
    struct PairIndexBuilds;
    std::shared_ptr<PairIndexBuilds> m_pairIndexBuilds;
    // The builds the query being read found to be needed, started once it
    // has its answer: a thread started meanwhile would share the query's core
    // with it (and take it for a while on a machine of one free core).
    std::vector<std::function<void()>> m_pendingBuilds;

    std::map<quint64, std::shared_ptr<Listener>> m_listeners;
    quint64 m_nextListenerId = 1;
    QSet<quint64> m_pending;
    bool m_flushQueued = false;
    std::shared_ptr<void> m_pollTimer;
    qint64 m_lastDataVersion = -1;
    // A page's documents as they are read, kept (empty) from page to page
    // with its room; see appendQueryRows.
    std::vector<DocumentSnapshot> m_pageRows;
    // The documents that pages read lately, decoded, by path (as stored, in
    // UTF-8), each beside the bytes it was decoded from: a row whose stored
    // bytes are those takes the decoded fields (shared, not copied) and its
    // path and id instead of being decoded again. Pages of a query read
    // again (a listener's after a write elsewhere, the next query of the same
    // screen) mostly hold the same documents. Emptied when it grows past a
    // few thousand documents or a few MiB of their bytes.
    struct DecodedDocument {
        QByteArray stored;
        QString path;
        QString id;
        QVariantMap data;
        qint64 updateMs = 0;
        QDateTime updateTime;
    };
    QHash<QByteArray, DecodedDocument> m_decoded;
    qint64 m_decodedBytes = 0;
    // The pair lead and SQL planned for each query read (by its exact key),
    // so that a query read again (a listener's, a page's) is not planned
    // again; emptied when it grows past a few hundred.
    struct PlannedQuery;
    QHash<QByteArray, std::shared_ptr<PlannedQuery>> m_plannedQueries;
};

} // namespace orvane::platform::firebase
