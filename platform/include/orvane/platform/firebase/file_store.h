#pragma once
// The cloud file store: objects at "/"-separated paths ("Projects/p1/lib/main.dart")
// with their bytes and metadata, listed folder by folder in pages.
//
// One FileStore object acts for one ActingUser; the store's access rules are
// checked for that user on every operation. Every operation completes on the
// thread that owns the store (the UI thread); none throws: failures come back
// as FileStoreError with the store's codes.
//
// Object paths are refused with "invalid-argument" when they are empty, longer
// than 1024 bytes of UTF-8, start or end with "/", hold an empty segment, a "."
// or ".." segment, a backslash or a control character. A folder path follows
// the same rules, except that it may be empty (the top) and may end with "/".

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>

#include <QCoro/QCoroTask>

#include "orvane/platform/firebase/acting_user.h"

namespace orvane::platform::firebase {

enum class FileStoreErrorCode {
    ObjectNotFound,       // "object-not-found": no object at the path
    Unauthorized,         // "unauthorized": the access rules refuse the operation
    InvalidArgument,      // "invalid-argument": a malformed path, page size or page token
    DownloadSizeExceeded, // "download-size-exceeded": the object is larger than the caller's limit
    Unknown,              // "unknown": the store could not be read or written
};

// The code's text, for example "object-not-found".
inline QString fileStoreErrorCodeText(FileStoreErrorCode code)
{
    switch (code) {
    case FileStoreErrorCode::ObjectNotFound:
        return QStringLiteral("object-not-found");
    case FileStoreErrorCode::Unauthorized:
        return QStringLiteral("unauthorized");
    case FileStoreErrorCode::InvalidArgument:
        return QStringLiteral("invalid-argument");
    case FileStoreErrorCode::DownloadSizeExceeded:
        return QStringLiteral("download-size-exceeded");
    case FileStoreErrorCode::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

struct FileStoreError {
    FileStoreErrorCode code = FileStoreErrorCode::Unknown;
    QString message;

    QString codeText() const { return fileStoreErrorCodeText(code); }
    // "[file-store/<code>] <message>", the form printed by callers.
    QString toString() const { return QStringLiteral("[file-store/%1] %2").arg(codeText(), message); }
};

template <class T>
class [[nodiscard]] FileStoreResult {
public:
    FileStoreResult(T value) : m_state(std::move(value)) {}
    FileStoreResult(FileStoreError error) : m_state(std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<0>(m_state); }
    T& value() & { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const FileStoreError& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, FileStoreError> m_state;
};

template <>
class [[nodiscard]] FileStoreResult<void> {
public:
    FileStoreResult() = default;
    FileStoreResult(FileStoreError error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const FileStoreError& error() const { return *m_error; }

private:
    std::optional<FileStoreError> m_error;
};

struct FileMetadata {
    QString fullPath;    // "Projects/p1/lib/main.dart"
    QString name;        // the last segment, "main.dart"
    qint64 size = 0;     // bytes
    QString contentType; // as given at upload; "application/octet-stream" when none was
    QDateTime updated;   // UTC, when the object was last written
    QMap<QString, QString> customMetadata;
};

// One page of a folder listing. Objects and sub-folders come in one order (by
// path); a page holds at most the asked number of both together.
struct FileListPage {
    QStringList items;     // full paths of the objects directly in the folder
    QStringList prefixes;  // full paths of its sub-folders, without a trailing "/"
    QString nextPageToken; // empty on the last page
};

class FileStore {
public:
    // The most entries one listing page may ask for.
    static constexpr int maxListResults = 1000;

    virtual ~FileStore() = default;

    // Whom the operations of this object act for, as of now.
    virtual ActingUser actingUser() const = 0;

    // The object's bytes; "download-size-exceeded" when it is larger than maxBytes.
    virtual QCoro::Task<FileStoreResult<QByteArray>> getData(QString path, qint64 maxBytes) = 0;
    // Streams the object's bytes into the local file (replaced as a whole once
    // every byte is written; untouched on failure) and gives the byte count.
    virtual QCoro::Task<FileStoreResult<qint64>> writeToFile(QString path, QString localFilePath, qint64 maxBytes) = 0;
    // Stores the bytes at the path, replacing an object there, and gives the
    // stored object's metadata. An empty content type is stored as
    // "application/octet-stream".
    virtual QCoro::Task<FileStoreResult<FileMetadata>> putData(QString path, QByteArray data, QString contentType,
                                                               QMap<QString, QString> customMetadata) = 0;
    // As putData, with the bytes of a local file, read in chunks (never whole
    // in memory); "unknown" when the file cannot be read.
    virtual QCoro::Task<FileStoreResult<FileMetadata>> putFile(QString path, QString localFilePath, QString contentType,
                                                               QMap<QString, QString> customMetadata) = 0;
    virtual QCoro::Task<FileStoreResult<FileMetadata>> getMetadata(QString path) = 0;
    // An address from which the object's bytes can be fetched by anyone who
    // holds it (it carries the object's download token).
    virtual QCoro::Task<FileStoreResult<QString>> getDownloadUrl(QString path) = 0;
    // One page of the folder's entries; maxResults is 1 to maxListResults; an
    // empty pageToken starts at the beginning.
    virtual QCoro::Task<FileStoreResult<FileListPage>> list(QString folderPath, int maxResults, QString pageToken) = 0;
    // "object-not-found" when nothing is at the path.
    virtual QCoro::Task<FileStoreResult<void>> deleteObject(QString path) = 0;
};

} // namespace orvane::platform::firebase
