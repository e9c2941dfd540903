#include "firebase/store/local_store_engine.h"

#include "firebase/rules/local_rules.h"
#include "firebase/store/buffered_transaction.h"
#include "firebase/store/document_writes.h"
#include "firebase/store/query_sql.h"
#include "firebase/store/sqlite_db.h"
#include "firebase/common/value_codec.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <coroutine>
#include <future>
#include <iterator>
#include <mutex>
#include <set>
#include <tuple>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

namespace orvane::platform::firebase {

using namespace store;

namespace store {
// One row of a document's field index: a field's value, or one distinct
// element of a list.
struct IndexRow {
    QString field;
    bool element = false;
    QByteArray key;
};
} // namespace store

namespace {

constexpr const char* schemaSql = R"sql(
CREATE TABLE IF NOT EXISTS documents(
  path TEXT NOT NULL PRIMARY KEY,
  parent TEXT NOT NULL,
  id TEXT NOT NULL,
  data BLOB NOT NULL,
  version INTEGER NOT NULL,
  create_time INTEGER NOT NULL,
  update_time INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS documents_by_parent ON documents(parent, id);
CREATE TABLE IF NOT EXISTS document_fields(
  path TEXT NOT NULL,
  parent TEXT NOT NULL,
  field TEXT NOT NULL,
  element INTEGER NOT NULL,
  value_key BLOB NOT NULL,
  PRIMARY KEY(path, field, element, value_key)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS document_fields_by_value ON document_fields(parent, field, element, value_key);
CREATE TABLE IF NOT EXISTS pair_indexes(
  id INTEGER PRIMARY KEY,
  parent TEXT NOT NULL,
  filter_field TEXT NOT NULL,
  element INTEGER NOT NULL,
  order_field TEXT NOT NULL,
  descending INTEGER NOT NULL,
  UNIQUE(parent, filter_field, element, order_field, descending)
);
CREATE TABLE IF NOT EXISTS pair_rows(
  pair INTEGER NOT NULL,
  filter_key BLOB NOT NULL,
  order_key BLOB NOT NULL,
  path TEXT NOT NULL,
  PRIMARY KEY(pair, filter_key, order_key, path)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS pair_rows_descending(
  pair INTEGER NOT NULL,
  filter_key BLOB NOT NULL,
  order_key BLOB NOT NULL,
  path TEXT NOT NULL,
  PRIMARY KEY(pair, filter_key, order_key DESC, path)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS pair_index_builds(
  pair INTEGER NOT NULL PRIMARY KEY,
  bound BLOB
);
CREATE TABLE IF NOT EXISTS store_meta(
  name TEXT NOT NULL PRIMARY KEY,
  value INTEGER NOT NULL
);
INSERT OR IGNORE INTO store_meta(name, value) VALUES('version', 0);
PRAGMA user_version = 3;
)sql";

// Version 1 lacked the pair indexes; opening such a file adds their empty
// tables, and each index is filled from the field index when a query first
// needs it. Version 2 filled an index in one transaction; from version 3 a
// pair index being filled has a row in pair_index_builds with the bound its
// rows reach (none before the first run), and an index without one is whole.
constexpr int schemaVersion = 3;


StoreError permissionDenied(const QString& path)
{
    return StoreError{StoreErrorCode::PermissionDenied,
                      QStringLiteral("The access rules do not allow this operation on %1.").arg(path)};
}

QString parentOf(const QString& documentPath)
{
    return documentPath.left(documentPath.lastIndexOf(QLatin1Char('/')));
}


// The index rows of `data`; with `only`, those of its fields alone.
void collectIndexRows(const QVariantMap& data, QStringList& prefix, std::vector<IndexRow>& rows,
                      const QSet<QString>* only = nullptr)
{
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        prefix.append(it.key());
        const QString field = formatFieldPath(prefix);
        const bool wanted = !only || only->contains(field);
        if (wanted)
            rows.push_back(IndexRow{field, false, valueKey(it.value(), true)});
        if (isMapValue(it.value())) {
            collectIndexRows(it.value().toMap(), prefix, rows, only);
        } else if (wanted && isListValue(it.value())) {
            QSet<QByteArray> seen;
            for (const QVariant& element : it.value().toList()) {
                QByteArray key = valueKey(element, true);
                if (!seen.contains(key)) {
                    seen.insert(key);
                    rows.push_back(IndexRow{field, true, std::move(key)});
                }
            }
        }
        prefix.removeLast();
    }
}

// The index fields a value gives, in UTF-8 as the field column holds them:
// its own and those of its nested maps.
void collectIndexFields(const QVariant& value, QStringList& prefix, QSet<QByteArray>& fields)
{
    fields.insert(formatFieldPath(prefix).toUtf8());
    if (!isMapValue(value))
        return;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        prefix.append(it.key());
        collectIndexFields(it.value(), prefix, fields);
        prefix.removeLast();
    }
}

// Whether two values are the same to their types, all the way down, so that
// they give the same index rows; any doubt answers no.
bool sameStoredValue(const QVariant& a, const QVariant& b)
{
    if (a.metaType() != b.metaType())
        return false;
    if (isListValue(a)) {
        const QVariantList left = a.toList();
        const QVariantList right = b.toList();
        return std::equal(left.cbegin(), left.cend(), right.cbegin(), right.cend(), sameStoredValue);
    }
    if (isMapValue(a)) {
        const QVariantMap left = a.toMap();
        const QVariantMap right = b.toMap();
        const auto same = [](const auto& l, const auto& r) {
            return l.first == r.first && sameStoredValue(l.second, r.second);
        };
        return std::equal(left.keyValueBegin(), left.keyValueEnd(), right.keyValueBegin(), right.keyValueEnd(), same);
    }
    return a == b;
}

// The most field-index rows one insert statement writes; a statement is
// prepared (and cached) for each count up to it. A document of a dozen fields
// and list elements goes in one statement.
constexpr std::size_t fieldRowsPerInsert = 16;

// Inserts `rows` field-index rows of one document: its path and parent bound
// first (?1, ?2), then the field, element flag and value key of each row.
const std::string& fieldRowsInsertSql(std::size_t rows)
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> made(fieldRowsPerInsert + 1);
        for (std::size_t count = 1; count <= fieldRowsPerInsert; ++count) {
            made[count] = "INSERT OR IGNORE INTO document_fields(path, parent, field, element, value_key) VALUES";
            for (std::size_t row = 0; row < count; ++row)
                made[count] += row == 0 ? "(?1, ?2, ?, ?, ?)" : ", (?1, ?2, ?, ?, ?)";
        }
        return made;
    }();
    return texts[rows];
}

bool matchesFault(const StoreFault& fault, StoreOperation operation, const QStringList& paths)
{
    if (fault.operation != operation || fault.times <= 0)
        return false;
    if (fault.pathPrefix.isEmpty())
        return true;
    return std::any_of(paths.cbegin(), paths.cend(),
                       [&](const QString& path) { return path.startsWith(fault.pathPrefix); });
}

// The reads and buffered writes of one transaction attempt.
class LocalTransaction final : public BufferedTransaction {
public:
    LocalTransaction(std::shared_ptr<LocalStoreEngine> engine, ActingUser user)
        : m_engine(std::move(engine)), m_user(std::move(user))
    {
    }

    QCoro::Task<StoreResult<DocumentSnapshot>> get(QString documentPath) override
    {
        auto read = m_engine->readDocument(m_user, documentPath);
        if (read)
            m_reads.insert(read.value().path, read.value().version);
        co_return read;
    }

    const QHash<QString, qint64>& reads() const { return m_reads; }

private:
    std::shared_ptr<LocalStoreEngine> m_engine;
    ActingUser m_user;
    QHash<QString, qint64> m_reads;
};

} // namespace

struct LocalStoreEngine::Listener {
    quint64 id = 0;
    bool isQuery = false;
    QString documentPath;
    Query query;
    ActorSource user;
    DocumentListener onDocument;
    QueryListener onQuery;
    QPointer<QObject> context;
    bool hasContext = false;
    bool delivered = false;
    QByteArray signature;

    bool alive() const { return !hasContext || context; }
};

namespace {
class EngineListenerRegistration final : public ListenerRegistration {
public:
    EngineListenerRegistration(std::weak_ptr<LocalStoreEngine> engine, quint64 id)
        : m_engine(std::move(engine)), m_id(id)
    {
    }
    ~EngineListenerRegistration() override { remove(); }
    void remove() override
    {
        if (auto engine = m_engine.lock())
            engine->removeListener(m_id);
        m_engine.reset();
    }

private:
    std::weak_ptr<LocalStoreEngine> m_engine;
    quint64 m_id;
};
} // namespace

