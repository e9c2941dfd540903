#pragma once
// Keeps a project's packages in step with its manifest. A save of the root
// "pubspec.yaml" runs "flutter pub get" and a save of the root "package.json"
// runs "npm install", each once the manifest has been quiet for 2 seconds;
// every project and manifest kind waits on its own (key "pub|" or "npm|" and
// the root). It also carries out the palette's package commands. Every
// command writes its command line, output and outcome into the IDE terminal,
// and a successful one restarts the language servers that read the manifest.
//
// Invariants:
// - at most one automatic run per key is in progress; a save that falls due
//   while it runs queues one follow-up run (never more), which starts when it
//   ends;
// - "npm install" runs a project's own package scripts, so an automatic run for
//   a save the user did not make needs the project's consent for that exact
//   manifest (ProjectTrustStore); without it the user is asked
//   "Run npm install?" and nothing runs unless they agree;
// - a closed project's waiting timers and queued follow-ups are dropped;
// - a typed package name never becomes an option: one starting with "-" is
//   refused, and "--" ends the options before it.
//
// Explicit commands are not debounced and do not wait for automatic runs.
// UI thread only; the tools run as child processes.

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

// Who wrote the manifest.
enum class DependencyAssistWriter { user, agent };

// What the assist needs of the application.
class GetStorageHelper;

class DependencyAssistNeighbours {
public:
    virtual ~DependencyAssistNeighbours() = default;
    // One line into the IDE terminal (or the debug log without one).
    virtual void log(const QString& line) = 0;
    virtual QCoro::Task<void> restartServers(QStringList serverIds) = 0;
    // "Run npm install?" for the project at `root`: true to run, false not
    // to; none when the question could not be put (it is asked again later).
    virtual QCoro::Task<std::optional<bool>> confirmNpmInstall(QString root) = 0;
    // The program's local store, which keeps each project's answer.
    virtual GetStorageHelper& localStore() = 0;
};

class DependencyAssistHelper {
public:
    static constexpr std::chrono::milliseconds quietPeriod{2000};
    static constexpr std::chrono::milliseconds npmLimit{600000};
    // The trust store's kind for automatic installs of a project's manifest.
    static inline const QString npmInstallConsentKind = QStringLiteral("automaticNpmInstall");
    static inline const QString npmMissingMessage =
        QString::fromUtf8("npm is not available \xE2\x80\x94 install the Node.js runtime first.");

    // Installed once by the application; until then lines go to the debug log,
    // no server restarts and no automatic install of another's save runs.
    static void setNeighbours(std::shared_ptr<DependencyAssistNeighbours> neighbours);

    // A file of the project at `root` was written (its relative path).
    static void onProjectFileWritten(const QString& root, const QString& relativePath,
                                     DependencyAssistWriter writer = DependencyAssistWriter::user);
    // The project at `root` closed: its waiting runs and follow-ups go.
    static void cancelPending(const QString& root);

    static QCoro::Task<bool> runPubGet(QString root);
    static QCoro::Task<bool> runPubUpgrade(QString root);
    static QCoro::Task<bool> runPubAdd(QString root, QString package);
    static QCoro::Task<bool> runPubRemove(QString root, QString package);
    static QCoro::Task<bool> runNpmInstall(QString root, std::optional<QString> package = std::nullopt);
    static QCoro::Task<bool> runNpmUninstall(QString root, QString package);

    // Whether `package` may be handed to a tool as a package name.
    static bool isAcceptablePackageName(const QString& package);

    struct Testing {
        // Drops every timer, run mark and follow-up, and the neighbours.
        static void reset();
        static bool isWaiting(const QString& key);
        static bool isRunning(const QString& key);
        static bool hasFollowUp(const QString& key);
    };

    DependencyAssistHelper() = delete;
};
