#pragma once
// The index of the local file store: one SQLite file (WAL, so several
// instances of the application share it) with a row per object: its path, the
// name of the file in the blob folder that holds its bytes, and its metadata.
// An object's bytes are never changed in place: a new upload writes a new blob
// and swaps the row, so a reader that has opened a blob reads one whole version.
//
// Paths compare as UTF-8 bytes, so a folder's objects form one range of the
// primary key and a listing page is a walk along that range.

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "orvane/platform/firebase/file_store.h"

namespace orvane::platform::firebase::store {
class SqliteDatabase;
}

namespace orvane::platform::firebase::files {

struct IndexedObject {
    QString path;
    QString blob; // the blob file's name
    qint64 size = 0;
    QString contentType;
    qint64 updatedMs = 0; // UTC milliseconds since the epoch
    QMap<QString, QString> customMetadata;
    QString downloadToken;
};

class FileIndex {
public:
    static FileStoreResult<std::unique_ptr<FileIndex>> open(const QString& filePath);
    ~FileIndex();

    FileStoreResult<std::optional<IndexedObject>> find(const QString& path);
    // Inserts or replaces the object's row. A replaced object keeps its
    // download token (addresses handed out stay valid); `object`'s token is
    // used for a new one.
    struct PutOutcome {
        std::optional<QString> replacedBlob;
        QString downloadToken; // the token the object has now
    };
    FileStoreResult<PutOutcome> put(const IndexedObject& object);
    // Removes the object's row; gives its blob, or none when there was no row.
    FileStoreResult<std::optional<QString>> remove(const QString& path);
    // Gives every object below `base` (a folder path ending in "/") a new
    // download token made by `newToken`, in one transaction: addresses handed
    // out before stop working. Answers how many objects there were.
    FileStoreResult<int> replaceDownloadTokens(const QString& base, const std::function<QString()>& newToken);
    // Whether some row refers to the blob.
    FileStoreResult<bool> blobInUse(const QString& blob);
    // Every blob some row refers to (its name's bytes), read in one query.
    FileStoreResult<QSet<QByteArray>> blobsInUse();
    // One page of the folder below `base` ("" or a folder path ending in "/").
    FileStoreResult<FileListPage> list(const QString& base, int maxResults, const QString& pageToken);

private:
    explicit FileIndex(std::unique_ptr<store::SqliteDatabase> db);
    // The first path at or after `from` (strictly after with `after`) and below `end`.
    FileStoreResult<std::optional<QString>> nextPath(const QString& from, bool after, const QString& end);

    std::unique_ptr<store::SqliteDatabase> m_db;
};

} // namespace orvane::platform::firebase::files