// The pair indexes being made off the queries, and the shapes refused.
struct LocalStoreEngine::PairIndexBuilds {
    std::mutex mutex;
    QSet<QString> running;
    QHash<QString, qint64> refused; // shapes of full collections (-1)
    std::vector<std::future<void>> jobs;
    std::atomic<bool> stopping = false; // the engine ends
    // What this store's own builds have committed, so that the queries of a
    // shape being filled need not read it from the file: by shape, the id and
    // the bound (none before the first run); and the ids of those made whole.
    QHash<QString, std::pair<qint64, std::optional<QByteArray>>> filling;
    QHash<QString, qint64> whole;
};

StoreResult<std::shared_ptr<LocalStoreEngine>> LocalStoreEngine::open(const QString& filePath,
                                                                      std::shared_ptr<StoreClock> clock)
{
    auto db = SqliteDatabase::open(filePath);
    if (!db)
        return db.error();
    std::shared_ptr<LocalStoreEngine> engine(new LocalStoreEngine);
    engine->m_filePath = filePath;
    engine->m_pairIndexBuilds = std::make_shared<PairIndexBuilds>();
    engine->m_clock = clock ? std::move(clock) : systemStoreClock();
    engine->m_db = std::move(db).value();
    auto schema = engine->m_db->ensureSchema(schemaSql, schemaVersion);
    if (!schema)
        return StoreError{StoreErrorCode::Unavailable,
                          QStringLiteral("%1 is not a usable document store: %2").arg(filePath, schema.error().message)};
    return engine;
}

LocalStoreEngine::~LocalStoreEngine()
{
    // The index builds on their own connections end before the engine does.
    // A build stops after its current run; the next store of the file fills on.
    std::vector<std::future<void>> jobs;
    {
        std::lock_guard lock(m_pairIndexBuilds->mutex);
        m_pairIndexBuilds->stopping = true;
        jobs = std::move(m_pairIndexBuilds->jobs);
    }
    for (std::future<void>& job : jobs)
        job.wait();
}

void LocalStoreEngine::setSignedInUid(const QString& uid)
{
    if (uid == m_signedInUid)
        return;
    m_signedInUid = uid;
    QSet<quint64> all;
    for (const auto& [id, listener] : m_listeners)
        all.insert(id);
    scheduleListeners(all);
}

rules::DocumentReader LocalStoreEngine::ruleReader()
{
    return [this](const QString& path) -> std::optional<QVariantMap> {
        auto stored = loadStored(path);
        if (!stored || !stored.value())
            return std::nullopt;
        return stored.value()->first;
    };
}

rules::DocumentFinder LocalStoreEngine::ruleFinder()
{
    return [this](const QString& collectionPath, const QHash<QString, QVariant>& equals,
                  int limit) -> QList<QVariantMap> {
        Query query(collectionPath);
        for (auto it = equals.cbegin(); it != equals.cend(); ++it)
            query.where(it.key(), FilterOperator::Equal, it.value());
        query.limitTo(limit);
        const StoreResult<QuerySnapshot> found = readQuery(ActingUser::service(), query);
        QList<QVariantMap> out;
        if (!found)
            return out;
        for (const DocumentSnapshot& document : found.value().documents)
            out.append(document.data);
        return out;
    };
}

StoreResult<std::optional<std::pair<QVariantMap, qint64>>> LocalStoreEngine::loadStored(const QString& path)
{
    auto statement = m_db->prepare("SELECT data, version FROM documents WHERE path = ?", {sqlText(path)});
    if (!statement)
        return statement.error();
    auto row = statement.value()->step();
    if (!row)
        return row.error();
    if (!row.value())
        return std::optional<std::pair<QVariantMap, qint64>>();
    auto data = decodeDocument(statement.value()->blob(0));
    const qint64 version = statement.value()->integer(1);
    (void)statement.value()->reset({});
    if (!data)
        return StoreError{StoreErrorCode::Unavailable, QStringLiteral("The stored document %1 cannot be read.").arg(path)};
    return std::optional<std::pair<QVariantMap, qint64>>(std::make_pair(std::move(*data), version));
}

StoreResult<QStringList> LocalStoreEngine::documentPathsBelow(const QString& documentPath)
{
    auto segments = parseDocumentPath(documentPath);
    if (!segments)
        return segments.error();
    // Paths compare bytewise: every path below "a/b" lies between "a/b/" and
    // "a/b0" ('0' follows '/').
    auto statement = m_db->prepare("SELECT path FROM documents WHERE path > ? AND path < ? ORDER BY path",
                                   {sqlText(documentPath + QLatin1Char('/')), sqlText(documentPath + QLatin1Char('0'))});
    if (!statement)
        return statement.error();
    QStringList paths;
    SqliteStatement& rows = *statement.value();
    if (auto read = rows.eachRow([&] { paths.append(rows.text(0)); }); !read)
        return read.error();
    return paths;
}

StoreResult<DocumentSnapshot> LocalStoreEngine::readDocument(const ActingUser& user, const QString& documentPath)
{
    auto segments = parseDocumentPath(documentPath);
    if (!segments)
        return segments.error();
    auto statement = m_db->prepare("SELECT data, version, update_time FROM documents WHERE path = ?",
                                   {sqlText(documentPath)});
    if (!statement)
        return statement.error();
    auto row = statement.value()->step();
    if (!row)
        return row.error();
    DocumentSnapshot snapshot;
    snapshot.path = documentPath;
    snapshot.id = segments.value().last();
    if (row.value()) {
        auto data = decodeDocument(statement.value()->blob(0));
        snapshot.version = statement.value()->integer(1);
        snapshot.updateTime = QDateTime::fromMSecsSinceEpoch(statement.value()->integer(2), Qt::UTC);
        (void)statement.value()->reset({});
        if (!data)
            return StoreError{StoreErrorCode::Unavailable,
                              QStringLiteral("The stored document %1 cannot be read.").arg(documentPath)};
        snapshot.exists = true;
        snapshot.data = std::move(*data);
    }
    const rules::RuleRequest request{user,         rules::Access::Get, segments.value(),
                                     snapshot.exists ? &snapshot.data : nullptr,
                                     nullptr,      ruleReader(),       {},
                                     ruleFinder()};
    if (!rules::allows(request))
        return permissionDenied(documentPath);
    return snapshot;
}

