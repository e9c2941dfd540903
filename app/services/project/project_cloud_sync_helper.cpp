// Brings a project kept in the older cloud layout onto the local disk, so that source control can take over.
#include "services/project/project_cloud_sync_helper.h"

#include "infra/app_constant/app_constant.h"
#include "infra/error/error_text.h"
#include "infra/file_system/atomic_file_writer.h"
#include "infra/file_system/safe_join.h"
#include "remote/firebase/crud_firebase_storage/crud_firebase_storage.h"
#include "services/project/project_cloud_manifest_helper.h"
#include "services/project/project_disk_sync_helper.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The import's own cap on the snapshot archive, in place of the store's
// default of 10 MiB per object.
constexpr qint64 snapshotMaxBytes = CRUDFirebaseStorage::projectSnapshotMaxDownloadBytes;
constexpr std::chrono::seconds snapshotTimeout{600};

// Backslashes count as separators, so "a\..\b" is caught; whole segments are compared, so "a..b"
// passes.
bool hasParentSegment(const QString& path)
{
    for (const QString& segment : QString(path).replace(u'\\', u'/').split(u'/'))
        if (segment == u".."_s)
            return true;
    return false;
}

// The colon test catches drive forms such as "C:/x" and also "C:x", which has no slash.
bool isAbsolute(const QString& path)
{
    return path.startsWith(u'/') || path.startsWith(u'\\') || (path.size() >= 2 && path.at(1) == u':');
}

} // namespace

QString ProjectCloudSyncHelper::contentTypeForPath(const QString& path)
{
    const QString lower = path.toLower();
    // Built once, on the first call. Endings include the dot and are matched at the very end of
    // the path, so "a.json" does not fall under ".js".
    static const QList<QPair<QStringList, QString>> table = {
        {{u".dart"_s}, u"text/x-dart"_s},
        {{u".yaml"_s, u".yml"_s}, u"text/yaml"_s},
        {{u".json"_s}, u"application/json"_s},
        {{u".html"_s}, u"text/html"_s},
        {{u".css"_s}, u"text/css"_s},
        {{u".js"_s}, u"text/javascript"_s},
        {{u".png"_s}, u"image/png"_s},
        {{u".jpg"_s, u".jpeg"_s}, u"image/jpeg"_s},
        {{u".psd"_s, u".psb"_s}, u"image/vnd.adobe.photoshop"_s},
        {{u".svg"_s}, u"image/svg+xml"_s},
        {{u".md"_s}, u"text/markdown"_s},
    };
    for (const auto& [endings, type] : table)
        for (const QString& ending : endings)
            if (lower.endsWith(ending))
                return type;
    return u"application/octet-stream"_s;
}

QCoro::Task<int> ProjectCloudSyncHelper::importLegacyOntoDisk(CRUDFirebaseStorage& storage, QString projectId,
                                                              QString folder)
{
    try {
        // The empty callback is needed because the bootstrap calls `progress` without testing it;
        // a default std::function would throw.
        auto importing = bootstrapFromLegacyStorage(storage, projectId, folder, [](double, const QString&) {});
        const ProjectLegacyBootstrapResult result = co_await importing;
        co_return result.downloaded;
    } catch (...) {
        // Exceptions of the bootstrap end here. The result is then 0 even if files were already
        // written, so 0 does not prove an untouched folder.
        qWarning().noquote() << u"ProjectCloudSyncHelper.importLegacyOntoDisk: "_s + ErrorText::of(std::current_exception());
    }
    co_return 0;
}

QCoro::Task<ProjectLegacyBootstrapResult> ProjectCloudSyncHelper::bootstrapFromLegacyStorage(CRUDFirebaseStorage& storage,
                                                                                             QString projectId,
                                                                                             QString folder,
                                                                                             Progress progress)
{
    // The probe alone picks the route: once an archive is found, the single files are not tried,
    // even if its download fails or writes nothing.
    auto probing = storage.getFileMetadata(AppConstant::projectCloudSnapshotStoragePath(projectId));
    const std::optional<CloudStorageFileEntry> snapshot = co_await probing;
    if (snapshot) {
        progress(0.1, u"Downloading project snapshot\u2026"_s);
        auto unpacking = downloadSnapshot(storage, projectId, folder, progress);
        const int written = co_await unpacking;
        co_return ProjectLegacyBootstrapResult{written, true};
    }

    auto listing = storage.listProjectFiles(AppConstant::projectCloudStoragePrefix(projectId));
    const QMap<QString, CloudStorageFileEntry> listed = co_await listing;
    QStringList keys;
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        const QString& key = it.key();
        const QString& objectPath = it.value().storagePath;
        if (key == AppConstant::projectSnapshotName || objectPath.endsWith(u'/' + AppConstant::projectSnapshotName))
            continue;
        if (key.startsWith(u"git/"_s) || objectPath.contains(u"/git/"_s))
            continue;
        if (ProjectDiskSyncHelper::shouldIncludeInCloudSync(key))
            keys << key;
    }
    if (keys.isEmpty())
        co_return ProjectLegacyBootstrapResult{};
    std::sort(keys.begin(), keys.end());

    progress(0.1, u"Downloading %1 project files\u2026"_s.arg(keys.size()));
    // One shared position in the sorted keys; each worker takes the next one
    // no worker has taken and awaits it before taking another.
    struct Pool {
        QStringList keys;
        qsizetype next = 0;
        int written = 0;
    };
    auto pool = std::make_shared<Pool>(Pool{keys, 0, 0});
    // The captures live in the closure, not in the coroutine frames, so `worker` has to outlive
    // the tasks it starts; it does, as they are awaited below in its scope. The pool is shared,
    // which lets the counts add up across workers.
    auto worker = [this, &storage, pool, projectId, folder]() -> QCoro::Task<void> {
        while (pool->next < pool->keys.size()) {
            // Taking and advancing happen with no wait between them, so workers interleaving on
            // one thread cannot take the same path twice.
            const QString path = pool->keys.at(pool->next++);
            auto downloading = downloadPath(storage, projectId, folder, path);
            if (co_await downloading)
                ++pool->written;
        }
    };
    std::vector<QCoro::Task<void>> workers;
    // Two files start two workers, nine files start four.
    const int count = int(std::min<qsizetype>(downloadWorkers, keys.size()));
    workers.reserve(count);
    // A QCoro task starts running when called, so the downloads can overlap before the first one
    // is awaited.
    for (int i = 0; i < count; ++i)
        workers.push_back(worker());
    // Each task is awaited before the total is read; a count taken earlier would miss files still
    // on their way.
    for (QCoro::Task<void>& running : workers)
        co_await running;
    co_return ProjectLegacyBootstrapResult{pool->written, false};
}

