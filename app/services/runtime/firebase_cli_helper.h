#pragma once
// FirebaseCliHelper: runs the outside tools that act on the user's own
// Firebase and Google Cloud projects (the Firebase command line, gcloud, dart,
// node) and keeps the Firebase tooling ready.
//
// The Firebase command line is an installed `firebase` when one is found, else
// the program's managed copy: the version pinned by the committed lockfile,
// installed with `npm ci --ignore-scripts` into "firebase-tools" of the
// runtimes root. Nothing is ever fetched "latest". Every run has a time limit
// after which the child and everything it started are killed. Before a
// Firebase run the signed-in user's active Google identity from the vault is
// written as the command line's credential file.

#include "services/firebase/firebase_cli_result.h"
#include "services/firebase/integration_identity_vault_helper.h"
#include "services/runtime/orvane_shell_environment_helper.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

struct FirebaseInvocation {
    QString executable;
    QStringList arguments;
    bool operator==(const FirebaseInvocation&) const = default;
};

using FirebaseToolsVersion = std::array<int, 3>;

enum class FirebaseCliAuthState { authenticated, needsReauth, notLoggedIn };

class FirebaseOAuthLoopbackCapture;
class OrvaneProcess;
struct IntegrationIdentityModel;

// One sign-in in progress. With a capture the browser brings the code back;
// without one the user types the code the CLI's own sign-in shows.
struct FirebaseLoginSession {
    std::shared_ptr<OrvaneProcess> process;
    QString authUrl;
    QString redirectUri;
    QString codeVerifier;
    std::shared_ptr<FirebaseOAuthLoopbackCapture> capture;
    bool finished = false;

    bool waitsForBrowser() const { return capture != nullptr; }
    QCoro::Task<bool> complete(QString code);
    void cancel();
};

// What the runner needs of the rest of the program.
class FirebaseCliNeighbours {
public:
    virtual ~FirebaseCliNeighbours() = default;
    // The signed-in user's trimmed id; none when signed out.
    virtual std::optional<QString> currentOrvaneUid() const = 0;
    // A chunk of a run's output for the task-progress line.
    virtual void showProgressChunk(const QString& chunk) = 0;
    // A new headline for the task-progress panel.
    virtual void showProgressMessage(const QString&) {}
};

struct FirebaseRunOptions {
    std::chrono::milliseconds timeout{300000};
    QString workingDirectory;
    bool reportProgress = false;
    std::optional<FirebaseToolsVersion> minimumToolsVersion;
    bool hydrateVault = true;
};

class FirebaseCliHelper {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{300000};
    static constexpr std::chrono::milliseconds versionProbeTimeout{15000};
    static constexpr std::chrono::milliseconds installedVersionTimeout{20000};
    static constexpr std::chrono::milliseconds loginListTimeout{15000};
    static constexpr std::chrono::milliseconds managedInstallTimeout{600000};
    static constexpr std::chrono::milliseconds flutterfireActivateTimeout{180000};
    static inline const QString markerFileName = QStringLiteral("firebase-tooling.ready");
    static inline const QString nodeRequiredText =
        QStringLiteral("Node.js is required for Firebase setup. Install Node.js from https://nodejs.org");
    static inline const QString cliInstallFailedText =
        QStringLiteral("Could not install Firebase CLI. Check your internet connection.");
    static inline const QString flutterfireInstallFailedText = QStringLiteral("Could not install FlutterFire CLI.");

    static void setNeighbours(std::shared_ptr<FirebaseCliNeighbours> neighbours);
    // The task-progress panel's headline (nothing without neighbours).
    static void showProgressMessage(const QString& message);
    static std::optional<QString> currentOrvaneUid();

    // Never throws for the tool's sake; only a failing vault hydration (a key
    // store error, an unknown home) fails the call before the tool runs.
    static QCoro::Task<FirebaseCliResult> runFirebase(QStringList args, FirebaseRunOptions options = {});
    static QCoro::Task<FirebaseCliResult> runCommand(QStringList args, QString executable,
                                                     std::chrono::milliseconds timeout,
                                                     std::optional<ProcessEnvironment> environment = std::nullopt,
                                                     QString workingDirectory = {}, bool reportProgress = false);
    static QCoro::Task<FirebaseInvocation> firebaseInvocation(QStringList args,
                                                              std::optional<FirebaseToolsVersion> minimum = std::nullopt);
    // Program first. A Node.js script (a "#!" line naming node) runs as the
    // resolved node with the script's link-resolved path.
    static QCoro::Task<QStringList> materializeCommandArgv(QString executable, QStringList args);
    static QCoro::Task<ProcessEnvironment> environment();
    // Marker text "managed" when no installed CLI is found.
    static QCoro::Task<QString> resolveFirebaseExecutable();
    static QCoro::Task<QString> resolveNpxExecutable();
    static QCoro::Task<QString> resolveNodeExecutable();
    static QCoro::Task<std::optional<QString>> resolveGcloudExecutable();
    static inline const QString managedMarker = QStringLiteral("managed");

