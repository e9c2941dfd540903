#pragma once
// Local extensions: folders holding a manifest "orvane.extension.json" whose
// commands join the command palette's registry. A command may leave a message
// for the user and run a script of its extension; the script's first line of
// output becomes the message, which the palette takes after the command.
//
// Where extensions come from, in order: the open project's
// ".orvane/extensions", then the application's own "extensions" folder. The
// process's working folder is never scanned.
//
// Invariants:
// - a script runs from a private copy of its extension's folder, made when
//   the command runs (FolderSnapshot: links inside are left out); what runs
//   is what was copied, whatever changes in the folder meanwhile;
// - a script of a project's extension runs only once the user trusted that
//   project's extension for the script and every file of the copy
//   (ProjectTrustStore, kind localExtension): a change to any file of the
//   folder, the manifest included, asks again. Until then, and after a
//   refusal, it does not run. Files outside the folder are not covered;
// - a script path resolves inside its extension's folder (links followed),
//   else it does not run;
// - a script runs in the sandbox of the agent's commands
//   (OrvaneExtensionSandbox: the open project writable, its own folder the
//   read-only copy, the user's home, the program's folders and the network
//   out of reach), else under the command reaper; with its input closed,
//   without the program's secrets in its environment, for at most
//   scriptLimit (then it is stopped with everything it started, in whatever
//   group or session), and at most outputLimit bytes of its output are kept;
// - reloads run one after another, each unregistering what the one before
//   registered, so each command is registered once.
// UI thread only.

#include "infra/async/serial_queue.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

struct OrvaneExtensionCommandContribution {
    QString id;
    QString title;
    std::optional<QString> category;
    std::optional<QString> message;
    std::optional<QString> script;

    static OrvaneExtensionCommandContribution fromJson(const nlohmann::ordered_json& object);
};

struct OrvaneExtensionThemeContribution {
    QString id;
    QString label;
    QString path;

    static OrvaneExtensionThemeContribution fromJson(const nlohmann::ordered_json& object);
};

struct OrvaneExtensionContributes {
    QList<OrvaneExtensionCommandContribution> commands;
    QList<OrvaneExtensionThemeContribution> themes;

    // Anything but an object gives no contributions.
    static OrvaneExtensionContributes fromJson(const nlohmann::ordered_json& value);
};

struct OrvaneExtensionManifest {
    QString id;
    QString name;
    // The extension's folder.
    QString path;
    QStringList activationEvents;
    OrvaneExtensionContributes contributes;
    // The open project's folder when the extension is the project's (its
    // scripts need the user's trust); none for the application's own.
    std::optional<QString> projectRoot;

    // Every value read as its text form (a number 7 reads "7"); missing texts
    // are empty, a missing name is the id.
    static OrvaneExtensionManifest fromJson(const nlohmann::ordered_json& object, const QString& folder);
};

// The question whether a project's extension may run a script, and what a
// yes covers.
struct OrvaneExtensionScriptQuestion {
    OrvaneExtensionManifest extension;
    QString commandTitle;
    // Relative to the extension's folder.
    QString script;
    // The extension's folder, relative to the project, and how many files
    // of it the answer covers (all of them).
    QString folder;
    int files = 0;
    // The script runs in the sandbox; else under the reaper, without one.
    bool sandboxed = false;
};

// What the host asks of the application.
class OrvaneExtensionHostNeighbours {
public:
    virtual ~OrvaneExtensionHostNeighbours() = default;
    // May the project's extension run the script? None when the question
    // could not be put (it is asked again next time).
    virtual QCoro::Task<std::optional<bool>> confirmProjectScript(OrvaneExtensionScriptQuestion question) = 0;
};

struct FolderSnapshotEntry;
class GetStorageHelper;
class IdeCommandRegistry;

class OrvaneExtensionHost {
public:
    static inline const QString manifestFileName = QStringLiteral("orvane.extension.json");
    static inline const QString projectExtensionsFolder = QStringLiteral(".orvane/extensions");
    static inline const QString projectOpenedEvent = QStringLiteral("onProject:opened");
    // The trust store's kind for the scripts of a project's extensions.
    static inline const QString trustKind = QStringLiteral("localExtension");
    static constexpr std::chrono::milliseconds scriptLimit{120000};
    static constexpr qint64 outputLimit = 1024 * 1024;
    static constexpr qint64 manifestLimit = 1024 * 1024;
    // The most an extension's folder may hold to be copied and run.
    static constexpr int folderEntryLimit = 4096;
    static constexpr qint64 folderByteLimit = 32LL * 1024 * 1024;

    // Registers the extensions' commands in `registry`, which outlives the
    // host; the host takes them out again when it goes. A project script's
    // consent is kept in `storage`, the program's local store.
    OrvaneExtensionHost(IdeCommandRegistry& registry, GetStorageHelper& storage);
    ~OrvaneExtensionHost();
    OrvaneExtensionHost(const OrvaneExtensionHost&) = delete;
    OrvaneExtensionHost& operator=(const OrvaneExtensionHost&) = delete;

    // Installed once by the application; without it no project script runs.
    void setNeighbours(std::shared_ptr<OrvaneExtensionHostNeighbours> neighbours);

    // Unregisters the loaded extensions' commands, drops them, scans the
    // folders and registers what they hold. A project counts as open when a
    // root is given at all, even a blank one. Waits for a reload in progress.
    QCoro::Task<void> reload(std::optional<QString> projectRoot);
    // The pending message, taken once.
    std::optional<QString> consumeLastUserMessage();

    const QList<OrvaneExtensionManifest>& extensions() const { return m_extensions; }

    // The trust store's digest for a project script: the script's relative
    // path and every entry of its extension's folder (path, kind, whether it
    // may run, bytes).
    static QString trustDigest(const QString& script, const QList<FolderSnapshotEntry>& entries);

    struct Testing {
        // The application's own extensions folder; none restores the real one.
        static void setApplicationFolder(std::optional<QString> folder);
    };

private:
    QCoro::Task<void> reloadNow(std::optional<QString> projectRoot);
    void scanRoot(const QString& folder, const std::optional<QString>& projectRoot, bool projectOpen);
    void registerCommands(const OrvaneExtensionManifest& extension);
    QCoro::Task<void> execute(OrvaneExtensionCommandContribution command, QString fullId,
                              OrvaneExtensionManifest extension);
    QCoro::Task<void> runScript(QString script, QString fullId, OrvaneExtensionManifest extension, QString title);
    QCoro::Task<bool> trusted(OrvaneExtensionScriptQuestion question, QString digest);

    IdeCommandRegistry& m_registry;
    GetStorageHelper& m_storage;
    std::shared_ptr<OrvaneExtensionHostNeighbours> m_neighbours;
    QList<OrvaneExtensionManifest> m_extensions;
    std::optional<QString> m_message;
    // The open project of the last reload, writable for the scripts.
    std::optional<QString> m_projectRoot;
    SerialQueue m_reloads;
};
