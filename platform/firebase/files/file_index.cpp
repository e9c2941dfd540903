/*
 * Keeps one table row per stored object and answers lookups, folder listings and blob-usage
 * questions from it. Lookups that need a single row go through queryRow and writes through
 * execute; both turn a failed statement into a FileStoreError. put, remove and
 * replaceDownloadTokens do their reading and writing inside one transaction, so what they report
 * matches what they changed. list walks the primary key by calling nextPath once per entry, and a
 * page token stores the position of that walk, so nothing is kept between two pages.
 */
#include "firebase/files/file_index.h"
#include "orvane/platform/json_value.h"

#include "firebase/store/sqlite_db.h"

#include <nlohmann/json.hpp>

namespace orvane::platform::firebase::files {

using store::SqliteDatabase;
using store::SqliteTransaction;
using store::sqlText;
using store::SqlValue;

namespace {

constexpr qint64 schemaVersion = 1;

// WITHOUT ROWID stores the rows in the primary key's own tree, so a folder's objects lie side by
// side in path order, which is what list and replaceDownloadTokens walk. The index on blob serves
// blobInUse and blobsInUse, which would otherwise scan the table. custom_metadata holds the JSON
// text made by metadataText.
constexpr const char* schemaSql = "CREATE TABLE IF NOT EXISTS objects ("
                                  " path TEXT PRIMARY KEY NOT NULL,"
                                  " blob TEXT NOT NULL,"
                                  " size INTEGER NOT NULL,"
                                  " content_type TEXT NOT NULL,"
                                  " updated_ms INTEGER NOT NULL,"
                                  " custom_metadata TEXT NOT NULL,"
                                  " download_token TEXT NOT NULL"
                                  ") WITHOUT ROWID;"
                                  "CREATE INDEX IF NOT EXISTS objects_blob ON objects(blob);"
                                  "PRAGMA user_version = 1;";

// Callers see the code Unknown whatever went wrong in SQLite; the store's own message survives
// behind the prefix.
FileStoreError indexError(const StoreError& error)
{
    return FileStoreError{FileStoreErrorCode::Unknown, QStringLiteral("The file index failed: ") + error.message};
}

// The first row of `sql` as `read` makes it (nothing when there is no row);
// the statement is reset afterwards, so no read stays open.
template <typename Read>
auto queryRow(SqliteDatabase& db, const std::string& sql, const std::vector<SqlValue>& params, Read read)
    -> FileStoreResult<std::optional<decltype(read(std::declval<const store::SqliteStatement&>()))>>
{
    using Row = decltype(read(std::declval<const store::SqliteStatement&>()));
    auto statement = db.prepare(sql, params);
    if (!statement)
        return indexError(statement.error());
    auto row = statement.value()->step();
    if (!row)
        return indexError(row.error());
    // A step that works but finds no row is an empty optional, so callers can tell an absent row
    // from a failed read.
    if (!row.value())
        return std::optional<Row>();
    // The columns are read before the reset, because they belong to the row the statement stands
    // on. `read` therefore has to return values of its own and nothing that points into the
    // statement.
    std::optional<Row> value(read(*statement.value()));
    (void)statement.value()->reset({});
    return value;
}

// Runs one statement that gives no rows.
FileStoreResult<void> execute(SqliteDatabase& db, const std::string& sql, const std::vector<SqlValue>& params)
{
    auto statement = db.prepare(sql, params);
    if (!statement)
        return indexError(statement.error());
    if (auto ran = statement.value()->run(); !ran)
        return indexError(ran.error());
    return {};
}

// Gives one JSON object of string members, with keys in the map's sorted order; an empty map
// becomes `{}`, which fits the NOT NULL column.
QString metadataText(const QMap<QString, QString>& metadata)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
        object[it.key().toStdString()] = it.value().toStdString();
    return QString::fromStdString(object.dump());
}

QMap<QString, QString> metadataFromText(const QString& text)
{
    QMap<QString, QString> metadata;
    // Text that does not parse becomes a JSON null, fails the object test below and gives an empty
    // map. Damaged metadata thus costs the object its metadata but does not make the whole lookup
    // fail.
    const auto parsed = platform::parseJsonText(text.toUtf8()).value_or(nullptr);
    if (!parsed.is_object())
        return metadata;
    for (auto it = parsed.begin(); it != parsed.end(); ++it)
        if (it.value().is_string())
            metadata.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
    return metadata;
}

// Page tokens say where the next page starts: "a" + a path (start after it) or
// "f" + a path (start at it, used to step past a whole sub-folder).
QString encodeToken(bool after, const QString& from)
{
    // With `after` set and the path "x" the raw bytes are "ax" and the token is "YXg". The URL
    // alphabet without padding lets a token travel in an address unescaped.
    const QByteArray raw = (after ? QByteArrayLiteral("a") : QByteArrayLiteral("f")) + from.toUtf8();
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The inverse of encodeToken. Malformed base64, an empty token and an unknown first letter give
// nothing; whether the path fits the listing is for list to check.
std::optional<std::pair<bool, QString>> decodeToken(const QString& token)
{
    const auto decoded = QByteArray::fromBase64Encoding(token.toLatin1(), QByteArray::Base64UrlEncoding |
                                                                              QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    const char kind = decoded.decoded.at(0);
    if (kind != 'a' && kind != 'f')
        return std::nullopt;
    return std::make_pair(kind == 'a', QString::fromUtf8(decoded.decoded.mid(1)));
}

// Every path that begins with `base` (a folder ending in "/") sorts below the
// base with its "/" replaced by "0", the next byte.
QString endOfFolder(const QString& base)
{
    // For "docs/" the end is "docs0": "docs/zz" sorts below it because "/" is 0x2F and "0" is
    // 0x30. The top folder "" has no end, and nextPath reads an empty end as no upper bound.
    return base.isEmpty() ? QString() : base.left(base.size() - 1) + QLatin1Char('0');
}

} // namespace

FileIndex::FileIndex(std::unique_ptr<SqliteDatabase> db) : m_db(std::move(db)) {}

// Defined here, where SqliteDatabase is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
FileIndex::~FileIndex() = default;

FileStoreResult<std::unique_ptr<FileIndex>> FileIndex::open(const QString& filePath)
{
    auto db = SqliteDatabase::open(filePath);
    if (!db)
        return indexError(db.error());
    if (auto schema = db.value()->ensureSchema(schemaSql, schemaVersion); !schema)
        return FileStoreError{FileStoreErrorCode::Unknown,
                              QStringLiteral("%1 is not a usable file index: %2").arg(filePath, schema.error().message)};
    // The constructor is private, so make_unique cannot reach it. An index is handed out only once
    // its schema is in place.
    return std::unique_ptr<FileIndex>(new FileIndex(std::move(db).value()));
}

FileStoreResult<std::optional<IndexedObject>> FileIndex::find(const QString& path)
{
    return queryRow(*m_db,
                    "SELECT blob, size, content_type, updated_ms, custom_metadata, download_token"
                    " FROM objects WHERE path = ?1",
                    {sqlText(path)}, [&path](const store::SqliteStatement& s) {
                        // Column numbers follow the SELECT list, from 0 for blob to 5 for
                        // download_token, so a change to one needs the same change to the other.
                        // The path is taken from the argument, since the WHERE clause already
                        // fixed it.
                        return IndexedObject{path,        s.text(0), s.integer(1), s.text(2),
                                             s.integer(3), metadataFromText(s.text(4)), s.text(5)};
                    });
}

FileStoreResult<FileIndex::PutOutcome> FileIndex::put(const IndexedObject& object)
{
    // The lookup and the write share one transaction, so the token carried over and the blob
    // reported as replaced are those of the very row being overwritten. A return before the commit
    // leaves the change uncommitted.
    SqliteTransaction transaction(*m_db);
    if (auto begun = transaction.begin(); !begun)
        return indexError(begun.error());
    auto previous = find(object.path);
    if (!previous)
        return previous.error();
    PutOutcome outcome;
    outcome.downloadToken = object.downloadToken;
    // If the row holds token T1 and `object` brings T2, the row is written again with T1 and the
    // outcome says T1. T2 is used only when the path had no row.
    if (previous.value()) {
        outcome.replacedBlob = previous.value()->blob;
        outcome.downloadToken = previous.value()->downloadToken;
    }
    // REPLACE drops the old row and writes a new one, so nothing of the old row survives unless it
    // is bound here. That is why the token had to be read first.
    auto stored = execute(*m_db,
                          "INSERT OR REPLACE INTO objects"
                          " (path, blob, size, content_type, updated_ms, custom_metadata, download_token)"
                          " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                          {sqlText(object.path), sqlText(object.blob), object.size, sqlText(object.contentType),
                           object.updatedMs, sqlText(metadataText(object.customMetadata)),
                           sqlText(outcome.downloadToken)});
    if (!stored)
        return stored.error();
    if (auto committed = transaction.commit(); !committed)
        return indexError(committed.error());
    return outcome;
}

FileStoreResult<std::optional<QString>> FileIndex::remove(const QString& path)
{
    SqliteTransaction transaction(*m_db);
    if (auto begun = transaction.begin(); !begun)
        return indexError(begun.error());
    auto previous = find(path);
    if (!previous)
        return previous.error();
    // Nothing was written, so there is nothing to commit; the caller gets an empty optional and
    // not an error.
    if (!previous.value())
        return std::optional<QString>();
    if (auto removed = execute(*m_db, "DELETE FROM objects WHERE path = ?1", {sqlText(path)}); !removed)
        return removed.error();
    if (auto committed = transaction.commit(); !committed)
        return indexError(committed.error());
    (void)m_db->reclaimFreePages();
    // The name is given out only after the commit, so a caller that then deletes the file does not
    // leave this row pointing at nothing.
    return std::optional<QString>(previous.value()->blob);
}

FileStoreResult<int> FileIndex::replaceDownloadTokens(const QString& base, const std::function<QString()>& newToken)
{
    // Also refuses "", so an empty base cannot change the tokens of the whole store. endOfFolder
    // relies on the final "/" as well, since it cuts the last character without looking at it.
    if (!base.endsWith(QLatin1Char('/')))
        return FileStoreError{FileStoreErrorCode::InvalidArgument, QStringLiteral("Not a folder: ") + base};
    SqliteTransaction transaction(*m_db);
    if (auto begun = transaction.begin(); !begun)
        return indexError(begun.error());
    // The paths are gathered first and the statement is reset and released, so no read is open on
    // the table while its rows are updated.
    QStringList paths;
    {
        auto statement = m_db->prepare("SELECT path FROM objects WHERE path >= ?1 AND path < ?2",
                                       {sqlText(base), sqlText(endOfFolder(base))});
        if (!statement)
            return indexError(statement.error());
        for (;;) {
            auto row = statement.value()->step();
            if (!row)
                return indexError(row.error());
            if (!row.value())
                break;
            paths.append(statement.value()->text(0));
        }
        if (auto reset = statement.value()->reset({}); !reset)
            return indexError(reset.error());
    }
    // newToken runs once per path, so objects do not share a token. A failed update returns before
    // the commit, so the folder does not end up with a mix of old and new tokens.
    for (const QString& path : paths)
        if (auto updated = execute(*m_db, "UPDATE objects SET download_token = ?1 WHERE path = ?2",
                                   {sqlText(newToken()), sqlText(path)});
            !updated)
            return updated.error();
    if (auto committed = transaction.commit(); !committed)
        return indexError(committed.error());
    return int(paths.size());
}

FileStoreResult<bool> FileIndex::blobInUse(const QString& blob)
{
    // LIMIT 1 stops at the first match: whether a row exists matters here, not how many.
    auto used = m_db->queryInteger("SELECT 1 FROM objects WHERE blob = ?1 LIMIT 1", {sqlText(blob)});
    if (!used)
        return indexError(used.error());
    return used.value() != 0;
}

FileStoreResult<QSet<QByteArray>> FileIndex::blobsInUse()
{
    auto statement = m_db->prepare("SELECT DISTINCT blob FROM objects");
    if (!statement)
        return indexError(statement.error());
    QSet<QByteArray> blobs;
    for (;;) {
        auto row = statement.value()->step();
        if (!row)
            return indexError(row.error());
        if (!row.value())
            break;
        // The name is taken as raw bytes because the sweep compares it with directory entries,
        // which are bytes too.
        blobs.insert(statement.value()->blob(0));
    }
    // No read stays open.
    if (auto reset = statement.value()->reset({}); !reset)
        return indexError(reset.error());
    return blobs;
}

FileStoreResult<std::optional<QString>> FileIndex::nextPath(const QString& from, bool after, const QString& end)
{
    // "Strictly after" continues behind a path already listed; "at or after" continues at a
    // made-up position, which may itself be the path of a real object.
    std::string sql = after ? "SELECT path FROM objects WHERE path > ?1" : "SELECT path FROM objects WHERE path >= ?1";
    std::vector<SqlValue> params{sqlText(from)};
    if (!end.isEmpty()) {
        sql += " AND path < ?2";
        params.push_back(sqlText(end));
    }
    // The order is that of the primary key, so each call is one seek and reads one row, however
    // large the folder is.
    sql += " ORDER BY path LIMIT 1";
    return queryRow(*m_db, sql, params, [](const store::SqliteStatement& s) { return s.text(0); });
}

// Take base "d/", a page size of 2 and the objects d/a, d/s/1, d/s/2 and d/t. The walk lists item
// d/a, then prefix d/s, and moves on to "d/s0". It then finds d/t with the page full and returns a
// token for "at or after d/s0", so the next page begins with d/t.
FileStoreResult<FileListPage> FileIndex::list(const QString& base, int maxResults, const QString& pageToken)
{
    bool after = false;
    QString from = base;
    if (!pageToken.isEmpty()) {
        const auto decoded = decodeToken(pageToken);
        // The position must lie inside this folder and be longer than its base; a token from
        // another folder would start the walk outside the range.
        if (!decoded || !decoded->second.startsWith(base) || decoded->second.size() <= base.size())
            return FileStoreError{FileStoreErrorCode::InvalidArgument,
                                  QStringLiteral("The page token does not belong to this listing.")};
        after = decoded->first;
        from = decoded->second;
    }
    const QString end = endOfFolder(base);

    FileListPage page;
    int entries = 0;
    for (;;) {
        // The next path is looked up before the page is checked for being full. A folder with
        // exactly maxResults entries therefore ends without a token, and a token means that more
        // was there to list.
        auto next = nextPath(from, after, end);
        if (!next)
            return next.error();
        if (!next.value())
            return page; // the folder is done: no token
        if (entries == maxResults) {
            // The token holds the position before the path just found, so that path opens the next
            // page.
            page.nextPageToken = encodeToken(after, from);
            return page;
        }
        const QString& path = *next.value();
        // The search starts behind the base, so the base's own slashes do not count; a slash found
        // here means the object lies in a sub-folder.
        const qsizetype slash = path.indexOf(QLatin1Char('/'), base.size());
        if (slash < 0) {
            page.items.append(path);
            from = path;
            after = true;
        } else {
            // A sub-folder: list it once and step past everything below it.
            page.prefixes.append(path.left(slash));
            // "d/s0" is the first position above everything in "d/s/". An object may really be
            // named d/s0, hence `after` is false, or it would be skipped.
            from = path.left(slash) + QLatin1Char('0');
            after = false;
        }
        ++entries;
    }
}

} // namespace orvane::platform::firebase::files
