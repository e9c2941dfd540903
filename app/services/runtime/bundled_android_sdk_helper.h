#pragma once
// The managed Android SDK in the runtimes folder: the command-line tools from
// Google's Android repository, the platform packages through sdkmanager (its
// licence prompts answered only with the user's consent), Flutter pointed at
// it, emulator system images on demand, and, for an existing virtual device,
// an SDK on this machine that can run it. Installing needs a Java runtime.

#include "services/runtime/managed_tool_installer.h"
#include "services/runtime/orvane_runtime_bootstrap_models.h"
#include "services/runtime/orvane_shell_environment_helper.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct AndroidSdkRuntimeStatus {
    bool installed = false;
    bool javaAvailable = false;
};

struct AndroidSdkLookup {
    std::optional<QString> error;
    std::optional<QString> sdkRoot;
};

using AndroidProgressCallback = std::function<void(double fraction, const QString& label)>;

class BundledAndroidSdkHelper {
public:
    static constexpr qint64 fallbackTotalBytes = 136314880;
    static constexpr std::chrono::milliseconds javaProbeLimit{5000};
    static constexpr std::chrono::milliseconds sdkmanagerLimit{1800000};
    static constexpr std::chrono::milliseconds flutterConfigLimit{120000};
    static inline const QString platform = QStringLiteral("android-35");
    static inline const QString buildTools = QStringLiteral("35.0.0");
    static inline const QString cmdlineToolsBuild = QStringLiteral("11076708");
    // The repository's package manifest, beside the archives it lists.
    static inline const QString manifestFileName = QStringLiteral("repository2-3.xml");
    static constexpr std::chrono::milliseconds manifestLimit{60000};

    static QString sdkRoot();
    static bool isAvailable();
    static QStringList pathPrefixes();
    static ProcessEnvironment environmentAdditions();
    static QCoro::Task<bool> isJavaAvailable();
    static std::optional<QString> installedVersion();
    static QCoro::Task<AndroidSdkRuntimeStatus> getRuntimeStatus();
    static QCoro::Task<void> ensureInstalled(std::shared_ptr<RuntimeInstallCancelToken> cancelToken,
                                             AndroidProgressCallback onProgress);
    static QCoro::Task<void> ensureEmulatorPackages(AndroidProgressCallback onProgress);
    static bool hasEmulatorSystemImage();
    static QCoro::Task<void> clearManagedRuntime();
    static void requestCancelActiveInstall();
    static void requestPauseActiveInstall();
    static void requestResumeActiveInstall();

    static QString cmdlineToolsArchiveName();
    static QString cmdlineToolsArchiveUrl();
    static QString repositoryManifestUrl();
    // Whether the command-line tools can be fetched: a repository address is
    // configured (the archive's digest is the pinned one, else the one the
    // repository's manifest publishes).
    static bool isDownloadConfigured();
    // The tools' download: with a pinned SHA-256 (the setting) that one;
    // without, the checksum and size that the repository's manifest lists for
    // the archive. Fails when the manifest cannot be read or lists no
    // usable checksum for it.
    static QCoro::Task<ManagedDownload> cmdlineToolsDownload(std::shared_ptr<RuntimeInstallCancelToken> token);
    static QString emulatorImagePackage(const QString& abi);
    static QCoro::Task<QString> resolveEmulatorAbi();
    static QString abiForMachine(const QString& unameOutput);

    // Virtual devices.
    static QCoro::Task<AndroidSdkLookup> resolveSdkRootForAvd(QString avdName);
    static std::optional<QString> emulatorBinaryForSdk(const QString& root);
    static bool hasEmulatorBinary(const QString& root);
    static QStringList hostSdkRoots();
    static std::optional<QString> avdDirectoryPath();
    static QHash<QString, QString> parseIniLines(const QString& text);
    static std::optional<QString> systemImageRelativePathForAvd(const QString& avdName);
    static std::optional<QString> systemImageRelativePathFromConfig(const QHash<QString, QString>& config);
    static std::optional<QString> pickSdkRootForAvd(const std::function<bool(const QString&)>& folderExists,
                                                    const std::optional<QString>& imagePath, const QStringList& roots);
    static QString describeSystemImage(const QString& imagePath);
    static std::optional<QString> parseSourcePropertiesRevision(const QString& text);

    // sdkmanager's package install: `packages` through java, progress counted
    // in output chunks from `start` to `end`; failures carry the error tail.
    static QCoro::Task<void> runSdkmanagerInstall(std::shared_ptr<RuntimeInstallCancelToken> token,
                                                  AndroidProgressCallback onProgress, QStringList packages,
                                                  QString label, QString root, double start, double end);
    // Where the package install stands after `chunks` output chunks.
    static double packageProgress(int chunks, double start, double end);
    // The error tail kept for a failure: past 1200 characters, the last 1000.
    static void appendToTail(QString& tail, const QByteArray& chunk);

    // The Java launcher ("java" on the shell PATH unless a test names one).
    static QString javaExecutable();
    static void setJavaForTesting(std::optional<QString> java);

    BundledAndroidSdkHelper() = delete;

private:
    static QCoro::Task<void> downloadCmdlineTools(std::shared_ptr<RuntimeInstallCancelToken> token,
                                                  AndroidProgressCallback onProgress, QString tempFolder);
    static QCoro::Task<void> extractCmdlineTools(std::shared_ptr<RuntimeInstallCancelToken> token,
                                                 AndroidProgressCallback onProgress, QString tempFolder);
    static QCoro::Task<void> acceptLicenses(std::shared_ptr<RuntimeInstallCancelToken> token,
                                            AndroidProgressCallback onProgress, QString root);
    static QCoro::Task<void> pointFlutterAtSdk(std::shared_ptr<RuntimeInstallCancelToken> token, QString root);
};
