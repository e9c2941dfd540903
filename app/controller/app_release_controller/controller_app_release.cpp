/*
 * Builds installers, stores them in a shared library, exports them to disk and publishes releases,
 * as coroutines over the neighbours object that does the storage, database and endpoint work.
 * Generating, listing, exporting and publishing first ask canPublish() and answer with notAllowed
 * when it refuses. A desktop build flows into uploadLibraryInstaller(), which stores the file and
 * then its library document; publishing takes such entries by storage path or stages local files
 * first. Failures come back as text or an empty optional, and an upload that ends up with nothing
 * pointing at it is deleted again.
 */
#include "controller/app_release_controller/controller_app_release.h"

#include "infra/error/error_text.h"
#include "orvane/platform/coded_exception.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

namespace {

// An unset callback is skipped, so callers may pass none.
void report(const ReleaseProgressCallback& onProgress, double fraction, const QString& detail)
{
    if (onProgress)
        onProgress(fraction, detail);
}

// A fresh random id without braces, so it can stand in a storage path as well as name a library
// document.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// The neighbours must not be null: the methods dereference them unchecked.
ControllerAppRelease::ControllerAppRelease(std::shared_ptr<AppReleaseNeighbours> neighbours)
    : m_neighbours(std::move(neighbours))
{
}

// Reads the user anew on each call, so a sign-out or a role change counts from the next operation
// on. No user means no.
bool ControllerAppRelease::canPublish() const
{
    const std::optional<AppReleaseUser> user = m_neighbours->user();
    return user && (user->role == UserRole::admin || user->role == UserRole::superAdmin);
}

QCoro::Task<ControllerAppRelease::Generation> ControllerAppRelease::generateDesktopInstaller(
    ReleaseProgressCallback onProgress, QString repoPath, QString version)
{
    Generation result;
    if (!canPublish()) {
        result.error = notAllowed;
        co_return result;
    }
    // This copy lives in the coroutine's frame and keeps the neighbours alive across the
    // suspensions below.
    std::shared_ptr<AppReleaseNeighbours> neighbours = m_neighbours;
    try {
        QString releaseVersion = version.trimmed();
        // A given version wins; a blank one is read from the repository, and "unknown" stands in
        // when that gives none.
        if (releaseVersion.isEmpty())
            releaseVersion = neighbours->readVersion(repoPath).value_or(QStringLiteral("unknown"));
        // The build gets the first 82% of the bar: a build fraction of 0.5 is reported as 0.41,
        // and 1.0 as 0.82, just below the 0.86 at which the upload starts.
        auto building = neighbours->buildDesktopInstaller(
            [onProgress](double fraction, const QString& detail) { report(onProgress, fraction * 0.82, detail); },
            repoPath);
        const QString installer = co_await building;
        // Set before the upload, so a result whose upload failed still tells where the built file
        // is.
        result.installerPath = installer;
        report(onProgress, 0.86, QStringLiteral("Uploading to installer library…"));
        auto storing = uploadLibraryInstaller(QStringLiteral("mac"), installer, releaseVersion);
        result.artifact = co_await storing;
        if (!result.artifact) {
            // A warning, not an error: the build itself succeeded and only the library entry is
            // absent.
            result.warning = QStringLiteral("Installer built, but the library upload failed. Try Generate again.");
            co_return result;
        }
        report(onProgress, 1.0, QStringLiteral("Saved to installer library."));
    } catch (const AppReleaseBuildFailure& failure) {
        qWarning().noquote() << QStringLiteral("ControllerAppRelease._generateAndStoreInstaller: ") + failure.message();
        result.error = failure.message();
    } catch (const std::exception& failure) {
        qWarning().noquote() << QStringLiteral("ControllerAppRelease._generateAndStoreInstaller: ")
                                    + ErrorText::of(failure);
        result.error = ErrorText::of(failure);
    }
    co_return result;
}

// Progress is passed through unscaled, since no upload follows the build here. A build failure's
// message becomes the result's error.
QCoro::Task<ControllerAppRelease::Generation> ControllerAppRelease::generateWindowsInstaller(
    ReleaseProgressCallback onProgress, QString, QString)
{
    Generation result;
    if (!canPublish()) {
        result.error = notAllowed;
        co_return result;
    }
    try {
        auto building = AppReleaseBuildHelper::generateWindowsInstaller(onProgress);
        co_await building;
    } catch (const AppReleaseBuildFailure& failure) {
        result.error = failure.message();
    }
    co_return result;
}

// Gives the stored entry, or none when the path is no regular file, no user with a uid is signed
// in, or a storage step fails. The file goes up before its document is written, so a document
// never names a file that was not uploaded.
QCoro::Task<std::optional<AppReleaseLibraryArtifactModel>> ControllerAppRelease::uploadLibraryInstaller(
    QString platform, QString path, QString version)
{
    // Taken before the first suspension: the entry names whoever started the upload, even if the
    // account changes meanwhile.
    const std::optional<AppReleaseUser> user = m_neighbours->user();
    const QFileInfo file(path);
    if (!file.isFile() || !user || user->uid.trimmed().isEmpty())
        co_return std::nullopt;
    std::shared_ptr<AppReleaseNeighbours> neighbours = m_neighbours;
    AppReleaseLibraryArtifactModel entry;
    // The id comes first because the storage path is derived from it; the same id names the
    // document.
    entry.uid = newId();
    entry.platform = platform;
    entry.fileName = file.fileName();
    entry.storagePath = AppReleaseLibraryHelper::storagePath(entry.uid, entry.fileName, platform);
    entry.sizeBytes = file.size();
    entry.builtAt = QDateTime::currentDateTimeUtc();
    auto uploading = neighbours->uploadFile(path, platform == QLatin1String("mac") ? desktopContentType
                                                                                   : windowsContentType,
                                            entry.storagePath);
    if (!co_await uploading)
        co_return std::nullopt;
    entry.builtByUid = user->uid.trimmed();
    const QString name = user->displayName.trimmed();
    // A blank name becomes "Admin"; a longer one is cut, so 100 characters keep their first 79.
    entry.builtByDisplayName = name.isEmpty() ? QStringLiteral("Admin") : name.left(79);
    entry.version = version.trimmed().isEmpty() ? QStringLiteral("unknown") : version.trimmed();
    entry.hostLabel = QStringLiteral("linux");
    auto writing = neighbours->writeLibraryDocument(entry.uid, entry.toMap());
    if (!co_await writing) {
        // No entry points at it: the upload goes too.
        auto removing = neighbours->deleteFile(entry.storagePath);
        // The outcome of the deletion is not looked at; the caller gets none either way.
        co_await removing;
        co_return std::nullopt;
    }
    co_return entry;
}

QCoro::Task<ControllerAppRelease::Listing> ControllerAppRelease::listLibraryArtifacts(bool desktop)
{
    Listing listing;
    if (!canPublish()) {
        listing.error = notAllowed;
        co_return listing;
    }
    auto querying = m_neighbours->queryLibrary(desktop ? QStringLiteral("mac") : QStringLiteral("windows"));
    const std::optional<QList<QVariantMap>> documents = co_await querying;
    // No list means the query failed. An empty list is a success and gives an empty listing
    // without an error.
    if (!documents) {
        listing.error = QStringLiteral("Could not load installer library.");
        co_return listing;
    }
    for (const QVariantMap& document : *documents) {
        try {
            listing.artifacts.append(AppReleaseLibraryArtifactModel::fromMap(document));
        } catch (const std::invalid_argument&) {
            // An entry of the wrong shape is left out; the rest are listed.
        }
    }
    co_return listing;
}

// Gives none on success, otherwise the text to show.
QCoro::Task<std::optional<QString>> ControllerAppRelease::exportInstaller(
    std::optional<AppReleaseLibraryArtifactModel> entry, QString destination, QString localPath)
{
    if (!canPublish())
        co_return notAllowed;
    std::shared_ptr<AppReleaseNeighbours> neighbours = m_neighbours;
    try {
        QByteArray bytes;
        const QString local = localPath.trimmed();
        // A local file goes before the library entry. One that exists but cannot be opened ends
        // the export with its error; the library is tried only when the path is blank or not a
        // file.
        if (!local.isEmpty() && QFileInfo(local).isFile()) {
            QFile source(local);
            if (!source.open(QIODevice::ReadOnly))
                co_return source.errorString();
            bytes = source.readAll();
        } else if (const std::optional<QString> path = entry ? AppReleaseLibraryHelper::libraryStoragePath(*entry)
                                                             : std::nullopt) {
            auto downloading = neighbours->downloadBytes(*path);
            const std::optional<QByteArray> downloaded = co_await downloading;
            // An empty download counts as a failure, so no zero-byte installer is written from the
            // library.
            if (!downloaded || downloaded->isEmpty())
                co_return QStringLiteral("Could not download installer from the library.");
            bytes = *downloaded;
        } else {
            co_return QStringLiteral("No installer in the library to download.");
        }
        // The destination is replaced only once the whole file is written.
        QSaveFile file(destination);
        // The steps stop at the first that fails. After a short write commit() is not reached, and
        // QSaveFile discards its temporary file, leaving an existing destination as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            co_return file.errorString();
    } catch (const std::exception& failure) {
        qWarning().noquote() << QStringLiteral("ControllerAppRelease.exportInstaller: ")
                                    + ErrorText::of(failure);
        co_return ErrorText::of(failure);
    }
    co_return std::nullopt;
}

// Gives the storage path of the upload, or none on failure. The new id in the path keeps uploads
// apart: ".exe" for "windows" ends in "<id>/windows.exe".
QCoro::Task<std::optional<QString>> ControllerAppRelease::uploadStagingInstaller(QString extension, QString path,
                                                                                QString platform)
{
    if (!QFileInfo(path).isFile())
        co_return std::nullopt;
    const QString storagePath = AppReleaseLibraryHelper::stagingPrefix + QLatin1Char('/') + newId() + QLatin1Char('/')
        + platform + extension;
    auto uploading = m_neighbours->uploadFile(
        path, extension == QLatin1String(".exe") ? windowsContentType : desktopContentType, storagePath);
    if (!co_await uploading)
        co_return std::nullopt;
    co_return storagePath;
}

// Gives none once the release is published, otherwise the reason. Each platform's source is
// settled first, then the endpoint is called, then the config is reloaded.
QCoro::Task<std::optional<QString>> ControllerAppRelease::publishRelease(
    QString version, QString title, QString body, std::optional<AppReleaseLibraryArtifactModel> desktopEntry,
    std::optional<QString> desktopPath, std::optional<AppReleaseLibraryArtifactModel> windowsEntry,
    std::optional<QString> windowsPath, ReleaseProgressCallback onProgress)
{
    if (!canPublish())
        co_return notAllowed;
    std::shared_ptr<AppReleaseNeighbours> neighbours = m_neighbours;
    version = version.trimmed();
    title = title.trimmed();
    body = body.trimmed();
    if (version.isEmpty())
        co_return QStringLiteral("Version is required.");
    if (title.isEmpty())
        co_return QStringLiteral("Changelog title is required.");
    if (body.isEmpty())
        co_return QStringLiteral("Changelog body is required.");
    // A library entry with a storage path wins; without one, the platform falls back to its local
    // path below.
    std::optional<QString> desktopSource =
        desktopEntry ? AppReleaseLibraryHelper::libraryStoragePath(*desktopEntry) : std::nullopt;
    std::optional<QString> windowsSource =
        windowsEntry ? AppReleaseLibraryHelper::libraryStoragePath(*windowsEntry) : std::nullopt;
    // Holds only what this call uploads. Library files never enter it, so the clean-ups below
    // cannot delete them.
    QStringList staged;
    if (!desktopSource && desktopPath && !desktopPath->trimmed().isEmpty()) {
        report(onProgress, 0.1, QStringLiteral("Uploading desktop installer…"));
        auto staging = uploadStagingInstaller(QStringLiteral(".tar.gz"), desktopPath->trimmed(), QStringLiteral("mac"));
        desktopSource = co_await staging;
        if (!desktopSource)
            co_return QStringLiteral("Desktop installer upload failed.");
        staged << *desktopSource;
    }
    if (!windowsSource && windowsPath && !windowsPath->trimmed().isEmpty()) {
        report(onProgress, 0.35, QStringLiteral("Uploading Windows installer…"));
        auto staging = uploadStagingInstaller(QStringLiteral(".exe"), windowsPath->trimmed(), QStringLiteral("windows"));
        windowsSource = co_await staging;
        if (!windowsSource) {
            // The desktop file may be staged already; it goes too, since the release stops here.
            for (const QString& path : staged) {
                auto removing = neighbours->deleteFile(path);
                co_await removing;
            }
            co_return QStringLiteral("Windows installer upload failed.");
        }
        staged << *windowsSource;
    }
    // One platform is enough; only a release with neither is refused.
    if (!desktopSource && !windowsSource)
        co_return QStringLiteral("Choose a desktop or Windows installer from the library.");
    report(onProgress, 0.7, QStringLiteral("Publishing release…"));
    // Kept for after the try block: C++ allows no co_await inside a catch handler, and the
    // clean-up has to await its deletions.
    std::optional<QString> failure;
    try {
        auto publishing = neighbours->publish(version, title, body, desktopSource, windowsSource);
        const std::optional<QVariantMap> reply = co_await publishing;
        // An absent reply counts as a connection failure; a refusal by the endpoint arrives as an
        // exception instead.
        if (!reply)
            failure = QStringLiteral("Could not publish release. Check your connection and try again.");
    } catch (const orvane::platform::CodedException& error) {
        // The endpoint's refusal: its own message.
        const QString message = error.message().trimmed();
        qWarning().noquote() << QStringLiteral("ControllerAppRelease.publishRelease: ") + message;
        failure = message.isEmpty() ? QStringLiteral("Release publish failed.") : message;
    } catch (const std::exception& error) {
        const QString message = ErrorText::of(error);
        qWarning().noquote() << QStringLiteral("ControllerAppRelease.publishRelease: ") + message;
        failure = message;
    }
    if (failure) {
        // Nothing refers to what was staged for this release.
        for (const QString& path : staged) {
            auto removing = neighbours->deleteFile(path);
            co_await removing;
        }
        co_return failure;
    }
    report(onProgress, 0.95, QStringLiteral("Refreshing app config…"));
    // Reached only after a successful publish; the staged files stay, as the release was published
    // with their paths.
    auto reloading = neighbours->reloadConfig();
    co_await reloading;
    report(onProgress, 1.0, QStringLiteral("Release published."));
    co_return std::nullopt;
}
