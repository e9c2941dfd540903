#pragma once
// Finds an rg the search may use, or installs a managed copy below the runtimes
// root, and remembers the found executable for the life of the process (tested
// again before each reuse). The minimum accepted version is a setting (a system
// rg of that version serves); a managed install brings AppConstant::ripgrepVersion.

#include "services/runtime/managed_tool_installer.h"
#include "services/runtime/orvane_shell_environment_helper.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class BundledRipgrepHelper {
public:
    static constexpr qint64 fallbackTotalBytes = 4194304;

    static QCoro::Task<std::optional<QString>> resolveRipgrepExecutable();
    static QCoro::Task<void> warmResolvedExecutable();
    static QCoro::Task<std::optional<QString>> installedVersion();
    static QCoro::Task<bool> needsSetup();
    static QCoro::Task<void> ensureInstalled(std::shared_ptr<RuntimeInstallCancelToken> cancelToken = nullptr,
                                             RuntimeProgressCallback onProgress = {});
    // Fetches, verifies and places a fresh managed copy whatever is found on
    // the machine; the working copy is replaced only once the new one is ready.
    static QCoro::Task<void> installManagedCopy(std::shared_ptr<RuntimeInstallCancelToken> cancelToken = nullptr,
                                                RuntimeProgressCallback onProgress = {});
    static QCoro::Task<QStringList> pathPrefixEntries();
    static QCoro::Task<ProcessEnvironment> augmentEnvironment();
    static QCoro::Task<void> clearManagedRuntime();

    static QString managedRoot();
    static QString ripgrepExecutablePath();
    static QString minimumVersion();
    static QString archiveUrl(bool arm64);
    // The remembered executable (none before the first resolution).
    static std::optional<QString> rememberedExecutable();

    static void setFixedCandidatesForTesting(std::optional<QStringList> paths);

    BundledRipgrepHelper() = delete;

private:
    static QCoro::Task<QStringList> candidateExecutables();
    static QCoro::Task<std::optional<QString>> readVersionFromRipgrep(QString path);
};
