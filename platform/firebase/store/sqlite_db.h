#pragma once
// A thin owner of one SQLite connection with cached prepared statements. Every
// statement is parameterised: callers bind values, never splice them into SQL.

#include <QByteArray>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvane/platform/firebase/store_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orvane::platform::firebase::store {

struct SqlText {
    QByteArray utf8;
};
using SqlValue = std::variant<std::nullptr_t, qint64, SqlText, QByteArray>;

inline SqlValue sqlText(const QString& text)
{
    return SqlText{text.toUtf8()};
}

class SqliteStatement;

class SqliteDatabase {
public:
    static StoreResult<std::unique_ptr<SqliteDatabase>> open(const QString& filePath);
    // A second connection to a store file that exists; never creates one.
    static StoreResult<std::unique_ptr<SqliteDatabase>> openExisting(const QString& filePath);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Runs fixed SQL without parameters (schema, pragmas, BEGIN/COMMIT); rows
    // it answers with are dropped.
    StoreResult<void> exec(const char* sql);
    // True inside a transaction this connection began.
    bool inTransaction() const;
    // A prepared statement for `sql`, reset and with fresh bindings.
    StoreResult<SqliteStatement*> prepare(const std::string& sql, const std::vector<SqlValue>& params = {});
    // The first column of the first row `sql` gives, or `fallback` when it
    // gives no row. The statement is reset, so no read stays open.
    StoreResult<qint64> queryInteger(const std::string& sql, const std::vector<SqlValue>& params = {},
                                     qint64 fallback = 0);
    // Puts the file in WAL mode (other processes read while this one writes;
    // NORMAL sync keeps the file consistent and skips a flush per commit) and
    // runs `schemaSql` in one transaction unless the file's user_version is
    // already `version`. A file of a newer version is refused. A file that
    // holds no page yet gets its mode and schema without flushes to the disk.
    StoreResult<void> ensureSchema(const char* schemaSql, qint64 version);

    // A new file is made with pages of this size (with 4 KiB pages a row of
    // about 1 KiB no longer fits a page of a WITHOUT ROWID table and takes an
    // overflow page of its own) and with auto_vacuum=INCREMENTAL; a file made
    // before keeps the settings it was made with.
    static constexpr int newFilePageSize = 16384;
    // Once the file holds at least `threshold` free pages (left by deletes),
    // gives them back to the file system. A file made without incremental
    // vacuum keeps them for reuse. Outside a transaction only.
    StoreResult<void> reclaimFreePages(qint64 threshold = freePagesWorthReclaiming);
    static constexpr qint64 freePagesWorthReclaiming = 16;

    // The WAL's frames between automatic checkpoints, and the sizes of its
    // header and of each frame's header. A single-document write dirties a
    // page of each index it touches (a dozen pages of 16 KiB), and each
    // checkpoint copies the WAL's pages into the file and waits on the disk
    // twice: four times SQLite's default of 1000 checkpoints a quarter as
    // often, and a hot page written many times between two of them is copied
    // once. The WAL then takes up to 64 MiB beside the file.
    static constexpr qint64 walCheckpointPages = 4000;
    static constexpr qint64 walHeaderBytes = 32;
    static constexpr qint64 walFrameHeaderBytes = 24;

    // The file is read through a memory map of up to this many bytes: a
    // query's pages come straight from the file system's cache instead of
    // being copied into the connection's own cache a read call each, which
    // for a file larger than that cache (a large collection's documents and
    // field index) is most of a small query's time; and a commit by another
    // connection, which empties this connection's cache, costs it no reads
    // of the pages that commit left alone.
    static constexpr qint64 mappedBytes = qint64(1) << 30;

    // How long a write waits for another process that holds the file's write lock.
    static constexpr int busyTimeoutMs = 5000;

private:
    explicit SqliteDatabase(sqlite3* handle) : m_handle(handle) {}
    // The prepared statement of BEGIN, BEGIN IMMEDIATE, COMMIT or ROLLBACK,
    // made at its first use; none for any other text.
    sqlite3_stmt* transactionStatement(const char* sql);
    sqlite3* m_handle;
    std::map<std::string, std::unique_ptr<SqliteStatement>> m_statements;
    std::array<sqlite3_stmt*, 4> m_transactionStatements{};
    // The file's vacuum mode, read at the first reclaim: it is chosen when
    // the file is made and stays (nothing here runs VACUUM).
    std::optional<bool> m_incrementalVacuum;
};

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : m_db(db), m_statement(statement) {}
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // True while a row is available; an error ends the steps.
    StoreResult<bool> step();
    // Steps through every row, calling `atRow` at each; an error ends the
    // steps.
    template <class AtRow>
    StoreResult<void> eachRow(AtRow&& atRow)
    {
        for (;;) {
            auto row = step();
            if (!row)
                return row.error();
            if (!row.value())
                return {};
            atRow();
        }
    }
    // Runs a statement that returns no rows.
    StoreResult<void> run();

    qint64 integer(int column) const;
    bool isNull(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    // The column's bytes without a copy: valid until the next step or reset.
    QByteArray blobView(int column) const;

    StoreResult<void> reset(const std::vector<SqlValue>& params);

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement;
};

// One IMMEDIATE transaction: rolled back when it goes out of scope uncommitted.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& db) : m_db(db) {}
    ~SqliteTransaction()
    {
        if (m_open)
            (void)m_db.exec("ROLLBACK");
    }
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    StoreResult<void> begin()
    {
        auto begun = m_db.exec("BEGIN IMMEDIATE");
        m_open = begun.ok();
        return begun;
    }
    StoreResult<void> commit()
    {
        auto committed = m_db.exec("COMMIT");
        if (committed)
            m_open = false;
        return committed;
    }

private:
    SqliteDatabase& m_db;
    bool m_open = false;
};

} // namespace orvane::platform::firebase::store