QCoro::Task<bool> ProjectCloudSyncHelper::downloadPath(CRUDFirebaseStorage& storage, QString projectId, QString folder,
                                                       QString path)
{
    // A path that would leave the project folder is never written.
    if (path.isEmpty() || isAbsolute(path) || hasParentSegment(path))
        co_return false;
    const std::optional<QString> target = SafeJoin::join(folder, path);
    if (!target)
        co_return false;
    QStringList candidates = AppConstant::projectCloudStoragePathCandidates(projectId, path);
    CloudDownloadOptions options;
    // takeFirst needs at least one candidate. The first is asked for directly and the rest go
    // along as fallbacks, in the order given.
    const QString first = candidates.takeFirst();
    options.fallbackStoragePaths = candidates;
    auto downloading = storage.downloadBytes(first, options);
    const std::optional<QByteArray> bytes = co_await downloading;
    if (!bytes)
        co_return false;
    // From here on a failure costs only this file: the exception becomes a false result and the
    // worker carries on with the rest.
    try {
        if (!QDir().mkpath(QFileInfo(*target).absolutePath()))
            throw std::runtime_error("could not create the folder");
        // The file is put in place before the blob is dealt with, so its content on disk does not
        // depend on the copy.
        AtomicFileWriter::replaceKeepingAttributes(*target, *bytes);
        // A file of exactly 10485760 bytes still gets its copy; one byte more and it is written to
        // disk only.
        if (bytes->size() <= maxBlobBytes) {
            auto hashing = ProjectCloudManifestHelper::contentHashForBytesAsync(*bytes);
            const QString hash = co_await hashing;
            if (!hash.isEmpty()) {
                // The path comes from the content hash, so an object found there stands for the
                // same bytes, and files with equal content share one blob.
                const QString blob = AppConstant::projectCloudBlobStoragePath(hash, projectId);
                auto probing = storage.getFileMetadata(blob);
                const std::optional<CloudStorageFileEntry> existing = co_await probing;
                if (!existing) {
                    // A failed upload is reported by the store; the file is written all the same.
                    auto uploading = storage.uploadBytes(*bytes, contentTypeForPath(path), blob);
                    co_await uploading;
                }
            }
        }
    } catch (...) {
        qWarning().noquote() << u"ProjectCloudSyncHelper._downloadPath("_s + path + u"): "_s +
                                    ErrorText::of(std::current_exception());
        co_return false;
    }
    co_return true;
}

QCoro::Task<int> ProjectCloudSyncHelper::downloadSnapshot(CRUDFirebaseStorage& storage, QString projectId,
                                                          QString folder, Progress progress)
{
    const QString temporaryRoot = m_temporaryRoot.isEmpty() ? QDir::tempPath() : m_temporaryRoot;
    // XXXXXX is replaced by random characters, so imports running side by side get separate
    // folders. The object lives in the coroutine frame and keeps the folder through the waits
    // below until the unpacking is done.
    QTemporaryDir temporary(temporaryRoot + u"/orvane_cloud_sync_XXXXXX"_s);
    if (!temporary.isValid())
        throw std::runtime_error("could not create a temporary folder: " + temporary.errorString().toStdString());
    const QString archive = temporary.filePath(AppConstant::projectSnapshotName);
    CloudDownloadOptions options;
    options.timeout = snapshotTimeout;
    options.maxBytes = snapshotMaxBytes;
    auto downloading = storage.downloadToFile(
        AppConstant::projectCloudSnapshotStoragePath(projectId), archive, options);
    const std::optional<qint64> size = co_await downloading;
    // A failed download is no exception here: the bootstrap reports 0 files with `usedSnapshot`
    // set.
    if (!size)
        co_return 0;
    progress(0.7, u"Extracting project files\u2026"_s);
    auto unpacking = ProjectCloudZipHelper::extractSnapshotZip(folder, archive, m_snapshotLimits);
    // An error in the outcome is thrown and the count is lost: a direct caller of
    // bootstrapFromLegacyStorage sees the exception, while importLegacyOntoDisk turns it into 0.
    const ProjectSnapshotZipOutcome outcome = co_await unpacking;
    // The temporary folder goes with `temporary`, whatever the outcome.
    if (outcome.error)
        throw std::runtime_error(outcome.error->toStdString());
    co_return outcome.written;
}
