#pragma once
// Deployment settings: values that differ between the embedded local backend and
// a configured cloud deployment (hosts, ids, tokens, secrets). Read once from
// settings.json in the application-config folder, then ORVANE_<KEY> environment
// variables override single keys (key "endpointTemplate" -> ORVANE_ENDPOINT_TEMPLATE).
// Defaults select the embedded local backend, so a fresh machine needs nothing.
// Secret values are never printed; describe() masks them.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace SettingKey {
// Which backend the interfaces talk to: "embedded" (default) or "cloud".
inline constexpr const char* backendMode = "backendMode";
inline constexpr const char* apiHost = "apiHost";                          // legacy HTTP API host
inline constexpr const char* webHost = "webHost";                          // terms and privacy pages
inline constexpr const char* storageBucket = "storageBucket";
inline constexpr const char* storageDownloadHost = "storageDownloadHost";
inline constexpr const char* endpointHostSuffix = "endpointHostSuffix";   // callable endpoint addresses
// Full address template of a callable endpoint: "{name}" is replaced by its kebab-case
// name. Empty means "https://{name}-" + endpointHostSuffix. The embedded backend sets it.
inline constexpr const char* endpointTemplate = "endpointTemplate";
inline constexpr const char* hostingBaseDomain = "hostingBaseDomain";
inline constexpr const char* hostingOriginHost = "hostingOriginHost";
inline constexpr const char* hostingCnameTarget = "hostingCnameTarget";
inline constexpr const char* googleOAuthClientId = "googleOAuthClientId";
inline constexpr const char* googleServerClientId = "googleServerClientId";
inline constexpr const char* installerTokenMac = "installerTokenMac";
inline constexpr const char* installerTokenWindows = "installerTokenWindows";
inline constexpr const char* aiTurnRunSecret = "aiTurnRunSecret";
inline constexpr const char* internetProbeHost = "internetProbeHost";
inline constexpr const char* networkTimeUrl = "networkTimeUrl";
// Where a cloud deployment checks that the computer is online: "host:port"
// addresses separated by commas, each tried with a TCP connection. The embedded
// backend checks its own endpoint address instead.
inline constexpr const char* connectivityProbeTargets = "connectivityProbeTargets";
inline constexpr const char* bundleIdentifier = "bundleIdentifier";
// The reverse-domain organisation prefix of generated projects (two labels):
// the project generator, the Android application id, the iOS bundle id and the
// Firebase app registration all start with it.
inline constexpr const char* projectOrganisationPrefix = "projectOrganisationPrefix";
// The cloud options the backend is initialised with (with storageBucket,
// googleOAuthClientId and bundleIdentifier). The API key is a secret.
inline constexpr const char* firebaseApiKey = "firebaseApiKey";
inline constexpr const char* firebaseAppId = "firebaseAppId";
inline constexpr const char* firebaseMessagingSenderId = "firebaseMessagingSenderId";
inline constexpr const char* firebaseProjectId = "firebaseProjectId";
// The Firebase project's storage bucket ("<project>.appspot.com"); empty: the
// project id's default bucket.
inline constexpr const char* firebaseStorageBucket = "firebaseStorageBucket";
// "host:port" of a local emulator that stands for the Firebase service (tests
// and local development). Also read from FIREBASE_AUTH_EMULATOR_HOST,
// FIRESTORE_EMULATOR_HOST and FIREBASE_STORAGE_EMULATOR_HOST, the names the
// Firebase tools set; the ORVANE_ names win over those.
inline constexpr const char* firebaseAuthEmulatorHost = "firebaseAuthEmulatorHost";
inline constexpr const char* firestoreEmulatorHost = "firestoreEmulatorHost";
inline constexpr const char* firebaseStorageEmulatorHost = "firebaseStorageEmulatorHost";
// The desktop OAuth client's secret that Google's token endpoint asks of an
// installed application (with googleOAuthClientId).
inline constexpr const char* googleOAuthClientSecret = "googleOAuthClientSecret";
// Google's authorization address of the Firebase command line's sign-in.
inline constexpr const char* firebaseCliOAuthAuthorizeUrl = "firebaseCliOAuthAuthorizeUrl";
// The Firebase console's address.
inline constexpr const char* firebaseConsoleUrl = "firebaseConsoleUrl";
inline constexpr const char* modelEndpointBaseUrl = "modelEndpointBaseUrl";
inline constexpr const char* modelName = "modelName";
inline constexpr const char* modelApiKey = "modelApiKey";
// Managed toolchain downloads. A found system tool serves when it reports at
// least the minimum version; a managed install downloads only from the
// configured https base address, and only an archive whose SHA-256 equals the
// pinned digest for this processor is unpacked.
inline constexpr const char* nodeMinimumVersion = "nodeMinimumVersion";
inline constexpr const char* nodeDownloadBaseUrl = "nodeDownloadBaseUrl";
inline constexpr const char* nodeArchiveSha256X64 = "nodeArchiveSha256X64";
inline constexpr const char* nodeArchiveSha256Arm64 = "nodeArchiveSha256Arm64";
inline constexpr const char* ripgrepMinimumVersion = "ripgrepMinimumVersion";
inline constexpr const char* ripgrepDownloadBaseUrl = "ripgrepDownloadBaseUrl";
inline constexpr const char* ripgrepArchiveSha256X64 = "ripgrepArchiveSha256X64";
inline constexpr const char* ripgrepArchiveSha256Arm64 = "ripgrepArchiveSha256Arm64";
// The Flutter release server (its release list and archives, https base
// address), the hosts the release list may send the archive download to
// (comma-separated), and pinned digests of the pinned version's archives (when
// set they must match, whatever the release list says).
inline constexpr const char* flutterReleasesBaseUrl = "flutterReleasesBaseUrl";
inline constexpr const char* flutterArchiveHosts = "flutterArchiveHosts";
inline constexpr const char* flutterArchiveSha256X64 = "flutterArchiveSha256X64";
inline constexpr const char* flutterArchiveSha256Arm64 = "flutterArchiveSha256Arm64";
// The folder of a Flutter SDK installed by the user (the one holding
// bin/flutter); it is tried before every other place. Empty: none.
inline constexpr const char* flutterSdkPath = "flutterSdkPath";
// Google's Android repository server and the command-line tools' pinned digest.
inline constexpr const char* androidRepositoryBaseUrl = "androidRepositoryBaseUrl";
inline constexpr const char* androidCmdlineToolsSha256 = "androidCmdlineToolsSha256";
// Google's Cloud SDK download server and the pinned digests of its archives.
inline constexpr const char* gcloudDownloadBaseUrl = "gcloudDownloadBaseUrl";
inline constexpr const char* gcloudArchiveSha256X64 = "gcloudArchiveSha256X64";
inline constexpr const char* gcloudArchiveSha256Arm64 = "gcloudArchiveSha256Arm64";
// "true": the program downloads no tool by itself (the runtimes' archives and
// packages, the Three.js tarball; npm installs of the managed runtimes use its
// cache only). "false" or empty (the default): it does, from the addresses
// README.md lists.
inline constexpr const char* offline = "offline";
// The npm registry that serves the Three.js tarball, and its pinned digest.
inline constexpr const char* threeRegistryBaseUrl = "threeRegistryBaseUrl";
inline constexpr const char* threeTarballSha256 = "threeTarballSha256";
// "true" lets `npm install` in a web preview's project run the install
// scripts of its packages; by default they do not run.
inline constexpr const char* previewNpmAllowScripts = "previewNpmAllowScripts";
// What the embedded backend grants each local account once, so AI turns run
// without a payment service: wallet tokens and days of AI access.
inline constexpr const char* devGrantTokens = "devGrantTokens";
inline constexpr const char* devGrantAiAccessDays = "devGrantAiAccessDays";
// "true": the embedded backend writes its sample back office around the first
// account, which becomes the store's super admin when it has no administrator
// (ORVANE_DEV_SAMPLE_ORGANISATION=true); off by default, as that role changes
// what the account may do everywhere.
inline constexpr const char* devSampleOrganisation = "devSampleOrganisation";
// A folder holding the agent sidecar's scripts to install from when the
// application's resources have none (a developer's own checkout).
inline constexpr const char* sidecarSourceDirectory = "sidecarSourceDirectory";
// A developer's folder that holds ".template_staging" (ready-made projects per
// type that new projects are copied from). Empty: no staged templates.
inline constexpr const char* templateStagingDirectory = "templateStagingDirectory";
// The embedded backend's folder (its document database and files). Empty: the
// "local_backend" folder in the application-data folder. A second installation
// on the same machine names the first's folder to share its accounts and
// projects (the database allows several processes at once).
inline constexpr const char* localBackendFolder = "localBackendFolder";
// Google's REST APIs on the user's own cloud project (base addresses, so a
// test can put a loopback server in their place) and the Firebase command
// line's OAuth client, whose refresh tokens only it may refresh.
inline constexpr const char* googleFirebaseStorageApi = "googleFirebaseStorageApi";
inline constexpr const char* googleCloudStorageApi = "googleCloudStorageApi";
inline constexpr const char* googleServiceUsageApi = "googleServiceUsageApi";
inline constexpr const char* googleResourceManagerApi = "googleResourceManagerApi";
inline constexpr const char* googleOAuthTokenUrl = "googleOAuthTokenUrl";
inline constexpr const char* googleFirestoreApi = "googleFirestoreApi";
inline constexpr const char* googleRealtimeDatabaseApi = "googleRealtimeDatabaseApi";
inline constexpr const char* googleComputeApi = "googleComputeApi";
inline constexpr const char* googleIdentityToolkitApi = "googleIdentityToolkitApi";
inline constexpr const char* googleStorageDownloadApi = "googleStorageDownloadApi";
inline constexpr const char* firebaseCliOAuthClientId = "firebaseCliOAuthClientId";
inline constexpr const char* firebaseCliOAuthClientSecret = "firebaseCliOAuthClientSecret";
} // namespace SettingKey

