#pragma once
// The one Flutter SDK the system works with: a `flutter` of at least the pinned
// version from the application bundle, the user's installations or the managed
// copy, else the pinned release downloaded into the runtimes folder. Also runs
// the doctor with its repairs for web previews, once per pinned version.

#include "services/runtime/managed_tool_installer.h"
#include "services/runtime/flutter_doctor_repair_helper.h"
#include "services/runtime/orvane_shell_environment_helper.h"

#include <QVariantList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum class FlutterSdkSource { appBundle, userInstall, orvaneCache };

struct FlutterSdkCandidate {
    QString path;
    FlutterSdkSource source;
    bool operator==(const FlutterSdkCandidate&) const = default;
};

class OrvaneRuntimeCliHelper {
public:
    // The version `flutter --version` reports (within 120 s); none otherwise.
    static QCoro::Task<std::optional<QString>> readFlutterVersion(QString executable);
    static std::optional<QString> parseFlutterVersion(const QString& text);

    OrvaneRuntimeCliHelper() = delete;
};

class BundledFlutterSdkHelper {
public:
    static constexpr qint64 fallbackTotalBytes = 838860800;

    static QString requiredPinVersion();
    static QString requiredVersionLabel();

    static QCoro::Task<std::optional<QString>> resolveFlutterExecutable();
    static QCoro::Task<bool> isAvailable();
    static QCoro::Task<std::optional<QString>> installedVersion();
    static QCoro::Task<bool> needsSetup();
    static QCoro::Task<QString> ensureInstalled(std::shared_ptr<RuntimeInstallCancelToken> cancelToken,
                                                RuntimeProgressCallback onProgress);
    static QCoro::Task<QString> replacePinnedRuntime(std::shared_ptr<RuntimeInstallCancelToken> cancelToken,
                                                     RuntimeProgressCallback onProgress);
    static QCoro::Task<QString> downloadOrUpdateManagedRuntime(std::shared_ptr<RuntimeInstallCancelToken> cancelToken,
                                                               RuntimeProgressCallback onProgress, QString version);
    // The "archive" of the first stable release of `version` for this
    // platform's archives (macOS zip or Linux tar.xz names).
    static QString pickPlatformArchive(bool isArm64, const QVariantList& releases, const QString& version);
    static QCoro::Task<void> clearManagedRuntime();

    static void requestCancelActiveInstall();
    static void requestPauseActiveInstall();
    static void requestResumeActiveInstall();
    static std::shared_ptr<RuntimeInstallCancelToken> activeInstallToken();

    // The shell environment with the folder of `flutter` in front of PATH.
    static ProcessEnvironment environmentFor(const QString& flutter);
    static QString sdkRootFromExecutable(const QString& executable);
    static QCoro::Task<std::vector<FlutterSdkCandidate>> candidateExecutables();

    // Doctor and repairs.
    static QCoro::Task<bool> needsDoctorSetup();
    static QCoro::Task<void> runDoctorAndRepair(std::shared_ptr<RuntimeInstallCancelToken> cancelToken,
                                                std::function<void(double)> onProgress);

    // Time limits of the SDK's own commands.
    static constexpr std::chrono::milliseconds configLimit{120000};
    static constexpr std::chrono::milliseconds precacheLimit{1800000};
    static constexpr std::chrono::milliseconds doctorLimit{600000};
    static constexpr std::chrono::milliseconds licencesLimit{600000};

    static void setBundledExecutableForTesting(std::optional<QString> path);

    BundledFlutterSdkHelper() = delete;

private:
    static QCoro::Task<std::optional<QString>> resolveFlutterVersion(QString executable);
    static QCoro::Task<void> downloadAndInstallSdk(std::shared_ptr<RuntimeInstallCancelToken> token,
                                                   RuntimeProgressCallback onProgress, QString version);
    static QCoro::Task<void> configureSdk(QString executable, std::shared_ptr<RuntimeInstallCancelToken> token,
                                          RuntimeProgressCallback onProgress);
    static QCoro::Task<QString> runDoctorVerbose(QString executable, std::shared_ptr<RuntimeInstallCancelToken> token);
    static QCoro::Task<void> applyDoctorRepairs(QString executable, QString rawOutput,
                                                std::shared_ptr<RuntimeInstallCancelToken> token);
    static QCoro::Task<void> acceptAndroidLicenses(QString executable, std::shared_ptr<RuntimeInstallCancelToken> token);
    static void cleanupPartialInstall();

public:
    // Runs `flutter` in its SDK root with its environment, registered on the
    // token and within `limit`; fails with "flutter <args> failed (<code>)."
    static QCoro::Task<void> runFlutter(QString executable, QStringList arguments, std::chrono::milliseconds limit,
                                        std::shared_ptr<RuntimeInstallCancelToken> token);
};