namespace {
// The queries whose plans are kept.
constexpr qsizetype maxPlannedQueries = 256;

// The reads of one query as one snapshot of the file, where the caller is in
// no transaction of its own.
class ReadSnapshot {
public:
    explicit ReadSnapshot(SqliteDatabase& db) : m_db(db) {}
    ~ReadSnapshot()
    {
        if (m_open)
            (void)m_db.exec("COMMIT");
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

    StoreResult<void> begin()
    {
        if (m_db.inTransaction())
            return {};
        auto begun = m_db.exec("BEGIN");
        m_open = begun.ok();
        return begun;
    }

private:
    SqliteDatabase& m_db;
    bool m_open = false;
};
} // namespace

struct LocalStoreEngine::PlannedQuery {
    std::optional<PairLead> lead;
    QuerySql sql;
};

StoreResult<QuerySnapshot> LocalStoreEngine::readQuery(const ActingUser& user, const Query& query)
{
    // The index builds the query found to be needed start once it has its
    // answer (see pairIndexFor).
    const auto started = qScopeGuard([this] { startPendingBuilds(); });
    // A page that can walk a pair index is built for it at once (the id
    // filled in once the rules allow the query); otherwise for the field index.
    // A query planned before (by its exact key) takes that plan again.
    const std::optional<QByteArray> key = plannedQueryKey(query);
    std::shared_ptr<PlannedQuery> planned;
    if (key)
        planned = m_plannedQueries.value(*key);
    if (!planned) {
        auto plan = planPairLead(query, false);
        if (!plan)
            return plan.error();
        std::optional<PairLead> planLead;
        if (plan.value())
            planLead = PairLead{0, *plan.value()};
        auto built = buildQuerySql(query, nullptr, true, planLead ? &*planLead : nullptr);
        if (!built)
            return built.error();
        planned = std::make_shared<PlannedQuery>(PlannedQuery{std::move(planLead), std::move(built).value()});
        if (key) {
            if (m_plannedQueries.size() >= maxPlannedQueries)
                m_plannedQueries.clear();
            m_plannedQueries.insert(*key, planned);
        }
    }
    const std::optional<PairLead>& lead = planned->lead;
    // The page's SQL: the plan's, or one built below for the rest of a page.
    const QuerySql* page = &planned->sql;
    std::optional<QuerySql> rebuilt;
    const auto rebuild = [&](StoreResult<QuerySql> made) -> StoreResult<void> {
        if (!made)
            return made.error();
        rebuilt = std::move(made).value();
        page = &*rebuilt;
        return {};
    };
    // What the query asks for: the ids it is pinned to (each filter on ids
    // narrows the result to its list, so any one of them bounds it) and the
    // fields it pins.
    // The service's reads pass every rule, so nothing is gathered for them.
    std::optional<QStringList> pinned;
    rules::QueryConstraints constraints;
    for (const QueryFilter& filter : user.isService() ? QList<QueryFilter>() : query.filters) {
        if (filter.op == FilterOperator::DocumentIdIn) {
            const QStringList ids = filter.value.toStringList();
            if (!pinned || ids.size() < pinned->size())
                pinned = ids;
        } else if (filter.op == FilterOperator::Equal) {
            constraints.equals.insert(filter.field, filter.value);
        } else if (filter.op == FilterOperator::ArrayContains) {
            constraints.arrayContains.insert(filter.field, filter.value);
        }
    }
    constraints.documentIds = pinned ? &*pinned : nullptr;
    if (!rules::allowsQuery(user, planned->sql.collectionSegments, constraints, ruleReader()))
        return permissionDenied(query.collectionPath);
    QuerySnapshot result;
    // A page of a pair index being filled comes from what is filled (every
    // document up to its bound) and, where that falls short, from the
    // documents past the bound: two reads of one snapshot.
    Query rest = query;
    std::optional<QByteArray> pastBound;
    std::optional<ReadSnapshot> snapshot;
    if (lead) {
        auto id = pairIndexFor(query.collectionPath, lead->plan.shape);
        if (!id)
            return id.error();
        if (id.value()) {
            QuerySql& paired = planned->sql;
            paired.params[paired.pairParam] = id.value()->id;
            if (auto read = appendQueryRows(paired, result); !read)
                return read.error();
            if (!id.value()->filling)
                return result;
            auto whole = pageIsWhole(query, *id.value(), result.documents.size(), lead->plan.shape.descending);
            if (!whole)
                return whole.error();
            if (whole.value())
                return result;
            // A page that falls short is read again with the bound it then
            // holds, in one snapshot with the rest past it: the rows read may
            // reach past the bound told here (a run committed meanwhile). A
            // page the filled part gives nothing of (a range past the bound)
            // is read whole from the field index, in one statement.
            const bool merge = id.value()->bound && !result.documents.isEmpty();
            result.documents.clear();
            std::optional<QByteArray> reached;
            if (merge) {
                if (auto begun = snapshot.emplace(*m_db).begin(); !begun)
                    return begun.error();
                if (auto read = appendQueryRows(paired, result); !read)
                    return read.error();
                auto state = m_db->prepare("SELECT bound, bound IS NOT NULL FROM pair_index_builds WHERE pair = ?",
                                           {id.value()->id});
                if (!state)
                    return state.error();
                auto row = state.value()->step();
                if (!row)
                    return row.error();
                const bool filled = !row.value();
                if (row.value() && state.value()->integer(1) != 0)
                    reached = state.value()->blob(0);
                (void)state.value()->reset({});
                if (filled || result.documents.size() >= *query.limit)
                    return result;
            }
            if (reached) {
                pastBound = std::move(reached);
                rest.limit = int(*query.limit - result.documents.size());
            } else {
                result.documents.clear();
            }
        }
        if (auto made = rebuild(buildQuerySql(rest, nullptr, true, nullptr, pastBound ? &*pastBound : nullptr)); !made)
            return made.error();
    }
    auto count = buildElementCountSql(rest);
    if (!count)
        return count.error();
    if (count.value()) {
        auto holders = m_db->queryInteger(count.value()->sql, count.value()->params);
        if (!holders)
            return holders.error();
        if (holders.value() >= maxElementLeadRows)
            if (auto made = rebuild(buildQuerySql(rest, nullptr, false, nullptr, pastBound ? &*pastBound : nullptr));
                !made)
                return made.error();
    }
    auto leading = buildLeadingValuesSql(rest);
    if (!leading)
        return leading.error();
    if (leading.value() && !pastBound) {
        auto grouped = readGroupedQuery(rest, *leading.value(), result);
        if (!grouped)
            return grouped.error();
        if (grouped.value())
            return result;
    }
    if (auto read = appendQueryRows(*page, result); !read)
        return read.error();
    return result;
}

StoreResult<bool> LocalStoreEngine::readGroupedQuery(const Query& query, const LeadingValuesSql& leading,
                                                     QuerySnapshot& result)
{
    const qsizetype start = result.documents.size();
    int remaining = *query.limit;
    const auto readGroup = [&](const QByteArray& value, bool atCursor) -> StoreResult<void> {
        Query group = query;
        group.limit = remaining;
        const LeadingGroup pinned{value, atCursor};
        const qsizetype before = result.documents.size();
        auto paired = readPairedQuery(group, &pinned, result);
        if (!paired)
            return paired.error();
        if (!paired.value()) {
            auto sql = buildQuerySql(group, &pinned);
            if (!sql)
                return sql.error();
            if (auto read = appendQueryRows(sql.value(), result); !read)
                return read.error();
        }
        remaining -= int(result.documents.size() - before);
        return {};
    };
    // The next page of a long group (a chat's messages) is most often all in
    // the cursor's own group: that group is read first, and the other values
    // are listed only when it runs out.
    const bool cursorGroupFirst = leading.cursorKey && leading.cursorHasMoreKeys;
    if (cursorGroupFirst) {
        if (auto read = readGroup(*leading.cursorKey, true); !read)
            return read.error();
        if (remaining <= 0)
            return true;
    }
    auto listing = m_db->prepare(leading.sql, leading.params);
    if (!listing)
        return listing.error();
    QList<QByteArray> values;
    SqliteStatement& rows = *listing.value();
    if (auto read = rows.eachRow([&] { values.append(rows.blob(0)); }); !read)
        return read.error();
    // Many leading values make small groups, which one query sorts cheaply.
    if (values.size() > maxLeadingGroups) {
        result.documents.resize(start);
        return false;
    }
    for (const QByteArray& value : values) {
        const bool atCursor = leading.cursorKey && value == *leading.cursorKey;
        if (atCursor && (cursorGroupFirst || !leading.cursorInclusive))
            continue;
        if (auto read = readGroup(value, atCursor); !read)
            return read.error();
        if (remaining <= 0)
            break;
    }
    return true;
}

StoreResult<bool> LocalStoreEngine::readPairedQuery(const Query& query, const LeadingGroup* group,
                                                    QuerySnapshot& result)
{
    auto plan = planPairLead(query, group != nullptr);
    if (!plan)
        return plan.error();
    if (!plan.value())
        return false;
    auto id = pairIndexFor(query.collectionPath, plan.value()->shape);
    if (!id)
        return id.error();
    if (!id.value())
        return false;
    const PairLead lead{id.value()->id, std::move(*plan.value())};
    auto sql = buildQuerySql(query, group, true, &lead);
    if (!sql)
        return sql.error();
    const qsizetype before = result.documents.size();
    if (auto read = appendQueryRows(sql.value(), result); !read)
        return read.error();
    // A group's page from an index being filled stands only when it is full.
    if (id.value()->filling && result.documents.size() - before < *query.limit) {
        result.documents.resize(before);
        return false;
    }
    return true;
}

StoreResult<bool> LocalStoreEngine::pageIsWhole(const Query& query, const PairIndexFound& index, qsizetype rows,
                                                bool descending)
{
    // The index holds every document up to its bound, in the walk's order,
    // and none past it: a full page holds the first documents of the whole,
    // and so does any page of a query that ends within the bound.
    if (query.limit && rows >= *query.limit)
        return true;
    if (!index.bound)
        return false;
    auto end = endCursorLeadingKey(query);
    if (!end)
        return end.error();
    return end.value() && keyWithinBound(*end.value(), *index.bound, descending);
}

namespace {
// The most decoded documents kept for pages read again, and the most bytes
// (as stored) of them.
constexpr qsizetype maxDecodedDocuments = 4096;
constexpr qint64 maxDecodedBytes = 8 * 1024 * 1024;
} // namespace

void LocalStoreEngine::keepDecoded(const QByteArray& pathBytes, const QByteArray& stored,
                                   const DocumentSnapshot& snapshot, qint64 updateMs)
{
    if (stored.size() > maxDecodedBytes / 64)
        return;
    if (const auto old = m_decoded.constFind(pathBytes); old != m_decoded.cend()) {
        m_decodedBytes -= old->stored.size();
    } else if (m_decoded.size() >= maxDecodedDocuments || m_decodedBytes + stored.size() > maxDecodedBytes) {
        m_decoded.clear();
        m_decodedBytes = 0;
    }
    // Copies: the views point into the statement's row.
    m_decoded.insert(QByteArray(pathBytes.constData(), pathBytes.size()),
                     DecodedDocument{QByteArray(stored.constData(), stored.size()), snapshot.path, snapshot.id,
                                     snapshot.data, updateMs, snapshot.updateTime});
    m_decodedBytes += stored.size();
}

StoreResult<void> LocalStoreEngine::appendQueryRows(const QuerySql& sql, QuerySnapshot& result)
{
    auto statement = m_db->prepare(sql.sql, sql.params);
    if (!statement)
        return statement.error();
    // A page's documents are read into a list this store keeps from page to
    // page, and moved into the result's list once they are all read. The
    // result's list of a page of a dozen documents or more is a block of a
    // kilobyte or more, and the allocator, asked for one, first merges every
    // small block freed since (most of the previous page's documents) into
    // larger ones; each small block a page's documents take then comes from
    // the merged ones, at several times the cost. Allocated after the
    // documents, it meets the few small blocks their reading left. A nested
    // read (none is expected) finds the list taken and reads into its own.
    const bool paged = sql.limit && *sql.limit <= 1000;
    std::vector<DocumentSnapshot> pageRows;
    if (paged)
        pageRows.swap(m_pageRows);
    const auto keep = qScopeGuard([&] {
        if (paged) {
            pageRows.clear();
            m_pageRows.swap(pageRows);
        }
    });
    SqliteStatement& rows = *statement.value();
    for (;;) {
        auto row = rows.step();
        if (!row)
            return row.error();
        if (!row.value())
            break;
        DocumentSnapshot snapshot;
        snapshot.exists = true;
        snapshot.version = rows.integer(2);
        const qint64 updateMs = rows.integer(3);
        const QByteArray pathBytes = rows.blobView(0);
        const QByteArray stored = rows.blobView(1);
        const auto known = m_decoded.constFind(pathBytes);
        if (known != m_decoded.cend() && known->stored == stored) {
            snapshot.path = known->path;
            snapshot.id = known->id;
            snapshot.data = known->data;
            snapshot.updateTime = known->updateMs == updateMs
                                      ? known->updateTime
                                      : QDateTime::fromMSecsSinceEpoch(updateMs, Qt::UTC);
        } else {
            snapshot.path = QString::fromUtf8(pathBytes);
            snapshot.id = snapshot.path.mid(snapshot.path.lastIndexOf(QLatin1Char('/')) + 1);
            auto data = decodeDocument(stored);
            if (!data) {
                (void)rows.reset({});
                return StoreError{StoreErrorCode::Unavailable,
                                  QStringLiteral("The stored document %1 cannot be read.").arg(snapshot.path)};
            }
            snapshot.data = std::move(*data);
            snapshot.updateTime = QDateTime::fromMSecsSinceEpoch(updateMs, Qt::UTC);
            // Only pages are kept: a long read (a whole collection) would
            // push out what the pages read again.
            if (paged)
                keepDecoded(pathBytes, stored, snapshot, updateMs);
        }
        if (paged)
            pageRows.push_back(std::move(snapshot));
        else
            result.documents.append(std::move(snapshot));
    }
    if (paged && !pageRows.empty()) {
        result.documents.reserve(result.documents.size() + qsizetype(pageRows.size()));
        for (DocumentSnapshot& snapshot : pageRows)
            result.documents.append(std::move(snapshot));
    }
    return {};
}

StoreResult<void> LocalStoreEngine::writeDocument(const QString& path, const QStringList& segments,
                                                  const QVariantMap& data, qint64 version, qint64 timeMs,
                                                  const StoredData* stored)
{
    const QString parent = parentOf(path);
    if (auto paired = updatePairRows(path, &data, stored); !paired)
        return paired;
    // A field the write leaves as it was keeps its index rows: they are
    // neither made again nor read back. A document's long list that another
    // field's write carries along then costs nothing in the index.
    QVariantMap changed = data;
    QSet<QByteArray> keptFields;
    if (stored && *stored) {
        const QVariantMap& before = **stored;
        QStringList at;
        for (auto it = data.cbegin(); it != data.cend(); ++it) {
            const auto was = before.constFind(it.key());
            if (was == before.cend() || !sameStoredValue(*was, it.value()))
                continue;
            at = {it.key()};
            collectIndexFields(it.value(), at, keptFields);
            changed.remove(it.key());
        }
    }
    std::vector<IndexRow> rows;
    QStringList prefix;
    collectIndexRows(changed, prefix, rows);
    auto upsert = m_db->prepare(
        "INSERT INTO documents(path, parent, id, data, version, create_time, update_time) VALUES(?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(path) DO UPDATE SET data = excluded.data, version = excluded.version, "
        "update_time = excluded.update_time",
        {sqlText(path), sqlText(parent), sqlText(segments.last()), encodeDocument(data), version, timeMs, timeMs});
    if (!upsert)
        return upsert.error();
    if (auto ran = upsert.value()->run(); !ran)
        return ran;

    // The index rows the stored version has are read back, and only those that
    // differ are deleted or inserted: a write most often changes a field or two
    // of many, and each row written changes two trees. A document known not
    // to be stored has none (its rows go and come with it). Both sides are
    // sorted lists compared in one pass: a list field of thousands of
    // elements gives as many rows.
    struct FieldKey {
        QByteArray field; // UTF-8, as the column holds it
        bool element = false;
        QByteArray key;
        bool operator<(const FieldKey& other) const
        {
            return std::tie(field, element, key) < std::tie(other.field, other.element, other.key);
        }
        bool operator==(const FieldKey& other) const = default;
    };
    std::vector<FieldKey> wanted;
    wanted.reserve(rows.size());
    for (IndexRow& row : rows)
        wanted.push_back(FieldKey{row.field.toUtf8(), row.element, std::move(row.key)});
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    const SqlValue pathValue = sqlText(path);
    std::vector<FieldKey> had;
    if (!stored || *stored) {
        auto listed = m_db->prepare("SELECT field, element, value_key FROM document_fields WHERE path = ?", {pathValue});
        if (!listed)
            return listed.error();
        SqliteStatement& held = *listed.value();
        // The rows come grouped by field: one lookup a field, not one a row.
        std::optional<QByteArray> lastField;
        bool lastKept = false;
        if (auto read = held.eachRow([&] {
                const QByteArray field = held.blobView(0);
                if (!lastField || field != *lastField) {
                    lastField = QByteArray(field.constData(), field.size());
                    lastKept = keptFields.contains(*lastField);
                }
                if (!lastKept)
                    had.push_back(FieldKey{*lastField, held.integer(1) != 0, held.blob(2)});
            });
            !read)
            return read;
        if (!std::is_sorted(had.begin(), had.end()))
            std::sort(had.begin(), had.end());
    }
    std::vector<FieldKey> gone;
    std::set_difference(had.begin(), had.end(), wanted.begin(), wanted.end(), std::back_inserter(gone));
    std::vector<FieldKey> added;
    std::set_difference(wanted.begin(), wanted.end(), had.begin(), had.end(), std::back_inserter(added));
    for (const auto& [field, element, key] : gone) {
        auto remove = m_db->prepare(
            "DELETE FROM document_fields WHERE path = ? AND field = ? AND element = ? AND value_key = ?",
            {pathValue, SqlText{field}, qint64(element ? 1 : 0), key});
        if (!remove)
            return remove.error();
        if (auto ran = remove.value()->run(); !ran)
            return ran;
    }
    // The new rows go in statements of up to fieldRowsPerInsert rows each:
    // a document's fields then cost one statement's step, not one a field.
    const SqlValue parentValue = sqlText(parent);
    std::vector<SqlValue> params{pathValue, parentValue};
    std::size_t pending = 0;
    const auto insertPending = [&]() -> StoreResult<void> {
        auto insert = m_db->prepare(fieldRowsInsertSql(pending), params);
        if (!insert)
            return insert.error();
        params.resize(2);
        pending = 0;
        return insert.value()->run();
    };
    for (const auto& [field, element, key] : added) {
        params.push_back(SqlText{field});
        params.push_back(qint64(element ? 1 : 0));
        params.push_back(key);
        if (++pending == fieldRowsPerInsert)
            if (auto ran = insertPending(); !ran)
                return ran;
    }
    if (pending > 0)
        if (auto ran = insertPending(); !ran)
            return ran;
    return {};
}

StoreResult<void> LocalStoreEngine::updatePairRows(const QString& path, const QVariantMap* data,
                                                   const StoredData* stored)
{
    struct PairIndex {
        qint64 id;
        QString filterField;
        bool element;
        QString orderField;
        bool descending;
        bool filling;      // its rows reach only up to `bound`
        QByteArray bound;  // empty with `filling` before its first run
        bool hasBound;
    };
    std::vector<PairIndex> indexes;
    auto listed = m_db->prepare(
        "SELECT p.id, p.filter_field, p.element, p.order_field, p.descending, b.pair IS NOT NULL, b.bound, "
        "b.bound IS NOT NULL FROM pair_indexes AS p LEFT JOIN pair_index_builds AS b ON b.pair = p.id "
        "WHERE p.parent = ?",
        {sqlText(parentOf(path))});
    if (!listed)
        return listed.error();
    SqliteStatement& index = *listed.value();
    if (auto read = index.eachRow([&] {
            indexes.push_back(PairIndex{index.integer(0), index.text(1), index.integer(2) != 0, index.text(3),
                                        index.integer(4) != 0, index.integer(5) != 0, index.blob(6),
                                        index.integer(7) != 0});
        });
        !read)
        return read;
    if (indexes.empty())
        return {};

    // The rows the stored document has (its index rows give them again) and
    // the rows the written one needs: only the difference is written.
    StoredData loaded;
    if (!stored) {
        auto read = loadStored(path);
        if (!read)
            return read.error();
        if (read.value())
            loaded = std::move(read.value()->first);
        stored = &loaded;
    }
    using PairKey = std::tuple<std::size_t, QByteArray, QByteArray>; // index, filter key, order key
    const auto keysOf = [&](const std::vector<IndexRow>& fields) {
        std::set<PairKey> keys;
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            const PairIndex& index = indexes[i];
            const auto ordered = std::find_if(fields.begin(), fields.end(), [&](const IndexRow& row) {
                return !row.element && row.field == index.orderField;
            });
            if (ordered == fields.end())
                continue;
            if (index.filling && !(index.hasBound && keyWithinBound(ordered->key, index.bound, index.descending)))
                continue;
            if (index.filterField.isEmpty()) {
                keys.emplace(i, QByteArray(), ordered->key);
                continue;
            }
            for (const IndexRow& row : fields)
                if (row.element == index.element && row.field == index.filterField)
                    keys.emplace(i, row.key, ordered->key);
        }
        return keys;
    };
    // Only the fields the indexes read give rows here.
    QSet<QString> indexed;
    for (const PairIndex& index : indexes) {
        indexed.insert(index.orderField);
        if (!index.filterField.isEmpty())
            indexed.insert(index.filterField);
    }
    const auto rowsOf = [&indexed](const QVariantMap& document) {
        std::vector<IndexRow> fields;
        QStringList prefix;
        collectIndexRows(document, prefix, fields, &indexed);
        return fields;
    };
    std::set<PairKey> before;
    if (*stored)
        before = keysOf(rowsOf(**stored));
    const std::set<PairKey> after = data ? keysOf(rowsOf(*data)) : std::set<PairKey>();
    const SqlValue pathValue = sqlText(path);
    const auto apply = [&](const PairKey& key, bool insert) -> StoreResult<void> {
        const PairIndex& index = indexes[std::get<0>(key)];
        const char* table = index.descending ? "pair_rows_descending" : "pair_rows";
        const std::string sql =
            insert ? std::string("INSERT OR IGNORE INTO ") + table + "(pair, filter_key, order_key, path) VALUES(?, ?, ?, ?)"
                   : std::string("DELETE FROM ") + table
                         + " WHERE pair = ? AND filter_key = ? AND order_key = ? AND path = ?";
        auto statement = m_db->prepare(sql, {index.id, std::get<1>(key), std::get<2>(key), pathValue});
        if (!statement)
            return statement.error();
        return statement.value()->run();
    };
    for (const PairKey& key : before)
        if (!after.contains(key))
            if (auto ran = apply(key, false); !ran)
                return ran;
    for (const PairKey& key : after)
        if (!before.contains(key))
            if (auto ran = apply(key, true); !ran)
                return ran;
    return {};
}

