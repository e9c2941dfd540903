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
// With --frames, no rounds: each side's file is filled with the documents
// but the last hundred, which are then written one transaction each as in
// the rounds, and on the store a hundred writes of each other shape follow;
// the WAL frames each shape's writes left are counted by the table or index
// their pages belong to (a commit writes a frame for each page it changed).

#include "firebase/store/local_document_backend.h"
#include "firebase/common/value_codec.h"
#include "firebase/store/sqlite_db.h"

#include "common/bench_figures.h"
#include "document_store/bench_documents.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace orvane::platform::firebase;

namespace {

// Read once, before main runs. qEnvironmentVariableIntValue gives 0 for a variable that is unset
// or not a number, so those cases, zero and negative counts all fall back to 100000.
const int documentCount = [] {
    const int wanted = qEnvironmentVariableIntValue("ORVANE_BENCH_DOCUMENTS");
    return wanted > 0 ? wanted : 100000;
}();
constexpr int rounds = 3;

using bench_documents::documentNumber;
using bench_documents::finished;

// The steady clock never steps back, so a change of the system time during a round cannot distort
// the figure.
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
    // The documents are built inside the timed loop here and in the other rounds, so that cost is
    // in every side's figure. A failed write ends the run instead of counting as a fast one.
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

// A negative cache_size is in KiB, so this is 16 MiB. In WAL mode synchronous=NORMAL syncs at
// checkpoints and not at each commit. No page_size is given, so SQLite's default applies.
const TypedLayout plainLayout{"typed tables", "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                                              " PRAGMA cache_size=-16384;"};

// Owns a temporary folder, one connection to the file in it and the two insert statements that
// every write reuses.
class TypedFile {
public:
    explicit TypedFile(const TypedLayout& layout)
    {
        const QByteArray path = QFile::encodeName(m_dir.filePath("typed.sqlite"));
        if (sqlite3_open(path.constData(), &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot open the typed file");
        // The settings must come before the tables: page size and vacuum mode can be chosen freely
        // only while the file is still empty, and the page size is fixed once the file is in WAL
        // mode.
        exec(layout.pragmas);
        // WITHOUT ROWID keeps each row in the B-tree of its primary key, so the two tables and
        // three indexes make five B-trees. A member row repeats the project's time and sort key so
        // that the member indexes can order one uid's projects without a join.
        exec("CREATE TABLE projects(id TEXT NOT NULL PRIMARY KEY, status TEXT NOT NULL, owner_uid TEXT NOT NULL,"
             " name_sort_key TEXT NOT NULL, updated_at INTEGER NOT NULL, size INTEGER NOT NULL, title TEXT NOT NULL)"
             " WITHOUT ROWID;"
             "CREATE TABLE project_members(uid TEXT NOT NULL, project_id TEXT NOT NULL, updated_at INTEGER NOT NULL,"
             " name_sort_key TEXT NOT NULL, PRIMARY KEY(uid, project_id)) WITHOUT ROWID;"
             "CREATE INDEX projects_by_status_updated_at ON projects(status, updated_at DESC, id);"
             "CREATE INDEX members_by_uid_updated_at ON project_members(uid, updated_at DESC, project_id);"
             "CREATE INDEX members_by_uid_name ON project_members(uid, name_sort_key, project_id);");
        // Preparing resolves the table names, so this has to follow the CREATE statements.
        m_row = prepare("INSERT OR REPLACE INTO projects VALUES(?, ?, ?, ?, ?, ?, ?)");
        m_member = prepare("INSERT OR REPLACE INTO project_members VALUES(?, ?, ?, ?)");
    }
    QString filePath() const { return m_dir.filePath("typed.sqlite"); }
    // The statements go first, because sqlite3_close refuses to close a connection that still has
    // some. The folder is a member, so it is removed after this body, when the file is closed.
    ~TypedFile()
    {
        sqlite3_finalize(m_row);
        sqlite3_finalize(m_member);
        sqlite3_close(m_db);
    }
    // A copy would finalize the same statements and close the same connection a second time.
    TypedFile(const TypedFile&) = delete;
    TypedFile& operator=(const TypedFile&) = delete;

    // One transaction holds the project row and its member rows: a document with three members
    // makes four inserts and one commit. Rows of an earlier version are not looked for, so callers
    // write each id once per file.
    void write(const QString& id, const QVariantMap& document)
    {
        exec("BEGIN");
        // Times are kept as integer milliseconds since the epoch, which sort in time order in the
        // indexes.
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
        // The key is (uid, project_id), so a uid listed twice replaces its own row and does not
        // fail.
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
    // The caller owns the statement and must finalize it before the connection closes.
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return statement;
    }
    // The UTF-8 copy dies on return, before the statement is stepped, so SQLITE_TRANSIENT makes
    // SQLite take its own copy. The length is in bytes, not characters.
    static void bindText(sqlite3_stmt* statement, int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    // An insert yields no rows, so anything but SQLITE_DONE is an error. The reset is what lets
    // the next write bind new values: binding to a statement that has been stepped and not reset
    // is refused.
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

// As on the store's side, setting up the file comes before the clock starts. Closing it, which
// checkpoints what is left in the WAL, comes after the clock is read.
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
        // Page size and vacuum mode come before WAL mode and the tables, or they would not take
        // effect. Without wal_autocheckpoint the connection would checkpoint at SQLite's default
        // of 1000 pages instead of the store's number.
        const std::string pragmas = "PRAGMA page_size=" + std::to_string(store::SqliteDatabase::newFilePageSize) +
                                    "; PRAGMA auto_vacuum=INCREMENTAL; PRAGMA journal_mode=WAL;"
                                    " PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16384; PRAGMA wal_autocheckpoint=" +
                                    std::to_string(store::SqliteDatabase::walCheckpointPages) + ";";
        exec(pragmas.c_str());
        // In document_fields, element is 0 for a field's whole value and 1 for one element of a
        // list. The primary key groups the rows of a document, while the index leads with parent
        // and field to find documents by value. The version row must be inserted here, since the
        // later UPDATE would otherwise match nothing and still succeed.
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
        // A second write to a path changes the data, version and update time and leaves
        // create_time as it was.
        m_document = prepare("INSERT INTO documents VALUES(?, ?, ?, ?, ?, ?, ?) ON CONFLICT(path) DO UPDATE SET "
                             "data = excluded.data, version = excluded.version, update_time = excluded.update_time");
        // A list may hold equal elements, which give equal keys. IGNORE drops the repeats, so a
        // list of "a" and "a" leaves one whole-value row and one element row.
        m_field = prepare("INSERT OR IGNORE INTO document_fields VALUES(?, ?, ?, ?, ?)");
        m_version = prepare("UPDATE store_meta SET value = value + 1 WHERE name = 'version'");
    }
    QString filePath() const { return m_dir.filePath("bare.sqlite"); }
    ~BareStoreRows()
    {
        sqlite3_finalize(m_document);
        sqlite3_finalize(m_field);
        sqlite3_finalize(m_version);
        sqlite3_close(m_db);
    }
    BareStoreRows(const BareStoreRows&) = delete;
    BareStoreRows& operator=(const BareStoreRows&) = delete;

    // The texts and blobs are bound as SQLITE_STATIC, so SQLite reads these local buffers
    // directly; each must stay alive and unchanged until its statement has been stepped. Field
    // rows of an earlier version are not removed, so callers write each path once per file.
    void write(const QString& parent, const QString& id, const QVariantMap& document, qint64 version)
    {
        const QByteArray path = (parent + QLatin1Char('/') + id).toUtf8();
        const QByteArray parentText = parent.toUtf8();
        const QByteArray data = store::encodeDocument(document);
        // IMMEDIATE takes the write lock at once; a plain BEGIN would take it at the first write.
        exec("BEGIN IMMEDIATE");
        sqlite3_bind_text(m_document, 1, path.constData(), int(path.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_document, 2, parentText.constData(), int(parentText.size()), SQLITE_STATIC);
        // This needs a name of its own: a temporary would be gone before step reads it.
        const QByteArray idText = id.toUtf8();
        sqlite3_bind_text(m_document, 3, idText.constData(), int(idText.size()), SQLITE_STATIC);
        sqlite3_bind_blob(m_document, 4, data.constData(), int(data.size()), SQLITE_STATIC);
        // No clock is read on this side, so the version number also fills the create and update
        // times.
        sqlite3_bind_int64(m_document, 5, version);
        sqlite3_bind_int64(m_document, 6, version);
        sqlite3_bind_int64(m_document, 7, version);
        step(m_document);
        // Each field gives one row for its whole value, and a list one more per distinct element:
        // a list of three different uids makes four rows, an empty list just one.
        for (auto it = document.cbegin(); it != document.cend(); ++it) {
            field(path, parentText, it.key(), false, store::valueKey(it.value(), true));
            if (store::isListValue(it.value()))
                for (const QVariant& element : it.value().toList())
                    field(path, parentText, it.key(), true, store::valueKey(element, true));
        }
        // The counter moves in the same transaction as the document, so each commit also rewrites
        // the page that holds it.
        step(m_version);
        exec("COMMIT");
    }

private:
    // The key is often a temporary of the caller, which lives until this call ends and so outlasts
    // the step. Pointers left bound after the reset are not read again, as the next call binds all
    // five before stepping.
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
    // An insert that OR IGNORE skips also ends in SQLITE_DONE, so repeated list elements are not
    // errors.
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

// Versions start at 1, so document i carries the value that the counter reaches in the same
// transaction.
double bareRound()
{
    BareStoreRows file;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < documentCount; ++i)
        file.write(QStringLiteral("Projects"), QStringLiteral("d%1").arg(i), documentNumber(i), i + 1);
    return secondsSince(start);
}

// The WAL frames of a file's commits, by the table or index each frame's page
// belongs to, read from the WAL and the file's page list (dbstat) on a
// connection of its own.
class FrameCounter {
public:
    explicit FrameCounter(const QString& file) : m_file(file)
    {
        if (sqlite3_open(QFile::encodeName(file).constData(), &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot open the file to count its frames");
        // Waits up to five seconds for a lock held by the writing connection before giving up.
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~FrameCounter() { sqlite3_close(m_db); }
    FrameCounter(const FrameCounter&) = delete;
    FrameCounter& operator=(const FrameCounter&) = delete;

    // Empties the WAL, so that the next commits' frames are all it holds.
    void restart()
    {
        if (sqlite3_exec(m_db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }

    // Prints the frames per commit the WAL holds, in all and by B-tree.
    void print(const char* side, const char* shape)
    {
        std::map<unsigned, std::string> owners;
        sqlite3_stmt* pages = nullptr;
        if (sqlite3_prepare_v2(m_db, "SELECT name, pageno FROM dbstat", -1, &pages, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        // SQLite's text pointer is valid only until the next step, so the name is copied into a
        // std::string at once.
        while (sqlite3_step(pages) == SQLITE_ROW)
            owners[unsigned(sqlite3_column_int64(pages, 1))] =
                reinterpret_cast<const char*>(sqlite3_column_text(pages, 0));
        sqlite3_finalize(pages);
        QFile wal(m_file + "-wal");
        if (!wal.open(QIODevice::ReadOnly))
            throw std::runtime_error("no WAL to count");
        const QByteArray bytes = wal.readAll();
        // Reads a big-endian 32-bit number, the byte order of the WAL's headers: bytes 00 00 10 00
        // give 4096. It does not check the bounds, so callers make sure that the offset lies
        // inside the file.
        const auto word = [&](qsizetype at) {
            const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
            return (unsigned(b[0]) << 24) | (unsigned(b[1]) << 16) | (unsigned(b[2]) << 8) | unsigned(b[3]);
        };
        // The WAL header takes 32 bytes, with the page size at offset 8 and two salts at 16 and
        // 20.
        if (bytes.size() < 32)
            throw std::runtime_error("the WAL is empty");
        const qsizetype pageSize = word(8);
        std::map<std::string, int> byOwner;
        int frames = 0;
        int commits = 0;
        // A frame is a 24-byte header and one page. With pages of 4096 bytes, frames start at 32,
        // 4152 and 8272. The condition leaves out a frame cut short at the end.
        for (qsizetype at = 32; at + 24 + pageSize <= bytes.size(); at += 24 + pageSize) {
            // Each valid frame repeats the two salts of the WAL header. SQLite changes them when
            // it starts the WAL over, so the first mismatch marks the end of the current frames.
            if (word(at + 8) != word(16) || word(at + 12) != word(20))
                break; // a frame of an earlier round of the WAL
            ++frames;
            // This field holds the database size in pages on the last frame of a transaction and
            // zero on the others, so counting nonzero values counts commits.
            if (word(at + 4) != 0)
                ++commits;
            // A page changed by two commits has two frames and is counted twice. Pointer-map and
            // free pages belong to no B-tree, so dbstat does not list them.
            const auto owner = owners.find(word(at));
            ++byOwner[owner == owners.end() ? std::string("(pointer map or free list)") : owner->second];
        }
        std::printf("  %-14s %-34s %6.2f frames of %lld bytes a commit (%d commits)\n", side, shape,
                    commits ? double(frames) / commits : 0.0, (long long)pageSize, commits);
        // The count comes first in the pair, so sorting through reverse iterators puts the B-tree
        // with the most frames on top.
        std::vector<std::pair<int, std::string>> sorted;
        for (const auto& [owner, count] : byOwner)
            sorted.emplace_back(count, owner);
        std::sort(sorted.rbegin(), sorted.rend());
        for (const auto& [count, owner] : sorted)
            std::printf("  %-14s %-34s %6.2f  %s\n", "", "", double(count) / commits, owner.c_str());
    }

private:
    QString m_file;
    sqlite3* m_db = nullptr;
};

// Both the number of writes per shape and the number of documents held back from the fill.
constexpr int countedWrites = 100;

void printFrames()
{
    // With 100000 documents, d0 to d99899 are filled in and d99900 to d99999 are left for the
    // create shape.
    const int filled = documentCount - countedWrites;
    std::printf("WAL frames a commit, on files of %d documents: the last %d written one transaction each, then "
                "%d writes of each other shape\n",
                documentCount, countedWrites, countedWrites);
    {
        // Each side has a block of its own, so its file is closed and its folder removed before
        // the next side starts.
        QTemporaryDir dir;
        const QString file = dir.filePath("frames.sqlite");
        auto opened = LocalDocumentBackend::open(file);
        if (!opened)
            throw std::runtime_error(opened.error().toString().toStdString());
        auto service = opened.value()->storeActingAs(ActingUser::service());
        WriteBatch batch;
        // The fill is not measured, so it goes in batches: 99900 documents make 199 batches of 500
        // and a last one of 400. The second condition sends that partial batch.
        for (int i = 0; i < filled; ++i) {
            batch.set(QStringLiteral("Projects/d%1").arg(i), documentNumber(i));
            if (batch.operations().size() == 500 || i + 1 == filled) {
                if (!finished(service->commitBatch(batch)))
                    throw std::runtime_error("the fill failed");
                // Without a new batch, the next commit would send the same operations again, and
                // the size would run past 500 without meeting the test.
                batch = WriteBatch();
            }
        }
        FrameCounter counter(file);
        // An earlier document, spread over the collection.
        const auto earlier = [&](int i) { return QStringLiteral("Projects/d%1").arg((i * 997) % filled); };
        // The function makes one write, numbered from 0, and returns whether it succeeded.
        struct Shape {
            const char* name;
            std::function<bool(int)> write;
        };
        // The order matters, since all the shapes share one file. The unchanged set runs before
        // the updates alter those same documents, and the deletes use numbers 100 to 199, which
        // pick documents the other shapes left alone.
        const std::vector<Shape> shapes{
            {"create", [&](int i) {
                 return finished(service->setDocument(QStringLiteral("Projects/d%1").arg(filled + i),
                                                      documentNumber(filled + i)))
                     .ok();
             }},
            {"set, unchanged", [&](int i) {
                 // Uses the same number as the fill did for this document, so that its content is
                 // not meant to differ.
                 return finished(service->setDocument(earlier(i), documentNumber((i * 997) % filled))).ok();
             }},
            {"update of the title", [&](int i) {
                 return finished(service->updateDocument(earlier(i), {{"title", QStringLiteral("t%1").arg(i)}})).ok();
             }},
            {"update of the time", [&](int i) {
                 // Write i sets the time to i seconds after the epoch.
                 return finished(service->updateDocument(
                                     earlier(i), {{"updatedAt", QDateTime::fromMSecsSinceEpoch(qint64(i) * 1000, Qt::UTC)}}))
                     .ok();
             }},
            {"delete", [&](int i) { return finished(service->deleteDocument(earlier(i + countedWrites))).ok(); }},
        };
        for (const Shape& shape : shapes) {
            // Without this, the frames of the shape before would be counted with this one's.
            counter.restart();
            for (int i = 0; i < countedWrites; ++i)
                if (!shape.write(i))
                    throw std::runtime_error("a counted write failed");
            counter.print("store", shape.name);
        }
    }
    {
        BareStoreRows bare;
        for (int i = 0; i < filled; ++i)
            bare.write(QStringLiteral("Projects"), QStringLiteral("d%1").arg(i), documentNumber(i), i + 1);
        FrameCounter counter(bare.filePath());
        // The fill's own commits are in the WAL until this point; emptying it leaves just the last
        // hundred to count.
        counter.restart();
        for (int i = filled; i < documentCount; ++i)
            bare.write(QStringLiteral("Projects"), QStringLiteral("d%1").arg(i), documentNumber(i), i + 1);
        counter.print("bare store", "create");
    }
    {
        TypedFile typed(plainLayout);
        for (int i = 0; i < filled; ++i)
            typed.write(QStringLiteral("d%1").arg(i), documentNumber(i));
        // Opened while the typed file is still in use, as a second connection beside the writer's.
        FrameCounter counter(typed.filePath());
        counter.restart();
        for (int i = filled; i < documentCount; ++i)
            typed.write(QStringLiteral("d%1").arg(i), documentNumber(i));
        counter.print("typed tables", "create");
    }
}

} // namespace

// Only the first argument is looked at, so the two options cannot be combined; anything else gives
// the plain comparison.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool floor = argc > 1 && std::strcmp(argv[1], "--floor") == 0;
    if (argc > 1 && std::strcmp(argv[1], "--frames") == 0) {
        printFrames();
        return 0;
    }
    // The layout keeps the raw pointer from c_str(), so this string must stay alive and unchanged;
    // being static, it lasts to the end of the program. It sets no checkpoint interval, which
    // leaves this side at SQLite's default.
    static const std::string storePragmas =
        "PRAGMA page_size=" + std::to_string(store::SqliteDatabase::newFilePageSize) +
        "; PRAGMA auto_vacuum=INCREMENTAL; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
        " PRAGMA cache_size=-16384;";
    static const TypedLayout storeLayout{"typed tables at the store's page size and vacuum mode",
                                         storePragmas.c_str()};
    // The plain layout stays at index 0, which the last ratio relies on.
    std::vector<const TypedLayout*> layouts{&plainLayout};
    if (floor)
        layouts.push_back(&storeLayout);
    std::vector<double> ours;
    std::vector<double> bare;
    // Runs parallel to the layouts, so it is sized after the optional one has been added.
    std::vector<std::vector<double>> peers(layouts.size());
    // Taking turns spreads a slow spell of the disk over the sides, where running one side to its
    // end would charge it to that side alone.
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
        // The ratio is store time over peer time, so above 1 the store is slower. With 12 s
        // against 10 s for 100000 documents, the peer shows 10000 writes/s and the ratio 1.20x.
        std::printf("  %-66s %9.0f writes/s   store/peer time ratio %.2fx\n", layouts[i]->name,
                    documentCount / peerSeconds, oursSeconds / peerSeconds);
    }
    if (floor) {
        const double bareSeconds = median(bare);
        std::printf("  %-66s %9.0f writes/s   store/peer time ratio %.2fx\n",
                    "the store's tables and rows by bare SQLite statements", documentCount / bareSeconds,
                    oursSeconds / bareSeconds);
        // Neither side runs the store's code here, so this ratio shows what its tables, rows and
        // file settings cost, while the line before shows what the code around them adds.
        std::printf("  the store's file against the typed tables, bare SQLite on both sides: %.2fx\n",
                    bareSeconds / median(peers[0]));
    }
    return 0;
}
