// The local document store under load: 10,000 single-document writes, and
// 1,000 filtered queries over a collection of 10,000 documents (another count
// with ORVANE_BENCH_DOCUMENTS) (the shapes the
// application runs: equality with ordering and limit, list membership with
// ordering, of a rare element and of one every document holds, and the
// name-prefix range). Each query shape also runs as the same query on the
// plain SQLite tables a competent user would write for it, the peer: typed
// columns, and for each shape the composite index that serves its filter and
// its order together, so that no query sorts (checked on the query plans,
// which are printed). The summary prints both wall-clock figures (medians of
// the rounds) side by side and their ratio.
// Then, on a store filled afresh, the first query of each shape (its pair
// index is made off the query) and the next once the index is there, by the
// wall clock and by the querying thread's CPU time, each beside its floor (the
// raw table's queries while a second connection writes the fill's rows into
// the raw table's file at the fill's runs); and the
// single-document writes beside the same rows written one transaction each
// into the typed raw table, in alternating rounds.
// Rates are wall-clock rates: the store waits on the disk, which CPU time hides.
// ORVANE_BENCH_FRESH_ONLY=1 runs the queries on the store filled afresh alone
// (none of the other figures, which take most of the run).

#include "firebase/store/local_document_backend.h"
#include "firebase/store/query_sql.h"

#include "common/bench_figures.h"
#include "document_store/bench_documents.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <pthread.h>
#include <sched.h>

using namespace orvane::platform::firebase;

namespace {

const int documentCount = [] {
    const int wanted = qEnvironmentVariableIntValue("ORVANE_BENCH_DOCUMENTS");
    return wanted > 0 ? wanted : 10000;
}();
constexpr int queryCount = 1000;

// Wall-clock milliseconds of each round, by benchmark and by side.
std::map<std::string, std::vector<double>>& roundTimes()
{
    static std::map<std::string, std::vector<double>> times;
    return times;
}

class RoundTimer {
public:
    explicit RoundTimer(std::string key) : m_key(std::move(key)), m_start(std::chrono::steady_clock::now()) {}
    ~RoundTimer()
    {
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - m_start;
        roundTimes()[m_key].push_back(spent.count());
    }

private:
    std::string m_key;
    std::chrono::steady_clock::time_point m_start;
};

using bench_documents::documentNumber;
using bench_documents::finished;

struct Store {
    QTemporaryDir dir;
    std::shared_ptr<LocalDocumentBackend> backend;
    std::shared_ptr<DocumentStore> service;

    Store()
    {
        auto opened = LocalDocumentBackend::open(dir.filePath("bench.sqlite"));
        if (!opened)
            throw std::runtime_error(opened.error().toString().toStdString());
        backend = opened.value();
        service = backend->storeActingAs(ActingUser::service());
    }