namespace {

const std::string findPairIndexSql = "SELECT id FROM pair_indexes WHERE parent = ? AND filter_field = ? AND element = ? "
                                     "AND order_field = ? AND descending = ?";

std::vector<SqlValue> pairIndexKey(const QString& parent, const PairIndexShape& shape)
{
    return {sqlText(parent), sqlText(shape.filterField), qint64(shape.element ? 1 : 0), sqlText(shape.orderField),
            qint64(shape.descending ? 1 : 0)};
}

// Makes the collection's pair index of the shape, empty and to be filled,
// inside the caller's write transaction; answers its id (that of the index
// already there, whole or being filled), or -1 when the collection holds its
// number of pair indexes already.
StoreResult<qint64> makePairIndex(SqliteDatabase& db, const QString& parent, const PairIndexShape& shape)
{
    const std::vector<SqlValue> key = pairIndexKey(parent, shape);
    auto again = db.queryInteger(findPairIndexSql, key, -1);
    if (!again || again.value() >= 0)
        return again;
    auto count = db.queryInteger("SELECT count(*) FROM pair_indexes WHERE parent = ?", {sqlText(parent)});
    if (!count)
        return count.error();
    if (count.value() >= maxPairIndexesPerCollection)
        return qint64(-1);
    auto made = db.prepare("INSERT INTO pair_indexes(parent, filter_field, element, order_field, descending) "
                           "VALUES(?, ?, ?, ?, ?)",
                           key);
    if (!made)
        return made.error();
    if (auto ran = made.value()->run(); !ran)
        return ran.error();
    auto id = db.queryInteger(findPairIndexSql, key, -1);
    if (!id)
        return id.error();
    auto filling = db.prepare("INSERT INTO pair_index_builds(pair, bound) VALUES(?, NULL)", {id.value()});
    if (!filling)
        return filling.error();
    if (auto ran = filling.value()->run(); !ran)
        return ran.error();
    return id.value();
}

// Fills the next run of about `run` documents of the pair index, in the
// caller's write transaction: the documents whose ordered value follows the
// bound (all of them before the first run), up to and with every document of
// the run's last value. Answers the new bound, or none once the index is whole.
StoreResult<std::optional<QByteArray>> fillPairIndexRun(SqliteDatabase& db, qint64 id, const QString& parent,
                                                        const PairIndexShape& shape, int run)
{
    auto state = db.prepare("SELECT bound FROM pair_index_builds WHERE pair = ?", {id});
    if (!state)
        return state.error();
    auto row = state.value()->step();
    if (!row)
        return row.error();
    if (!row.value())
        return std::optional<QByteArray>(); // another connection filled it
    std::optional<QByteArray> from;
    if (!state.value()->isNull(0))
        from = state.value()->blob(0);
    (void)state.value()->reset({});

    const bool descending = shape.descending;
    const std::string after = descending ? " AND value_key < ?" : " AND value_key > ?";
    const std::string orderKeys = " FROM document_fields WHERE parent = ? AND field = ? AND element = 0";
    std::vector<SqlValue> params = {sqlText(parent), sqlText(shape.orderField)};
    if (from)
        params.push_back(*from);
    params.push_back(qint64(run - 1));
    auto last = db.prepare("SELECT value_key" + orderKeys + (from ? after : std::string()) + " ORDER BY value_key"
                               + (descending ? " DESC" : " ASC") + " LIMIT 1 OFFSET ?",
                           params);
    if (!last)
        return last.error();
    auto found = last.value()->step();
    if (!found)
        return found.error();
    std::optional<QByteArray> to;
    if (found.value())
        to = last.value()->blob(0);
    (void)last.value()->reset({});

    const std::string table = descending ? "pair_rows_descending" : "pair_rows";
    std::string fill = shape.filterField.isEmpty()
                           ? "INSERT OR IGNORE INTO " + table + "(pair, filter_key, order_key, path) SELECT ?, X'', "
                                 "o.value_key, o.path FROM document_fields AS o"
                           : "INSERT OR IGNORE INTO " + table + "(pair, filter_key, order_key, path) SELECT ?, "
                                 "f.value_key, o.value_key, o.path FROM document_fields AS o CROSS JOIN "
                                 "document_fields AS f ON f.path = o.path AND f.field = ? AND f.element = ?";
    std::vector<SqlValue> fillParams = {id};
    if (!shape.filterField.isEmpty()) {
        fillParams.push_back(sqlText(shape.filterField));
        fillParams.push_back(qint64(shape.element ? 1 : 0));
    }
    fill += " WHERE o.parent = ? AND o.field = ? AND o.element = 0";
    fillParams.push_back(sqlText(parent));
    fillParams.push_back(sqlText(shape.orderField));
    if (from) {
        fill += descending ? " AND o.value_key < ?" : " AND o.value_key > ?";
        fillParams.push_back(*from);
    }
    if (to) {
        fill += descending ? " AND o.value_key >= ?" : " AND o.value_key <= ?";
        fillParams.push_back(*to);
    }
    auto filled = db.prepare(fill, fillParams);
    if (!filled)
        return filled.error();
    if (auto ran = filled.value()->run(); !ran)
        return ran.error();
    auto advanced = to ? db.prepare("UPDATE pair_index_builds SET bound = ? WHERE pair = ?", {*to, id})
                       : db.prepare("DELETE FROM pair_index_builds WHERE pair = ?", {id});
    if (!advanced)
        return advanced.error();
    if (auto ran = advanced.value()->run(); !ran)
        return ran.error();
    return to;
}

// The page cache of a fill's own connection, in KiB.
constexpr int fillCacheKiB = 128 * 1024;

// Marks the calling thread as batch work for the scheduler: it keeps its
// share of the processor, but waking (from the disk, during a checkpoint)
// it no longer takes the core at once from a thread that is running, such
// as one answering queries on the same core.
void runAsBackgroundWork()
{
#ifdef __linux__
    const sched_param param{};
    (void)pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
#endif
}

} // namespace

