#pragma once
// Finds a working gcloud, or installs a managed copy of the Google Cloud SDK
// from the "rapid" channel below the runtimes root. Any version serves: the
// first candidate that answers "--version" is used. Every call resolves anew.

#include "services/runtime/managed_tool_installer.h"
#include "services/runtime/orvane_shell_environment_helper.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class BundledGcloudHelper {
public:
    static constexpr qint64 fallbackTotalBytes = 167772160;

    static QCoro::Task<std::optional<QString>> resolveGcloudExecutable();
    static QCoro::Task<bool> isAvailable();
    static QCoro::Task<bool> needsSetup();
    // The managed CLI's marker when it resolves, else its probed version
    // (possibly empty); none when nothing resolves.
    static QCoro::Task<std::optional<QString>> installedVersion();
    static QCoro::Task<void> ensureInstalled(RuntimeLogCallback log = {},
                                             std::shared_ptr<RuntimeInstallCancelToken> cancelToken = nullptr,
                                             RuntimeProgressCallback onProgress = {});
    static QCoro::Task<QStringList> pathPrefixEntries();
    static QCoro::Task<ProcessEnvironment> augmentEnvironment(std::optional<ProcessEnvironment> base = std::nullopt);
    static QCoro::Task<void> clearManagedRuntime();

    static QString managedRoot();
    static QString managedSdkRoot();
    static QString gcloudExecutablePath();
    static QString archiveUrl(bool arm64);
    // The SDK folder of an unpacked tree: the folder above the first "bin"
    // (or "\bin") folder holding a file "gcloud".
    static std::optional<QString> findExtractedSdkRoot(const QString& extracted);

    static void setHomeCandidateForTesting(std::optional<QString> path);

    BundledGcloudHelper() = delete;

private:
    static QCoro::Task<QStringList> candidateExecutables();
    static QCoro::Task<std::optional<QString>> readVersionFromGcloud(QString path);
    static std::optional<QString> readManagedVersion();
};
