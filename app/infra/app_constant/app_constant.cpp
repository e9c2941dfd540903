/*
 * Turns settings and fixed names into web addresses, endpoint addresses and storage paths.
 * Addresses are built from AppSettings on each call, so a changed setting shows in the next call.
 * The project paths are plain string building on projectCloudStoragePrefix, apart from the hosting
 * release path, and they neither touch the store nor check that a project exists. Current and
 * legacy file paths describe the same file in two layouts, and projectCloudStoragePathCandidates
 * joins them.
 */
#include "infra/app_constant/app_constant.h"

#include "infra/settings/app_settings.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

QString setting(const char* key)
{
    return AppSettings::instance().value(QString::fromLatin1(key));
}

QString httpsAddress(const QString& host, const QString& path)
{
    // An empty host gives an empty result and not an address made of scheme and path only, so
    // callers can test for emptiness.
    return host.isEmpty() ? QString() : QStringLiteral("https://") + host + path;
}

QString normalisedRelative(const QString& relativePath)
{
    QString path = relativePath;
    // Paths from Windows use backslashes; with one separator the same file gets the same storage
    // path on every platform.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// The installer's download address in the file store; empty while the store's
// address is not known (never an address without a host).
QString installerUrl(const QString& objectName, const char* tokenKey)
{
    const QString objectPath = AppConstant::releasePublicFolder + QLatin1Char('/') + objectName;
    // Slashes are encoded too (as %2F), so the folder and object name travel as a single path
    // segment.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(objectPath));
    if (AppSettings::instance().usesEmbeddedBackend()) {
        // The embedded backend serves its files beside its endpoints:
        // "http://127.0.0.1:<port>/files/<encoded path>?token=<token>".
        static const QString namePart = QStringLiteral("/{name}");
        // The file address is derived from the endpoint template, so the template must end in
        // "/{name}" and have a host before it. With anything else, such as a query after the
        // placeholder, the result is empty.
        QString base = setting(SettingKey::endpointTemplate).trimmed();
        if (!base.endsWith(namePart) || QUrl(base.chopped(namePart.size())).host().isEmpty())
            return {};
        base.chop(namePart.size());
        return base + QStringLiteral("/files/") + encoded + QStringLiteral("?token=") + setting(tokenKey);
    }
    const QString host = setting(SettingKey::storageDownloadHost).trimmed();
    // The check comes after trimming, so a host setting of blanks counts as unknown as well.
    if (host.isEmpty())
        return {};
    return QStringLiteral("https://") + host + QStringLiteral("/v0/b/") + AppConstant::storageBucket() +
           QStringLiteral("/o/") + encoded + QStringLiteral("?alt=media&token=") + setting(tokenKey);
}

} // namespace

QString AppConstant::apiBaseUrl()
{
    return httpsAddress(setting(SettingKey::apiHost), QString());
}

QString AppConstant::termsOfUseUrl()
{
    return httpsAddress(setting(SettingKey::webHost), QStringLiteral("/terms-of-use"));
}

QString AppConstant::privacyPolicyUrl()
{
    return httpsAddress(setting(SettingKey::webHost), QStringLiteral("/privacy-policy"));
}

QString AppConstant::storageBucket()
{
    return setting(SettingKey::storageBucket);
}

QString AppConstant::googleOAuthClientId()
{
    return setting(SettingKey::googleOAuthClientId);
}

QString AppConstant::hostingBaseDomain()
{
    return setting(SettingKey::hostingBaseDomain);
}

QString AppConstant::hostingOriginHost()
{
    return setting(SettingKey::hostingOriginHost);
}

QString AppConstant::hostingCnameTarget()
{
    return setting(SettingKey::hostingCnameTarget);
}

QString AppConstant::aiTurnRunSecret()
{
    return AppSettings::instance().aiTurnRunSecret();
}

