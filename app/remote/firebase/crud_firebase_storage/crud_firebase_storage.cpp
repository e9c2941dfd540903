/*
 * Runs downloads, uploads, listings and deletes against the registered FileStore as coroutines and
 * turns failures into empty results. A download passes from firstFetched(), which tries the
 * candidate paths in turn, through sharedFetch(), which joins a pending fetch of the same key, to
 * fetchBytes() or fetchToFile(). An upload is one shared task whose wait is bounded while the
 * transfer itself is not. Listing and folder deletion both hand a per-page visitor to visitTree().
 * The in-flight maps, fetch numbers and listing locks have no mutex, so calls and resumptions must
 * stay on one thread.
 */
#include "remote/firebase/crud_firebase_storage/crud_firebase_storage.h"

#include "infra/crash/guarded_scope.h"
#include "orvane/platform/firebase/file_store.h"
#include "orvane/platform/plugin_registry.h"
#include "remote/firebase/crud_firestore/firestore_error_log.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cstdio>
#include <functional>

using namespace orvane::platform::firebase;

namespace {

const QString noStoreText = QStringLiteral("No file store is registered.");

void print(const QString& line)
{
    // Without noquote() QDebug would put the string in quotes and escape its special characters.
    qCWarning(lcRemote).noquote() << line;
}

// The folder of the skill assets, where the store answers some reads of
// missing objects with a server error instead of "object-not-found".
bool isSkillsPath(QString path)
{
    // The parameter is a copy, so the caller's path keeps its backslashes. "Skills\a.md" becomes
    // "Skills/a.md" and matches, while "Skills2/a.md" does not, because the slash is part of the
    // prefix.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path == QLatin1String("Skills") || path.startsWith(QLatin1String("Skills/"));
}

// Failed fetches left out of the error log.
bool isQuietFetchFailure(const FileStoreError& error, const QString& path)
{
    // A missing object is an ordinary answer while fallback paths are tried, so it is quiet for
    // any path. The server error below is quiet for skill assets alone: the same "500" for
    // "projects/a" is still reported.
    if (error.code == FileStoreErrorCode::ObjectNotFound)
        return true;
    return error.code == FileStoreErrorCode::Unknown && error.message.contains(QLatin1String("500")) &&
           isSkillsPath(path);
}

QString timeoutLine(const QString& operation, const QString& path)
{
    // Retries coalesce because the fetch stays in its in-flight map after the wait ends, so
    // sharedFetch() hands the same one to the next caller.
    return QStringLiteral("CRUDFirebaseStorage.") + operation + QLatin1Char('(') + path +
           QStringLiteral("): timeout (native fetch may still finish; retries will coalesce)");
}

// The pending fetch under `key`, or a new one `start()` begins, which stays in
// `inFlight` until it is done (unless a newer fetch took its place meanwhile).
template <class Key, class T, class Start>
SharedFuture<T> sharedFetch(QHash<Key, SharedFuture<T>>& inFlight, const Key& key, Start start)
{
    // The copy returned here refers to the same running fetch, so a second caller starts no
    // transfer of its own. The byte limit is part of the key: an object that fails under a small
    // limit may still load under a larger one.
    if (auto pending = inFlight.constFind(key); pending != inFlight.cend())
        return *pending;
    auto task = start();
    SharedFuture<T> fetch = startShared(std::move(task));
    // A fetch that ended without suspending, for instance because no store is registered, has
    // nothing left to share and never enters the map.
    if (fetch.isSettled())
        return fetch;
    inFlight.insert(key, fetch);
    // The lambda captures nothing and takes all it needs as parameters: those are copied into the
    // coroutine frame, while captures would die with the temporary closure at the first
    // suspension. The raw map pointer stays valid only as long as the object that owns the map.
    GuardedScope::start([](QHash<Key, SharedFuture<T>>* map, SharedFuture<T> done, Key entry) -> QCoro::Task<void> {
        auto waiter = done.wait();
        co_await waiter;
        if (auto it = map->find(entry); it != map->end() && *it == done)
            map->erase(it);
    }(&inFlight, fetch, key));
    return fetch;
}

// Waits for the fetch `fetchOf` gives for each candidate path in turn, each for
// at most `timeout`, and gives the first value one yields. A wait that times
// out is printed; its fetch goes on for whoever asks again.
template <class T, class FetchOf>
QCoro::Task<std::optional<T>> firstFetched(QStringList candidates, std::chrono::milliseconds timeout,
                                           QString operation, FetchOf fetchOf)
{
    // The time-out applies to each candidate afresh: with one storage path, two fallbacks and 10
    // s, the whole call can take up to 30 s.
    for (const QString& path : std::as_const(candidates)) {
        SharedFuture<std::optional<T>> fetch = fetchOf(path);
        auto waiter = fetch.wait(timeout);
        // The outer optional tells whether the fetch settled in time, the inner one whether it
        // yielded a value. An empty inner value moves on to the next path without a line here,
        // since the fetch has already decided whether to report its failure.
        std::optional<std::optional<T>> outcome = co_await waiter;
        if (!outcome) {
            print(timeoutLine(operation, path));
            continue;
        }
        if (*outcome)
            co_return std::move(*outcome);
    }
    co_return std::nullopt;
}

// What an upload ends with: the download address, or the error.
struct UploadOutcome {
    std::optional<QString> address;
    QString error;
};

// Stores the bytes given, or those of a local file when `localFile` is set
// (streamed by the store), and gives the object's download address.
QCoro::Task<UploadOutcome> putAndGetAddress(std::shared_ptr<FileStore> files, QString path, QByteArray bytes,
                                            QString contentType, QString localFile = {})
{
    // The choice rests on `localFile`, not on the bytes, so an empty byte array is still stored as
    // an object of zero bytes.
    auto put = localFile.isEmpty() ? files->putData(path, std::move(bytes), std::move(contentType), QMap<QString, QString>())
                                   : files->putFile(path, localFile, std::move(contentType), QMap<QString, QString>());
    auto stored = co_await put;
    if (!stored)
        co_return UploadOutcome{std::nullopt, stored.error().toString()};
    // When this second step fails the outcome is an error although the object is already stored.
    auto addressing = files->getDownloadUrl(path);
    auto address = co_await addressing;
    if (!address)
        co_return UploadOutcome{std::nullopt, address.error().toString()};
    co_return UploadOutcome{address.value(), QString()};
}

} // namespace