    void fill(const QString& collection)
    {
        WriteBatch batch;
        for (int i = 0; i < documentCount; ++i) {
            batch.set(collection + QStringLiteral("/d%1").arg(i), documentNumber(i));
            if (batch.operations().size() == 500 || i + 1 == documentCount) {
                if (!finished(service->commitBatch(batch)))
                    throw std::runtime_error("fill failed");
                batch = WriteBatch();
            }
        }
    }
};

void BM_TenThousandDocumentWrites(benchmark::State& state)
{
    Store store;
    int round = 0;
    for (auto _ : state) {
        const QString collection = QStringLiteral("Writes%1").arg(round++);
        RoundTimer timer("writes");
        for (int i = 0; i < documentCount; ++i) {
            auto written = finished(store.service->setDocument(collection + QStringLiteral("/d%1").arg(i),
                                                               documentNumber(i)));
            if (!written)
                state.SkipWithError("write failed");
        }
    }
    state.counters["writes/s"] =
        benchmark::Counter(double(documentCount) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TenThousandDocumentWrites)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

enum class Shape { EqualityOrdered, MemberOrdered, CommonMemberOrdered, NamePrefix };

const char* shapeName(Shape shape)
{
    switch (shape) {
    case Shape::EqualityOrdered:
        return "equality + order, limit 20";
    case Shape::MemberOrdered:
        return "array-contains + order, limit 10";
    case Shape::CommonMemberOrdered:
        return "common element + order, limit 10";
    case Shape::NamePrefix:
        return "name-prefix range, limit 10";
    }
    return "";
}

QString statusOf(int i)
{
    return QStringLiteral("s%1").arg(i % 10);
}
QString memberOf(int i)
{
    return QStringLiteral("u%1").arg(i % 100);
}
QString prefixOf(int i)
{
    return QStringLiteral("project %1").arg(i % 1000, 3, 10, QLatin1Char('0'));
}
const QChar prefixEnd(char16_t(0xF8FF));

Store& projectStore()
{
    // Filled once for every shape; a static (not leaked) so that its folder
    // is removed at exit.
    static Store store;
    static const bool filled = (store.fill("Projects"), true);
    (void)filled;
    return store;
}

// Runs the shape's 1,000 queries on the store; answers the documents found.
qint64 runStoreQueries(Shape shape)
{
    Store& store = projectStore();
    qint64 found = 0;
    for (int i = 0; i < queryCount; ++i) {
        Query query("Projects");
        switch (shape) {
        case Shape::EqualityOrdered:
            query.where("status", FilterOperator::Equal, statusOf(i)).orderBy("updatedAt", true).limitTo(20);
            break;
        case Shape::MemberOrdered:
            query.where("memberUids", FilterOperator::ArrayContains, memberOf(i)).orderBy("updatedAt", true).limitTo(10);
            break;
        case Shape::CommonMemberOrdered:
            query.where("memberUids", FilterOperator::ArrayContains, "everyone").orderBy("updatedAt", true).limitTo(10);
            break;
        case Shape::NamePrefix:
            query.where("memberUids", FilterOperator::ArrayContains, memberOf(i))
                .orderBy("nameSortKey")
                .startAt({prefixOf(i)})
                .endAt({prefixOf(i) + prefixEnd})
                .limitTo(10);
            break;
        }
        auto result = finished(store.service->runQuery(query));
        if (!result)
            throw std::runtime_error(result.error().toString().toStdString());
        found += result.value().documents.size();
    }
    return found;
}

void runQueries(benchmark::State& state, Shape shape)
{
    qint64 found = 0;
    for (auto _ : state) {
        try {
            found += runStoreQueries(shape);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
    }
    state.counters["queries/s"] =
        benchmark::Counter(double(queryCount) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["docs/query"] = double(found) / double(queryCount * state.iterations());
}

// A typed SQLite file of the same documents, as a user would lay them out by
// hand: one row per project and a row per member, with the composite indexes
// the query shapes need, and the few calls its users make.
class RawSqlite {
protected:
    // Without `composite`, the tables have only the indexes of single
    // columns, as before a query shape's composite index is made.
    explicit RawSqlite(const char* fileName, bool composite = true)
    {
        m_file = m_dir.filePath(QString::fromLatin1(fileName));
        const QByteArray path = QFile::encodeName(m_file);
        if (sqlite3_open(path.constData(), &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot open the raw table");
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16384;"
             "CREATE TABLE projects(id TEXT NOT NULL PRIMARY KEY, status TEXT NOT NULL, owner_uid TEXT NOT NULL,"
             " name_sort_key TEXT NOT NULL, updated_at INTEGER NOT NULL, size INTEGER NOT NULL, title TEXT NOT NULL)"
             " WITHOUT ROWID;"
             "CREATE TABLE project_members(uid TEXT NOT NULL, project_id TEXT NOT NULL, updated_at INTEGER NOT NULL,"
             " name_sort_key TEXT NOT NULL, PRIMARY KEY(uid, project_id)) WITHOUT ROWID;");
        if (!composite) {
            exec("CREATE INDEX projects_by_status ON projects(status);"
                 "CREATE INDEX projects_by_updated_at ON projects(updated_at);"
                 "CREATE INDEX projects_by_name ON projects(name_sort_key);");
            return;
        }
        exec(// equality + order: the filter's column, then the order's.
             "CREATE INDEX projects_by_status_updated_at ON projects(status, updated_at DESC, id);"
             // membership + order, and membership + name range.
             "CREATE INDEX members_by_uid_updated_at ON project_members(uid, updated_at DESC, project_id);"
             "CREATE INDEX members_by_uid_name ON project_members(uid, name_sort_key, project_id);");
    }
    ~RawSqlite() { sqlite3_close(m_db); }
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;

    void exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }
    sqlite3_stmt* prepare(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return statement;
    }
    static void bindText(sqlite3_stmt* statement, int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void stepOnce(sqlite3_stmt* statement)
    {
        if (sqlite3_step(statement) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_reset(statement);
    }
    // The document's project row and its member rows, through the two inserts.
    void writeRows(sqlite3_stmt* row, sqlite3_stmt* member, const QString& id, const QVariantMap& document)
    {
        const qint64 updatedAt = document.value("updatedAt").toDateTime().toMSecsSinceEpoch();
        const QString nameSortKey = document.value("nameSortKey").toString();
        bindText(row, 1, id);
        bindText(row, 2, document.value("status").toString());
        bindText(row, 3, document.value("ownerUid").toString());
        bindText(row, 4, nameSortKey);
        sqlite3_bind_int64(row, 5, updatedAt);
        sqlite3_bind_int64(row, 6, document.value("size").toLongLong());
        bindText(row, 7, document.value("title").toString());
        stepOnce(row);
        for (const QVariant& uid : document.value("memberUids").toList()) {
            bindText(member, 1, uid.toString());
            bindText(member, 2, id);
            sqlite3_bind_int64(member, 3, updatedAt);
            bindText(member, 4, nameSortKey);
            stepOnce(member);
        }
    }

    QTemporaryDir m_dir;
    QString m_file;
    sqlite3* m_db = nullptr;
};

// The peer: the same documents as rows of a plain table with typed columns,
// the list of members in a table of its own that repeats the columns its
// queries order by (as a user writes an index table for list membership), and
// the composite index each query shape needs.
class RawTable : RawSqlite {
public:
    const QString& file() const { return m_file; }
    explicit RawTable(bool composite = true) : RawSqlite(composite ? "raw.sqlite" : "raw-single.sqlite", composite)
    {
        exec("BEGIN;");
        sqlite3_stmt* row = prepare("INSERT INTO projects VALUES(?, ?, ?, ?, ?, ?, ?)");
        sqlite3_stmt* member = prepare("INSERT OR IGNORE INTO project_members VALUES(?, ?, ?, ?)");
        for (int i = 0; i < documentCount; ++i)
            writeRows(row, member, QStringLiteral("d%1").arg(i), documentNumber(i));
        sqlite3_finalize(row);
        sqlite3_finalize(member);
        exec("COMMIT; ANALYZE;");
        static const char* const columns =
            "SELECT p.id, p.status, p.owner_uid, p.name_sort_key, p.updated_at, p.size, p.title FROM projects AS p";
        static const char* const byMember = " JOIN project_members AS m ON m.project_id = p.id WHERE m.uid = ?";
        const std::string memberOrdered =
            std::string(columns) + byMember + " ORDER BY m.updated_at DESC, m.project_id LIMIT 10";
        m_sql[Shape::EqualityOrdered] =
            std::string(columns) + " WHERE p.status = ? ORDER BY p.updated_at DESC, p.id LIMIT 20";
        m_sql[Shape::MemberOrdered] = memberOrdered;
        m_sql[Shape::CommonMemberOrdered] = memberOrdered;
        m_sql[Shape::NamePrefix] = std::string(columns) + byMember +
                                   " AND m.name_sort_key >= ? AND m.name_sort_key <= ?"
                                   " ORDER BY m.name_sort_key, m.project_id LIMIT 10";
        for (const auto& [shape, sql] : m_sql) {
            m_queries[shape] = prepare(sql);
            if (composite && plan(shape).find("TEMP B-TREE") != std::string::npos)
                throw std::runtime_error(std::string("the peer sorts for ") + shapeName(shape) + ": " + plan(shape));
        }
    }
    // The query plan of the shape, its steps joined by "; ".
    std::string plan(Shape shape)
    {
        sqlite3_stmt* explain = prepare("EXPLAIN QUERY PLAN " + m_sql.at(shape));
        std::string steps;
        while (sqlite3_step(explain) == SQLITE_ROW) {
            if (!steps.empty())
                steps += "; ";
            steps += reinterpret_cast<const char*>(sqlite3_column_text(explain, 3));
        }
        sqlite3_finalize(explain);
        return steps;
    }
    ~RawTable()
    {
        for (auto& [shape, statement] : m_queries)
            sqlite3_finalize(statement);
    }

    // Runs query `i` of the shape and reads every column of each row, as the
    // store decodes every field of each document; answers the row count.
    int run(Shape shape, int i)
    {
        sqlite3_stmt* statement = m_queries.at(shape);
        sqlite3_reset(statement);
        switch (shape) {
        case Shape::EqualityOrdered:
            bindText(statement, 1, statusOf(i));
            break;
        case Shape::MemberOrdered:
            bindText(statement, 1, memberOf(i));
            break;
        case Shape::CommonMemberOrdered:
            bindText(statement, 1, QStringLiteral("everyone"));
            break;
        case Shape::NamePrefix:
            bindText(statement, 1, memberOf(i));
            bindText(statement, 2, prefixOf(i));
            bindText(statement, 3, prefixOf(i) + prefixEnd);
            break;
        }
        int rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QVariantList values;
            for (int column = 0; column < 7; ++column) {
                if (sqlite3_column_type(statement, column) == SQLITE_INTEGER)
                    values.append(qint64(sqlite3_column_int64(statement, column)));
                else
                    values.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                                    sqlite3_column_bytes(statement, column)));
            }
            benchmark::DoNotOptimize(values);
            ++rows;
        }
        return rows;
    }

private:
    std::map<Shape, std::string> m_sql;
    std::map<Shape, sqlite3_stmt*> m_queries;
};

RawTable& rawTable()
{
    static RawTable table;
    return table;
}

// The same rows with single-column indexes only.
RawTable& singleColumnRawTable()
{
    static RawTable table(false);
    return table;
}

qint64 runRawTableQueries(Shape shape, RawTable& table = rawTable())
{
    qint64 found = 0;
    for (int i = 0; i < queryCount; ++i)
        found += table.run(shape, i);
    return found;
}

void runRawQueries(benchmark::State& state, Shape shape)
{
    qint64 found = 0;
    for (auto _ : state)
        found += runRawTableQueries(shape);
    state.counters["queries/s"] =
        benchmark::Counter(double(queryCount) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["docs/query"] = double(found) / double(queryCount * state.iterations());
}

void BM_ThousandQueries(benchmark::State& state, Shape shape)
{
    runQueries(state, shape);
}
void BM_RawSqlite(benchmark::State& state, Shape shape)
{
    runRawQueries(state, shape);
}
BENCHMARK_CAPTURE(BM_ThousandQueries, EqualityOrderedLimit20, Shape::EqualityOrdered)
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(BM_RawSqlite, EqualityOrderedLimit20, Shape::EqualityOrdered)
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(BM_ThousandQueries, ArrayContainsOrderedLimit10, Shape::MemberOrdered)
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(BM_RawSqlite, ArrayContainsOrderedLimit10, Shape::MemberOrdered)
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(BM_ThousandQueries, CommonElementOrderedLimit10, Shape::CommonMemberOrdered)
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(BM_RawSqlite, CommonElementOrderedLimit10, Shape::CommonMemberOrdered)
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(BM_ThousandQueries, NamePrefixRange, Shape::NamePrefix)
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(BM_RawSqlite, NamePrefixRange, Shape::NamePrefix)
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The typed raw table's writes: each document's row and member rows in one
// transaction of their own, as the store writes one document.
class RawWrites : RawSqlite {
public:
    RawWrites() : RawSqlite("raw-writes.sqlite")
    {
        m_row = prepare("INSERT OR REPLACE INTO projects VALUES(?, ?, ?, ?, ?, ?, ?)");
        m_member = prepare("INSERT OR REPLACE INTO project_members VALUES(?, ?, ?, ?)");
    }
    ~RawWrites()
    {
        sqlite3_finalize(m_row);
        sqlite3_finalize(m_member);
    }
    void write(const QString& id, const QVariantMap& document)
    {
        exec("BEGIN");
        writeRows(m_row, m_member, id, document);
        exec("COMMIT");
    }

private:
    sqlite3_stmt* m_row = nullptr;
    sqlite3_stmt* m_member = nullptr;
};

qint64 pairIndexesIn(const QString& file)
{
    sqlite3* db = nullptr;
    qint64 count = -1;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // Whole ones: one being filled has a row in pair_index_builds.
        if (sqlite3_prepare_v2(db,
                               "SELECT count(*) FROM pair_indexes WHERE id NOT IN (SELECT pair FROM pair_index_builds)",
                               -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// Whether the store's pair index of one query shape is whole yet, read on a
// connection of its own that stays open, through one prepared statement: the
// fill's loop asks between its queries, and opening the file for each look
// (reading its schema) would cost more than a query and leave the next one
// to run with cold caches, where the raw table's queries run back to back.
// Its own shape's index, not a count of all: a count that rises (or a look
// that failed) for another shape's sake ends the wrong loop.
class PairIndexWatch {
public:
    explicit PairIndexWatch(const QString& file)
    {
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the store's file");
        sqlite3_busy_timeout(m_db, 1000);
        sqlite3_exec(m_db, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
        if (sqlite3_prepare_v2(m_db,
                               "SELECT count(*) FROM pair_indexes WHERE parent = 'Projects' AND filter_field = ? AND "
                               "element = ? AND order_field = ? AND descending = ? AND id NOT IN "
                               "(SELECT pair FROM pair_index_builds)",
                               -1, &m_whole, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }
    ~PairIndexWatch()
    {
        sqlite3_finalize(m_whole);
        sqlite3_close(m_db);
    }
    PairIndexWatch(const PairIndexWatch&) = delete;
    PairIndexWatch& operator=(const PairIndexWatch&) = delete;

    // False also when the look fails (the file busy): the loop goes on.
    bool whole(Shape shape)
    {
        const char* filter = shape == Shape::EqualityOrdered ? "status" : "memberUids";
        const char* order = shape == Shape::NamePrefix ? "nameSortKey" : "updatedAt";
        sqlite3_reset(m_whole);
        sqlite3_bind_text(m_whole, 1, filter, -1, SQLITE_STATIC);
        sqlite3_bind_int(m_whole, 2, shape == Shape::EqualityOrdered ? 0 : 1);
        sqlite3_bind_text(m_whole, 3, order, -1, SQLITE_STATIC);
        sqlite3_bind_int(m_whole, 4, shape == Shape::NamePrefix ? 0 : 1);
        const bool found = sqlite3_step(m_whole) == SQLITE_ROW && sqlite3_column_int64(m_whole, 0) == 1;
        sqlite3_reset(m_whole);
        return found;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_whole = nullptr;
};

// The calling thread's CPU time in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The calling thread's context switches so far: voluntary ones (it blocked:
// on the disk, a lock, a sleep) and involuntary ones (the scheduler took the
// core away).
std::pair<long, long> threadSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_nvcsw, usage.ru_nivcsw};
}

// What one query took besides its wall time.
struct QueryCost {
    double cpuMs = 0;
    long blocked = 0;   // voluntary switches
    long preempted = 0; // involuntary switches
};

// One query of the shape on the store (query `i` of the shape's thousand); its
// milliseconds, and with `cost` the thread's CPU time and switches it took.
double oneQueryMs(Store& store, Shape shape, int i = 7, QueryCost* cost = nullptr)
{
    Query query("Projects");
    switch (shape) {
    case Shape::EqualityOrdered:
        query.where("status", FilterOperator::Equal, statusOf(i)).orderBy("updatedAt", true).limitTo(20);
        break;
    case Shape::MemberOrdered:
        query.where("memberUids", FilterOperator::ArrayContains, memberOf(i)).orderBy("updatedAt", true).limitTo(10);
        break;
    case Shape::CommonMemberOrdered:
        query.where("memberUids", FilterOperator::ArrayContains, "everyone").orderBy("updatedAt", true).limitTo(10);
        break;
    case Shape::NamePrefix:
        query.where("memberUids", FilterOperator::ArrayContains, memberOf(i))
            .orderBy("nameSortKey")
            .startAt({prefixOf(i)})
            .endAt({prefixOf(i) + prefixEnd})
            .limitTo(10);
        break;
    }
    const auto switchesStart = threadSwitches();
    const double cpuStart = threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    if (!finished(store.service->runQuery(query)))
        throw std::runtime_error("query failed");
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (cost) {
        cost->cpuMs = threadCpuMs() - cpuStart;
        const auto switches = threadSwitches();
        cost->blocked = switches.first - switchesStart.first;
        cost->preempted = switches.second - switchesStart.second;
    }
    return wall;
}

// The floor of a query while a pair index is filled: the typed raw table's
// queries of the shape, back to back as the store's run, while a second
// connection to the raw table's own file (WAL mode, as the store's) writes
// what the store's fill writes for the shape: a row per document holding both
// fields (per distinct list element), keyed by the filter's value, the
// ordering's and the id, the documents taken in the ordering's direction, in
// runs of the fill's sizes, each run a transaction of its own with its bound
// stepped in a row of its own, one after another without a pause, on a thread
// of the scheduler's batch class as the store's fill runs. No reading
// of the documents to find the rows: only what the file and the core shared
// with the writer cost a reader.
struct FloorFigures {
    double writtenMs = 0;
    std::vector<double> wall;
    std::vector<double> cpu;
};

FloorFigures floorWhileWritten(Shape shape)
{
    RawTable& table = rawTable();
    sqlite3* writer = nullptr;
    if (sqlite3_open(QFile::encodeName(table.file()).constData(), &writer) != SQLITE_OK)
        throw std::runtime_error("cannot open the raw table's file again");
    sqlite3_busy_timeout(writer, 5000);
    const auto exec = [&](const char* sql) {
        if (sqlite3_exec(writer, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(writer));
    };
    const bool byName = shape == Shape::NamePrefix;
    const bool elements = shape != Shape::EqualityOrdered;
    exec("PRAGMA synchronous=NORMAL; PRAGMA cache_size=-131072; DROP TABLE IF EXISTS floor_rows;"
         " DROP TABLE IF EXISTS floor_bound;");
    exec(byName ? "CREATE TABLE floor_rows(filter_key TEXT NOT NULL, order_key TEXT NOT NULL, id TEXT NOT NULL,"
                  " PRIMARY KEY(filter_key, order_key, id)) WITHOUT ROWID;"
                : "CREATE TABLE floor_rows(filter_key TEXT NOT NULL, order_key INTEGER NOT NULL, id TEXT NOT NULL,"
                  " PRIMARY KEY(filter_key, order_key DESC, id)) WITHOUT ROWID;");
    exec("CREATE TABLE floor_bound(bound); INSERT INTO floor_bound VALUES(NULL);");
    sqlite3_stmt* row = nullptr;
    sqlite3_stmt* bound = nullptr;
    sqlite3_prepare_v2(writer, "INSERT OR IGNORE INTO floor_rows VALUES(?, ?, ?)", -1, &row, nullptr);
    sqlite3_prepare_v2(writer, "UPDATE floor_bound SET bound = ?", -1, &bound, nullptr);
    // The rows, made before the clock starts, in the ordering's direction
    // (names ascending, times descending).
    struct FloorRow {
        QByteArray filter;
        qint64 time;
        QByteArray name;
        QByteArray id;
    };
    std::vector<std::vector<FloorRow>> documents(documentCount);
    for (int n = 0; n < documentCount; ++n) {
        const int i = byName ? n : documentCount - 1 - n;
        const QVariantMap document = documentNumber(i);
        const qint64 time = document.value("updatedAt").toDateTime().toMSecsSinceEpoch();
        const QByteArray name = document.value("nameSortKey").toString().toUtf8();
        const QByteArray id = QStringLiteral("d%1").arg(i).toUtf8();
        QStringList filters;
        if (elements) {
            for (const QVariant& uid : document.value("memberUids").toList())
                if (!filters.contains(uid.toString()))
                    filters.append(uid.toString());
        } else {
            filters.append(document.value("status").toString());
        }
        for (const QString& filter : filters)
            documents[std::size_t(n)].push_back({filter.toUtf8(), time, name, id});
    }
    std::atomic<bool> done = false;
    FloorFigures figures;
    const auto start = std::chrono::steady_clock::now();
    std::string failed;
    std::thread fill([&] {
      // Batch work for the scheduler, as the store's fill runs.
      const sched_param batch{};
      (void)pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
      try {
        int next = 0;
        for (int run = store::firstPairIndexRun; next < documentCount;
             run = std::min(run * 2, store::largestPairIndexRun)) {
            exec("BEGIN IMMEDIATE");
            const int end = std::min(documentCount, next + run);
            for (; next < end; ++next) {
                for (const FloorRow& written : documents[std::size_t(next)]) {
                    sqlite3_bind_text(row, 1, written.filter.constData(), int(written.filter.size()), SQLITE_STATIC);
                    if (byName)
                        sqlite3_bind_text(row, 2, written.name.constData(), int(written.name.size()), SQLITE_STATIC);
                    else
                        sqlite3_bind_int64(row, 2, written.time);
                    sqlite3_bind_text(row, 3, written.id.constData(), int(written.id.size()), SQLITE_STATIC);
                    sqlite3_step(row);
                    sqlite3_reset(row);
                }
            }
            const FloorRow& last = documents[std::size_t(end - 1)].front();
            if (byName)
                sqlite3_bind_text(bound, 1, last.name.constData(), int(last.name.size()), SQLITE_STATIC);
            else
                sqlite3_bind_int64(bound, 1, last.time);
            sqlite3_step(bound);
            sqlite3_reset(bound);
            exec("COMMIT");
        }
      } catch (const std::exception& error) {
        failed = error.what();
      }
        figures.writtenMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        done = true;
    });
    for (int i = 0; !done; ++i) {
        const double cpuStart = threadCpuMs();
        const auto queryStart = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(table.run(shape, (i * 389) % queryCount));
        figures.wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - queryStart).count());
        figures.cpu.push_back(threadCpuMs() - cpuStart);
    }
    fill.join();
    if (!failed.empty())
        throw std::runtime_error("the floor's writes failed: " + failed);
    sqlite3_finalize(row);
    sqlite3_finalize(bound);
    exec("DROP TABLE floor_rows; DROP TABLE floor_bound;");
    sqlite3_close(writer);
    return figures;
}

void printFirstQueries()
{
    std::printf("\nOn a store filled afresh with %d documents, each shape's queries (its thousand, scattered) from the "
                "first one, which starts its pair index off the query, until the index is whole; beside the raw "
                "table's median query of the shape in the same run, with its composite index and, as before that "
                "index is made, with indexes of single columns only; under each shape, its floor: the raw table's same queries "
                "while a second connection writes into its file the rows the fill writes, at the fill's runs (over 3x "
                "of the raw table's quiet median too)\n",
                documentCount);
    std::printf("%-34s %9s %10s %8s %11s %10s %8s %9s %7s %16s %7s\n", "shape", "first", "whole in", "queries",
                "median (ms)", "slowest", "over 3x", "raw (ms)", "worst", "single cols (ms)", "worst");
    Store fresh;
    fresh.fill("Projects");
    PairIndexWatch watch(fresh.dir.filePath("bench.sqlite"));
    struct CpuLine {
        const char* shape;
        double median;
        double slowest;
        QueryCost ofSlowest;
        std::ptrdiff_t over;
    };
    std::vector<CpuLine> cpuLines;
    struct FloorCpuLine {
        double median;
        double slowest;
        std::ptrdiff_t over;
    };
    std::vector<FloorCpuLine> floorLines;
    for (const Shape shape : {Shape::EqualityOrdered, Shape::MemberOrdered, Shape::NamePrefix}) {
        std::vector<double> raw;
        for (int round = 0; round < 5; ++round) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(runRawTableQueries(shape));
            raw.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()
                          / queryCount);
        }
        const double rawMs = median(raw);
        raw.clear();
        for (int round = 0; round < 3; ++round) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(runRawTableQueries(shape, singleColumnRawTable()));
            raw.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()
                          / queryCount);
        }
        const double singleMs = median(raw);
        std::vector<double> during;
        std::vector<QueryCost> costs(1);
        const double first = oneQueryMs(fresh, shape, 0, &costs.back());
        during.push_back(first);
        const auto start = std::chrono::steady_clock::now();
        // The index is looked at a millisecond apart at most, so that the
        // queries between two looks run back to back, as the raw table's do;
        // the fill's end is seen that much late at most.
        auto looked = start;
        for (int i = 1; std::chrono::steady_clock::now() - start < std::chrono::seconds(120); ++i) {
            if (const auto now = std::chrono::steady_clock::now(); now - looked >= std::chrono::milliseconds(1)) {
                if (watch.whole(shape))
                    break;
                looked = now;
            }
            // the thousand in a scattered order
            during.push_back(oneQueryMs(fresh, shape, (i * 389) % queryCount, &costs.emplace_back()));
        }
        const double whole = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double slowest = *std::max_element(during.begin(), during.end());
        const auto over = std::count_if(during.begin(), during.end(), [&](double ms) { return ms > 3 * rawMs; });
        std::printf("%-34s %7.2fms %8.1fms %8zu %11.3f %8.2fms %8td %9.4f %6.1fx %16.4f %6.1fx\n", shapeName(shape),
                    first, whole, during.size(), median(during), slowest, over, rawMs, slowest / rawMs, singleMs,
                    slowest / singleMs);
        // The floor beside it: the raw table's queries while its file takes
        // the rows the fill writes, at the fill's runs.
        const FloorFigures floor = floorWhileWritten(shape);
        const double floorSlowest = *std::max_element(floor.wall.begin(), floor.wall.end());
        std::printf("%-34s %9s %8.1fms %8zu %11.4f %8.2fms %8td %9.4f %6.1fx\n", "  floor: raw while its file is written",
                    "-", floor.writtenMs, floor.wall.size(), median(floor.wall), floorSlowest,
                    std::count_if(floor.wall.begin(), floor.wall.end(), [&](double ms) { return ms > 3 * rawMs; }),
                    rawMs, floorSlowest / rawMs);
        floorLines.push_back({median(floor.cpu), *std::max_element(floor.cpu.begin(), floor.cpu.end()),
                              std::count_if(floor.cpu.begin(), floor.cpu.end(), [&](double ms) { return ms > 3 * rawMs; })});
        // The same queries by the CPU time of the querying thread: a query
        // slow by the wall clock but not by its CPU time waited (on the
        // scheduler of a loaded machine, the disk, or a lock).
        std::vector<double> cpu;
        for (const QueryCost& cost : costs)
            cpu.push_back(cost.cpuMs);
        const QueryCost& ofSlowest = costs[std::size_t(std::max_element(during.begin(), during.end()) - during.begin())];
        cpuLines.push_back({shapeName(shape), median(cpu), *std::max_element(cpu.begin(), cpu.end()), ofSlowest,
                            std::count_if(cpu.begin(), cpu.end(), [&](double ms) { return ms > 3 * rawMs; })});
    }
    std::printf("\nThe same queries by the querying thread's CPU time (against the raw table's wall median above), and "
                "what the slowest by the wall clock spent: its CPU time and its thread's switches (blocked: on the "
                "disk, a lock or a sleep; preempted: by the scheduler)\n");
    std::printf("%-34s %11s %10s %8s %12s %8s %9s\n", "shape", "median (ms)", "slowest", "over 3x", "slowest's cpu",
                "blocked", "preempted");
    for (std::size_t i = 0; i < cpuLines.size(); ++i) {
        const CpuLine& line = cpuLines[i];
        std::printf("%-34s %11.3f %8.2fms %8td %10.2fms %8ld %9ld\n", line.shape, line.median, line.slowest, line.over,
                    line.ofSlowest.cpuMs, line.ofSlowest.blocked, line.ofSlowest.preempted);
        std::printf("%-34s %11.4f %8.2fms %8td\n", "  floor: raw while its file is written", floorLines[i].median,
                    floorLines[i].slowest, floorLines[i].over);
    }
}

void printWrites()
{
    std::printf("\n%d single-document writes, each in a transaction of its own, the store and the typed raw table "
                "taking turns; wall, median of 3 rounds\n",
                documentCount);
    std::vector<double> ours, peer;
    Store store;
    for (int round = 0; round < 3; ++round) {
        const QString collection = QStringLiteral("Rounds%1").arg(round);
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < documentCount; ++i)
            if (!finished(store.service->setDocument(collection + QStringLiteral("/d%1").arg(i), documentNumber(i))))
                throw std::runtime_error("write failed");
        ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        RawWrites raw;
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < documentCount; ++i)
            raw.write(QStringLiteral("d%1").arg(i), documentNumber(i));
        peer.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("  store %9.0f writes/s   typed raw table %9.0f writes/s   ratio %.2fx\n", documentCount / median(ours),
                documentCount / median(peer), median(ours) / median(peer));
}

void printSummary()
{
    std::printf("\nThe raw tables' query plans:\n");
    for (const Shape shape : {Shape::EqualityOrdered, Shape::MemberOrdered, Shape::CommonMemberOrdered, Shape::NamePrefix})
        std::printf("  %-34s %s\n", shapeName(shape), rawTable().plan(shape).c_str());
    // The store and the raw table take turns, round by round, so that both
    // meet the same load on a shared machine.
    // Indexed against indexed: one query of each shape, and the store's pair
    // indexes (made off the queries; the two membership shapes share one)
    // ready before the rounds.
    for (const Shape shape : {Shape::EqualityOrdered, Shape::MemberOrdered, Shape::NamePrefix})
        oneQueryMs(projectStore(), shape);
    const auto waitStart = std::chrono::steady_clock::now();
    while (pairIndexesIn(projectStore().dir.filePath("bench.sqlite")) < 3 &&
           std::chrono::steady_clock::now() - waitStart < std::chrono::seconds(120))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::printf("\n1,000 queries a round, the store and the raw table taking turns; wall, median of 5 rounds\n");
    std::printf("%-34s %14s %20s %8s\n", "shape", "store (ms)", "indexed raw table (ms)", "ratio");
    for (const Shape shape : {Shape::EqualityOrdered, Shape::MemberOrdered, Shape::CommonMemberOrdered, Shape::NamePrefix}) {
        std::vector<double> ours;
        std::vector<double> peer;
        for (int round = 0; round < 5; ++round) {
            for (const bool store : {true, false}) {
                const auto start = std::chrono::steady_clock::now();
                const qint64 found = store ? runStoreQueries(shape) : runRawTableQueries(shape);
                const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
                benchmark::DoNotOptimize(found);
                (store ? ours : peer).push_back(spent.count());
            }
        }
        const double oursMs = median(ours);
        const double peerMs = median(peer);
        std::printf("%-34s %14.2f %20.2f %7.2fx\n", shapeName(shape), oursMs, peerMs, peerMs > 0 ? oursMs / peerMs : 0.0);
    }
    if (const auto writes = roundTimes().find("writes"); writes != roundTimes().end())
        std::printf("%-34s %14.0f writes/s (wall)\n", "10,000 single-document writes",
                    double(documentCount) / (median(writes->second) / 1000.0));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("ORVANE_BENCH_FRESH_ONLY")) {
        printFirstQueries();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    printFirstQueries();
    printWrites();
    return 0;
}