const QStringList& AppConstant::callableEndpointNames()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. callableEndpointUrl does not consult this list.
    static const QStringList names = {
        QStringLiteral("delete-project-remote"),
        QStringLiteral("send-verification-email"),
        QStringLiteral("send-welcome-email"),
        QStringLiteral("create-token-checkout"),
        QStringLiteral("create-deploy-store-checkout"),
        QStringLiteral("create-ai-subscription-checkout"),
        QStringLiteral("create-support-subscription-checkout"),
        QStringLiteral("begin-ai-turn"),
        QStringLiteral("report-ai-turn-usage"),
        QStringLiteral("settle-ai-turn"),
        QStringLiteral("recover-ai-turns"),
        QStringLiteral("publish-app-release"),
        QStringLiteral("cancel-subscription-renewal"),
        QStringLiteral("reactivate-subscription-renewal"),
        QStringLiteral("sync-orvane-subscriptions"),
        QStringLiteral("create-hosting-checkout"),
        QStringLiteral("publish-project-site"),
        QStringLiteral("rollback-project-site"),
        QStringLiteral("unpublish-project-site"),
        QStringLiteral("set-site-domain"),
        QStringLiteral("get-site-hosting-status"),
        QStringLiteral("transfer-owned-domain-out"),
        QStringLiteral("create-domain-checkout"),
        QStringLiteral("search-domains"),
        QStringLiteral("rotate-sales-referral-code"),
        QStringLiteral("apply-sales-referral-code"),
        QStringLiteral("list-sales-portfolio-members"),
        QStringLiteral("get-sales-team-reps"),
        QStringLiteral("promote-user-to-sales"),
        QStringLiteral("search-users-for-sales"),
        QStringLiteral("set-sales-rep-commission-percent"),
        QStringLiteral("get-sales-admin-overview"),
        QStringLiteral("promote-user-to-sales-manager"),
        QStringLiteral("admin-set-user-banned"),
        QStringLiteral("admin-set-user-token-balance"),
    };
    return names;
}

QString AppConstant::callableEndpointUrl(const QString& kebabName)
{
    // A template wins when one is set, and each "{name}" in it is replaced. Without one the name
    // becomes the start of the host, joined to the suffix setting by a hyphen. The name goes in
    // unescaped, so it must already be in kebab form.
    QString address = setting(SettingKey::endpointTemplate);
    if (!address.isEmpty())
        return address.replace(QStringLiteral("{name}"), kebabName);
    return QStringLiteral("https://") + kebabName + QLatin1Char('-') + setting(SettingKey::endpointHostSuffix);
}

QString AppConstant::projectDocumentPath(const QString& projectId)
{
    return projectsCollection + QLatin1Char('/') + projectId;
}

QString AppConstant::projectSubcollectionPath(const QString& projectId, const QString& name)
{
    return projectDocumentPath(projectId) + QLatin1Char('/') + name;
}

QStringList AppConstant::knownProjectSubcollectionNames()
{
    // A fixed list, not a query: a new project subcollection has to be added here by hand to be
    // known to callers.
    return {chatsCollection, pushHistoryCollection, gitRefsCollection, firebaseConfigCollection,
            editorPresenceCollection};
}

QString AppConstant::projectCloudStoragePrefix(const QString& projectId)
{
    return QStringLiteral("Projects/") + projectId;
}

QStringList AppConstant::projectStoragePrefixes(const QString& projectId)
{
    return {projectCloudStoragePrefix(projectId)};
}

QString AppConstant::projectCloudStoragePath(const QString& projectId, const QString& relativePath)
{
    // For project p1, "lib\main.cpp" becomes Projects/p1/lib/main.cpp. The relative path must not
    // start with a slash, or the result holds two in a row.
    return projectCloudStoragePrefix(projectId) + QLatin1Char('/') + normalisedRelative(relativePath);
}