class AppSettings {
public:
    // The process-wide settings, loaded on first use.
    static AppSettings& instance();
    // Re-reads file and environment (tests, after changing ORVANE_HOME).
    static void reload();

    QString value(const QString& key) const;
    bool isSecret(const QString& key) const;
    bool usesEmbeddedBackend() const;
    // The offline setting as it applies: true only when it says "true".
    bool downloadsOffline() const;
    // True when backendMode is "cloud" and a Firebase project id is set: the
    // Firebase implementations of the backend interfaces are registered.
    bool usesFirebaseProject() const;

    // Overrides a value for the rest of the process (the embedded backend sets the
    // endpoint template once its server is listening; tests set values).
    void set(const QString& key, const QString& value);

    // Every key with its value, secrets masked; for diagnostics.
    QStringList describe() const;

    // The run secret of the agent's turns: the aiTurnRunSecret setting when it
    // is set, else this installation's own, made once (66 random letters and
    // digits) and kept owner-only in run_secret beside settings.json. No build
    // carries one. Empty only when that file can be neither read nor made.
    QString aiTurnRunSecret();

    static QString environmentName(const QString& key);
    // The settings file: settings.json in the application-config folder.
    static QString settingsFilePath();

private:
    AppSettings();
    void load();

    QHash<QString, QString> m_values;
};
