/*
 * Turns the store's listing of a project's folder into file models, in path order because the
 * listing is a QMap. Each entry passes a name filter first; only the two root manifests are then
 * downloaded, one at a time, and other files keep their content unset. The store is one
 * process-wide pointer, so setStorage has to run before sourceFiles can give anything.
 */
#include "services/project/project_cloud_files.h"

#include "infra/app_constant/app_constant.h"
#include "remote/firebase/crud_firebase_storage/crud_firebase_storage.h"
#include "services/project/project_disk_sync_helper.h"

namespace {

// Both the key and the object path are tested, so "assets/snapshot.zip" is dropped too when its
// object path ends in "/snapshot.zip".
bool isProjectFile(const QString& relativePath, const CloudStorageFileEntry& entry)
{
    if (relativePath == QLatin1String("snapshot.zip") || entry.storagePath.endsWith(QLatin1String("/snapshot.zip")))
        return false;
    if (relativePath.startsWith(QLatin1String("git/")) || entry.storagePath.contains(QLatin1String("/git/")))
        return false;
    return ProjectDiskSyncHelper::shouldIncludeInCloudSync(relativePath);
}

// The manifests whose package name the folder check compares with the disk's.
bool isManifest(const QString& relativePath)
{
    return relativePath == QLatin1String("pubspec.yaml") || relativePath == QLatin1String("package.json");
}

} // namespace

namespace ProjectCloudFiles {

namespace {

CRUDFirebaseStorage* givenStorage = nullptr;

} // namespace

void setStorage(CRUDFirebaseStorage* storage)
{
    givenStorage = storage;
}

QCoro::Task<QList<FileModel>> sourceFiles(QString projectId)
{
    if (!givenStorage)
        co_return QList<FileModel>();
    // Bound before the first wait: a later setStorage does not redirect a listing that is already
    // running.
    CRUDFirebaseStorage& storage = *givenStorage;
    auto listing = storage.listProjectFiles(AppConstant::projectCloudStoragePrefix(projectId));
    const QMap<QString, CloudStorageFileEntry> listed = co_await listing;
    QList<FileModel> files;
    for (auto entry = listed.cbegin(); entry != listed.cend(); ++entry) {
        if (!isProjectFile(entry.key(), entry.value()))
            continue;
        FileModel file;
        // replace() edits in place, hence the copy of the key: "lib/main.dart" becomes
        // "lib__main.dart".
        file.uid = QString(entry.key()).replace(QLatin1Char('/'), QStringLiteral("__"));
        file.projectId = projectId;
        file.path = entry.key();
        if (isManifest(file.path)) {
            auto reading = storage.downloadBytes(entry.value().storagePath);
            const std::optional<QByteArray> bytes = co_await reading;
            // A manifest that cannot be read is left out: the check then
            // compares the disk's package name with the project's name.
            if (!bytes)
                continue;
            file.content = QString::fromUtf8(*bytes);
        }
        files.append(file);
    }
    co_return files;
}

} // namespace ProjectCloudFiles
