// Single-document writes into a fresh file on each side: 100,000 documents
// (another count with ORVANE_BENCH_DOCUMENTS) written one at a time into a
// new local store file, and the same rows written one transaction each into a
// new file of the plain typed SQLite tables a user would write for them (a
// row per project, a row per member, the composite indexes the application's
// queries need). The sides take turns, round by round, each in a folder of
// its own made for the round; the figures are wall-clock medians of the
// rounds (the store waits on the disk, which CPU time hides).
// With --floor, the typed tables also run at the store's page size and vacuum
// mode (which a new store file takes so that documents of a kilobyte or two
// share pages and deleted ones give their space back), to show what those
// settings alone cost the same rows on this disk.

#include "firebase/store/local_document_backend.h"
#include "firebase/store/sqlite_db.h"

#include "common/bench_figures.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace orvane::platform::firebase;

namespace {

const int documentCount = [] {
    const int wanted = qEnvironmentVariableIntValue("ORVANE_BENCH_DOCUMENTS");
    return wanted > 0 ? wanted : 100000;
}();
constexpr int rounds = 3;

template <class T>
T finished(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto wrapper = [&]() -> QCoro::Task<void> { result.emplace(co_await task); }();
    if (!result)
        throw std::runtime_error("the store did not complete at once");
    return std::move(*result);
}

QVariantMap documentNumber(int i)
{
    static const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return {{"status", QStringLiteral("s%1").arg(i % 10)},
            {"ownerUid", QStringLiteral("u%1").arg(i % 100)},
            {"memberUids", QVariantList{QStringLiteral("u%1").arg(i % 100), QStringLiteral("u%1").arg((i + 1) % 100),
                                        QStringLiteral("everyone")}},
            {"nameSortKey", QStringLiteral("project %1").arg(i, 5, 10, QLatin1Char('0'))},
            {"updatedAt", start.addSecs(i)},
            {"size", i},
            {"title", QStringLiteral("Document number %1 with a little text").arg(i)}};
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The store's side: a new store file, the documents written one by one.
double storeRound()
{
    QTemporaryDir dir;
    auto opened = LocalDocumentBackend::open(dir.filePath("fresh.sqlite"));
    if (!opened)
        throw std::runtime_error(opened.error().toString().toStdString());
    auto service = opened.value()->storeActingAs(ActingUser::service());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < documentCount; ++i)
        if (!finished(service->setDocument(QStringLiteral("Projects/d%1").arg(i), documentNumber(i))))
            throw std::runtime_error("a store write failed");
    return secondsSince(start);
}

// The typed tables' settings: the plain ones a user writes, or the store's
// own page size and vacuum mode.
struct TypedLayout {
    const char* name;
    const char* pragmas;
};

const TypedLayout plainLayout{"typed tables", "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                                              " PRAGMA cache_size=-16384;"};

class TypedFile {
public:
    explicit TypedFile(const TypedLayout& layout)
    {
        const QByteArray path = QFile::encodeName(m_dir.filePath("typed.sqlite"));
        if (sqlite3_open(path.constData(), &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot open the typed file");
        exec(layout.pragmas);
        exec("CREATE TABLE projects(id TEXT NOT NULL PRIMARY KEY, status TEXT NOT NULL, owner_uid TEXT NOT NULL,"
             " name_sort_key TEXT NOT NULL, updated_at INTEGER NOT NULL, size INTEGER NOT NULL, title TEXT NOT NULL)"
             " WITHOUT ROWID;"
             "CREATE TABLE project_members(uid TEXT NOT NULL, project_id TEXT NOT NULL, updated_at INTEGER NOT NULL,"
             " name_sort_key TEXT NOT NULL, PRIMARY KEY(uid, project_id)) WITHOUT ROWID;"
             "CREATE INDEX projects_by_status_updated_at ON projects(status, updated_at DESC, id);"
             "CREATE INDEX members_by_uid_updated_at ON project_members(uid, updated_at DESC, project_id);"
             "CREATE INDEX members_by_uid_name ON project_members(uid, name_sort_key, project_id);");
        m_row = prepare("INSERT OR REPLACE INTO projects VALUES(?, ?, ?, ?, ?, ?, ?)");
        m_member = prepare("INSERT OR REPLACE INTO project_members VALUES(?, ?, ?, ?)");
    }
    ~TypedFile()
    {
        sqlite3_finalize(m_row);
        sqlite3_finalize(m_member);
        sqlite3_close(m_db);
    }
    TypedFile(const TypedFile&) = delete;
    TypedFile& operator=(const TypedFile&) = delete;

    void write(const QString& id, const QVariantMap& document)
    {
        exec("BEGIN");
        const qint64 updatedAt = document.value("updatedAt").toDateTime().toMSecsSinceEpoch();
        const QString nameSortKey = document.value("nameSortKey").toString();
        bindText(m_row, 1, id);
        bindText(m_row, 2, document.value("status").toString());
        bindText(m_row, 3, document.value("ownerUid").toString());
        bindText(m_row, 4, nameSortKey);
        sqlite3_bind_int64(m_row, 5, updatedAt);
        sqlite3_bind_int64(m_row, 6, document.value("size").toLongLong());
        bindText(m_row, 7, document.value("title").toString());
        step(m_row);
        for (const QVariant& uid : document.value("memberUids").toList()) {
            bindText(m_member, 1, uid.toString());
            bindText(m_member, 2, id);
            sqlite3_bind_int64(m_member, 3, updatedAt);
            bindText(m_member, 4, nameSortKey);
            step(m_member);
        }
        exec("COMMIT");
    }

private:
    void exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return statement;
    }
    static void bindText(sqlite3_stmt* statement, int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void step(sqlite3_stmt* statement)
    {
        if (sqlite3_step(statement) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_reset(statement);
    }

    QTemporaryDir m_dir;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_row = nullptr;
    sqlite3_stmt* m_member = nullptr;
};

double typedRound(const TypedLayout& layout)
{
    TypedFile file(layout);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < documentCount; ++i)
        file.write(QStringLiteral("d%1").arg(i), documentNumber(i));
    return secondsSince(start);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool floor = argc > 1 && std::strcmp(argv[1], "--floor") == 0;
    static const std::string storePragmas =
        "PRAGMA page_size=" + std::to_string(store::SqliteDatabase::newFilePageSize) +
        "; PRAGMA auto_vacuum=INCREMENTAL; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
        " PRAGMA cache_size=-16384;";
    static const TypedLayout storeLayout{"typed tables at the store's page size and vacuum mode",
                                         storePragmas.c_str()};
    std::vector<const TypedLayout*> layouts{&plainLayout};
    if (floor)
        layouts.push_back(&storeLayout);
    std::vector<double> ours;
    std::vector<std::vector<double>> peers(layouts.size());
    for (int round = 0; round < rounds; ++round) {
        ours.push_back(storeRound());
        for (std::size_t i = 0; i < layouts.size(); ++i)
            peers[i].push_back(typedRound(*layouts[i]));
    }
    std::printf("%d single-document writes into a fresh file per side and round, each write a transaction of its "
                "own; wall, median of %d rounds\n",
                documentCount, rounds);
    const double oursSeconds = median(ours);
    std::printf("  %-66s %9.0f writes/s\n", "store", documentCount / oursSeconds);
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        const double peerSeconds = median(peers[i]);
        std::printf("  %-66s %9.0f writes/s   store/peer time ratio %.2fx\n", layouts[i]->name,
                    documentCount / peerSeconds, oursSeconds / peerSeconds);
    }
    return 0;
}
