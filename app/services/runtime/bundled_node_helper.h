#pragma once
// Finds a Node.js the system may use, or installs a managed copy below the
// runtimes root, and hands out node, npm and npx with an environment in which
// they run. The minimum accepted version is a setting (a system node of that
// version serves); a managed install always brings AppConstant::nodeVersion.

#include "services/runtime/managed_tool_installer.h"
#include "services/runtime/orvane_shell_environment_helper.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class BundledNodeHelper {
public:
    static constexpr qint64 fallbackTotalBytes = 47185920;

    static QCoro::Task<std::optional<QString>> resolveNodeExecutable();
    static QCoro::Task<std::optional<QString>> installedVersion();
    static QCoro::Task<bool> isAvailable();
    static QCoro::Task<bool> needsSetup();
    static QCoro::Task<void> ensureInstalled(RuntimeLogCallback log = {},
                                             std::shared_ptr<RuntimeInstallCancelToken> cancelToken = nullptr,
                                             RuntimeProgressCallback onProgress = {});
    // Fetches, verifies and places a fresh managed copy whatever is found on
    // the machine; the working copy is replaced only once the new one is ready.
    static QCoro::Task<void> installManagedCopy(RuntimeLogCallback log = {},
                                                std::shared_ptr<RuntimeInstallCancelToken> cancelToken = nullptr,
                                                RuntimeProgressCallback onProgress = {});
    static QCoro::Task<std::optional<QString>> resolveNpmExecutable();
    static QCoro::Task<std::optional<QString>> resolveNpxExecutable();
    static QCoro::Task<bool> isNpmAvailable();
    static QCoro::Task<bool> isNpxAvailable();
    static QCoro::Task<std::optional<QString>> installedNpmVersion();
    static QCoro::Task<std::optional<QString>> installedNpxVersion();
    static QCoro::Task<QStringList> pathPrefixEntries();
    static QCoro::Task<ProcessEnvironment> augmentEnvironment(std::optional<ProcessEnvironment> base = std::nullopt);
    static QCoro::Task<void> clearManagedRuntime();

    static QString managedRoot();
    static QString nodeExecutablePath(const QString& root);
    // The minimum version a found node must report (setting nodeMinimumVersion).
    static QString minimumVersion();
    // True when this machine's processor is 64-bit ARM; false when `uname`
    // cannot tell.
    static QCoro::Task<bool> isArm64();
    // The archive of the managed version for this platform and processor.
    static QString archiveUrl(bool arm64);

    // Test support: forget probed versions.
    static void clearProbeCacheForTesting();
    // Test support: the fixed candidate paths (default: the bundle's copy and
    // the usual install folders).
    static void setFixedCandidatesForTesting(std::optional<QStringList> paths);

    BundledNodeHelper() = delete;

private:
    static QCoro::Task<QStringList> candidateExecutables();
    static QCoro::Task<std::optional<QString>> readVersionFromNode(QString path);
    static QCoro::Task<std::optional<QString>> siblingVersion(QString name);
};
