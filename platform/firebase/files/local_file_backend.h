#pragma once
// The embedded local backend's file store: a folder (beside the document
// store) holding an index file and a blob folder. Each object is one blob file,
// named at random and written whole before the index points at it; the index
// row carries the object's path, size, content type, update time, custom
// metadata and download token. Objects may sit both at "a/b" and below
// "a/b/", as in the cloud, since paths never become file names.
//
// The backend hands out FileStore objects bound to an ActingUser (a fixed one,
// or whoever a callback names at each call); all of them share the index, the
// blob folder and the fault injector. It also answers the download route: an
// HTTP server on 127.0.0.1 mounts serveDownload() under downloadRoutePrefix and
// tells the backend its address with setDownloadBaseUrl().

#include <QByteArray>
#include <QFuture>
#include <QIODevice>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/file_store.h"
#include "orvane/platform/firebase/store_clock.h"

namespace orvane::platform::firebase {

namespace files {
class FileIndex;
struct IndexedObject;
} // namespace files

// Operations the fault injector can match.
enum class FileOperation { Read, Write, Metadata, DownloadUrl, List, Delete };

// A test-only fault: the next `times` operations of the kind whose path starts
// with `pathPrefix` (empty: any path) wait `delay` on the store clock, then fail
// with `code` and `message` when a code is given.
struct FileFault {
    FileOperation operation = FileOperation::Read;
    QString pathPrefix;
    std::optional<FileStoreErrorCode> code;
    QString message;
    std::chrono::milliseconds delay{0};
    int times = 1;
};

// The answer of the download route to one request.
struct FileDownloadReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;                   // the error text when status is not 200
    std::unique_ptr<QIODevice> stream; // status 200: the object's bytes, open for reading
};

class LocalFileBackend : public std::enable_shared_from_this<LocalFileBackend> {
public:
    static inline const QString indexFileName = QStringLiteral("index.sqlite");
    static inline const QString blobFolderName = QStringLiteral("blobs");
    // Download addresses are "<base>/files/<object path as one encoded segment>?token=<token>".
    static inline const QString downloadRoutePrefix = QStringLiteral("/files/");

    // Whether open() sweeps the blob folder (sweepLeftovers) before it answers,
    // or leaves that to the caller (sweepLeftoversOnWorker).
    enum class OpeningSweep { atOpen, left };
    // Whether open() opens the index before it answers, or the first
    // operation that reads or writes it does (on the thread that uses the
    // store). A store whose index cannot be opened then answers each such
    // operation with that failure ("unknown"); the download route answers 500.
    enum class IndexOpening { atOpen, atFirstUse };
    // Opens (creating when missing) the store in `folder`. A folder that cannot
    // be created or an index that cannot be opened gives "unknown". A sweep at
    // open opens the index at open.
    static FileStoreResult<std::shared_ptr<LocalFileBackend>> open(const QString& folder,
                                                                   std::shared_ptr<StoreClock> clock = {},
                                                                   OpeningSweep sweep = OpeningSweep::atOpen,
                                                                   IndexOpening indexOpening = IndexOpening::atOpen);
    ~LocalFileBackend();

    const QString& folder() const { return m_folder; }

    std::shared_ptr<FileStore> storeActingAs(const ActingUser& user);
    // A store acting for whoever `currentUser` names at the time of each call.
    std::shared_ptr<FileStore> storeFollowing(std::function<ActingUser()> currentUser);

    // "http://127.0.0.1:<port>", where serveDownload() is mounted; download
    // addresses cannot be given while it is empty.
    void setDownloadBaseUrl(const QString& baseUrl) { m_downloadBaseUrl = baseUrl; }
    const QString& downloadBaseUrl() const { return m_downloadBaseUrl; }

    // The documents the rules read membership from (a store with service
    // rights); without them, project objects that need membership are refused.
    void setProjectDocuments(std::shared_ptr<DocumentStore> documents) { m_projectDocuments = std::move(documents); }

    // The download route: a GET of downloadRoutePrefix + the percent-encoded
    // object path, with the object's token in the query, answers its bytes.
    // Paths that are not valid object paths are refused before anything is
    // looked up, and the blob served must lie inside the blob folder.
    FileDownloadReply serveDownload(const QByteArray& method, const QString& encodedPath,
                                    const QString& encodedQuery);

    // Gives every object below `folder` (an object path; with or without the
    // trailing "/") a new download token, so that the addresses handed out so
    // far stop working; new ones carry the new token. For the backend's own
    // handlers (no rules apply). Answers how many objects there were.
    FileStoreResult<int> rotateDownloadTokens(const QString& folder);

