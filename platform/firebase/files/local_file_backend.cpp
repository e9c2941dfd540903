/*
 * Stores objects in a local folder: the bytes lie in randomly named blob files, and an index row
 * per path names the current blob. LocalFileStore ties the backend to an acting user and forwards
 * each call to it. The backend checks path, access rules and injected faults, then uses the index,
 * and leaves copying of bytes to worker threads that get plain values. An upload writes a new
 * blob, then swaps the row, then removes the old blob, so an interruption leaves at worst an
 * unused file for the sweep. Downloads through serveDownload are admitted by the object's token
 * instead of by a user.
 */
#include "firebase/files/local_file_backend.h"

#include "firebase/files/file_index.h"
#include "firebase/files/object_path.h"
#include "firebase/common/private_files.h"
#include "firebase/rules/local_file_rules.h"
#include "orvane/platform/plugin_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <coroutine>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace orvane::platform::firebase {

using files::IndexedObject;

namespace {

// Bounds what a file copy holds in memory at a time, whatever the size of the file.
constexpr qint64 copyChunkBytes = 1024 * 1024;
const QString defaultContentType = QStringLiteral("application/octet-stream");

// What a worker hands back: a value or the failure (default-constructible, as
// a future's result must be).
template <class T>
using Outcome = std::variant<T, FileStoreError>;

// Turns a worker's answer back into the result type the coroutines use. The error is looked for
// first, since std::get throws when the variant holds the other alternative.
template <class T>
FileStoreResult<T> resultOf(Outcome<T> outcome)
{
    if (auto* error = std::get_if<FileStoreError>(&outcome))
        return std::move(*error);
    return std::get<T>(std::move(outcome));
}

FileStoreError failure(FileStoreErrorCode code, const QString& message)
{
    return FileStoreError{code, message};
}

FileStoreError notFound(const QString& path)
{
    return failure(FileStoreErrorCode::ObjectNotFound, QStringLiteral("No object exists at %1.").arg(path));
}

FileStoreError tooLarge(const QString& path, qint64 size, qint64 maxBytes)
{
    // The text names the limit before the actual size, so maxBytes fills %2 and size fills %3, the
    // reverse of the parameter order.
    return failure(FileStoreErrorCode::DownloadSizeExceeded,
                   QStringLiteral("The object %1 is larger than the limit of %2 bytes (%3 bytes).")
                       .arg(path)
                       .arg(maxBytes)
                       .arg(size));
}

// Metadata and download addresses need the same right as the bytes themselves, so the rules tell
// only four kinds of access apart.
rules::FileAccess accessOf(FileOperation operation)
{
    switch (operation) {
    case FileOperation::Read:
    case FileOperation::Metadata:
    case FileOperation::DownloadUrl:
        return rules::FileAccess::Read;
    case FileOperation::Write:
        return rules::FileAccess::Write;
    case FileOperation::List:
        return rules::FileAccess::List;
    case FileOperation::Delete:
        return rules::FileAccess::Delete;
    }
    return rules::FileAccess::Read;
}

QString accessWords(rules::FileAccess access)
{
    switch (access) {
    case rules::FileAccess::Read:
        return QStringLiteral("read");
    case rules::FileAccess::List:
        return QStringLiteral("list");
    case rules::FileAccess::Write:
        return QStringLiteral("write");
    case rules::FileAccess::Delete:
        return QStringLiteral("delete");
    }
    return QStringLiteral("access");
}

FileStoreError unauthorized(rules::FileAccess access, const QString& path)
{
    // The path is empty when the top folder is listed, so the message names that folder in words.
    return failure(FileStoreErrorCode::Unauthorized,
                   QStringLiteral("The access rules do not let this user %1 %2.")
                       .arg(accessWords(access), path.isEmpty() ? QStringLiteral("the top folder") : path));
}

// Each 32-bit word of the system generator gives four bytes, lowest first. The inner bound cuts
// the last word: for a count of 6 the second word fills bytes 4 and 5 and its other half is
// dropped.
QByteArray systemRandomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (int i = 0; i < count; i += 4) {
        const quint32 word = QRandomGenerator::system()->generate();
        for (int k = 0; k < 4 && i + k < count; ++k)
            bytes[i + k] = char((word >> (8 * k)) & 0xFF);
    }
    return bytes;
}

// Sixteen bytes make 32 lower-case hexadecimal digits, exactly the form isBlobName accepts. A name
// of another form would be refused when read and taken for a leftover by the sweep.
QString newBlobName()
{
    return QString::fromLatin1(systemRandomBytes(16).toHex());
}

