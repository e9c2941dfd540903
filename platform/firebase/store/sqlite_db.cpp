#include "firebase/store/sqlite_db.h"

#include "firebase/store/wal_write_vfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <sqlite3.h>

#include <cstring>
#include <iterator>
#include <string>
#include <tuple>

namespace orvane::platform::firebase::store {

namespace {

// Statements are cached by their text; query shapes vary with the number of
// values in an "in" filter, so the cache is emptied when it grows past this.
constexpr std::size_t maxCachedStatements = 128;

StoreError sqliteError(sqlite3* db, int code, const QString& what)
{
    const QString message = QStringLiteral("%1: %2").arg(what, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
    return StoreError{StoreErrorCode::Unavailable, message};
}

} // namespace

StoreResult<std::unique_ptr<SqliteDatabase>> SqliteDatabase::open(const QString& filePath)
{
    const QFileInfo info(filePath);
    if (!QDir().mkpath(info.absolutePath()))
        return StoreError{StoreErrorCode::Unavailable,
                          QStringLiteral("Cannot create the folder of the document store %1.").arg(filePath)};
    sqlite3* handle = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(QFile::encodeName(filePath).constData(), &handle, flags, walWriteVfsName());
    if (rc != SQLITE_OK) {
        StoreError error = sqliteError(handle, rc, QStringLiteral("Cannot open the document store %1").arg(filePath));
        sqlite3_close(handle);
        return error;
    }
    sqlite3_busy_timeout(handle, SqliteDatabase::busyTimeoutMs);
    sqlite3_extended_result_codes(handle, 1);
    return std::unique_ptr<SqliteDatabase>(new SqliteDatabase(handle));
}

StoreResult<std::unique_ptr<SqliteDatabase>> SqliteDatabase::openExisting(const QString& filePath)
{
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(filePath).constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, walWriteVfsName());
    if (rc != SQLITE_OK) {
        StoreError error = sqliteError(handle, rc, QStringLiteral("Cannot open the document store %1").arg(filePath));
        sqlite3_close(handle);
        return error;
    }
    sqlite3_busy_timeout(handle, SqliteDatabase::busyTimeoutMs);
    sqlite3_extended_result_codes(handle, 1);
    return std::unique_ptr<SqliteDatabase>(new SqliteDatabase(handle));
}

SqliteDatabase::~SqliteDatabase()
{
    m_statements.clear();
    for (sqlite3_stmt* statement : m_transactionStatements)
        sqlite3_finalize(statement);
    sqlite3_close(m_handle);
}

sqlite3_stmt* SqliteDatabase::transactionStatement(const char* sql)
{
    static constexpr const char* texts[] = {"BEGIN", "BEGIN IMMEDIATE", "COMMIT", "ROLLBACK"};
    static_assert(std::size(texts) == std::tuple_size_v<decltype(m_transactionStatements)>);
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        if (std::strcmp(sql, texts[i]) != 0)
            continue;
        if (!m_transactionStatements[i] &&
            sqlite3_prepare_v3(m_handle, texts[i], -1, SQLITE_PREPARE_PERSISTENT, &m_transactionStatements[i],
                               nullptr) != SQLITE_OK)
            return nullptr;
        return m_transactionStatements[i];
    }
    return nullptr;
}

StoreResult<void> SqliteDatabase::exec(const char* sql)
{
    // The statements that begin and end transactions run at every write and
    // at every read snapshot: they are prepared once instead of parsed anew
    // at each call. Any other text, and one that cannot be prepared here,
    // runs through sqlite3_exec.
    if (sqlite3_stmt* statement = transactionStatement(sql)) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) {
            sqlite3_reset(statement);
            return {};
        }
        const QString text = QString::fromUtf8(sqlite3_errmsg(m_handle));
        sqlite3_reset(statement);
        return StoreError{StoreErrorCode::Unavailable, text};
    }
    char* message = nullptr;
    const int rc = sqlite3_exec(m_handle, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK)
        return {};
    const QString text = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return StoreError{StoreErrorCode::Unavailable, text};
}

bool SqliteDatabase::inTransaction() const
{
    return sqlite3_get_autocommit(m_handle) == 0;
}

StoreResult<SqliteStatement*> SqliteDatabase::prepare(const std::string& sql, const std::vector<SqlValue>& params)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        if (m_statements.size() >= maxCachedStatements)
            m_statements.clear();
        sqlite3_stmt* statement = nullptr;
        const int rc = sqlite3_prepare_v3(m_handle, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                          &statement, nullptr);
        if (rc != SQLITE_OK)
            return sqliteError(m_handle, rc, QStringLiteral("Cannot prepare a statement"));
        it = m_statements.emplace(sql, std::make_unique<SqliteStatement>(m_handle, statement)).first;
    }
    auto reset = it->second->reset(params);
    if (!reset)
        return reset.error();
    return it->second.get();
}

StoreResult<qint64> SqliteDatabase::queryInteger(const std::string& sql, const std::vector<SqlValue>& params,
                                                 qint64 fallback)
{
    auto statement = prepare(sql, params);
    if (!statement)
        return statement.error();
    auto row = statement.value()->step();
    if (!row)
        return row.error();
    const qint64 value = row.value() ? statement.value()->integer(0) : fallback;
    (void)statement.value()->reset({});
    return value;
}