StoreResult<std::optional<LocalStoreEngine::PairIndexFound>>
LocalStoreEngine::pairIndexFor(const QString& parent, const PairIndexShape& shape)
{
    // An index, once whole, is never dropped, so its id holds for good; so
    // does a full collection's refusal (-1).
    const QString known = parent + QChar(0) + shape.filterField + QChar(0) + shape.orderField + QChar(0)
                          + QChar(shape.element ? u'e' : u'v') + QChar(shape.descending ? u'd' : u'a');
    if (const auto it = m_pairIndexIds.constFind(known); it != m_pairIndexIds.cend())
        return it.value() >= 0 ? std::optional<PairIndexFound>(PairIndexFound{it.value(), false, {}}) : std::nullopt;
    {
        std::lock_guard lock(m_pairIndexBuilds->mutex);
        if (const auto it = m_pairIndexBuilds->whole.constFind(known); it != m_pairIndexBuilds->whole.cend()) {
            m_pairIndexIds.insert(known, it.value());
            return std::optional<PairIndexFound>(PairIndexFound{it.value(), false, {}});
        }
        if (const auto it = m_pairIndexBuilds->filling.constFind(known); it != m_pairIndexBuilds->filling.cend())
            return std::optional<PairIndexFound>(PairIndexFound{it.value().first, true, it.value().second});
    }
    std::vector<SqlValue> key = pairIndexKey(parent, shape);
    auto found = m_db->prepare("SELECT p.id, b.pair IS NOT NULL, b.bound, b.bound IS NOT NULL FROM pair_indexes AS p "
                               "LEFT JOIN pair_index_builds AS b ON b.pair = p.id WHERE p.parent = ? AND "
                               "p.filter_field = ? AND p.element = ? AND p.order_field = ? AND p.descending = ?",
                               key);
    if (!found)
        return found.error();
    auto row = found.value()->step();
    if (!row)
        return row.error();
    std::optional<PairIndexFound> index;
    if (row.value()) {
        SqliteStatement& stored = *found.value();
        index = PairIndexFound{stored.integer(0), stored.integer(1) != 0, {}};
        if (stored.integer(3) != 0)
            index->bound = stored.blob(2);
        (void)stored.reset({});
        if (!index->filling) {
            m_pairIndexIds.insert(known, index->id);
            return index;
        }
    }

    // A missing index is made, and filled a run of documents at a time, on a
    // connection of its own on a worker thread that starts once the query has
    // its answer (startPendingBuilds), as is one left half filled (by a store
    // that closed meanwhile): the query that finds it missing answers from the
    // field index, as a query of the shape past the bound does, instead of
    // waiting for a write transaction of a first run. Meanwhile the queries of
    // the shape walk what is filled where it answers them, and the field index
    // past it.
    std::lock_guard lock(m_pairIndexBuilds->mutex);
    if (const auto it = m_pairIndexBuilds->refused.constFind(known); it != m_pairIndexBuilds->refused.cend()) {
        m_pairIndexIds.insert(known, it.value());
        return std::optional<PairIndexFound>();
    }
    if (m_pairIndexBuilds->running.contains(known) || m_pairIndexBuilds->stopping)
        return index;
    m_pairIndexBuilds->running.insert(known);
    // The bound known here is what the queries walk until the next run.
    const std::optional<QByteArray> bound = index ? index->bound : std::nullopt;
    if (index)
        m_pairIndexBuilds->filling.insert(known, {index->id, bound});
    m_pendingBuilds.push_back(
        [builds = m_pairIndexBuilds, file = m_filePath, parent, shape, known, bound] {
            runAsBackgroundWork();
            std::optional<qint64> made;
            if (auto db = SqliteDatabase::openExisting(file)) {
                // A fill reads the field index of every document of the
                // collection, in the ordering's order and so scattered over the
                // file, while its own index grows: a page cache that holds a
                // large collection's field index spares it reading most pages
                // again from the file. The connection lives only for the fill.
                (void)db.value()->exec(("PRAGMA synchronous=NORMAL; PRAGMA cache_size=-" + std::to_string(fillCacheKiB)
                                        + "; PRAGMA mmap_size=" + std::to_string(SqliteDatabase::mappedBytes))
                                           .c_str());
                // What is committed is told to the queries (a bound they may
                // read late, never early).
                const auto publish = [&](std::optional<QByteArray> reached, bool done) {
                    std::lock_guard lock(builds->mutex);
                    if (done) {
                        builds->filling.remove(known);
                        builds->whole.insert(known, *made);
                    } else {
                        builds->filling.insert(known, {*made, std::move(reached)});
                    }
                };
                // A missing index is made in the transaction of its first run,
                // and each run is a transaction of its own, so that writes of
                // other connections wait for one run at most. The first run's
                // commit leaves the checkpoint it may start to the next run's:
                // a checkpoint of what a large write left in the WAL keeps the
                // disk a while, and the shape's queries walk the first run
                // meanwhile.
                const auto pages = db.value()->queryInteger("PRAGMA wal_autocheckpoint", {}, -1);
                const qint64 checkpointPages = pages ? pages.value() : -1;
                const std::string holdCheckpoint = "PRAGMA wal_autocheckpoint=0";
                const std::string restoreCheckpoint = "PRAGMA wal_autocheckpoint=" + std::to_string(checkpointPages);
                for (int run = firstPairIndexRun; !builds->stopping; run = std::min(run * 2, largestPairIndexRun)) {
                    SqliteTransaction transaction(*db.value());
                    if (!transaction.begin())
                        break;
                    qint64 id = made.value_or(-1);
                    if (!made) {
                        auto found = makePairIndex(*db.value(), parent, shape);
                        if (!found)
                            break;
                        if (found.value() < 0) {
                            made = found.value();
                            break;
                        }
                        id = found.value();
                    }
                    auto reached = fillPairIndexRun(*db.value(), id, parent, shape, run);
                    if (!reached)
                        break;
                    const bool held = !made && checkpointPages >= 0 && db.value()->exec(holdCheckpoint.c_str()).ok();
                    const bool committed = transaction.commit().ok();
                    if (held)
                        (void)db.value()->exec(restoreCheckpoint.c_str());
                    if (!committed)
                        break;
                    made = id;
                    publish(reached.value(), !reached.value());
                    if (!reached.value())
                        break;
                }
            }
            std::lock_guard lock(builds->mutex);
            builds->running.remove(known);
            builds->filling.remove(known);
            if (made && *made < 0)
                builds->refused.insert(known, *made);
        });
    return index;
}

