#pragma once
// The only way the application reads and writes the cloud file store: object
// downloads with fallback paths, shared fetches per path and time-outs,
// uploads with a size-dependent time-out, listings of a project's folder with
// the older flat names folded in, existence checks and deletes.
//
// No operation throws. A failure is printed as "<context>: <error>", reported
// to the remote error log with code "44994" and turned into the operation's
// empty result. Missing objects are never reported; download time-outs are
// printed only. The store is the FileStore registered in the plugin registry,
// acting as the signed-in user.
//
// One object serves the whole application (the container's cloudFileStorage)
// so that fetches of one path are shared; it must outlive the tasks it gives.
//
// A download is bounded by a byte limit, 10 MiB unless the caller passes its
// own: the callers of large objects (git bundles, project snapshots, hosting
// archives) pass theirs and stream to a file with downloadToFile() instead of
// holding the bytes in memory.

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

#include <QCoro/QCoroTask>

#include "infra/app_constant/app_constant.h"
#include "infra/async/shared_future.h"

class FirestoreErrorLog;

namespace orvane::platform::firebase {
class FileStore;
}

// One listed object, or one found by an existence check.
struct CloudStorageFileEntry {
    QString storagePath; // the object's full path in the store
    bool operator==(const CloudStorageFileEntry&) const = default;
};

// Named arguments of the downloads.
struct CloudDownloadOptions {
    // Tried in order after the storage path.
    QStringList fallbackStoragePaths;
    // How long to wait for each candidate.
    std::chrono::milliseconds timeout = AppConstant::cloudFileDownloadTimeout;
    // Objects larger than this fail; 10 MiB unless the caller passes its own.
    static constexpr qint64 defaultMaxBytes = 10485760;
    qint64 maxBytes = defaultMaxBytes;
};

class CRUDFirebaseStorage {
public:
    // The default download limit (10 MiB).
    static constexpr qint64 defaultMaxDownloadBytes = CloudDownloadOptions::defaultMaxBytes;
    // The limits the callers of large objects pass.
    static constexpr qint64 gitBundleMaxDownloadBytes = AppConstant::maxHostingArchiveBytes;
    static constexpr qint64 projectSnapshotMaxDownloadBytes = AppConstant::maxHostingArchiveBytes;
    static constexpr qint64 hostingArchiveMaxDownloadBytes = AppConstant::maxHostingArchiveBytes;
    static constexpr int listPageSize = 1000;
    static inline const QString errorLogCode = QStringLiteral("44994");

    // Failures are reported to `errorLog`, which must outlive this.
    explicit CRUDFirebaseStorage(FirestoreErrorLog& errorLog) : m_errorLog(errorLog) {}
    CRUDFirebaseStorage(const CRUDFirebaseStorage&) = delete;
    CRUDFirebaseStorage& operator=(const CRUDFirebaseStorage&) = delete;

    // The bytes of the first of the storage path and the fallback paths that
    // yields them, or none.
    QCoro::Task<std::optional<QByteArray>> downloadBytes(QString storagePath, CloudDownloadOptions options = {});
    // Streams the first candidate that yields bytes into `localFilePath`
    // (replaced whole, or untouched when nothing is written) and gives the
    // byte count, or none.
    QCoro::Task<std::optional<qint64>> downloadToFile(QString storagePath, QString localFilePath,
                                                      CloudDownloadOptions options = {});
    // The stored object's download address, or none. Without a time-out, the
    // upload time-out of the byte count applies.
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString contentType, QString storagePath,
                                                    std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<std::optional<QString>> uploadFile(QString localFilePath, QString contentType, QString storagePath,
                                                   std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Project-relative path -> entry for everything below the prefix; empty on failure.
    QCoro::Task<QMap<QString, CloudStorageFileEntry>> listProjectFiles(QString prefix);
    // An entry when the object exists and its metadata can be read.
    QCoro::Task<std::optional<CloudStorageFileEntry>> getFileMetadata(QString storagePath);
    QCoro::Task<void> deletePrefix(QString prefix);
    QCoro::Task<void> deleteFile(QString storagePath);

    // Fetches and listings under way (tests).
    int downloadsInFlight() const { return int(m_downloadInFlightByPath.size() + m_fileDownloadInFlightByPath.size()); }
    int listingsInFlight() const { return int(m_listLocksByPrefix.size()); }

private:

    using BytesFetch = SharedFuture<std::optional<QByteArray>>;
    using FileFetch = SharedFuture<std::optional<qint64>>;

    // Storage path and byte limit -> the pending fetch of that path.
    FirestoreErrorLog& m_errorLog;
    QHash<QPair<QString, qint64>, BytesFetch> m_downloadInFlightByPath;
    // Storage path, local file and byte limit -> the pending fetch into that file.
    QHash<QPair<QString, QPair<QString, qint64>>, FileFetch> m_fileDownloadInFlightByPath;
    // Local file -> the start number of the fetch that last put a file there
    // (fetches are numbered when they start, not when they settle).
    QHash<QString, quint64> m_fileSettledAt;
    quint64 m_fileFetchSequence = 0;
    // Listed folder (with its trailing "/") -> the completion of the listing that runs for it.
    QHash<QString, SharedFuture<bool>> m_listLocksByPrefix;

    static std::shared_ptr<orvane::platform::firebase::FileStore> store();
    BytesFetch sharedBytesFetch(const QString& path, qint64 maxBytes);
    FileFetch sharedFileFetch(const QString& path, const QString& localFilePath, qint64 maxBytes);
    QCoro::Task<std::optional<QByteArray>> fetchBytes(QString path, qint64 maxBytes);
    QCoro::Task<std::optional<qint64>> fetchToFile(QString path, QString localFilePath, qint64 maxBytes);

    struct WalkOutcome;
    QCoro::Task<std::optional<QString>> walkFolder(std::shared_ptr<orvane::platform::firebase::FileStore> files,
                                                   QString folder, QString topBase,
                                                   std::shared_ptr<WalkOutcome> outcome);
    QCoro::Task<std::optional<QString>> deleteFolder(std::shared_ptr<orvane::platform::firebase::FileStore> files,
                                                     QString folder);

    // Stores `bytes`, or the local file's bytes when `localFile` is set, within
    // the time-out (by default one for `size` bytes); the download address.
    QCoro::Task<std::optional<QString>> upload(QString context, QString storagePath, QByteArray bytes, QString localFile,
                                               qint64 size, QString contentType,
                                               std::optional<std::chrono::milliseconds> timeout);

    // Prints "<context>: <error>" and hands the failure to the error log.
    void reportFailure(const QString& context, const QString& error);
};
