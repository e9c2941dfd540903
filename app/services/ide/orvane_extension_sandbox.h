#pragma once
// Where an extension's script runs: in the sandbox the agent's commands run
// in (bubblewrap, with the arguments the sidecar gives its commands), else
// under the program's command reaper.
//
// In the sandbox the system is read-only, the open project writable but for
// its ".git", /tmp private, the program's folders and the user's home
// hidden, there is no network, and a new PID namespace ends everything the
// script started when the script ends or is stopped. The extension's folder
// is the private copy the host checked, shown read-only at the folder's own
// path, so the script runs the bytes that were checked, from where it
// expects to be. Every tmpfs holds at most ORVANE_AGENT_TMPFS_BYTES and no
// file written grows past ORVANE_AGENT_FILE_BYTES, as for the agent's
// commands.
//
// Without bubblewrap the reaper (a child subreaper) runs the script from
// the copy, in the copy; when the script ends or is stopped the reaper ends
// whatever it left running, in whatever group or session. Without either,
// no script runs.

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

struct OrvaneExtensionSandboxLayout {
    // The extension's folder (canonical), where the copy is shown.
    QString extensionFolder;
    // The private copy of that folder.
    QString copy;
    // The open project's folder, writable in the sandbox; none: nothing is.
    std::optional<QString> project;
    // Folders the script must not see (the program's own and the user's home).
    QStringList hidden;
    qint64 tmpfsBytes = 0; // 0: tmpfs sized as the kernel sizes them
    qint64 fileBytes = 0;
};

struct OrvaneExtensionLaunch {
    QString program;
    QStringList arguments;
    QString workingDirectory;
    bool sandboxed = false; // in bubblewrap; else under the reaper
    // Set: the script cannot run (neither bubblewrap nor the reaper can), and why.
    std::optional<QString> refusal;
};

namespace OrvaneExtensionSandbox {

inline const QString bubblewrapVariable = QStringLiteral("ORVANE_AGENT_BWRAP");
inline const QString tmpfsBytesVariable = QStringLiteral("ORVANE_AGENT_TMPFS_BYTES");
inline const QString fileBytesVariable = QStringLiteral("ORVANE_AGENT_FILE_BYTES");
inline constexpr qint64 defaultTmpfsBytes = 512LL * 1024 * 1024;
inline constexpr qint64 defaultFileBytes = 1024LL * 1024 * 1024;

struct Availability {
    bool available = false;
    bool sized = false; // bubblewrap sizes a tmpfs (--size)
    QString reason;     // why it cannot run
};

// Whether bubblewrap (ORVANE_AGENT_BWRAP, else "bwrap" on the search path)
// runs here; tried once for each program named.
QCoro::Task<Availability> availability();

// The layout for `extensionFolder` shown from `copy`, with the project
// writable, the folders the agent's commands never see hidden and the byte
// budget of the environment.
OrvaneExtensionSandboxLayout layoutFor(QString extensionFolder, QString copy, std::optional<QString> project);

// bubblewrap's arguments that run `command` in the extension's folder.
// The root folder and the project are never hidden.
QStringList sandboxArguments(const OrvaneExtensionSandboxLayout& layout, bool sized, const QStringList& command);

// How to run the script at `script` (relative to the extension's folder),
// through `sh` when `shell`.
QCoro::Task<OrvaneExtensionLaunch> launch(OrvaneExtensionSandboxLayout layout, QString script, bool shell);

} // namespace OrvaneExtensionSandbox