// Filled by the visitor of walkFolder() and read by listProjectFiles() once the walk is over; both
// hold it through a shared pointer.
struct CRUDFirebaseStorage::WalkOutcome {
    QMap<QString, CloudStorageFileEntry> entries;
    QSet<QString> legacyNamed; // relative paths whose entry came from a flat legacy name
};

std::shared_ptr<FileStore> CRUDFirebaseStorage::store()
{
    // Looked up anew for each operation and null when none is registered, so callers check it
    // before use. The shared pointer they keep in their coroutine frame holds the store alive
    // across suspensions.
    return orvane::platform::PluginRegistry::instance().service<FileStore>();
}

void CRUDFirebaseStorage::reportFailure(const QString& context, const QString& error)
{
    // This task is dropped at the end of the function; a QCoro task starts at once and runs on
    // without its handle.
    print(context + QStringLiteral(": ") + error);
    // The error log runs on its own; nobody waits for it.
    auto reporting = m_errorLog.exception(errorLogCode, context, error, std::nullopt);
    Q_UNUSED(reporting);
}

// Downloads -------------------------------------------------------------------

QCoro::Task<std::optional<QByteArray>> CRUDFirebaseStorage::fetchBytes(QString path, qint64 maxBytes)
{
    const QString context = QStringLiteral("CRUDFirebaseStorage.downloadBytes(") + path + QLatin1Char(')');
    auto files = store();
    if (!files) {
        reportFailure(context, noStoreText);
        co_return std::nullopt;
    }
    auto reading = files->getData(path, maxBytes);
    auto data = co_await reading;
    if (!data) {
        if (!isQuietFetchFailure(data.error(), path))
            reportFailure(context, data.error().toString());
        co_return std::nullopt;
    }
    co_return std::move(data).value();
}