void LocalStoreEngine::startPendingBuilds()
{
    if (m_pendingBuilds.empty())
        return;
    std::vector<std::function<void()>> pending;
    pending.swap(m_pendingBuilds);
    std::lock_guard lock(m_pairIndexBuilds->mutex);
    std::erase_if(m_pairIndexBuilds->jobs, [](const std::future<void>& job) {
        return job.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    for (std::function<void()>& work : pending)
        m_pairIndexBuilds->jobs.push_back(std::async(std::launch::async, std::move(work)));
}

StoreResult<void> LocalStoreEngine::eraseDocument(const QString& path, const StoredData* stored)
{
    if (auto cleared = updatePairRows(path, nullptr, stored); !cleared)
        return cleared;
    for (const char* sql : {"DELETE FROM documents WHERE path = ?", "DELETE FROM document_fields WHERE path = ?"}) {
        auto statement = m_db->prepare(sql, {sqlText(path)});
        if (!statement)
            return statement.error();
        if (auto ran = statement.value()->run(); !ran)
            return ran;
    }
    return {};
}

namespace {

// True when the value nests maps and lists more than `levels` deep; stops
// looking as soon as it does, so deep values cost no deep recursion.
bool nestsDeeperThan(const QVariant& value, int levels)
{
    const int type = value.typeId();
    if (type != QMetaType::QVariantMap && type != QMetaType::QVariantList)
        return false;
    if (levels <= 0)
        return true;
    if (type == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (nestsDeeperThan(it.value(), levels - 1))
                return true;
        return false;
    }
    for (const QVariant& item : value.toList())
        if (nestsDeeperThan(item, levels - 1))
            return true;
    return false;
}

// A value's size as the cloud store counts it: texts as UTF-8 plus one byte,
// numbers and times as 8, maps as their field names (plus one) and values.
qint64 storedSize(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().toUtf8().size() + 1;
    case QMetaType::QByteArray:
        return value.toByteArray().size();
    case QMetaType::Bool:
    case QMetaType::Nullptr:
    case QMetaType::UnknownType:
        return 1;
    case QMetaType::QVariantList: {
        qint64 size = 0;
        for (const QVariant& item : value.toList())
            size += storedSize(item);
        return size;
    }
    case QMetaType::QVariantMap: {
        qint64 size = 0;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            size += it.key().toUtf8().size() + 1 + storedSize(it.value());
        return size;
    }
    default:
        return 8;
    }
}

qint64 storedSize(const QVariantMap& document)
{
    return 32 + storedSize(QVariant(document));
}

// The cloud store's limits on one document, with its code, so that callers'
// paths for an oversized document run here as they would there.
std::optional<StoreError> documentLimitProblem(const QString& path, const QVariantMap& document)
{
    // A document's own fields are its first level.
    if (nestsDeeperThan(QVariant(document), LocalStoreEngine::maxDocumentDepth))
        return StoreError{StoreErrorCode::InvalidArgument,
                          QStringLiteral("The document %1 nests maps and lists deeper than %2 levels.")
                              .arg(path)
                              .arg(LocalStoreEngine::maxDocumentDepth)};
    const qint64 size = storedSize(document);
    if (size > LocalStoreEngine::maxDocumentBytes)
        return StoreError{StoreErrorCode::InvalidArgument,
                          QStringLiteral("The document %1 is larger than %2 bytes (%3 bytes).")
                              .arg(path)
                              .arg(LocalStoreEngine::maxDocumentBytes)
                              .arg(size)};
    return std::nullopt;
}

bool isUserDocument(const QStringList& segments)
{
    return segments.size() == 2 && segments.first() == QLatin1String("Users");
}

// Where the privileged fields of Users/{uid} are recorded; no rule grants it.
QString privilegeRecordPath(const QString& uid)
{
    return QStringLiteral("UserPrivilegeRecords/") + uid;
}

} // namespace

LocalStoreEngine::CommitResult LocalStoreEngine::commitWrites(const ActingUser& user,
                                                              const QList<WriteOperation>& writes,
                                                              const QHash<QString, qint64>* readVersions)
{
    QHash<QString, QStringList> segmentsOf;
    for (const WriteOperation& write : writes) {
        auto segments = parseDocumentPath(write.documentPath);
        if (!segments)
            return {false, segments.error()};
        segmentsOf.insert(write.documentPath, segments.value());
    }

    SqliteTransaction transaction(*m_db);
    if (auto begun = transaction.begin(); !begun)
        return {false, begun};

    if (readVersions) {
        for (auto it = readVersions->cbegin(); it != readVersions->cend(); ++it) {
            auto stored = loadStored(it.key());
            if (!stored)
                return {false, stored.error()};
            const qint64 current = stored.value() ? stored.value()->second : 0;
            if (current != it.value())
                return {true, StoreError{StoreErrorCode::Aborted,
                                         QStringLiteral("%1 was written during the transaction.").arg(it.key())}};
        }
    }

    // Nothing to write (a transaction that only read): its reads were checked
    // above, and the store stays as it is, its version and the disk included.
    if (writes.isEmpty()) {
        if (auto ended = transaction.commit(); !ended)
            return {false, ended};
        return {false, {}};
    }

    const QDateTime commitTime = m_clock->nowUtc();
    QHash<QString, std::optional<QVariantMap>> before;
    QHash<QString, std::optional<QVariantMap>> after;
    QStringList order;
    for (const WriteOperation& write : writes) {
        const QString& path = write.documentPath;
        if (!after.contains(path)) {
            auto stored = loadStored(path);
            if (!stored)
                return {false, stored.error()};
            std::optional<QVariantMap> data;
            if (stored.value())
                data = stored.value()->first;
            before.insert(path, data);
            after.insert(path, data);
            order.append(path);
        }
        const std::optional<QVariantMap>& current = after[path];
        switch (write.kind) {
        case WriteOperation::Kind::Set: {
            auto next = applySet(current, write.data, write.merge, commitTime);
            if (!next)
                return {false, next.error()};
            after[path] = std::move(next).value();
            break;
        }
        case WriteOperation::Kind::Update: {
            if (!current)
                return {false, StoreError{StoreErrorCode::NotFound, QStringLiteral("No document to update: %1").arg(path)}};
            auto next = applyUpdate(*current, write.data, commitTime);
            if (!next)
                return {false, next.error()};
            after[path] = std::move(next).value();
            break;
        }
        case WriteOperation::Kind::Delete:
            after[path] = std::nullopt;
            break;
        }
    }

    // A user document created again (after the backend removed it) takes back
    // the privileged state recorded for its uid, whatever the client sent.
    QHash<QString, QVariantMap> recorded;
    for (const QString& path : order) {
        if (!isUserDocument(segmentsOf[path]) || before[path] || !after[path] || user.isService())
            continue;
        auto record = loadStored(privilegeRecordPath(segmentsOf[path].last()));
        if (!record)
            return {false, record.error()};
        if (!record.value())
            continue;
        recorded.insert(path, record.value()->first);
    }

    for (const QString& path : order) {
        const auto& old = before[path];
        const auto& now = after[path];
        const rules::Access access = now ? (old ? rules::Access::Update : rules::Access::Create) : rules::Access::Delete;
        const QVariantMap* previous = old ? &*old : recorded.contains(path) ? &recorded[path] : nullptr;
        // Rules of one write see the others of the batch through readAfter.
        const rules::DocumentReader readAfter = [this, &after](const QString& other) -> std::optional<QVariantMap> {
            if (after.contains(other))
                return after.value(other);
            return ruleReader()(other);
        };
        const rules::RuleRequest request{user, access, segmentsOf[path], previous, now ? &*now : nullptr, ruleReader(),
                                         readAfter, ruleFinder()};
        if (!rules::allows(request))
            return {false, permissionDenied(path)};
        if (now)
            if (auto refused = documentLimitProblem(path, *now))
                return {false, *refused};
    }
    for (auto it = recorded.cbegin(); it != recorded.cend(); ++it) {
        QVariantMap& document = *after[it.key()];
        for (const rules::PrivilegedField& field : rules::userPrivilegedFields()) {
            if (it.value().contains(field.name))
                document.insert(field.name, it.value().value(field.name));
            else
                document.remove(field.name);
        }
    }

    std::optional<qint64> reservedTo;
    auto counter = nextVersion(reservedTo);
    if (!counter)
        return {false, counter.error()};
    const qint64 version = counter.value();
    // A version is handed out once, whatever the commit's outcome; a block
    // taken by a commit that does not hold is given up with it.
    m_lastVersion = version;

    QSet<QString> changed;
    QSet<QString> writtenPaths;
    const qint64 timeMs = commitTime.toMSecsSinceEpoch();
    for (const QString& path : order) {
        const auto& now = after[path];
        // A path this commit wrote already (a user's record) is read again.
        const StoredData* stored = writtenPaths.contains(path) ? nullptr : &before[path];
        StoreResult<void> written = now ? writeDocument(path, segmentsOf[path], *now, version, timeMs, stored)
                                        : (before[path] ? eraseDocument(path, stored) : StoreResult<void>());
        if (!written)
            return {false, written};
        writtenPaths.insert(path);
        if (now || before[path])
            changed.insert(path);
        // The record outlives the document: it is what a re-created one gets back.
        if (now && isUserDocument(segmentsOf[path])) {
            QVariantMap state;
            for (const rules::PrivilegedField& field : rules::userPrivilegedFields())
                if (now->contains(field.name))
                    state.insert(field.name, now->value(field.name));
            const QString recordPath = privilegeRecordPath(segmentsOf[path].last());
            if (auto kept = writeDocument(recordPath, recordPath.split(QLatin1Char('/')), state, version, timeMs); !kept)
                return {false, kept};
            writtenPaths.insert(recordPath);
        }
    }
    if (auto committed = transaction.commit(); !committed)
        return {false, committed};
    if (reservedTo)
        m_reservedVersion = *reservedTo;
    // Deletes and shrunk documents leave free pages; enough of them go back
    // to the file system. A failure only leaves them for reuse. A commit that
    // only creates documents frees none.
    const bool replaced = std::any_of(order.cbegin(), order.cend(), [&](const QString& path) { return bool(before[path]); });
    if (replaced)
        if (auto reclaimed = m_db->reclaimFreePages(); !reclaimed)
            qWarning().noquote() << "LocalStoreEngine: free pages stay in the store file:" << reclaimed.error().message;
    notifyWritten(changed);
    return {false, {}};
}

QCoro::Task<StoreResult<QVariant>> LocalStoreEngine::runTransaction(ActingUser user, TransactionFunction function,
                                                                    TransactionOptions options)
{
    auto self = shared_from_this();
    const qint64 started = m_clock->monotonicMs();
    const auto timedOut = [&] {
        return options.timeout.count() > 0 && self->m_clock->monotonicMs() - started > options.timeout.count();
    };
    const int attempts = std::max(1, options.maxAttempts);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        LocalTransaction transaction(self, user);
        StoreResult<QVariant> outcome = co_await function(transaction);
        if (!outcome)
            co_return outcome.error();
        QStringList paths = transaction.reads().keys();
        for (const WriteOperation& write : transaction.writes())
            paths.append(write.documentPath);
        auto takeFaultTask = self->takeFault(StoreOperation::Transaction, paths);
        auto fault = co_await takeFaultTask;
        if (!fault) {
            if (fault.error().code == StoreErrorCode::Aborted)
                continue;
            co_return fault.error();
        }
        if (timedOut())
            co_return StoreError{StoreErrorCode::DeadlineExceeded,
                                 QStringLiteral("The transaction ran longer than %1 ms.").arg(options.timeout.count())};
        CommitResult committed = self->commitWrites(user, transaction.writes(), &transaction.reads());
        if (committed.conflict)
            continue;
        if (!committed.result)
            co_return committed.result.error();
        co_return outcome.value();
    }
    co_return StoreError{StoreErrorCode::Aborted,
                         QStringLiteral("The transaction met a conflicting write in each of %1 attempts.").arg(attempts)};
}