    static std::optional<FirebaseToolsVersion> parseFirebaseToolsVersion(const QString& text);
    static bool firebaseToolsVersionAtLeast(const FirebaseToolsVersion& version, const FirebaseToolsVersion& minimum);

    // The managed copy: its folder, its command, and the version the
    // committed lockfile pins.
    static QString managedToolsRoot();
    static QString managedCliPath();
    static QString pinnedCliVersion();
    static QCoro::Task<bool> ensureManagedCliInstalled();

    static QString markerPath();
    static QCoro::Task<std::optional<QString>> installedVersion();
    static QCoro::Task<void> ensureToolingInstalled(std::function<void(double)> onProgress = {});
    static QCoro::Task<bool> ensureFirebaseCliAvailable();
    static QCoro::Task<bool> ensureFlutterfireCliAvailable();
    static QCoro::Task<bool> ensureGcloudAvailable(bool showProgress = true);
    static QCoro::Task<bool> isFirebaseCliReady();
    static QCoro::Task<bool> isToolingReady();
    static QCoro::Task<bool> needsSetup();
    static QCoro::Task<void> clearManagedTooling();
    static QCoro::Task<std::optional<QString>> probeCliVersion(QString executable,
                                                               std::optional<ProcessEnvironment> environment = std::nullopt);
    // Writes the marker (version, flutterfire, installedAt).
    static void writeMarker(const std::optional<QString>& version, bool flutterfire);
    // Whether the marker says the FlutterFire CLI is installed (false without a marker).
    static bool markerSaysFlutterfire();

    static QString stripTerminalEscapes(const QString& text);
    static QString friendlyCliError(const QString& text);
    static bool isAuthRelatedError(const QString& text);
    static bool isLoginRequiredError(const QString& text);
    static std::optional<QString> extractFirebaseDebugLogError(const QString& text);
    static QString readFirebaseDebugLog(const QString& folder);

    static QCoro::Task<std::optional<QString>> loggedInAccountEmail();
    static std::optional<QString> parseLoggedInAccountEmail(const QString& text);

    // Vault hydration: an empty vault takes the credential file's sign-in, and
    // the active identity's credential becomes the credential file.
    static QCoro::Task<void> hydrateVault(QString userId);

    // ---- Sign-in and the CLI's credential file ----
    static constexpr std::chrono::milliseconds cliUrlWait{45000};
    static constexpr std::chrono::milliseconds cliExitAfterCode{120000};
    static constexpr std::chrono::milliseconds tokenExchangeTimeout{30000};
    static constexpr std::chrono::milliseconds logoutTimeout{20000};
    static inline const QString alreadySignedInText = QStringLiteral("Already signed in to your Firebase account.");
    static inline const QString signInTooLongText = QStringLiteral("Firebase sign-in took too long. Tap “Try again”.");
    static const QStringList& loginScopes();

    static QCoro::Task<bool> prepareLoginTooling(std::function<void(QString)> onStatus = {});
    // The new active login; throws std::runtime_error with the user text.
    static QCoro::Task<std::shared_ptr<FirebaseLoginSession>> beginLogin(bool reauth = false);
    static QCoro::Task<bool> completeLogin(QString code, std::shared_ptr<FirebaseLoginSession> session);
    static QCoro::Task<void> cancelActiveLogin();
    static std::shared_ptr<FirebaseLoginSession> activeLogin();
    // Exchanges the code (with the session's PKCE verifier) and stores the tokens.
    static QCoro::Task<bool> completeRemoteLogin(QString code, QString redirectUri, QString codeVerifier);
    static QString authorizationUrl(const QString& redirectUri, const QString& state, const QString& codeChallenge,
                                    bool reauth);
    static QString pkceChallenge(const QString& verifier);

    static QCoro::Task<FirebaseCliAuthState> authState();
    static QCoro::Task<bool> isLoggedIn();
    static QCoro::Task<bool> hasStoredFirebaseCredentials();
    static FirebaseCliAuthState authStateFromProjectsListResult(const FirebaseCliResult& result);
    static QCoro::Task<void> logout();
    static void clearStoredCredentials();
    static nlohmann::ordered_json configstoreWithoutAuth(const nlohmann::ordered_json& object);
    static nlohmann::ordered_json configstoreWithPinnedActiveProject(const nlohmann::ordered_json& object,
                                                                     const QString& projectId, const QString& folder);
    static void pinActiveProjectForDirectory(const QString& projectId, const QString& folder);
    // Merges the sign-in into the credential file (keeping every other
    // member, dropping "session") and mirrors it into the vault.
    static QCoro::Task<void> writeFirebaseCredentials(QStringList scopes, nlohmann::ordered_json tokens,
                                                      nlohmann::ordered_json user);
    static nlohmann::ordered_json userFromIdToken(const std::optional<QString>& idToken);
    static std::optional<QString> extractAuthUrl(const QString& output);
    static QCoro::Task<QStringList> loginCommandArgv(bool reauth);
    static QCoro::Task<std::optional<QString>> resolveExpectExecutable();
    static QString loginExpectScript();
    // One argument vector as a POSIX shell command line, each word quoted.
    static QString shellQuoted(const QStringList& argv);