QCoro::Task<std::optional<qint64>> CRUDFirebaseStorage::fetchToFile(QString path, QString localFilePath,
                                                                   qint64 maxBytes)
{
    const QString context = QStringLiteral("CRUDFirebaseStorage.downloadToFile(") + path + QLatin1Char(')');
    auto files = store();
    if (!files) {
        reportFailure(context, noStoreText);
        co_return std::nullopt;
    }
    // Each fetch writes a file of its own and puts it in place only if no
    // fetch into the same file that started later got there first: a fetch
    // that timed out and lost to a later candidate never overwrites the winner,
    // and one that finishes before the later candidate never keeps it out.
    // Fetches are ordered by when they start, whenever they settle.
    const quint64 started = ++m_fileFetchSequence;
    // The part file sits beside its target, so the rename stays within one folder, and the random
    // suffix keeps parallel fetches into one target from writing to the same part.
    const QString part = localFilePath + QStringLiteral(".part-") +
                         QString::number(QRandomGenerator::system()->generate64(), 16);
    auto writing = files->writeToFile(path, part, maxBytes);
    auto written = co_await writing;
    if (!written) {
        QFile::remove(part);
        if (!isQuietFetchFailure(written.error(), path))
            reportFailure(context, written.error().toString());
        co_return std::nullopt;
    }
    // Suppose fetch 1 times out and fetch 2 starts. If 2 settles first, 1 finds 2 > 1 and discards
    // its part. If 1 settles first, it is put in place and 2 then replaces it, as 1 > 2 is false.
    // Numbers begin at 1, so the default 0 blocks nobody. No suspension may come between this
    // check and the insert below, or another fetch could slip in.
    if (m_fileSettledAt.value(localFilePath, 0) > started) {
        QFile::remove(part);
        print(context + QStringLiteral(": a later download of ") + localFilePath + QStringLiteral(" finished first"));
        co_return std::nullopt;
    }
    // rename() is used because on POSIX it replaces an existing target in one step, whereas
    // QFile::rename() refuses when the target exists.
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(localFilePath).constData()) != 0) {
        QFile::remove(part);
        reportFailure(context, QStringLiteral("Cannot replace ") + localFilePath);
        co_return std::nullopt;
    }
    // Recorded only after the rename worked, so a fetch that failed to replace the file does not
    // shut out an earlier one.
    m_fileSettledAt.insert(localFilePath, started);
    co_return written.value();
}

CRUDFirebaseStorage::BytesFetch CRUDFirebaseStorage::sharedBytesFetch(const QString& path, qint64 maxBytes)
{
    // The lambda may capture by reference because sharedFetch() calls it before returning, and
    // fetchBytes() takes its arguments by value.
    return sharedFetch(m_downloadInFlightByPath, qMakePair(path, maxBytes), [&] { return fetchBytes(path, maxBytes); });
}

CRUDFirebaseStorage::FileFetch CRUDFirebaseStorage::sharedFileFetch(const QString& path, const QString& localFilePath,
                                                                    qint64 maxBytes)
{
    return sharedFetch(m_fileDownloadInFlightByPath, qMakePair(path, qMakePair(localFilePath, maxBytes)),
                       [&] { return fetchToFile(path, localFilePath, maxBytes); });
}

QCoro::Task<std::optional<QByteArray>> CRUDFirebaseStorage::downloadBytes(QString storagePath,
                                                                          CloudDownloadOptions options)
{
    // This function is no coroutine and returns before the download ends, so the lambda that moves
    // into the frame of firstFetched() has to hold the limit by value.
    auto fetchOf = [this, maxBytes = options.maxBytes](const QString& path) {
        return sharedBytesFetch(path, maxBytes);
    };
    return firstFetched<QByteArray>(QStringList{storagePath} + options.fallbackStoragePaths, options.timeout,
                                    QStringLiteral("downloadBytes"), std::move(fetchOf));
}

