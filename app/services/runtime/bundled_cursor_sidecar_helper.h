#pragma once
// Installs the agent sidecar program into its managed folder below the
// runtimes root, with its production dependencies from the committed lockfile,
// and tells from disk alone whether a (re)install is needed. Holds nothing in
// memory: every answer is read from disk on each call. The version marker is
// written last, so an install that fails or is cancelled at any step leaves
// needsSetup true and the next call installs again.

#include "services/runtime/managed_tool_installer.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class BundledCursorSidecarHelper {
public:
    // The version a healthy sidecar reports: the "version" of sidecar/package.json,
    // read when the build is configured.
    static const QString expectedVersion;
    // The oldest Node.js the sidecar runs on (AbortSignal.any came in 20.3.0);
    // the engines field of its package.json says the same.
    static inline const QString minimumNodeVersion = QStringLiteral("20.3.0");
    static constexpr std::chrono::milliseconds installLimit{600000};
    static inline const QString markerName = QStringLiteral(".orvane-sidecar-version");
    // The SHA-256 of the source files an install copied, so changed sources
    // are installed again even when the version stays the same.
    static inline const QString sourcesDigestName = QStringLiteral(".orvane-sidecar-sources-sha256");
    static inline const QString serverScriptName = QStringLiteral("grpc_server.mjs");

    // The scripts a complete install has in the managed root.
    static const QStringList& requiredFiles();

    // "cursor-sidecar" in the runtimes root, created when missing.
    static QString managedRoot();
    static QString serverScriptPath();

    static QCoro::Task<bool> needsSetup();
    // The embedded version of the installed server when there is one, else the marker.
    static QCoro::Task<std::optional<QString>> installedVersion();
    // The "version" of the package.json beside the given server script; none
    // when either is absent or unreadable.
    static std::optional<QString> readEmbeddedServerVersion(const QString& serverScript);
    // The application's resources first; then the folder the setting
    // sidecarSourceDirectory names; then, in developer builds only, the
    // sidecar folder of the source tree the program was built from.
    static std::optional<QString> resolveSourceDirectory();

    // Node.js first (every call), then the sidecar when needsSetup says so.
    // Installs never overlap within the process. Fails with the user's text.
    static QCoro::Task<void> ensureInstalled(RuntimeProgressCallback onProgress = {},
                                             std::shared_ptr<RuntimeInstallCancelToken> cancelToken = nullptr);
    static QCoro::Task<void> clearManagedRuntime();

    // Test support: the developer-build source folder (none: no such folder).
    static void setDeveloperSourceForTesting(std::optional<std::optional<QString>> path);

    BundledCursorSidecarHelper() = delete;
};