    // The vault side: a fresh sign-in from the credential file into the vault.
    static QCoro::Task<std::optional<IntegrationIdentityModel>> persistLoginToVault();
    static QCoro::Task<void> clearGoogleIdentities(QString userId);
    static QCoro::Task<bool> materializeActiveCredentials();

    // ---- Provisioning and deploy commands: in the project folder, with the
    // output on the task-progress panel ----
    static constexpr std::chrono::milliseconds functionsDeployTimeout{900000};
    static constexpr FirebaseToolsVersion authDeployMinimum{15, 6, 0};
    static QCoro::Task<FirebaseCliResult> createDefaultFirestoreDatabase(QString projectId, QString location,
                                                                         QString projectRoot);
    static QCoro::Task<FirebaseCliResult> createRealtimeDatabaseInstance(QString projectId, QString location,
                                                                         QString projectRoot);
    static QCoro::Task<FirebaseCliResult> deployFirestoreRules(QString projectId, QString projectRoot);
    static QCoro::Task<FirebaseCliResult> deployFirestoreIndexes(QString projectId, QString projectRoot);
    static QCoro::Task<FirebaseCliResult> deployDatabaseRules(QString projectId, QString projectRoot);
    static QCoro::Task<FirebaseCliResult> deployStorageRules(QString projectId, QString projectRoot);
    static QCoro::Task<FirebaseCliResult> deployFunctions(QString projectId, QString projectRoot);
    static QCoro::Task<FirebaseCliResult> deployRemoteConfig(QString projectId, QString projectRoot);
    static QCoro::Task<FirebaseCliResult> deployAuthProviders(QString projectId, QString projectRoot);

    // ---- FlutterFire ----
    static constexpr std::chrono::milliseconds flutterfireRunTimeout{480000};
    // The FlutterFire CLI version activated when none or an older one is there.
    static inline const QString flutterfireCliVersion = QStringLiteral("1.0.0");
    static QCoro::Task<FirebaseCliResult> configureFlutterfire(QString androidPackageName, QString firebaseProjectId,
                                                               QString iosBundleId, QStringList platforms,
                                                               QString projectRoot, std::optional<QString> webAppId,
                                                               std::optional<QString> windowsAppId);
    static QStringList configureFlutterfireArguments(const QString& androidPackageName, const QString& firebaseProjectId,
                                                     const QString& iosBundleId, const QStringList& platforms,
                                                     const std::optional<QString>& webAppId,
                                                     const std::optional<QString>& windowsAppId);
    static QCoro::Task<FirebaseCliResult> runFlutterfire(QStringList args, QString workingDirectory);
    static bool isDuplicateOAuthRedirectError(const QString& output);
    struct AppSummary {
        QString appId;
        QString displayName;
    };
    // Never fails: an empty list for every failure.
    static QCoro::Task<QList<AppSummary>> listApps(QString platform, QString firebaseProjectId);
    static QCoro::Task<std::optional<QString>> pickExistingWebAppId(QString firebaseProjectId, QStringList labels);
    static QCoro::Task<std::optional<QString>> pickExistingWindowsAppId(QString firebaseProjectId, QStringList labels);
    static std::optional<QString> pickBestFirebaseAppId(const QList<AppSummary>& apps, const QString& platform,
                                                        const QStringList& labels);
    static QString normalizeAppMatchLabel(const QString& text);
    static QCoro::Task<QString> resolveFlutterfireExecutable();
    static QCoro::Task<QString> resolveDartExecutable();
    static QCoro::Task<bool> canRunDart();
    // Activates the pinned FlutterFire CLI only when it is missing or older;
    // true when a recent enough one is there afterwards.
    static QCoro::Task<bool> ensureFlutterfireActivated();
    // The version `dart pub global list` names for flutterfire_cli.
    static std::optional<FirebaseToolsVersion> activatedFlutterfireVersion(const QString& globalList);

    // Test support: the folders searched for an installed `firebase` before
    // PATH (default /opt/homebrew/bin and /usr/local/bin).
    static void setInstallFoldersForTesting(std::optional<QStringList> folders);
    // Test support: the only paths where `expect` is looked for (no PATH
    // lookup); none: the usual places.
    static void setExpectCandidatesForTesting(std::optional<QStringList> paths);

    FirebaseCliHelper() = delete;
};