StoreResult<void> SqliteDatabase::ensureSchema(const char* schemaSql, qint64 version)
{
    // A file that holds no page yet (created by this open) holds nothing to
    // lose: its switch to WAL and its schema are written without waiting for
    // the disk, about 16 flushes fewer at a first start. A crash before they
    // reach the disk leaves an empty file or one without the schema, which
    // the next open creates again; every write after them is synced as usual.
    auto pages = queryInteger("PRAGMA page_count");
    if (!pages)
        return pages.error();
    const bool empty = pages.value() == 0;
    auto synced = qScopeGuard([this, empty] {
        if (empty)
            (void)exec("PRAGMA synchronous=NORMAL");
    });
    // Page size and vacuum mode can only be chosen before the first table (and
    // the page size before the switch to WAL).
    static const std::string newFileSettings = "PRAGMA page_size=" + std::to_string(newFilePageSize) +
                                               "; PRAGMA auto_vacuum=INCREMENTAL; ";
    static const std::string mapped = "; PRAGMA mmap_size=" + std::to_string(mappedBytes);
    const std::string settings =
        (empty ? newFileSettings + "PRAGMA synchronous=OFF; PRAGMA journal_mode=WAL; PRAGMA cache_size=-16384"
               : std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16384"))
        + mapped;
    if (auto mode = exec(settings.c_str()); !mode)
        return mode;
    // Between two automatic checkpoints the WAL file grows to about
    // walCheckpointPages frames. After a checkpoint it is cut back to that
    // size, not below: a file cut shorter is given new blocks by the file
    // system again on every round, which costs each commit more than its
    // frames. A larger transaction's WAL is still cut back.
    auto pageSize = queryInteger("PRAGMA page_size");
    if (!pageSize)
        return pageSize.error();
    const std::string limit = "PRAGMA wal_autocheckpoint=" + std::to_string(walCheckpointPages) +
                              "; PRAGMA journal_size_limit=" +
                              std::to_string(walCheckpointPages * (pageSize.value() + walFrameHeaderBytes) +
                                             walHeaderBytes);
    if (auto limited = exec(limit.c_str()); !limited)
        return limited;
    auto current = queryInteger("PRAGMA user_version");
    if (!current)
        return current.error();
    if (current.value() > version)
        return StoreError{StoreErrorCode::Unavailable, QStringLiteral("The file was written by a newer version.")};
    if (current.value() == version)
        return {};
    SqliteTransaction transaction(*this);
    if (auto begun = transaction.begin(); !begun)
        return begun;
    if (auto created = exec(schemaSql); !created)
        return created;
    return transaction.commit();
}

StoreResult<void> SqliteDatabase::reclaimFreePages(qint64 threshold)
{
    if (!m_incrementalVacuum) {
        auto mode = queryInteger("PRAGMA auto_vacuum");
        if (!mode)
            return mode.error();
        m_incrementalVacuum = mode.value() == 2; // INCREMENTAL
    }
    if (!*m_incrementalVacuum)
        return {};
    auto free = queryInteger("PRAGMA freelist_count");
    if (!free)
        return free.error();
    if (free.value() < threshold)
        return {};
    return exec("PRAGMA incremental_vacuum");
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

StoreResult<void> SqliteStatement::reset(const std::vector<SqlValue>& params)
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    int index = 1;
    for (const SqlValue& value : params) {
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::nullptr_t>(value)) {
            rc = sqlite3_bind_null(m_statement, index);
        } else if (const auto* integer = std::get_if<qint64>(&value)) {
            rc = sqlite3_bind_int64(m_statement, index, *integer);
        } else if (const auto* text = std::get_if<SqlText>(&value)) {
            rc = sqlite3_bind_text(m_statement, index, text->utf8.constData(), int(text->utf8.size()),
                                   SQLITE_TRANSIENT);
        } else if (const auto* blob = std::get_if<QByteArray>(&value)) {
            // A zero-length blob must still be a blob, not null.
            rc = sqlite3_bind_blob(m_statement, index, blob->isEmpty() ? "" : blob->constData(), int(blob->size()),
                                   SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            return sqliteError(m_db, rc, QStringLiteral("Cannot bind a value"));
        ++index;
    }
    return {};
}

StoreResult<bool> SqliteStatement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        sqlite3_reset(m_statement);
        return false;
    }
    StoreError error = sqliteError(m_db, rc, QStringLiteral("The document store failed"));
    sqlite3_reset(m_statement);
    return error;
}

StoreResult<void> SqliteStatement::run()
{
    auto stepped = step();
    if (!stepped)
        return stepped.error();
    sqlite3_reset(m_statement);
    return {};
}

qint64 SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

QString SqliteStatement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
}

QByteArray SqliteStatement::blob(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    return QByteArray(data, sqlite3_column_bytes(m_statement, column));
}

QByteArray SqliteStatement::blobView(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    return QByteArray::fromRawData(data ? data : "", sqlite3_column_bytes(m_statement, column));
}

} // namespace orvane::platform::firebase::store
