#pragma once
// The file store of a Firebase project over the Firebase Storage REST API
// (v0): uploads in one multipart request, or resumable in chunks for large
// ones (with progress), downloads (whole, or streamed into a file), metadata,
// download addresses, folder listings by prefix and deletes. Every request
// carries the signed-in user's ID token; the project's storage rules decide.
// Paths are checked as the embedded store checks them, before any request, and
// the server's answers map onto the same error codes (404 object-not-found,
// 401/403 unauthorized, 400 invalid-argument, anything else unknown).

#include "firebase_rest/firebase_project_options.h"

#include "orvane/platform/firebase/file_store.h"

#include <functional>
#include <memory>

class QIODevice;

namespace orvane::platform::firebase {
class FirebaseAuth;
class FirebaseIdTokenSource;
class StoreClock;
}

namespace orvane::platform::firebase::rest {

struct RestReply;
struct RestCall;

class CloudFileStore final : public platform::firebase::FileStore {
public:
    // Bytes above this go up in a resumable upload, in chunks of
    // uploadChunkBytes (the protocol wants multiples of 256 KiB).
    static constexpr qint64 resumableThresholdBytes = 256 * 1024;
    static constexpr qint64 uploadChunkBytes = 8 * 1024 * 1024;
    // A chunk that fails for want of an answer or with a server error is
    // resumed from what the server says it holds, this many times per upload.
    static constexpr int uploadResumes = 3;

    // Bytes sent so far and the whole upload's size.
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    // `auth` names the acting user (may be null: signed out); `tokens` gives
    // the ID token requests carry. `clock`: the system clock when empty.
    CloudFileStore(FirebaseProjectOptions options, std::shared_ptr<platform::firebase::FirebaseAuth> auth,
                   std::shared_ptr<platform::firebase::FirebaseIdTokenSource> tokens,
                   std::shared_ptr<platform::firebase::StoreClock> clock = {});
    ~CloudFileStore() override;

    // The chunk size of resumable uploads (tests make it small; a multiple of 256 KiB).
    void setUploadChunkBytes(qint64 bytes) { m_chunkBytes = bytes; }

    // As putFile, telling `progress` after every chunk.
    QCoro::Task<FileStoreResult<FileMetadata>> putFileWithProgress(QString path, QString localFilePath,
                                                                   QString contentType,
                                                                   QMap<QString, QString> customMetadata,
                                                                   Progress progress);

    ActingUser actingUser() const override;
    QCoro::Task<FileStoreResult<QByteArray>> getData(QString path, qint64 maxBytes) override;
    QCoro::Task<FileStoreResult<qint64>> writeToFile(QString path, QString localFilePath, qint64 maxBytes) override;
    QCoro::Task<FileStoreResult<FileMetadata>> putData(QString path, QByteArray data, QString contentType,
                                                       QMap<QString, QString> customMetadata) override;
    QCoro::Task<FileStoreResult<FileMetadata>> putFile(QString path, QString localFilePath, QString contentType,
                                                       QMap<QString, QString> customMetadata) override;
    QCoro::Task<FileStoreResult<FileMetadata>> getMetadata(QString path) override;
    QCoro::Task<FileStoreResult<QString>> getDownloadUrl(QString path) override;
    QCoro::Task<FileStoreResult<FileListPage>> list(QString folderPath, int maxResults, QString pageToken) override;
    QCoro::Task<FileStoreResult<void>> deleteObject(QString path) override;

private:
    QString objectUrl(const QString& path) const;
    QString bucketUrl() const;
    // The request with the ID token; an error when the token cannot be had.
    QCoro::Task<FileStoreResult<RestReply>> send(RestCall call);
    // A request without a body; a reply that is no success comes back as its
    // error, about `subject`.
    QCoro::Task<FileStoreResult<RestReply>> sendChecked(QByteArray verb, QByteArray url, QString subject);
    // The object's metadata as the service sends it, after the path is checked.
    QCoro::Task<FileStoreResult<RestReply>> describeObject(QString path);
    QCoro::Task<FileStoreResult<FileMetadata>> upload(QString path, QIODevice* source, qint64 size,
                                                      QString contentType, QMap<QString, QString> customMetadata,
                                                      Progress progress);

    FirebaseProjectOptions m_options;
    std::shared_ptr<platform::firebase::FirebaseAuth> m_auth;
    std::shared_ptr<platform::firebase::FirebaseIdTokenSource> m_tokens;
    std::shared_ptr<platform::firebase::StoreClock> m_clock;
    qint64 m_chunkBytes = uploadChunkBytes;
};

} // namespace orvane::platform::firebase::rest