QString AppConstant::projectCloudLegacyStoragePath(const QString& projectId, const QString& relativePath)
{
    // Separators are unified first, so backslashes are flattened as well: "lib\main.cpp" becomes
    // lib__main.cpp directly under the project's prefix.
    QString flat = normalisedRelative(relativePath);
    flat.replace(QLatin1Char('/'), QStringLiteral("__"));
    return projectCloudStoragePrefix(projectId) + QLatin1Char('/') + flat;
}

QStringList AppConstant::projectCloudStoragePathCandidates(const QString& projectId, const QString& relativePath)
{
    const QString current = projectCloudStoragePath(projectId, relativePath);
    const QString legacy = projectCloudLegacyStoragePath(projectId, relativePath);
    // A file at the top level has no slash to flatten, so both layouts give the same path and it
    // is listed once. Otherwise the current layout comes first, for callers that try the paths in
    // order.
    if (current == legacy)
        return {current};
    return {current, legacy};
}

// Undoes the flattening of projectCloudLegacyStoragePath: lib__main.cpp becomes lib/main.cpp. It
// expects the name without the project's prefix and a path whose own names hold no double
// underscore.
QString AppConstant::decodeCloudStoragePath(const QString& storedName)
{
    QString path = storedName;
    path.replace(QStringLiteral("__"), QStringLiteral("/"));
    return path;
}

QString AppConstant::projectCloudSnapshotStoragePath(const QString& projectId)
{
    return projectCloudStoragePrefix(projectId) + QLatin1Char('/') + projectSnapshotName;
}

// The blob name comes before the project id here, the reverse of the path functions above. Both
// are QString, so swapped arguments still compile.
QString AppConstant::projectCloudBlobStoragePath(const QString& blobName, const QString& projectId)
{
    return projectCloudStoragePrefix(projectId) + QStringLiteral("/blobs/") + blobName;
}

QString AppConstant::projectGitBundleBranchPrefix(const QString& branch, const QString& projectId)
{
    // Flattening keeps a branch to one folder level: feature/login is stored under feature__login.
    // The result has no slash at its end; projectGitBundleStoragePath adds it.
    QString encoded = branch;
    encoded.replace(QLatin1Char('/'), QStringLiteral("__"));
    return projectCloudStoragePrefix(projectId) + QStringLiteral("/git/bundles/") + encoded;
}

QString AppConstant::projectGitBundleStoragePath(const QString& branch, const QString& projectId,
                                                 const QString& bundleName)
{
    return projectGitBundleBranchPrefix(branch, projectId) + QLatin1Char('/') + bundleName + QStringLiteral(".bundle");
}

QString AppConstant::hostingReleaseZipPath(const QString& projectId, const QString& releaseId)
{
    // Starts from projectsCollection and not from projectCloudStoragePrefix, so a change to that
    // prefix does not move the release archives.
    return projectsCollection + QLatin1Char('/') + projectId + QStringLiteral("/hosting/releases/") + releaseId +
           QStringLiteral("/site.zip");
}

QString AppConstant::appDownloadMacUrl()
{
    return installerUrl(installerObjectMac, SettingKey::installerTokenMac);
}

QString AppConstant::appDownloadWindowsUrl()
{
    return installerUrl(installerObjectWindows, SettingKey::installerTokenWindows);
}

// The time allowed grows with the size between a floor of 180 and a ceiling of 900 seconds. 10 MiB
// works out at 57 and gets 180, 50 MiB gets 282, and 200 MiB works out at 1127 and gets 900. A
// size of zero or below, as for an unknown one, gets the floor.
AppConstant::seconds AppConstant::projectCloudUploadTimeoutForBytes(qint64 bytes)
{
    if (bytes < 1)
        return seconds(180);
    // The division is done in double and rounded up once at the end, so no part of a second is
    // lost before the clamp.
    const double raw = std::ceil(double(bytes) / 409600.0 * 2.2);
    return seconds(std::clamp<qint64>(qint64(raw), 180, 900));
}