QCoro::Task<std::optional<qint64>> CRUDFirebaseStorage::downloadToFile(QString storagePath, QString localFilePath,
                                                                       CloudDownloadOptions options)
{
    // The absolute path is part of the in-flight key and the key of the settled numbers, so a
    // relative and an absolute spelling of one file are treated as the same target.
    auto fetchOf = [this, target = QFileInfo(localFilePath).absoluteFilePath(),
                    maxBytes = options.maxBytes](const QString& path) {
        return sharedFileFetch(path, target, maxBytes);
    };
    return firstFetched<qint64>(QStringList{storagePath} + options.fallbackStoragePaths, options.timeout,
                                QStringLiteral("downloadToFile"), std::move(fetchOf));
}

// Uploads ---------------------------------------------------------------------

QCoro::Task<std::optional<QString>> CRUDFirebaseStorage::uploadBytes(QByteArray bytes, QString contentType,
                                                                     QString storagePath,
                                                                     std::optional<std::chrono::milliseconds> timeout)
{
    // Read before the call, because the order in which arguments are evaluated is unspecified and
    // the bytes may already have been moved away.
    const qint64 size = bytes.size();
    auto uploading = upload(QStringLiteral("CRUDFirebaseStorage.uploadBytes"), std::move(storagePath), std::move(bytes),
                            QString(), size, std::move(contentType), timeout);
    co_return co_await uploading;
}

QCoro::Task<std::optional<QString>> CRUDFirebaseStorage::uploadFile(QString localFilePath, QString contentType,
                                                                    QString storagePath,
                                                                    std::optional<std::chrono::milliseconds> timeout)
{
    const QString absolute = QFileInfo(localFilePath).absoluteFilePath();
    // A folder fails this test too. The case is printed but not sent to the error log.
    if (!QFileInfo(absolute).isFile()) {
        print(QStringLiteral("CRUDFirebaseStorage.uploadFile: missing file ") + absolute);
        co_return std::nullopt;
    }
    // The store reads the file in chunks: a large file is never held whole.
    auto uploading = upload(QStringLiteral("CRUDFirebaseStorage.uploadFile"), std::move(storagePath), QByteArray(),
                            absolute, QFileInfo(absolute).size(), std::move(contentType), timeout);
    co_return co_await uploading;
}

QCoro::Task<std::optional<QString>> CRUDFirebaseStorage::upload(QString context, QString storagePath, QByteArray bytes,
                                                                QString localFile, qint64 size, QString contentType,
                                                                std::optional<std::chrono::milliseconds> timeout)
{
    // The limit covers both storing the object and asking for its address, as the two run in one
    // task.
    const std::chrono::milliseconds limit =
        timeout ? *timeout : std::chrono::milliseconds(AppConstant::projectCloudUploadTimeoutForBytes(size));
    auto files = store();
    if (!files) {
        reportFailure(context, noStoreText);
        co_return std::nullopt;
    }
    // The transfer goes on when the wait for it ends.
    auto task = putAndGetAddress(files, storagePath, std::move(bytes), contentType, localFile);
    SharedFuture<UploadOutcome> shared = startShared(std::move(task));
    auto waiter = shared.wait(limit);
    std::optional<UploadOutcome> outcome = co_await waiter;
    // After a time-out the transfer may still succeed, so an empty result does not prove that the
    // object is absent.
    if (!outcome) {
        reportFailure(context, QStringLiteral("The upload of %1 did not complete within %2 ms.")
                                   .arg(storagePath)
                                   .arg(limit.count()));
        co_return std::nullopt;
    }
    if (!outcome->address) {
        reportFailure(context, outcome->error);
        co_return std::nullopt;
    }
    co_return outcome->address;
}