    // Blob files younger than this are never swept: another instance of the
    // application may be between writing a blob and indexing it.
    static constexpr std::chrono::minutes sweepGrace{10};
    // Removes what killed runs left in the blob folder: blobs that no index row
    // names and unfinished temporary files, once older than sweepGrace. Runs at
    // open unless it was left; answers how many files went.
    int sweepLeftovers();
    // The same sweep with the walk of the blob folder on a worker: the index is
    // read here, on the calling thread (the thread that uses the store). A blob
    // written meanwhile is younger than sweepGrace, so it stays; one whose row
    // goes meanwhile is removed by whoever removed the row. Answers how many
    // files went, when the walk is over.
    QFuture<int> sweepLeftoversOnWorker();

    // Test-only fault injection.
    void injectFault(const FileFault& fault) { m_faults.append(fault); }
    void clearFaults() { m_faults.clear(); }

private:
    friend class LocalFileStore;
    LocalFileBackend() = default;

    // The index, opened at the first call; its failure to open is kept and
    // answered from then on.
    FileStoreResult<files::FileIndex*> index();

    QCoro::Task<FileStoreResult<void>> takeFault(FileOperation operation, QString path);
    QString blobPath(const QString& blob) const;
    // The blob's file when it is a name this store gives and lies inside the
    // blob folder once links are resolved.
    std::optional<QString> containedBlobFile(const QString& blob) const;
    FileMetadata metadataOf(const files::IndexedObject& object) const;
    void removeBlobIfUnused(const QString& blob);

    QCoro::Task<FileStoreResult<QByteArray>> getData(ActingUser user, QString path, qint64 maxBytes);
    QCoro::Task<FileStoreResult<qint64>> writeToFile(ActingUser user, QString path, QString localFilePath,
                                                     qint64 maxBytes);
    QCoro::Task<FileStoreResult<FileMetadata>> putData(ActingUser user, QString path, QByteArray data,
                                                       QString contentType, QMap<QString, QString> customMetadata);
    QCoro::Task<FileStoreResult<FileMetadata>> putFile(ActingUser user, QString path, QString localFilePath,
                                                       QString contentType, QMap<QString, QString> customMetadata);
    // Writes a new blob with `write` (on a worker thread; it answers the byte
    // count) and indexes it for the path.
    QCoro::Task<FileStoreResult<FileMetadata>> storeBlob(
        ActingUser user, QString path, QString contentType, QMap<QString, QString> customMetadata,
        std::function<std::variant<qint64, FileStoreError>(const QString& blobFile)> write);
    // Indexes a blob just written for the path; removes it when that fails.
    FileStoreResult<FileMetadata> indexBlob(const QString& path, const QString& blob, qint64 size,
                                            const QString& contentType, const QMap<QString, QString>& customMetadata);
    QCoro::Task<FileStoreResult<FileMetadata>> getMetadata(ActingUser user, QString path);
    QCoro::Task<FileStoreResult<QString>> getDownloadUrl(ActingUser user, QString path);
    QCoro::Task<FileStoreResult<FileListPage>> list(ActingUser user, QString folderPath, int maxResults,
                                                    QString pageToken);
    QCoro::Task<FileStoreResult<void>> deleteObject(ActingUser user, QString path);

    // The project document the rules need for an object below "Projects/<id>/",
    // read ahead for a signed-in user.
    QCoro::Task<std::function<std::optional<QVariantMap>(const QString&)>> projectReaderFor(ActingUser user,
                                                                                           QStringList segments);
    // Whether the operation may run: a valid path that the user may access,
    // after any injected fault.
    QCoro::Task<FileStoreResult<void>> admit(ActingUser user, QString path, FileOperation operation);
    // The object at a valid path that the user may access, after any fault.
    QCoro::Task<FileStoreResult<files::IndexedObject>> findForRead(ActingUser user, QString path,
                                                                   FileOperation operation);
    // Runs `read` (blob file -> T or failure) on a worker thread over the
    // object's blob, within the byte limit.
    template <class T, class Read>
    QCoro::Task<FileStoreResult<T>> readObject(ActingUser user, QString path, qint64 maxBytes, Read read);

    QString m_folder;
    QString m_blobFolder;
    QString m_downloadBaseUrl;
    std::shared_ptr<DocumentStore> m_projectDocuments;
    std::shared_ptr<StoreClock> m_clock;
    QString m_indexFile;
    std::unique_ptr<files::FileIndex> m_index;
    std::optional<FileStoreError> m_indexError;
    QList<FileFault> m_faults;
};

// Registers a store acting as `currentUser` as the FileStore, and the backend
// itself, in the plugin registry.
void registerLocalFileBackend(const std::shared_ptr<LocalFileBackend>& backend,
                              std::function<ActingUser()> currentUser);

} // namespace orvane::platform::firebase
