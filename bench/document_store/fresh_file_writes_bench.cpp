// Single-document writes into a fresh file on each side: 100,000 documents
// (another count with ORVANE_BENCH_DOCUMENTS) written one at a time into a
// new local store file, and the same rows written one transaction each into a
// new file of the plain typed SQLite tables a user would write for them (a
// row per project, a row per member, the composite indexes the application's
// queries need). The sides take turns, round by round, each in a folder of
// its own made for the round; the figures are wall-clock medians of the
// rounds (the store waits on the disk, which CPU time hides).
// With --floor, two more sides show what the store's file itself costs on
// this disk: the typed tables at the store's page size and vacuum mode (which
// a new store file takes so that documents of a kilobyte or two share pages
// and deleted ones give their space back), and the store's own tables and
// rows (the document, a field-index row per field and list element, the
// version counter) written by bare SQLite statements at the store's
// checkpoint cadence, nothing of the store's code around them.

#include "firebase/store/local_document_backend.h"
#include "firebase/common/value_codec.h"
#include "firebase/store/sqlite_db.h"

#include "common/bench_figures.h"
#include "document_store/bench_documents.h"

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

using bench_documents::documentNumber;
using bench_documents::finished;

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

// The store's tables, as a new store file has them, and each document's rows
// as the store writes them, through prepared statements alone.
class BareStoreRows {
public:
    BareStoreRows()
    {
        const QByteArray path = QFile::encodeName(m_dir.filePath("bare.sqlite"));
        if (sqlite3_open(path.constData(), &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot open the bare file");
        const std::string pragmas = "PRAGMA page_size=" + std::to_string(store::SqliteDatabase::newFilePageSize) +
                                    "; PRAGMA auto_vacuum=INCREMENTAL; PRAGMA journal_mode=WAL;"
                                    " PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16384; PRAGMA wal_autocheckpoint=" +
                                    std::to_string(store::SqliteDatabase::walCheckpointPages) + ";";
        exec(pragmas.c_str());
        exec("CREATE TABLE documents(path TEXT NOT NULL PRIMARY KEY, parent TEXT NOT NULL, id TEXT NOT NULL,"
             " data BLOB NOT NULL, version INTEGER NOT NULL, create_time INTEGER NOT NULL,"
             " update_time INTEGER NOT NULL) WITHOUT ROWID;"
             "CREATE INDEX documents_by_parent ON documents(parent, id);"
             "CREATE TABLE document_fields(path TEXT NOT NULL, parent TEXT NOT NULL, field TEXT NOT NULL,"
             " element INTEGER NOT NULL, value_key BLOB NOT NULL, PRIMARY KEY(path, field, element, value_key))"
             " WITHOUT ROWID;"
             "CREATE INDEX document_fields_by_value ON document_fields(parent, field, element, value_key);"
             "CREATE TABLE store_meta(name TEXT NOT NULL PRIMARY KEY, value INTEGER NOT NULL);"
             "INSERT INTO store_meta VALUES('version', 0);");
        m_document = prepare("INSERT INTO documents VALUES(?, ?, ?, ?, ?, ?, ?) ON CONFLICT(path) DO UPDATE SET "
                             "data = excluded.data, version = excluded.version, update_time = excluded.update_time");
        m_field = prepare("INSERT OR IGNORE INTO document_fields VALUES(?, ?, ?, ?, ?)");
        m_version = prepare("UPDATE store_meta SET value = value + 1 WHERE name = 'version'");
    }
    ~BareStoreRows()
    {
        sqlite3_finalize(m_document);
        sqlite3_finalize(m_field);
        sqlite3_finalize(m_version);
        sqlite3_close(m_db);
    }
    BareStoreRows(const BareStoreRows&) = delete;
    BareStoreRows& operator=(const BareStoreRows&) = delete;

    void write(const QString& parent, const QString& id, const QVariantMap& document, qint64 version)
    {
        const QByteArray path = (parent + QLatin1Char('/') + id).toUtf8();
        const QByteArray parentText = parent.toUtf8();
        const QByteArray data = store::encodeDocument(document);
        exec("BEGIN IMMEDIATE");
        sqlite3_bind_text(m_document, 1, path.constData(), int(path.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_document, 2, parentText.constData(), int(parentText.size()), SQLITE_STATIC);
        const QByteArray idText = id.toUtf8();
        sqlite3_bind_text(m_document, 3, idText.constData(), int(idText.size()), SQLITE_STATIC);
        sqlite3_bind_blob(m_document, 4, data.constData(), int(data.size()), SQLITE_STATIC);
        sqlite3_bind_int64(m_document, 5, version);
        sqlite3_bind_int64(m_document, 6, version);
        sqlite3_bind_int64(m_document, 7, version);
        step(m_document);
        for (auto it = document.cbegin(); it != document.cend(); ++it) {
            field(path, parentText, it.key(), false, store::valueKey(it.value(), true));
            if (store::isListValue(it.value()))
                for (const QVariant& element : it.value().toList())
                    field(path, parentText, it.key(), true, store::valueKey(element, true));
        }
        step(m_version);
        exec("COMMIT");
    }

private:
    void field(const QByteArray& path, const QByteArray& parent, const QString& name, bool element,
               const QByteArray& key)
    {
        const QByteArray nameText = name.toUtf8();
        sqlite3_bind_text(m_field, 1, path.constData(), int(path.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_field, 2, parent.constData(), int(parent.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_field, 3, nameText.constData(), int(nameText.size()), SQLITE_STATIC);
        sqlite3_bind_int64(m_field, 4, element ? 1 : 0);
        sqlite3_bind_blob(m_field, 5, key.constData(), int(key.size()), SQLITE_STATIC);
        step(m_field);
    }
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
    void step(sqlite3_stmt* statement)
    {
        if (sqlite3_step(statement) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_reset(statement);
    }

    QTemporaryDir m_dir;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_document = nullptr;
    sqlite3_stmt* m_field = nullptr;
    sqlite3_stmt* m_version = nullptr;
};

double bareRound()
{
    BareStoreRows file;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < documentCount; ++i)
        file.write(QStringLiteral("Projects"), QStringLiteral("d%1").arg(i), documentNumber(i), i + 1);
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
    std::vector<double> bare;
    std::vector<std::vector<double>> peers(layouts.size());
    for (int round = 0; round < rounds; ++round) {
        ours.push_back(storeRound());
        for (std::size_t i = 0; i < layouts.size(); ++i)
            peers[i].push_back(typedRound(*layouts[i]));
        if (floor)
            bare.push_back(bareRound());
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
    if (floor) {
        const double bareSeconds = median(bare);
        std::printf("  %-66s %9.0f writes/s   store/peer time ratio %.2fx\n",
                    "the store's tables and rows by bare SQLite statements", documentCount / bareSeconds,
                    oursSeconds / bareSeconds);
        std::printf("  the store's file against the typed tables, bare SQLite on both sides: %.2fx\n",
                    bareSeconds / median(peers[0]));
    }
    return 0;
}