QCoro::Task<StoreResult<void>> LocalStoreEngine::takeFault(StoreOperation operation, QStringList paths)
{
    auto self = shared_from_this();
    std::optional<StoreFault> fault;
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        if (!matchesFault(m_faults.at(i), operation, paths))
            continue;
        fault = m_faults.at(i);
        if (--m_faults[i].times <= 0)
            m_faults.removeAt(i);
        break;
    }
    if (!fault)
        co_return StoreResult<void>();
    if (fault->delay.count() > 0) {
        ClockDelay wait{self->clock(), fault->delay, {}}; // named: see ClockDelay
        co_await wait;
    }
    if (fault->code)
        co_return StoreError{*fault->code, QStringLiteral("Injected fault: %1.").arg(storeErrorCodeText(*fault->code))};
    co_return StoreResult<void>();
}

// Listeners ---------------------------------------------------------------

std::unique_ptr<ListenerRegistration> LocalStoreEngine::addDocumentListener(ActorSource user,
                                                                            const QString& documentPath,
                                                                            DocumentListener listener,
                                                                            QObject* context)
{
    auto state = std::make_shared<Listener>();
    state->documentPath = documentPath;
    state->user = std::move(user);
    state->onDocument = std::move(listener);
    state->context = context;
    state->hasContext = context != nullptr;
    return addListener(std::move(state));
}

