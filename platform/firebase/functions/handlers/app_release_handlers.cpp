/*
 * Publishes a new application version for macOS, Windows or both through one callable. A call is
 * checked first: a signed-in caller, an admin role read from the caller's user document, the
 * texts, then the installer paths. After that the installers are read, the changelog entry is
 * stored and, last, the remote configuration file is rewritten, so a failure in an earlier step
 * leaves the configuration as it was. Refusals and failures leave the coroutine as a thrown
 * CallableError.
 */
#include "firebase/functions/handlers/app_release_handlers.h"

#include "firebase/functions/callable_endpoint_server.h"
#include "firebase/functions/callable_error.h"
#include "firebase/remote_config/local_remote_config.h"

#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/file_store.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

namespace orvane::platform::firebase {

namespace {

// The limit passed to getData, 2 GiB. The leading 2LL makes the whole product 64-bit; as plain int
// it would overflow.
constexpr qint64 maxInstallerBytes = 2LL * 1024 * 1024 * 1024;

CallableError invalid(const QString& message)
{
    return CallableError(QStringLiteral("INVALID_ARGUMENT"), message);
}

// Any ".." refuses the path, even inside a name such as "a..b.dmg", because it could lead out of
// the two folders. The prefixes are case-sensitive and end in a slash, so "AppReleases/library2/x"
// does not match.
bool isAllowedInstallerPath(QString path)
{
    path = path.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty() || path.contains(QLatin1String("..")))
        return false;
    return path.startsWith(QLatin1String("AppReleases/staging/")) || path.startsWith(QLatin1String("AppReleases/library/"));
}

struct PublishedInstaller {
    QString url;
    QString sha256;
    qint64 size = 0;
};

// Loads the whole installer into memory, since digest and size are taken from the bytes
// themselves. An empty file counts as not found. The context is held by reference, so the caller
// must keep it alive until the task ends; publishAppRelease does so by awaiting it.
QCoro::Task<PublishedInstaller> readInstaller(const EndpointContext& context, QString path)
{
    auto reading = context.serviceFiles->getData(path, maxInstallerBytes);
    FileStoreResult<QByteArray> bytes = co_await reading;
    if (!bytes.ok() || bytes.value().isEmpty())
        throw invalid(QStringLiteral("Installer not found at ") + path + QStringLiteral("."));
    auto addressing = context.serviceFiles->getDownloadUrl(path);
    FileStoreResult<QString> url = co_await addressing;
    if (!url.ok())
        throw CallableError(QStringLiteral("UNAVAILABLE"), QStringLiteral("Could not give the installer an address."));
    co_return PublishedInstaller{url.value(),
                                 QString::fromLatin1(QCryptographicHash::hash(bytes.value(), QCryptographicHash::Sha256)
                                                         .toHex()),
                                 qint64(bytes.value().size())};
}

// Sets `values` in the configuration file, keeping every other key.
void writeRemoteConfig(const QString& filePath, const QVariantMap& values)
{
    // With no file yet, the object stays empty here and the result holds just `values`.
    QJsonObject object;
    QFile current(filePath);
    if (current.open(QIODevice::ReadOnly)) {
        const QJsonDocument document = QJsonDocument::fromJson(current.readAll());
        if (document.isObject())
            object = document.object();
        current.close();
    }
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    // QSaveFile writes to a temporary file and replaces the old one in commit(), so readers do not
    // meet a half-written configuration and a failed write leaves the old file in place.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson()) < 0 || !file.commit())
        throw CallableError(QStringLiteral("UNAVAILABLE"), QStringLiteral("Could not update the remote configuration."));
}

// The parameters are taken by value because the coroutine can outlive the handler call that starts
// it, and references could dangle after the first suspension.
QCoro::Task<QVariant> publishAppRelease(EndpointContext context, std::shared_ptr<LocalRemoteConfig> remoteConfig,
                                        CallableCall call)
{
    const QString caller = requireCaller(call, QStringLiteral("Sign in first."));
    auto reading = context.serviceStore->getDocument(documentPathOf(QStringLiteral("Users"), caller));
    const StoreResult<DocumentSnapshot> user = co_await reading;
    if (!user)
        throw storeFailure("publishAppRelease", user.error());
    // Lower-casing lets a stored "superAdmin" match "superadmin". A missing role becomes an empty
    // text and is denied.
    const QString role = user.value().data.value(QStringLiteral("userRole")).toString().trimmed().toLower();
    if (role != QLatin1String("admin") && role != QLatin1String("superadmin"))
        throw CallableError(QStringLiteral("PERMISSION_DENIED"),
                            QStringLiteral("Only admin accounts can publish app releases."));

    const QString version = textArgument(call.data, "version").trimmed();
    const QString title = textArgument(call.data, "changelogTitle").trimmed();
    const QString body = textArgument(call.data, "changelogBody").trimmed();
    if (version.isEmpty())
        throw invalid(QStringLiteral("Version is required."));
    if (title.isEmpty())
        throw invalid(QStringLiteral("Changelog title is required."));
    if (body.isEmpty())
        throw invalid(QStringLiteral("Changelog body is required."));
    const QString macPath = textArgument(call.data, "macStoragePath").trimmed();
    const QString windowsPath = textArgument(call.data, "windowsStoragePath").trimmed();
    if (macPath.isEmpty() && windowsPath.isEmpty())
        throw invalid(QStringLiteral("Choose a macOS or Windows installer from the library."));
    // Both paths are checked before either is read, so a bad Windows path stops the call before
    // the macOS installer is loaded.
    for (const QString& path : {macPath, windowsPath})
        if (!path.isEmpty() && !isAllowedInstallerPath(path))
            throw invalid(QStringLiteral("Installer path is not allowed."));

    // Gets keys just for the platforms named in the call; the other platform's keys stay as they
    // are in the file.
    QVariantMap values;
    if (!macPath.isEmpty()) {
        auto publishing = readInstaller(context, macPath);
        const PublishedInstaller mac = co_await publishing;
        values.insert(QStringLiteral("appVersionMacOS"), version);
        values.insert(QStringLiteral("appDownloadUrlMacOS"), mac.url);
        values.insert(QStringLiteral("appDownloadSha256MacOS"), mac.sha256);
        values.insert(QStringLiteral("appDownloadSizeMacOS"), mac.size);
    }
    if (!windowsPath.isEmpty()) {
        auto publishing = readInstaller(context, windowsPath);
        const PublishedInstaller windows = co_await publishing;
        values.insert(QStringLiteral("appVersionWindows"), version);
        values.insert(QStringLiteral("appDownloadUrlWindows"), windows.url);
    }

    const QString entryId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto writing = context.serviceStore->setDocument(
        documentPathOf(QStringLiteral("Product/roadmap/changelog"), entryId),
        {{QStringLiteral("title"), title},
         {QStringLiteral("body"), body},
         {QStringLiteral("kind"), QStringLiteral("feature")},
         {QStringLiteral("version"), version},
         {QStringLiteral("authorUid"), caller},
         {QStringLiteral("publishedAt"), context.now()}});
    const StoreResult<void> written = co_await writing;
    if (!written)
        throw storeFailure("publishAppRelease", written.error());

    // Waits until the installers are read and the changelog entry is stored, as this step
    // announces the version. checkForUpdates() comes after the write so that it meets the new
    // file.
    writeRemoteConfig(remoteConfig->filePath(), values);
    remoteConfig->checkForUpdates();
    co_return QVariantMap{{QStringLiteral("version"), version}};
}

} // namespace

void installAppReleaseHandlers(CallableEndpointServer& server, const EndpointContext& context,
                               std::shared_ptr<LocalRemoteConfig> remoteConfig)
{
    server.setHandler(QStringLiteral("publish-app-release"), [context, remoteConfig](CallableCall call) {
        return publishAppRelease(context, remoteConfig, std::move(call));
    });
}

} // namespace orvane::platform::firebase
