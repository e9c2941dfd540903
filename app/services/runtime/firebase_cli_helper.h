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

#include "services/runtime/orvane_shell_environment_helper.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct FirebaseCliResult {
    int exitCode = 0;
    QString stdoutText;
    QString stderrText;
    // Each non-blank part, joined by one line feed.
    QString combinedOutput() const;
};

struct FirebaseInvocation {
    QString executable;
    QStringList arguments;
    bool operator==(const FirebaseInvocation&) const = default;
};

using FirebaseToolsVersion = std::array<int, 3>;

// What the runner needs of the rest of the program.
class FirebaseCliNeighbours {
public:
    virtual ~FirebaseCliNeighbours() = default;
    // The signed-in user's trimmed id; none when signed out.
    virtual std::optional<QString> currentOrvaneUid() const = 0;
    // A chunk of a run's output for the task-progress line.
    virtual void showProgressChunk(const QString& chunk) = 0;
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

    // Test support: the folders searched for an installed `firebase` before
    // PATH (default /opt/homebrew/bin and /usr/local/bin).
    static void setInstallFoldersForTesting(std::optional<QStringList> folders);

    FirebaseCliHelper() = delete;
};