// A random version-4 UUID, the form of a download token.
QString newDownloadToken()
{
    QByteArray raw = systemRandomBytes(16);
    // The high half of byte 6 is the version and the top two bits of byte 8 are the variant: 0xAB
    // becomes 0x4B, and 0xFF becomes 0xBF. The other 122 bits stay random.
    raw[6] = char((raw[6] & 0x0F) | 0x40);
    raw[8] = char((raw[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(raw).toString(QUuid::WithoutBraces);
}

// Compares without stopping at the first difference.
bool sameToken(const QString& given, const QString& stored)
{
    const QByteArray a = given.toUtf8();
    const QByteArray b = stored.toUtf8();
    // An empty stored token matches nothing, not even an empty given one, so a row without a token
    // cannot be fetched by leaving the token out.
    if (a.size() != b.size() || b.isEmpty())
        return false;
    unsigned char difference = 0;
    // Each differing bit stays set in `difference`, so the result is zero only when the two agree
    // in every byte, and the loop runs to its end either way.
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

// --- Workers (plain data in, plain data out) ---------------------------------

FileStoreError cannotRead(const QString& path, const QFileDevice& blob)
{
    return failure(FileStoreErrorCode::Unknown, QStringLiteral("Cannot read %1: %2").arg(path, blob.errorString()));
}

FileStoreError cannotWrite(const QString& destination, const QFileDevice& target)
{
    return failure(FileStoreErrorCode::Unknown,
                   QStringLiteral("Cannot write %1: %2").arg(destination, target.errorString()));
}

// Opens the blob of `path` for reading. ObjectNotFound means the blob went away
// (replaced or deleted meanwhile).
std::optional<FileStoreError> openBlob(QFile& blob, qint64 maxBytes, const QString& path)
{
    // A file that exists but does not open is a read failure. One that is gone is reported as
    // ObjectNotFound, which readObject takes as the sign to look the path up again.
    if (!blob.open(QIODevice::ReadOnly))
        return blob.exists() ? cannotRead(path, blob) : notFound(path);
    // Measures the file itself, where readObject has compared the size in the row. A size equal to
    // the limit passes.
    if (blob.size() > maxBytes)
        return tooLarge(path, blob.size(), maxBytes);
    return std::nullopt;
}

Outcome<QByteArray> readBlob(const QString& file, qint64 maxBytes, const QString& path)
{
    QFile blob(file);
    if (auto refused = openBlob(blob, maxBytes, path))
        return std::move(*refused);
    QByteArray bytes = blob.readAll();
    // readAll returns what it got even when it stopped early, so a cut read shows only in the
    // error state.
    if (blob.error() != QFileDevice::NoError)
        return cannotRead(path, blob);
    return bytes;
}

Outcome<qint64> copyBlob(const QString& file, const QString& destination, qint64 maxBytes, const QString& path)
{
    QFile blob(file);
    if (auto refused = openBlob(blob, maxBytes, path))
        return std::move(*refused);
    // QSaveFile writes to a temporary file and puts it in place on commit. Until then, and after
    // any failure, the destination keeps its earlier content.
    QSaveFile target(destination);
    if (!target.open(QIODevice::WriteOnly))
        return cannotWrite(destination, target);
    qint64 copied = 0;
    QByteArray chunk;
    // An empty chunk means the end of the file or a failed read; the error check after the loop
    // tells them apart, so a partial copy is not committed.
    while (!(chunk = blob.read(copyChunkBytes)).isEmpty()) {
        copied += chunk.size();
        // Counts what was really read, so the limit also holds if the file yields more than the
        // size seen when it was opened.
        if (copied > maxBytes) {
            target.cancelWriting();
            return tooLarge(path, copied, maxBytes);
        }
        if (target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return cannotWrite(destination, target);
        }
    }
    if (blob.error() != QFileDevice::NoError) {
        target.cancelWriting();
        return cannotRead(path, blob);
    }
    if (!target.commit())
        return cannotWrite(destination, target);
    return copied;
}

Outcome<std::monostate> writeBlob(const QString& file, const QByteArray& data)
{
    QSaveFile blob(file);
    // makeOwnerOnly is called while the file is still empty, before any of the object's bytes are
    // in it.
    if (blob.open(QIODevice::WriteOnly))
        orvane::platform::firebase::makeOwnerOnly(blob);
    // The conditions run from left to right: the commit is reached only after a full write, so a
    // blob appears under its final name complete or not at all.
    if (!blob.isOpen() || blob.write(data) != data.size() || !blob.commit())
        return failure(FileStoreErrorCode::Unknown, QStringLiteral("Cannot store the bytes: %1").arg(blob.errorString()));
    return std::monostate();
}

// Copies a local file into a new blob, one chunk at a time.
Outcome<qint64> copyFileToBlob(const QString& source, const QString& file)
{
    // The answer is the number of bytes copied, which becomes the object's size in the index and
    // is what the write limit is compared with. An empty source skips the loop and gives an empty
    // blob of size 0.
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return failure(FileStoreErrorCode::Unknown, QStringLiteral("Cannot read %1: %2").arg(source, input.errorString()));
    QSaveFile blob(file);
    if (!blob.open(QIODevice::WriteOnly))
        return failure(FileStoreErrorCode::Unknown, QStringLiteral("Cannot store the bytes: %1").arg(blob.errorString()));
    orvane::platform::firebase::makeOwnerOnly(blob);
    qint64 copied = 0;
    QByteArray chunk;
    while (!(chunk = input.read(copyChunkBytes)).isEmpty()) {
        if (blob.write(chunk) != chunk.size()) {
            blob.cancelWriting();
            return failure(FileStoreErrorCode::Unknown, QStringLiteral("Cannot store the bytes: %1").arg(blob.errorString()));
        }
        copied += chunk.size();
    }
    // The read loop also ends when reading fails. Without this check the part read so far would be
    // committed as the whole object.
    if (input.error() != QFileDevice::NoError) {
        blob.cancelWriting();
        return failure(FileStoreErrorCode::Unknown, QStringLiteral("Cannot read %1: %2").arg(source, input.errorString()));
    }
    if (!blob.commit())
        return failure(FileStoreErrorCode::Unknown, QStringLiteral("Cannot store the bytes: %1").arg(blob.errorString()));
    return copied;
}

} // namespace

// A FileStore bound to one acting user: a fixed one, or whoever a callback
// names at the moment of each call.
class LocalFileStore final : public FileStore {
public:
    LocalFileStore(std::shared_ptr<LocalFileBackend> backend, std::function<ActingUser()> actor)
        : m_backend(std::move(backend)), m_actor(std::move(actor))
    {
    }

    // Asked anew for each call, so a store made by storeFollowing acts as whoever the callback
    // names at that time. Without a callback the store acts as a signed-out user.
    ActingUser actingUser() const override { return m_actor ? m_actor() : ActingUser::signedOut(); }

    // This method and the forwards below are plain functions that return the backend's task. The
    // user is therefore fixed when the call is made, and a change of user while the task waits
    // does not affect it.
    QCoro::Task<FileStoreResult<QByteArray>> getData(QString path, qint64 maxBytes) override
    {
        return m_backend->getData(actingUser(), std::move(path), maxBytes);
    }
    QCoro::Task<FileStoreResult<qint64>> writeToFile(QString path, QString localFilePath, qint64 maxBytes) override
    {
        return m_backend->writeToFile(actingUser(), std::move(path), std::move(localFilePath), maxBytes);
    }
    QCoro::Task<FileStoreResult<FileMetadata>> putData(QString path, QByteArray data, QString contentType,
                                                       QMap<QString, QString> customMetadata) override
    {
        return m_backend->putData(actingUser(), std::move(path), std::move(data), std::move(contentType),
                                  std::move(customMetadata));
    }
    QCoro::Task<FileStoreResult<FileMetadata>> putFile(QString path, QString localFilePath, QString contentType,
                                                       QMap<QString, QString> customMetadata) override
    {
        return m_backend->putFile(actingUser(), std::move(path), std::move(localFilePath), std::move(contentType),
                                  std::move(customMetadata));
    }
    QCoro::Task<FileStoreResult<FileMetadata>> getMetadata(QString path) override
    {
        return m_backend->getMetadata(actingUser(), std::move(path));
    }
    QCoro::Task<FileStoreResult<QString>> getDownloadUrl(QString path) override
    {
        return m_backend->getDownloadUrl(actingUser(), std::move(path));
    }
    QCoro::Task<FileStoreResult<FileListPage>> list(QString folderPath, int maxResults, QString pageToken) override
    {
        return m_backend->list(actingUser(), std::move(folderPath), maxResults, std::move(pageToken));
    }
    QCoro::Task<FileStoreResult<void>> deleteObject(QString path) override
    {
        return m_backend->deleteObject(actingUser(), std::move(path));
    }

private:
    // Shared ownership: the backend lives at least as long as any store made from it.
    std::shared_ptr<LocalFileBackend> m_backend;
    std::function<ActingUser()> m_actor;
};

FileStoreResult<std::shared_ptr<LocalFileBackend>> LocalFileBackend::open(const QString& folder,
                                                                          std::shared_ptr<StoreClock> clock,
                                                                          OpeningSweep sweep,
                                                                          IndexOpening indexOpening)
{
    const QString absolute = QDir(folder).absolutePath();
    const QString blobs = QDir(absolute).filePath(blobFolderName);
    // An empty name is tested first because QDir resolves it to the current directory, which would
    // then become the store.
    if (folder.isEmpty() || !orvane::platform::firebase::ensurePrivateFolder(absolute) ||
        !orvane::platform::firebase::ensurePrivateFolder(blobs))
        return failure(FileStoreErrorCode::Unknown, QStringLiteral("Cannot create the file store folder %1.").arg(folder));
    const QString indexFile = QDir(absolute).filePath(indexFileName);
    orvane::platform::firebase::ensurePrivateFile(indexFile);
    std::shared_ptr<LocalFileBackend> backend(new LocalFileBackend);
    backend->m_folder = absolute;
    backend->m_blobFolder = blobs;
    backend->m_indexFile = indexFile;
    // Callers that pass no clock get the system's; the clock dates the objects and times the
    // injected delays.
    backend->m_clock = clock ? std::move(clock) : systemStoreClock();
    // The index is opened here when asked for or when the sweep needs it. Otherwise the first
    // operation opens it, and a failure then shows up there and not in open.
    if (indexOpening == IndexOpening::atOpen || sweep == OpeningSweep::atOpen) {
        auto fileIndex = backend->index();
        if (!fileIndex)
            return fileIndex.error();
    }
    if (sweep == OpeningSweep::atOpen)
        backend->sweepLeftovers();
    return backend;
}

// Opens the index on first use and remembers the outcome. After a failure each later call returns
// the same error without another try. The pointer stays owned by the backend. No lock is taken, so
// code run on worker threads must not call this; the workers here get copied values instead.
FileStoreResult<files::FileIndex*> LocalFileBackend::index()
{
    if (!m_index && !m_indexError) {
        if (auto opened = files::FileIndex::open(m_indexFile))
            m_index = std::move(opened).value();
        else
            m_indexError = opened.error();
    }
    if (m_indexError)
        return *m_indexError;
    return m_index.get();
}

LocalFileBackend::~LocalFileBackend() = default;

std::shared_ptr<FileStore> LocalFileBackend::storeActingAs(const ActingUser& user)
{
    // The user is copied into the callback, so this store keeps acting as that user whoever signs
    // in later. shared_from_this requires that a shared_ptr already owns the backend, as open
    // arranges.
    return std::make_shared<LocalFileStore>(shared_from_this(), [user] { return user; });
}

std::shared_ptr<FileStore> LocalFileBackend::storeFollowing(std::function<ActingUser()> currentUser)
{
    return std::make_shared<LocalFileStore>(shared_from_this(), std::move(currentUser));
}

namespace {

// A blob's name: 32 lower-case hexadecimal digits.
bool isBlobName(const char* name)
{
    // A 33rd character fails before it is looked at, so a blob name with a suffix is refused, and
    // so are upper-case digits. Callers may rely on exactly 32 characters after a true answer.
    int length = 0;
    for (; name[length]; ++length) {
        const char c = name[length];
        if (length == 32 || !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return length == 32;
}

} // namespace

namespace {

// Removes from `blobFolder` what no name in `used` holds and is older than
// `cutoff` (seconds since the epoch): blobs no index row names and unfinished
// temporary files. Answers how many files went.
int sweepUnusedBlobFiles(const QString& blobFolder, const QSet<QByteArray>& used, qint64 cutoff)
{
    const QByteArray folder = QFile::encodeName(blobFolder);
    DIR* listing = ::opendir(folder.constData());
    // A folder that cannot be listed counts as nothing removed; the sweep is upkeep, and its
    // callers get no error from it.
    if (!listing)
        return 0;
    int removed = 0;
    while (const struct dirent* entry = ::readdir(listing)) {
        // Skips "." and ".." and sub-folders without a stat call. File systems may leave the type
        // unknown, so the mode is tested again below.
        if (entry->d_type == DT_DIR)
            continue;
        const char* name = entry->d_name;
        // The byte array only points into the directory entry, so checking a name copies nothing;
        // it must not be kept, as the next readdir may overwrite the entry. The length 32 holds
        // because isBlobName is tested first.
        if (isBlobName(name) && used.contains(QByteArray::fromRawData(name, 32)))
            continue;
        struct stat info {};
        // Young files stay: an upload puts its blob on disk before its row exists, so a blob
        // without a row may belong to an upload still under way, here or in another process. A
        // link is judged by its own data and not by its target's.
        if (::fstatat(::dirfd(listing), name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode) ||
            info.st_mtime > cutoff)
            continue;
        // Works relative to the open folder, so no path is put together. Files that could not be
        // removed are not counted.
        if (::unlinkat(::dirfd(listing), name, 0) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

} // namespace

int LocalFileBackend::sweepLeftovers()
{
    // The grace period is counted in minutes and the cutoff in seconds: a grace of 60 puts the
    // cutoff 3600 seconds back.
    const qint64 cutoff = QDateTime::currentSecsSinceEpoch() - qint64(sweepGrace.count()) * 60;
    // One read of the index and one of the folder's names: a store holds a
    // blob for every stored file, and nearly all of them are in use, so only
    // the others are looked at.
    auto fileIndex = index();
    if (!fileIndex)
        return 0;
    auto used = fileIndex.value()->blobsInUse();
    // Stopping here is essential: with an empty set in place of a failed read, each blob older
    // than the cutoff would look unused and be deleted.
    if (!used)
        return 0;
    return sweepUnusedBlobFiles(m_blobFolder, used.value(), cutoff);
}

// The same sweep split in two: the index is read on the calling thread, and only the walk through
// the folder goes to a worker.
QFuture<int> LocalFileBackend::sweepLeftoversOnWorker()
{
    const qint64 cutoff = QDateTime::currentSecsSinceEpoch() - qint64(sweepGrace.count()) * 60;
    auto fileIndex = index();
    if (!fileIndex)
        return QtFuture::makeReadyFuture(0);
    // An upload finished after this read is missing from the set although its row exists. The
    // cutoff protects it, since its file is newer than that.
    auto used = fileIndex.value()->blobsInUse();
    if (!used)
        return QtFuture::makeReadyFuture(0);
    // The lambda holds copies and does not touch the backend, so it can go on even after the
    // backend is gone.
    return QtConcurrent::run([folder = m_blobFolder, used = std::move(used).value(), cutoff] {
        return sweepUnusedBlobFiles(folder, used, cutoff);
    });
}

QString LocalFileBackend::blobPath(const QString& blob) const
{
    return m_blobFolder + QLatin1Char('/') + blob;
}

std::optional<QString> LocalFileBackend::containedBlobFile(const QString& blob) const
{
    // Letters outside Latin-1 turn into "?" and fail the test, as do slashes and dots, so a name
    // from the index cannot lead out of the folder by itself.
    if (!isBlobName(blob.toLatin1().constData()))
        return std::nullopt;
    // Canonical paths have links resolved, so a blob name that is a link to a file elsewhere is
    // refused. A missing file has an empty canonical path and gives nothing too, which callers
    // treat as a blob replaced meanwhile.
    const QString root = QFileInfo(m_blobFolder).canonicalFilePath();
    const QString file = QFileInfo(blobPath(blob)).canonicalFilePath();
    // The slash matters: for the root /d/blobs the path /d/blobs2/x would pass a plain prefix
    // test.
    if (root.isEmpty() || file.isEmpty() || !file.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    return file;
}

// The download token is not part of what this returns; getDownloadUrl hands it out.
FileMetadata LocalFileBackend::metadataOf(const IndexedObject& object) const
{
    return FileMetadata{object.path,
                        files::objectName(object.path),
                        object.size,
                        object.contentType,
                        QDateTime::fromMSecsSinceEpoch(object.updatedMs, Qt::UTC),
                        object.customMetadata};
}

// Call it after the row has been changed or removed, or the row itself still counts as a use. If
// the index cannot answer, the file stays and a later sweep can take it.
void LocalFileBackend::removeBlobIfUnused(const QString& blob)
{
    auto fileIndex = index();
    if (!fileIndex)
        return;
    auto used = fileIndex.value()->blobInUse(blob);
    if (used.ok() && !used.value())
        QFile::remove(blobPath(blob));
}

QCoro::Task<FileStoreResult<void>> LocalFileBackend::takeFault(FileOperation operation, QString path)
{
    // Holds the backend for as long as the coroutine runs, so it outlives the wait below even if
    // the caller lets go of it. The other coroutines that take `self` do so for the same reason.
    auto self = shared_from_this();
    std::optional<FileFault> fault;
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        const FileFault& candidate = m_faults.at(i);
        // The first fault in list order wins that matches the operation and whose prefix begins
        // the path; an empty prefix matches any path.
        if (candidate.operation != operation || candidate.times <= 0 || !path.startsWith(candidate.pathPrefix))
            continue;
        // Copied before the count goes down, because removing the entry ends the reference. The
        // use is booked before the wait, so a second call arriving during the delay does not take
        // the same one.
        fault = candidate;
        if (--m_faults[i].times <= 0)
            m_faults.removeAt(i);
        break;
    }
    if (!fault)
        co_return FileStoreResult<void>();
    // A fault with a delay and no code only slows the operation down; with both, the failure comes
    // after the wait. The wait runs on the store's clock and so follows a clock passed to open.
    if (fault->delay.count() > 0) {
        ClockDelay wait{*self->m_clock, fault->delay, {}};
        co_await wait;
    }
    if (fault->code)
        co_return failure(*fault->code, fault->message.isEmpty()
                                            ? QStringLiteral("Injected fault: %1.").arg(fileStoreErrorCodeText(*fault->code))
                                            : fault->message);
    co_return FileStoreResult<void>();
}

QCoro::Task<std::function<std::optional<QVariantMap>(const QString&)>>
LocalFileBackend::projectReaderFor(ActingUser user, QStringList segments)
{
    using Reader = std::function<std::optional<QVariantMap>(const QString&)>;
    auto documents = m_projectDocuments;
    // An empty reader means there is no document to ask. Signed-out users and paths of fewer than
    // two segments get it without a document being read.
    if (!documents || !user.isSignedIn() || segments.size() < 2)
        co_return Reader{};
    QString documentPath;
    // The path Projects/p1/a.png leads to the document Projects/p1. A path below AppReleases leads
    // to the acting user's own document under Users, whatever its second segment is.
    if (segments.at(0) == QStringLiteral("Projects"))
        documentPath = QStringLiteral("Projects/") + segments.at(1);
    else if (segments.at(0) == QStringLiteral("AppReleases"))
        documentPath = QStringLiteral("Users/") + user.uid();
    else
        co_return Reader{};
    auto reading = documents->getDocument(documentPath);
    const StoreResult<DocumentSnapshot> read = co_await reading;
    // A failed read and a missing document both leave this empty, so the rules decide as if there
    // were no document and the caller sees no read error.
    std::optional<QVariantMap> document;
    if (read && read.value().exists)
        document = read.value().data;
    // The rules call the reader synchronously, so the one document they may need is fetched
    // beforehand and captured by value. Any other path gets nothing.
    co_return Reader(
        [documentPath, document](const QString& path) { return path == documentPath ? document : std::nullopt; });
}

QCoro::Task<FileStoreResult<void>> LocalFileBackend::admit(ActingUser user, QString path, FileOperation operation)
{
    auto self = shared_from_this();
    // The path is checked first, since the rules work on its segments and the index takes it as a
    // key.
    if (const auto problem = files::objectPathProblem(path))
        co_return failure(FileStoreErrorCode::InvalidArgument, *problem);
    const rules::FileAccess access = accessOf(operation);
    const QStringList segments = path.split(QLatin1Char('/'));
    auto readingProject = self->projectReaderFor(user, segments);
    const auto project = co_await readingProject;
    if (!rules::allowsFile(user, access, segments, project))
        co_return unauthorized(access, path);
    // Faults come last: a call the rules refuse is answered as refused and uses up no injected
    // fault.
    auto takeFaultTask = self->takeFault(operation, path);
    co_return co_await takeFaultTask;
}

// The shared front of reading, metadata and download addresses. Admission comes before the lookup,
// so a user without the right gets Unauthorized whether or not the object exists.
QCoro::Task<FileStoreResult<IndexedObject>> LocalFileBackend::findForRead(ActingUser user, QString path,
                                                                          FileOperation operation)
{
    auto self = shared_from_this();
    auto admitTask = self->admit(user, path, operation);
    auto admitted = co_await admitTask;
    if (!admitted)
        co_return admitted.error();
    auto fileIndex = self->index();
    if (!fileIndex)
        co_return fileIndex.error();
    auto found = fileIndex.value()->find(path);
    if (!found)
        co_return found.error();
    if (!found.value())
        co_return notFound(path);
    co_return std::move(*found.value());
}

// `read` runs on a worker thread with the blob's full file name, so it must own what it uses. T is
// the value it yields, wrapped in an Outcome because a future needs a default-constructible
// result.
template <class T, class Read>
QCoro::Task<FileStoreResult<T>> LocalFileBackend::readObject(ActingUser user, QString path, qint64 maxBytes, Read read)
{
    auto self = shared_from_this();
    auto lookup = self->findForRead(user, path, FileOperation::Read);
    auto found = co_await lookup;
    if (!found)
        co_return found.error();
    IndexedObject object = std::move(found).value();
    // A writer in another process may swap the blob between the lookup and the
    // read: look again once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Refuses by the size in the row before a worker is started. It sits inside the loop
        // because the second attempt may be dealing with another, larger version.
        if (object.size > maxBytes)
            co_return tooLarge(path, object.size, maxBytes);
        if (const auto file = self->containedBlobFile(object.blob)) {
            QFuture<Outcome<T>> work = QtConcurrent::run(read, *file);
            Outcome<T> outcome = co_await work;
            auto result = resultOf(std::move(outcome));
            // Success and real failures end here; only a vanished blob is worth another look. If
            // blob A has gone, the new row names B and the second attempt reads B.
            if (result || result.error().code != FileStoreErrorCode::ObjectNotFound)
                co_return result;
        }
        auto fileIndex = self->index();
        if (!fileIndex)
            co_return fileIndex.error();
        auto again = fileIndex.value()->find(path);
        if (!again)
            co_return again.error();
        // The row has gone as well, so the object was deleted meanwhile and was not merely
        // replaced.
        if (!again.value())
            co_return notFound(path);
        object = std::move(*again.value());
    }
    // Reached when both attempts found a row but no readable blob for it. That is reported as
    // Unknown and not as a missing object, because the index still lists the path.
    co_return failure(FileStoreErrorCode::Unknown, QStringLiteral("The bytes of %1 cannot be found.").arg(path));
}

QCoro::Task<FileStoreResult<QByteArray>> LocalFileBackend::getData(ActingUser user, QString path, qint64 maxBytes)
{
    // Captured by value, since the lambda runs on another thread after this function has returned.
    // The path serves the error messages only.
    auto read = [maxBytes, path](const QString& file) { return readBlob(file, maxBytes, path); };
    return readObject<QByteArray>(std::move(user), path, maxBytes, std::move(read));
}

QCoro::Task<FileStoreResult<qint64>> LocalFileBackend::writeToFile(ActingUser user, QString path,
                                                                   QString localFilePath, qint64 maxBytes)
{
    auto copy = [maxBytes, path, localFilePath](const QString& file) {
        return copyBlob(file, localFilePath, maxBytes, path);
    };
    return readObject<qint64>(std::move(user), path, maxBytes, std::move(copy));
}

QCoro::Task<FileStoreResult<FileMetadata>> LocalFileBackend::putData(ActingUser user, QString path, QByteArray data,
                                                                     QString contentType,
                                                                     QMap<QString, QString> customMetadata)
{
    // QByteArray shares its bytes between copies, so handing `data` to the worker does not
    // duplicate the content.
    auto write = [data](const QString& file) -> Outcome<qint64> {
        auto written = resultOf(writeBlob(file, data));
        if (!written)
            return written.error();
        return qint64(data.size());
    };
    return storeBlob(std::move(user), std::move(path), std::move(contentType), std::move(customMetadata),
                     std::move(write));
}

QCoro::Task<FileStoreResult<FileMetadata>> LocalFileBackend::putFile(ActingUser user, QString path,
                                                                     QString localFilePath, QString contentType,
                                                                     QMap<QString, QString> customMetadata)
{
    auto copy = [localFilePath](const QString& file) { return copyFileToBlob(localFilePath, file); };
    return storeBlob(std::move(user), std::move(path), std::move(contentType), std::move(customMetadata),
                     std::move(copy));
}

// The common path of putData and putFile, which differ only in `write`: it fills the named file
// and answers how many bytes it wrote. The order is admission, blob, size limit, index row.
QCoro::Task<FileStoreResult<FileMetadata>> LocalFileBackend::storeBlob(ActingUser user, QString path,
                                                                       QString contentType,
                                                                       QMap<QString, QString> customMetadata,
                                                                       std::function<Outcome<qint64>(const QString&)> write)
{
    auto self = shared_from_this();
    auto admitTask2 = self->admit(user, path, FileOperation::Write);
    auto admitted = co_await admitTask2;
    if (!admitted)
        co_return admitted.error();

    // A new name for each upload leaves the current blob untouched, so a reader in the middle of
    // it is not disturbed and a failed upload changes nothing at the path.
    const QString blob = newBlobName();
    QFuture<Outcome<qint64>> work = QtConcurrent::run(write, self->blobPath(blob));
    Outcome<qint64> outcome = co_await work;
    auto written = resultOf(std::move(outcome));
    // No row has been touched at this point, so an earlier object at the path stays as it was.
    if (!written)
        co_return written.error();
    // What the rules bound is refused whole: its blob goes, what was stored
    // at the path stays.
    if (const std::optional<qint64> most = rules::maxWriteBytes(user, path.split(QLatin1Char('/')));
        most && written.value() > *most) {
        // The blob's name is new and in no row yet, so it can be removed without asking the index.
        QFile::remove(self->blobPath(blob));
        co_return failure(FileStoreErrorCode::Unauthorized,
                          QStringLiteral("The access rules do not let this user write %1: %2 bytes is more than "
                                         "the %3 it may hold.")
                              .arg(path, QString::number(written.value()), QString::number(*most)));
    }
    co_return self->indexBlob(path, blob, written.value(), contentType, customMetadata);
}

FileStoreResult<FileMetadata> LocalFileBackend::indexBlob(const QString& path, const QString& blob, qint64 size,
                                                          const QString& contentType,
                                                          const QMap<QString, QString>& customMetadata)
{
    // Runs once the blob is complete on disk, so a row never names a half-written file. The new
    // token counts only for a path without a row, as put keeps the token of an existing one.
    IndexedObject object{path,
                         blob,
                         size,
                         contentType.isEmpty() ? defaultContentType : contentType,
                         m_clock->nowUtc().toMSecsSinceEpoch(),
                         customMetadata,
                         newDownloadToken()};
    auto fileIndex = index();
    if (!fileIndex) {
        // Without a row nothing refers to the new blob, so it is removed at once and need not wait
        // for a sweep.
        QFile::remove(blobPath(blob));
        return fileIndex.error();
    }
    auto stored = fileIndex.value()->put(object);
    if (!stored) {
        QFile::remove(blobPath(blob));
        return stored.error();
    }
    // The old blob goes only after the row names the new one. In the other order a failed write to
    // the index would leave the old row without its bytes.
    if (stored.value().replacedBlob)
        removeBlobIfUnused(*stored.value().replacedBlob);
    // Built from `object`, whose token may differ from the stored one; that does not show, because
    // the metadata carries no token.
    return metadataOf(object);
}

QCoro::Task<FileStoreResult<FileMetadata>> LocalFileBackend::getMetadata(ActingUser user, QString path)
{
    auto self = shared_from_this();
    auto lookup = self->findForRead(user, path, FileOperation::Metadata);
    auto found = co_await lookup;
    if (!found)
        co_return found.error();
    co_return self->metadataOf(found.value());
}

QCoro::Task<FileStoreResult<QString>> LocalFileBackend::getDownloadUrl(ActingUser user, QString path)
{
    auto self = shared_from_this();
    auto lookup = self->findForRead(user, path, FileOperation::DownloadUrl);
    auto found = co_await lookup;
    if (!found)
        co_return found.error();
    // Tested after the lookup, so a refusal or a missing object is reported in preference to a
    // missing server.
    if (self->m_downloadBaseUrl.isEmpty())
        co_return failure(FileStoreErrorCode::Unknown, QStringLiteral("No server gives out download addresses."));
    // Slashes are encoded too, so the whole path forms one segment: "a/b c.png" becomes
    // "a%2Fb%20c.png". serveDownload undoes this after cutting off the route prefix.
    const QString encodedPath = QString::fromLatin1(QUrl::toPercentEncoding(path));
    const QString token = QString::fromLatin1(QUrl::toPercentEncoding(found.value().downloadToken));
    co_return self->m_downloadBaseUrl + downloadRoutePrefix + encodedPath + QStringLiteral("?token=") + token;
}

// Does the steps of admit itself, because a folder is not an object path: it may be empty, and its
// base ends in "/".
QCoro::Task<FileStoreResult<FileListPage>> LocalFileBackend::list(ActingUser user, QString folderPath, int maxResults,
                                                                  QString pageToken)
{
    auto self = shared_from_this();
    const files::FolderBase folder = files::folderBaseOf(folderPath);
    if (folder.problem)
        co_return failure(FileStoreErrorCode::InvalidArgument, *folder.problem);
    // The index takes the page size as given, so its range has to be checked here.
    if (const auto problem = files::pageSizeProblem(maxResults, FileStore::maxListResults))
        co_return failure(FileStoreErrorCode::InvalidArgument, *problem);
    const QString folderName = folder.base.left(folder.base.size() - 1);
    // The base "a/b/" gives the segments a and b. The top folder needs its own case, because
    // splitting an empty string yields one empty segment and not an empty list.
    const QStringList segments = folderName.isEmpty() ? QStringList() : folderName.split(QLatin1Char('/'));
    auto readingProject = self->projectReaderFor(user, segments);
    const auto project = co_await readingProject;
    if (!rules::allowsFile(user, rules::FileAccess::List, segments, project))
        co_return unauthorized(rules::FileAccess::List, folderName);
    // The fault's prefix is compared with the base including its final slash, so a prefix "a/"
    // matches the listing of folder a itself.
    auto takeFaultTask2 = self->takeFault(FileOperation::List, folder.base);
    auto fault = co_await takeFaultTask2;
    if (!fault)
        co_return fault.error();
    auto fileIndex = self->index();
    if (!fileIndex)
        co_return fileIndex.error();
    co_return fileIndex.value()->list(folder.base, maxResults, pageToken);
}

FileStoreResult<int> LocalFileBackend::rotateDownloadTokens(const QString& folder)
{
    const files::FolderBase base = files::folderBaseOf(folder);
    if (base.problem)
        return FileStoreError{FileStoreErrorCode::InvalidArgument, *base.problem};
    // The top folder is valid for listing but refused here, so tokens change only below a folder
    // the caller has named.
    if (base.base.isEmpty())
        return FileStoreError{FileStoreErrorCode::InvalidArgument, QStringLiteral("Name the folder whose tokens change.")};
    auto fileIndex = index();
    if (!fileIndex)
        return fileIndex.error();
    // The token maker is called once per object, inside the index's transaction.
    return fileIndex.value()->replaceDownloadTokens(base.base, [] { return newDownloadToken(); });
}

QCoro::Task<FileStoreResult<void>> LocalFileBackend::deleteObject(ActingUser user, QString path)
{
    auto self = shared_from_this();
    auto admitTask3 = self->admit(user, path, FileOperation::Delete);
    auto admitted = co_await admitTask3;
    if (!admitted)
        co_return admitted.error();
    auto fileIndex = self->index();
    if (!fileIndex)
        co_return fileIndex.error();
    // The row goes first. If the process stops before the file is removed, an unused blob remains
    // for the sweep, and no row is left without its bytes.
    auto removed = fileIndex.value()->remove(path);
    if (!removed)
        co_return removed.error();
    if (!removed.value())
        co_return notFound(path);
    // A reader that already has the blob open can still finish, since an unlinked file stays
    // readable through its open descriptor.
    self->removeBlobIfUnused(*removed.value());
    co_return FileStoreResult<void>();
}

// Answers a web request with no acting user; the token in the query stands in for the access
// rules. The checks run in the order route, method, path, token, and the first that fails sets the
// status.
FileDownloadReply LocalFileBackend::serveDownload(const QByteArray& method, const QString& encodedPath,
                                                  const QString& encodedQuery)
{
    const auto refuse = [](int status, const QString& text) {
        FileDownloadReply reply;
        reply.status = status;
        reply.contentType = QByteArrayLiteral("text/plain; charset=utf-8");
        reply.body = text.toUtf8();
        return reply;
    };
    if (!encodedPath.startsWith(downloadRoutePrefix))
        return refuse(404, QStringLiteral("No such route."));
    if (method != "GET")
        return refuse(405, QStringLiteral("Downloads take GET requests."));
    // The prefix is cut before decoding, so the route is matched on the text as it was sent, and
    // the decoded path is checked like any other object path.
    const QString path = QUrl::fromPercentEncoding(encodedPath.mid(downloadRoutePrefix.size()).toUtf8());
    if (const auto problem = files::objectPathProblem(path))
        return refuse(400, *problem);
    // A query without a token gives an empty text, which sameToken refuses.
    const QString token = QUrlQuery(encodedQuery).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);

    auto fileIndex = index();
    if (!fileIndex)
        return refuse(500, QStringLiteral("The file index cannot be read."));
    // The row is read again on the second pass, because the blob may be replaced between the
    // lookup and the opening. The token is compared each time, so a token changed in between is
    // noticed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto found = fileIndex.value()->find(path);
        if (!found)
            return refuse(500, QStringLiteral("The file index cannot be read."));
        // A wrong token is answered as a missing object: the answer must not
        // tell whether an object exists at the path.
        if (!found.value() || !sameToken(token, found.value()->downloadToken))
            return refuse(404, QStringLiteral("No such object."));
        const IndexedObject& object = *found.value();
        const auto file = containedBlobFile(object.blob);
        if (!file)
            continue; // replaced meanwhile, or not a blob of this store
        auto device = std::make_unique<QFile>(*file);
        if (!device->open(QIODevice::ReadOnly))
            continue;
        FileDownloadReply reply;
        reply.contentType = object.contentType.toUtf8();
        // The reply takes over the open file, so the body can be sent in pieces, and a replacement
        // made meanwhile does not cut it short.
        reply.stream = std::move(device);
        return reply;
    }
    return refuse(500, QStringLiteral("The object's bytes are not available."));
}

void registerLocalFileBackend(const std::shared_ptr<LocalFileBackend>& backend, std::function<ActingUser()> currentUser)
{
    // The registered store asks currentUser at each call, so a change of user needs no new
    // registration. The backend is registered next to it under its own type, for callers that need
    // more than the FileStore interface.
    PluginRegistry::instance().registerService<FileStore>(backend->storeFollowing(std::move(currentUser)),
                                                          QStringLiteral("file store"));
    PluginRegistry::instance().registerService<LocalFileBackend>(backend, QStringLiteral("local file backend"));
}

} // namespace orvane::platform::firebase
