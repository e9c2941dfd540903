#pragma once
// The language servers on this machine: how each server of the registry is
// started (the managed SDK's `dart`, or a Node.js of the configured minimum
// running a script of the private install), and that install itself, the
// four Node.js-based server packages under the runtimes root.
//
// The packages come pinned from the committed lockfile (app resources
// "langservers"), installed with `npm ci --ignore-scripts`; installs run one
// at a time, a queued one finds the work done. No resolver throws: a failure
// answers none or no.

#include "services/lsp/lsp_server_launch.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

struct LspServerConfig;

class LanguageServerToolingHelper {
public:
    static constexpr std::chrono::seconds installLimit{240};
    static const QString markerName; // ".orvane-langservers-v2"

    // The server ids of the private install, in the order it is checked.
    static const QStringList& scriptServerIds();
    // The entry script of a server id, relative to the install root; empty for an unknown id.
    static QString entryScript(const QString& serverId);

    // The runtimes root's "langservers" folder (not created). Throws
    // FileSystemException when the runtimes root cannot be made.
    static QString installRoot();
    static QCoro::Task<std::optional<QString>> serverEntryPath(QString serverId);
    // The marker and all five entry scripts are there.
    static QCoro::Task<bool> isInstalled();
    // Installs the packages when isInstalled says no; yes when all five
    // entry scripts are there afterwards. An npm failure writes no marker.
    static QCoro::Task<bool> installIfNeeded();

    // How to start the server on this machine now; none when it cannot be.
    static QCoro::Task<std::optional<LspServerLaunch>> resolveLaunch(LspServerConfig server);
    static QCoro::Task<std::optional<LspServerLaunch>> resolveDartLaunch();
    static QCoro::Task<std::optional<LspServerLaunch>> resolveNodeServerLaunch(QString serverId);

    LanguageServerToolingHelper() = delete;
};