// Listing ---------------------------------------------------------------------

namespace {

// What one listed page's objects are handed to; an error text ends the walk.
using PageVisitor = std::function<QCoro::Task<std::optional<QString>>(QStringList items)>;

// The one listing loop: `folder` page by page, and below each page its
// sub-folders depth-first, before the next page. The first error, of a listing
// or of `visit`, ends the walk and is its answer.
QCoro::Task<std::optional<QString>> visitTree(std::shared_ptr<FileStore> files, QString folder, PageVisitor visit)
{
    // An empty token asks for the first page, and an empty token in the answer marks the last one.
    QString pageToken;
    do {
        auto listing = files->list(folder, CRUDFirebaseStorage::listPageSize, pageToken);
        auto page = co_await listing;
        if (!page)
            co_return page.error().toString();
        // A visitor is a lambda coroutine whose captures live in `visit`. They stay valid because
        // this frame holds `visit` and awaits the call before going on.
        auto visiting = visit(page.value().items);
        if (auto error = co_await visiting)
            co_return error;
        for (const QString& subFolder : page.value().prefixes) {
            // The slash is added here, so prefixes are expected without one: "p/src" is walked as
            // "p/src/". Each sub-walk is awaited, which keeps a single listing request running per
            // walk.
            auto walk = visitTree(files, subFolder + QLatin1Char('/'), visit);
            if (auto error = co_await walk)
                co_return error;
        }
        pageToken = page.value().nextPageToken;
    } while (!pageToken.isEmpty());
    co_return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<QString>> CRUDFirebaseStorage::walkFolder(std::shared_ptr<FileStore> files, QString folder,
                                                                    QString topBase,
                                                                    std::shared_ptr<WalkOutcome> outcome)
{
    PageVisitor record = [topBase, outcome](QStringList items) -> QCoro::Task<std::optional<QString>> {
        for (const QString& fullPath : items) {
            if (!fullPath.startsWith(topBase))
                continue;
            // With the base "projects/p1/" the object "projects/p1/src/a.txt" gives "src/a.txt".
            // An object named exactly like the base leaves nothing and is skipped.
            const QString rest = fullPath.mid(topBase.size());
            if (rest.isEmpty())
                continue;
            // Only a name directly below the base can be a legacy one: "src__a.txt" is decoded,
            // while "src/a__b.txt" contains a slash and is kept as it is.
            const bool legacy = !rest.contains(QLatin1Char('/')) && rest.contains(QLatin1String("__"));
            const QString relative = legacy ? AppConstant::decodeCloudStoragePath(rest) : rest;
            const auto existing = outcome->entries.constFind(relative);
            // The folder form wins over the flat legacy name, whichever comes first.
            if (existing != outcome->entries.cend() && !(outcome->legacyNamed.contains(relative) && !legacy))
                continue;
            // Reached for a new relative path, or when a folder-form object replaces a legacy
            // entry. Of two legacy names that decode to the same path the first stays.
            // `legacyNamed` is updated along with the entry, or a later object would be judged by
            // the wrong origin.
            outcome->entries.insert(relative, CloudStorageFileEntry{fullPath});
            if (legacy)
                outcome->legacyNamed.insert(relative);
            else
                outcome->legacyNamed.remove(relative);
        }
        co_return std::nullopt;
    };
    auto walk = visitTree(std::move(files), std::move(folder), std::move(record));
    co_return co_await walk;
}

QCoro::Task<QMap<QString, CloudStorageFileEntry>> CRUDFirebaseStorage::listProjectFiles(QString prefix)
{
    // The trailing slash makes "p" and "p/" share one lock and keeps objects under "p2/" out of
    // the result.
    const QString base = prefix.endsWith(QLatin1Char('/')) ? prefix : prefix + QLatin1Char('/');
    // One listing per folder at a time: wait until none runs, then hold it.
    for (auto running = m_listLocksByPrefix.constFind(base); running != m_listLocksByPrefix.cend();
         running = m_listLocksByPrefix.constFind(base)) {
        // The future is copied because the running listing erases its map entry, which would
        // invalidate the iterator. The loop looks again after each wait, since another waiter may
        // have taken the lock first.
        SharedFuture<bool> other = *running;
        auto waiter = other.wait();
        co_await waiter;
    }
    SharedFuture<bool> mine;
    // No suspension lies between the last look at the map and this insert, so two listings cannot
    // both take the lock.
    m_listLocksByPrefix.insert(base, mine);

    auto outcome = std::make_shared<WalkOutcome>();
    std::optional<QString> error;
    if (auto files = store()) {
        auto walk = walkFolder(files, base, base, outcome);
        error = co_await walk;
    } else {
        error = noStoreText;
    }

    // The entry goes before the future settles: a waiter resumed by settle() must find the folder
    // free. This also runs when the walk failed, as otherwise later listings of the folder would
    // wait forever.
    if (auto it = m_listLocksByPrefix.find(base); it != m_listLocksByPrefix.end() && *it == mine)
        m_listLocksByPrefix.erase(it);
    mine.settle(true);
    if (error) {
        reportFailure(QStringLiteral("CRUDFirebaseStorage.listProjectFiles"), *error);
        // Entries gathered before the error are dropped. The caller gets the same empty map as for
        // a folder without files.
        co_return QMap<QString, CloudStorageFileEntry>();
    }
    co_return outcome->entries;
}

QCoro::Task<std::optional<CloudStorageFileEntry>> CRUDFirebaseStorage::getFileMetadata(QString storagePath)
{
    auto files = store();
    if (!files)
        co_return std::nullopt;
    auto reading = files->getMetadata(storagePath);
    auto metadata = co_await reading;
    // A failed read gives none without being printed or reported, so none means "not confirmed"
    // rather than "missing".
    if (!metadata)
        co_return std::nullopt;
    co_return CloudStorageFileEntry{metadata.value().fullPath};
}

// Deletes ---------------------------------------------------------------------

QCoro::Task<std::optional<QString>> CRUDFirebaseStorage::deleteFolder(std::shared_ptr<FileStore> files, QString folder)
{
    // The visitor copies the store pointer, which is why `files` can be moved into the walk below.
    PageVisitor remove = [files](QStringList items) -> QCoro::Task<std::optional<QString>> {
        for (const QString& fullPath : items) {
            auto deleting = files->deleteObject(fullPath);
            auto deleted = co_await deleting;
            // Gone already is as good as deleted.
            if (!deleted && deleted.error().code != FileStoreErrorCode::ObjectNotFound)
                co_return deleted.error().toString();
        }
        co_return std::nullopt;
    };
    auto walk = visitTree(std::move(files), std::move(folder), std::move(remove));
    co_return co_await walk;
}

QCoro::Task<void> CRUDFirebaseStorage::deletePrefix(QString prefix)
{
    const QString context = QStringLiteral("CRUDFirebaseStorage.deletePrefix(") + prefix + QLatin1Char(')');
    auto files = store();
    if (!files) {
        reportFailure(context, noStoreText);
        co_return;
    }
    // The prefix goes to the store as given; unlike in listProjectFiles(), no slash is added.
    auto walk = deleteFolder(files, prefix);
    if (auto error = co_await walk)
        reportFailure(context, *error);
}

QCoro::Task<void> CRUDFirebaseStorage::deleteFile(QString storagePath)
{
    const QString context = QStringLiteral("CRUDFirebaseStorage.deleteFile");
    auto files = store();
    if (!files) {
        reportFailure(context, noStoreText);
        co_return;
    }
    auto deleting = files->deleteObject(storagePath);
    auto deleted = co_await deleting;
    // As in deleteFolder(), a missing object counts as deleted, so deleting twice reports nothing.
    if (!deleted && deleted.error().code != FileStoreErrorCode::ObjectNotFound)
        reportFailure(context, deleted.error().toString());
}