std::unique_ptr<ListenerRegistration> LocalStoreEngine::addQueryListener(ActorSource user, const Query& query,
                                                                         QueryListener listener, QObject* context)
{
    auto state = std::make_shared<Listener>();
    state->isQuery = true;
    state->query = query;
    state->user = std::move(user);
    state->onQuery = std::move(listener);
    state->context = context;
    state->hasContext = context != nullptr;
    return addListener(std::move(state));
}

std::unique_ptr<ListenerRegistration> LocalStoreEngine::addListener(std::shared_ptr<Listener> listener)
{
    listener->id = m_nextListenerId++;
    const quint64 id = listener->id;
    m_listeners.emplace(id, std::move(listener));
    scheduleListeners({id});
    updatePolling();
    return std::make_unique<EngineListenerRegistration>(weak_from_this(), id);
}

void LocalStoreEngine::removeListener(quint64 id)
{
    m_listeners.erase(id);
    m_pending.remove(id);
    updatePolling();
}

void LocalStoreEngine::scheduleListeners(const QSet<quint64>& ids)
{
    m_pending.unite(ids);
    if (m_flushQueued || m_pending.isEmpty())
        return;
    m_flushQueued = true;
    std::weak_ptr<LocalStoreEngine> weak = weak_from_this();
    QObject* target = QCoreApplication::instance();
    auto flush = [weak] {
        if (auto engine = weak.lock())
            engine->flushListeners();
    };
    if (target)
        QMetaObject::invokeMethod(target, flush, Qt::QueuedConnection);
    else
        flush();
}

void LocalStoreEngine::notifyWritten(const QSet<QString>& documentPaths)
{
    if (documentPaths.isEmpty() || m_listeners.empty())
        return;
    QSet<QString> collections;
    for (const QString& path : documentPaths)
        collections.insert(parentOf(path));
    QSet<quint64> affected;
    for (const auto& [id, listener] : m_listeners) {
        if (listener->isQuery ? collections.contains(listener->query.collectionPath)
                              : documentPaths.contains(listener->documentPath))
            affected.insert(id);
    }
    scheduleListeners(affected);
}

void LocalStoreEngine::flushListeners()
{
    m_flushQueued = false;
    QList<quint64> ids = m_pending.values();
    m_pending.clear();
    std::sort(ids.begin(), ids.end());
    for (quint64 id : ids) {
        auto it = m_listeners.find(id);
        if (it == m_listeners.end())
            continue;
        std::shared_ptr<Listener> listener = it->second; // stays alive while its callback runs
        if (!listener->alive()) {
            removeListener(id);
            continue;
        }
        evaluate(listener);
    }
}

void LocalStoreEngine::evaluate(const std::shared_ptr<Listener>& listener)
{
    const ActingUser user = listener->user();
    if (listener->isQuery) {
        auto result = readQuery(user, listener->query);
        if (!result) {
            removeListener(listener->id); // an error ends the listening
            listener->onQuery(result);
            return;
        }
        QByteArray signature;
        for (const DocumentSnapshot& document : result.value().documents)
            signature += document.path.toUtf8() + '\0' + QByteArray::number(document.version) + '\n';
        if (listener->delivered && signature == listener->signature)
            return;
        listener->delivered = true;
        listener->signature = signature;
        listener->onQuery(result);
        return;
    }
    auto result = readDocument(user, listener->documentPath);
    if (!result) {
        removeListener(listener->id);
        listener->onDocument(result);
        return;
    }
    const QByteArray signature = QByteArray::number(result.value().version);
    if (listener->delivered && signature == listener->signature)
        return;
    listener->delivered = true;
    listener->signature = signature;
    listener->onDocument(result);
}

namespace {
// The versions one engine takes from the file's counter at a time.
constexpr qint64 versionBlock = 1024;
} // namespace

StoreResult<qint64> LocalStoreEngine::nextVersion(std::optional<qint64>& reservedTo)
{
    if (m_lastVersion < m_reservedVersion)
        return m_lastVersion + 1;
    // The counter steps past the block in the statement that reads it.
    auto counter = m_db->queryInteger("UPDATE store_meta SET value = value + ? WHERE name = 'version' RETURNING value",
                                      {versionBlock});
    if (!counter)
        return counter.error();
    reservedTo = counter.value();
    return counter.value() - versionBlock + 1;
}

StoreResult<qint64> LocalStoreEngine::dataVersion()
{
    return m_db->queryInteger("PRAGMA data_version");
}

void LocalStoreEngine::pollForExternalChanges()
{
    auto version = dataVersion();
    if (!version)
        return; // the next poll tries again
    if (version.value() == m_lastDataVersion)
        return;
    m_lastDataVersion = version.value();
    QSet<quint64> all;
    for (const auto& [id, listener] : m_listeners)
        all.insert(id);
    scheduleListeners(all);
}

void LocalStoreEngine::updatePolling()
{
    if (m_listeners.empty()) {
        m_pollTimer.reset();
        return;
    }
    if (m_pollTimer)
        return;
    if (m_lastDataVersion < 0) {
        if (auto version = dataVersion())
            m_lastDataVersion = version.value();
    }
    std::weak_ptr<LocalStoreEngine> weak = weak_from_this();
    m_pollTimer = m_clock->schedule(LocalDocumentBackend::pollInterval, [weak] {
        auto engine = weak.lock();
        if (!engine)
            return;
        engine->m_pollTimer.reset();
        engine->pollForExternalChanges();
        engine->updatePolling();
    });
}

} // namespace orvane::platform::firebase
