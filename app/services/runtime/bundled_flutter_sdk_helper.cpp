// The one Flutter SDK the system works with.
#include "services/runtime/bundled_flutter_sdk_helper.h"

#include "infra/app_constant/app_constant.h"
#include "infra/clock/app_clock.h"
#include "infra/error/error_text.h"
#include "infra/json/cursor_json.h"
#include "orvane/platform/json_value.h"
#include "infra/process/safe_process_helper.h"
#include "infra/settings/app_settings.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/managed_tool_resolution.h"
#include "services/runtime/orvane_runtime_paths.h"
#include "services/runtime/orvane_runtime_version_helper.h"
#include "services/runtime/runtime_tool_run.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>


#include <nlohmann/json.hpp>

#include <algorithm>

namespace {
// Two minutes for one `flutter --version` run; readFlutterVersion treats a failed run as an
// unknown version rather than an error.
constexpr std::chrono::milliseconds flutterVersionProbeLimit{120000};
constexpr std::chrono::milliseconds releaseListLimit{60000};
constexpr qint64 progressIntervalMs = 100;

// The token of the install now running, null when there is none. The request functions for cancel,
// pause and resume reach an install only through this slot, so downloadOrUpdateManagedRuntime must
// fill it before its first step.
std::shared_ptr<RuntimeInstallCancelToken>& flutterInstallToken()
{
    static std::shared_ptr<RuntimeInstallCancelToken> token;
    return token;
}

// Without a value the path beside the program is used. An empty string counts as a value:
// candidateExecutables then skips the empty path and has no app bundle candidate.
std::optional<QString>& bundledOverride()
{
    static std::optional<QString> path;
    return path;
}

using ManagedToolResolution::setting;

// Callers may pass an empty callback, and calling an empty std::function would throw
// std::bad_function_call, so progress goes through here.
void emitProgress(const RuntimeProgressCallback& onProgress, const RuntimeInstallProgress& progress)
{
    if (onProgress)
        onProgress(progress);
}

#ifdef Q_OS_MACOS
const QString platformName = QStringLiteral("macos");
#else
// This word goes into both the name of the release list, as in "releases_linux.json", and the
// archive names that pickPlatformArchive looks for, as in "flutter_linux_". Both uses have to
// agree with what the release server publishes.
const QString platformName = QStringLiteral("linux");
#endif

QString releasesBase()
{
    QString base = setting(SettingKey::flutterReleasesBaseUrl);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// The release list may name any base address; only https to a host of the
// allow-list setting (or this machine's loopback, for fixtures) is followed.
bool archiveHostAllowed(const QString& url)
{
    // Both tests must pass: an address of an accepted kind is still refused when its host is not
    // in the list.
    if (!ManagedToolInstaller::isAllowedAddress(url))
        return false;
    const QString host = QUrl(url).host().toLower();
    const QStringList allowed = setting(SettingKey::flutterArchiveHosts).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& entry : allowed) {
        // Entries are compared whole, after trimming and lower-casing, so "a.example, B.example"
        // admits b.example but not cdn.b.example. An empty list admits no host.
        if (entry.trimmed().toLower() == host)
            return true;
    }
    return false;
}

// Gives the raw bytes of the list; decoding is left to the caller. Any status other than 200 fails
// with the same text as a refused address.
QCoro::Task<QByteArray> fetchReleaseList(QString url, std::shared_ptr<RuntimeInstallCancelToken> token)
{
    ManagedToolInstaller::checkOnline(QStringLiteral("The Flutter release list"));
    if (!ManagedToolInstaller::isAllowedAddress(url))
        throw RuntimeInstallException(QStringLiteral("Could not read Flutter releases metadata."));
    auto fetching = ManagedToolInstaller::fetchSmallDocument(url, releaseListLimit, token);
    ManagedToolInstaller::SmallDocument answer = co_await fetching;
    if (answer.status != 200)
        throw RuntimeInstallException(QStringLiteral("Could not read Flutter releases metadata."));
    co_return std::move(answer.body);
}

// A failure of a step that the token interrupted becomes the token's exception.
[[noreturn]] void rethrowIfStopped(const std::shared_ptr<RuntimeInstallCancelToken>& token)
{
    // Call this only from inside a catch block. The check throws if the token was stopped;
    // otherwise the bare throw passes on the exception being handled, and with none being handled
    // it would end the program.
    RuntimeInstallCancelToken::check(token);
    throw;
}

QString isoNow(bool utc)
{
    const QDateTime now = utc ? QDateTime::currentDateTimeUtc() : QDateTime::currentDateTime();
    // UTC times end in Z, while local times carry no offset. The manifest uses the first form and
    // the doctor marker the second, so the two texts can't be compared directly.
    return now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + (utc ? QStringLiteral("Z") : QString());
}

// The text of a JSON value that is text; empty for anything else.
QString releaseFieldText(const QVariant& value)
{
    // The type is tested first because QVariant would turn a number or boolean into text, and a
    // malformed release entry could then look like a valid one.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// One JSON object without indentation, its members in the given order (an
// invalid value is null).
void writeJsonFile(const QString& path, const QList<std::pair<QString, QVariant>>& members)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : members)
        object[key.toStdString()] = orvane::platform::variantToJson(value);
    const QByteArray json = orvane::platform::jsonText(object);
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed write
    // leaves an earlier file as it was and readers don't meet half a document.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) < 0 || !file.commit())
        throw RuntimeInstallException(QStringLiteral("Could not write ") + path);
}

// An absent, unreadable or undecodable marker all give no value, which needsDoctorSetup takes as
// "the doctor has not passed yet".
std::optional<QVariantMap> readDoctorMarker()
{
    try {
        QFile file(OrvaneRuntimePaths::flutterDoctorMarkerFile());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return CursorJson::decodeObject(file.readAll());
    } catch (...) {
        return std::nullopt;
    }
}

void clearDoctorMarker()
{
    const QString marker = OrvaneRuntimePaths::flutterDoctorMarkerFile();
    // A marker that can't be deleted is an error, since a leftover one with the same pinned
    // version would make needsDoctorSetup skip the doctor for a freshly installed SDK.
    if (QFileInfo::exists(marker) && !QFile::remove(marker))
        throw RuntimeInstallException(QStringLiteral("Could not delete ") + marker);
}
// `flutter` with `arguments` in its SDK root and environment, within `limit`.
RuntimeToolRun flutterCommand(const QString& executable, const QStringList& arguments, std::chrono::milliseconds limit)
{
    RuntimeToolRun run;
    run.executable = executable;
    run.arguments = arguments;
    run.options.environment = BundledFlutterSdkHelper::environmentFor(executable);
    run.options.workingDirectory = BundledFlutterSdkHelper::sdkRootFromExecutable(executable);
    run.limit = limit;
    // The label repeats the command as typed, for example "flutter precache --web".
    run.label = QStringLiteral("flutter ") + arguments.join(QLatin1Char(' '));
    return run;
}
} // namespace

std::optional<QString> OrvaneRuntimeCliHelper::parseFlutterVersion(const QString& text)
{
    // Takes the first three-part number after the word Flutter: "Flutter 3.24.1 • channel stable"
    // gives "3.24.1". A suffix is dropped, so "Flutter 3.25.0-0.1.pre" gives "3.25.0". Text
    // without such a number gives no value.
    static const QRegularExpression pattern(QStringLiteral("Flutter\\s+([0-9]+\\.[0-9]+\\.[0-9]+)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// A process that can't start, runs too long or exits with an error gives no version instead of an
// exception, so resolveFlutterExecutable can go on to its next candidate.
QCoro::Task<std::optional<QString>> OrvaneRuntimeCliHelper::readFlutterVersion(QString executable)
{
    try {
        ProcessOptions options;
        options.environment = BundledFlutterSdkHelper::environmentFor(executable);
        auto running = SafeProcessHelper::runWithTimeout(executable, {QStringLiteral("--version")},
                                                         flutterVersionProbeLimit, options);
        const ProcessResult result = co_await running;
        if (result.exitCode != 0)
            co_return std::nullopt;
        // Both streams are searched, so the version is found whichever one the tool prints it on.
        co_return parseFlutterVersion(result.standardOutput + result.standardError);
    } catch (...) {
        co_return std::nullopt;
    }
}

QString BundledFlutterSdkHelper::requiredPinVersion()
{
    return AppConstant::flutterVersion.trimmed();
}

QString BundledFlutterSdkHelper::requiredVersionLabel()
{
    return requiredPinVersion();
}

void BundledFlutterSdkHelper::setBundledExecutableForTesting(std::optional<QString> path)
{
    bundledOverride() = std::move(path);
}

QString BundledFlutterSdkHelper::sdkRootFromExecutable(const QString& executable)
{
    // Goes up two levels by the text of the path alone: "/opt/flutter/bin/flutter" gives
    // "/opt/flutter". The file need not exist.
    return QFileInfo(QFileInfo(executable).absolutePath()).absolutePath();
}

// Puts the folder of this executable in front of the PATH, so that tools which the command starts
// by name are looked up in the same SDK first.
ProcessEnvironment BundledFlutterSdkHelper::environmentFor(const QString& flutter)
{
    return OrvaneShellEnvironmentHelper::withPathPrefix(OrvaneShellEnvironmentHelper::augmentedShellEnvironment(),
                                                        {QFileInfo(flutter).absolutePath()});
}

// Lists places to look, in order of preference, without checking versions. Apart from the cached
// SDK, paths are listed whether or not a file exists there; resolveFlutterExecutable sorts them
// out. The order matters, because the first good candidate wins.
QCoro::Task<std::vector<FlutterSdkCandidate>> BundledFlutterSdkHelper::candidateExecutables()
{
    std::vector<FlutterSdkCandidate> candidates;
    QStringList taken;
    auto take = [&](const QString& path, FlutterSdkSource source) {
        if (path.trimmed().isEmpty())
            return;
        // Duplicates are found by the text of the path with forward slashes, and the earlier entry
        // with its source is kept. Two different paths to the same file count as two candidates.
        const QString form = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (taken.contains(form))
            return;
        taken << form;
        candidates.push_back({path, source});
    };
    const QString bundled = bundledOverride().value_or(QCoreApplication::applicationDirPath()
                                                       + QStringLiteral("/../Resources/flutter/bin/flutter"));
    take(QString(bundled).replace(QLatin1Char('\\'), QLatin1Char('/')), FlutterSdkSource::appBundle);
    // The SDK the user named in the settings comes before any found one.
    const QString named = setting(SettingKey::flutterSdkPath).trimmed();
    // The setting may name the SDK folder or the executable itself: "/opt/flutter" and
    // "/opt/flutter/bin/flutter" both give the latter.
    if (!named.isEmpty())
        take(named.endsWith(QStringLiteral("/bin/flutter")) ? named : named + QStringLiteral("/bin/flutter"),
             FlutterSdkSource::userInstall);
    const QString flutterRoot = qEnvironmentVariable("FLUTTER_ROOT").trimmed();
    if (!flutterRoot.isEmpty())
        take(flutterRoot + QStringLiteral("/bin/flutter"), FlutterSdkSource::userInstall);
    auto lookup = OrvaneShellEnvironmentHelper::lookupOnPath(QStringLiteral("flutter"));
    if (const std::optional<QString> onPath = co_await lookup)
        take(*onPath, FlutterSdkSource::userInstall);
    const std::optional<QString> home = OrvaneShellEnvironmentHelper::realUserHome();
    if (home && !home->isEmpty()) {
        for (const char* folder : {"/flutter", "/development/flutter", "/Documents/flutter", "/Documents/Github/flutter",
                                   "/fvm/default", "/fvm/versions/stable"})
            take(*home + QLatin1String(folder) + QStringLiteral("/bin/flutter"), FlutterSdkSource::userInstall);
        take(QStringLiteral("/opt/homebrew/Caskroom/flutter/latest/flutter/bin/flutter"), FlutterSdkSource::userInstall);
        take(QStringLiteral("/usr/local/Caskroom/flutter/latest/flutter/bin/flutter"), FlutterSdkSource::userInstall);
    }
    // Failing to find the managed folder only costs this one candidate; those collected before it
    // are still returned. It comes last, so a suitable SDK of the user is preferred over the
    // managed one.
    try {
        const QString cached = OrvaneRuntimePaths::flutterSdkRoot() + QStringLiteral("/bin/flutter");
        if (QFileInfo(cached).isFile())
            take(cached, FlutterSdkSource::orvaneCache);
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("BundledFlutterSdkHelper._cachedExecutablePath:")
                             << ErrorText::of(error);
    }
    co_return candidates;
}

// The SDK's own version file is read first, which avoids starting a process for each candidate.
// Only when it is missing, unreadable or blank is `flutter --version` run.
QCoro::Task<std::optional<QString>> BundledFlutterSdkHelper::resolveFlutterVersion(QString executable)
{
    QFile file(sdkRootFromExecutable(executable) + QStringLiteral("/version"));
    if (file.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(file.readAll()).trimmed();
        if (!text.isEmpty())
            co_return text;
    }
    auto reading = OrvaneRuntimeCliHelper::readFlutterVersion(executable);
    co_return co_await reading;
}

// Returns the first candidate that is a file and whose version is at least the pinned one, not the
// newest among them. A candidate whose version can't be read is passed over. No value means that
// an install is needed.
QCoro::Task<std::optional<QString>> BundledFlutterSdkHelper::resolveFlutterExecutable()
{
    auto listing = candidateExecutables();
    const std::vector<FlutterSdkCandidate> candidates = co_await listing;
    const QString pin = requiredPinVersion();
    for (const FlutterSdkCandidate& candidate : candidates) {
        if (!QFileInfo(candidate.path).isFile())
            continue;
        auto reading = resolveFlutterVersion(candidate.path);
        const std::optional<QString> version = co_await reading;
        if (version && OrvaneRuntimeVersionHelper::isAtLeast(*version, pin))
            co_return candidate.path;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> BundledFlutterSdkHelper::isAvailable()
{
    return ManagedToolResolution::resolves(resolveFlutterExecutable);
}

// Describes whichever SDK resolveFlutterExecutable chooses, which may be the user's own and not
// the managed one. A found SDK older than the pin counts as none.
QCoro::Task<std::optional<QString>> BundledFlutterSdkHelper::installedVersion()
{
    auto resolving = resolveFlutterExecutable();
    const std::optional<QString> executable = co_await resolving;
    if (!executable)
        co_return std::nullopt;
    auto reading = resolveFlutterVersion(*executable);
    co_return co_await reading;
}

QCoro::Task<bool> BundledFlutterSdkHelper::needsSetup()
{
    auto available = isAvailable();
    co_return !(co_await available);
}

// Downloads only when no candidate is good enough, so the path returned may lie outside the
// managed folder. In that case the token and the progress callback are never used.
QCoro::Task<QString> BundledFlutterSdkHelper::ensureInstalled(std::shared_ptr<RuntimeInstallCancelToken> cancelToken,
                                                              RuntimeProgressCallback onProgress)
{
    auto resolving = resolveFlutterExecutable();
    if (const std::optional<QString> executable = co_await resolving)
        co_return *executable;
    auto replacing = replacePinnedRuntime(cancelToken, onProgress);
    co_return co_await replacing;
}

QCoro::Task<QString> BundledFlutterSdkHelper::replacePinnedRuntime(std::shared_ptr<RuntimeInstallCancelToken> cancelToken,
                                                                   RuntimeProgressCallback onProgress)
{
    // Clearing first also drops the doctor marker, so the new SDK is examined again. It also means
    // that a failed download leaves no earlier managed SDK to fall back on.
    auto clearing = clearManagedRuntime();
    co_await clearing;
    auto installing = downloadOrUpdateManagedRuntime(cancelToken, onProgress, requiredPinVersion());
    co_return co_await installing;
}

std::shared_ptr<RuntimeInstallCancelToken> BundledFlutterSdkHelper::activeInstallToken()
{
    return flutterInstallToken();
}

// Only signals the token; without a running install it does nothing. The partial files are removed
// by the install itself, in downloadOrUpdateManagedRuntime, once it notices the cancel.
void BundledFlutterSdkHelper::requestCancelActiveInstall()
{
    if (flutterInstallToken())
        flutterInstallToken()->cancel();
}

void BundledFlutterSdkHelper::requestPauseActiveInstall()
{
    if (flutterInstallToken())
        flutterInstallToken()->pause();
}

void BundledFlutterSdkHelper::requestResumeActiveInstall()
{
    if (flutterInstallToken())
        flutterInstallToken()->resume();
}

// Runs while a cancel is being reported, so a failure to delete is logged and not thrown;
// otherwise it would replace the cancel exception the caller waits for.
void BundledFlutterSdkHelper::cleanupPartialInstall()
{
    try {
        ManagedToolInstaller::removeTree(OrvaneRuntimePaths::flutterSdkRoot());
        QFile::remove(OrvaneRuntimePaths::runtimeManifestFile());
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("BundledFlutterSdkHelper._cleanupPartialInstall:")
                             << ErrorText::of(error);
    }
}

// Runs download, configuration and manifest as one attempt, and repeats the whole attempt after a
// pause. A cancel removes what was installed and ends in RuntimeInstallCancelledException; other
// failures go to the caller unchanged.
QCoro::Task<QString> BundledFlutterSdkHelper::downloadOrUpdateManagedRuntime(
    std::shared_ptr<RuntimeInstallCancelToken> cancelToken, RuntimeProgressCallback onProgress, QString version)
{
    std::shared_ptr<RuntimeInstallCancelToken> token = cancelToken;
    if (!token) {
        // A caller without a token takes over: the install registered so far is cancelled before
        // the new token replaces it in the slot.
        if (flutterInstallToken())
            flutterInstallToken()->cancel();
        token = std::make_shared<RuntimeInstallCancelToken>();
    }
    flutterInstallToken() = token;
    // Empties the slot on every way out, exceptions included. The comparison matters when a later
    // install has put its own token there: clearing that one would leave the later install out of
    // reach of the request functions.
    struct Unregister {
        std::shared_ptr<RuntimeInstallCancelToken> token;
        ~Unregister()
        {
            if (flutterInstallToken() == token)
                flutterInstallToken() = nullptr;
        }
    } unregister{token};

    while (true) {
        // C++ does not allow co_await inside a catch block, so the handlers only set this flag and
        // the wait for resume happens below them.
        bool rerun = false;
        try {
            const QString root = OrvaneRuntimePaths::flutterSdkRoot();
            auto installing = downloadAndInstallSdk(token, onProgress, version);
            co_await installing;
            const QString executable = root + QStringLiteral("/bin/flutter");
            if (!QFileInfo(executable).isFile())
                throw RuntimeInstallException(QStringLiteral("Flutter preview runtime install failed."));
            auto configuring = configureSdk(executable, token, onProgress);
            co_await configuring;
            QFile versionFile(root + QStringLiteral("/version"));
            QString sdkVersion;
            if (versionFile.open(QIODevice::ReadOnly))
                sdkVersion = QString::fromUtf8(versionFile.readAll()).trimmed();
            // The manifest is written only after configuration succeeded. "version" is what the
            // SDK says of itself, or null when its version file is missing or blank, while
            // "pinnedVersion" is what the application asked for.
            writeJsonFile(OrvaneRuntimePaths::runtimeManifestFile(),
                          {{QStringLiteral("version"), sdkVersion.isEmpty() ? QVariant() : QVariant(sdkVersion)},
                           {QStringLiteral("pinnedVersion"), requiredPinVersion()},
                           {QStringLiteral("installedAt"), isoNow(true)},
                           {QStringLiteral("channel"), AppConstant::flutterChannel}});
            co_return executable;
        } catch (const RuntimeInstallCancelledException&) {
            cleanupPartialInstall();
            throw;
        } catch (const RuntimeInstallPausedException&) {
            rerun = true;
        } catch (...) {
            // A step interrupted by the token may fail with an exception of its own, such as an
            // error from a stopped process. The token's state then decides whether this was a
            // pause, a cancel or a real failure.
            if (token->isPaused()) {
                rerun = true;
            } else if (token->isCancelled()) {
                cleanupPartialInstall();
                throw RuntimeInstallCancelledException();
            } else {
                throw;
            }
        }
        if (rerun) {
            auto waiting = token->awaitResume();
            co_await waiting;
            // A cancel during the pause is honoured here, before another attempt starts. Otherwise
            // the loop begins again with the release list and a new temporary folder, as the
            // earlier folder went away with the interrupted attempt.
            if (token->isCancelled()) {
                cleanupPartialInstall();
                throw RuntimeInstallCancelledException();
            }
        }
    }
}

// Returns the archive path of the stable release with exactly this version, and never a
// neighbouring one. The two error texts tell a platform without any stable release from one that
// lacks just this version.
QString BundledFlutterSdkHelper::pickPlatformArchive(bool isArm64, const QVariantList& releases, const QString& version)
{
    const QString plain = QStringLiteral("flutter_") + platformName + QLatin1Char('_');
    const QString arm = plain + QStringLiteral("arm64_");
    QList<QVariantMap> stable;
    for (const QVariant& value : releases) {
        const QVariantMap release = value.toMap();
        const QString archive = releaseFieldText(release.value(QStringLiteral("archive")));
        // An arm64 name also contains the plain prefix: "flutter_macos_arm64_3.24.1-stable.zip"
        // contains "flutter_macos_". For other processors it must therefore be ruled out
        // explicitly.
        const bool fits = isArm64 ? archive.contains(arm) : archive.contains(plain) && !archive.contains(arm);
        if (releaseFieldText(release.value(QStringLiteral("channel"))) == QLatin1String("stable") && fits)
            stable << release;
    }
    if (stable.isEmpty())
        throw RuntimeInstallException(QStringLiteral("No stable Flutter release found for this platform."));
    for (const QVariantMap& release : stable) {
        if (releaseFieldText(release.value(QStringLiteral("version"))) == version)
            return releaseFieldText(release.value(QStringLiteral("archive")));
    }
    throw RuntimeInstallException(QStringLiteral("Flutter ") + version + QStringLiteral(" is not available for this platform."));
}

// Goes from the release list to an SDK in the managed folder. Overall progress runs to 0.78 for
// the download and from 0.8 to 0.88 for unpacking; configureSdk continues from 0.9. The token is
// checked between steps, so a stop is noticed before the next long one.
QCoro::Task<void> BundledFlutterSdkHelper::downloadAndInstallSdk(std::shared_ptr<RuntimeInstallCancelToken> token,
                                                                 RuntimeProgressCallback onProgress, QString version)
{
    RuntimeInstallCancelToken::check(token);
    const QString base = releasesBase();
    auto fetching = fetchReleaseList(base + QStringLiteral("/flutter_infra_release/releases/releases_") + platformName
                                         + QStringLiteral(".json"),
                                     token);
    // A list that can't be decoded becomes an empty map, which then fails in pickPlatformArchive
    // with the "No stable Flutter release" text.
    const QVariantMap list = CursorJson::decodeObject(co_await fetching).value_or(QVariantMap());
    QString archiveBase = releaseFieldText(list.value(QStringLiteral("base_url")));
    if (archiveBase.isEmpty())
        archiveBase = base + QStringLiteral("/flutter_infra_release/releases");
    const QVariantList releases = list.value(QStringLiteral("releases")).toList();
    auto arch = BundledNodeHelper::isArm64();
    const bool arm64 = co_await arch;
    const QString archive = pickPlatformArchive(arm64, releases, version);
    // The checksum is taken from the first entry with the chosen archive path, and stays empty if
    // that entry has none.
    QString published;
    for (const QVariant& value : releases) {
        const QVariantMap release = value.toMap();
        if (releaseFieldText(release.value(QStringLiteral("archive"))) == archive) {
            published = releaseFieldText(release.value(QStringLiteral("sha256")));
            break;
        }
    }
    // The checksums in the settings belong to the pinned version only. For another version this
    // stays empty, and the one published in the release list is used instead.
    const QString pinned =
        version == requiredPinVersion()
            ? setting(arm64 ? SettingKey::flutterArchiveSha256Arm64 : SettingKey::flutterArchiveSha256X64)
            : QString();
    const QString url = archiveBase + QLatin1Char('/') + archive;
    // The base address comes from the downloaded list, so the host is tested on the finished
    // address, before anything is fetched from it.
    if (!archiveHostAllowed(url))
        throw RuntimeInstallException(QStringLiteral("Refusing to download Flutter from a host that is not allowed: ")
                                      + QUrl(url).host());
    RuntimeInstallCancelToken::check(token);

    emitProgress(onProgress, RuntimeInstallProgress(RuntimeInstallPhase::downloading, 0.0, 0, fallbackTotalBytes));
    // The folder is deleted with everything in it when this object goes out of scope, also when an
    // exception or a stop ends the function, so no step below has to tidy up.
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/orvane-flutter-XXXXXX"));
    if (!temp.isValid())
        throw RuntimeInstallException(QStringLiteral("Could not create a temporary folder: ") + temp.errorString());
    // The unpacking tool follows the ending of the archive name and not the platform: ".zip" uses
    // unzip, anything else is handled as a tar.xz.
    const bool zip = archive.endsWith(QLatin1String(".zip"));
    const QString archivePath = temp.path() + (zip ? QStringLiteral("/flutter_sdk.zip") : QStringLiteral("/flutter_sdk.tar.xz"));
    // Starting one interval below zero lets the first report through even if the clock reads 0, as
    // 0 - (-100) is not below 100.
    qint64 lastReport = -progressIntervalMs;
    qint64 received = 0;
    qint64 total = fallbackTotalBytes;
    auto throttled = [&](const RuntimeInstallProgress& progress) {
        // The counts are stored before the early return, so the closing report after the download
        // has the latest numbers even if the last call was held back.
        received = progress.receivedBytes();
        total = progress.totalBytes().value_or(fallbackTotalBytes);
        const qint64 now = AppClock::instance().monotonicMs();
        // At most one report per 100 ms goes out, except that one with everything received is
        // always passed on.
        if (now - lastReport < progressIntervalMs && received < total)
            return;
        lastReport = now;
        // The download fills the first 78 percent of the bar: 500 of 1000 bytes give 0.5 * 0.78 =
        // 0.39. The clamp keeps the value in range when more arrives than the total announced.
        const double fraction = std::clamp(static_cast<double>(received) / static_cast<double>(total), 0.0, 1.0) * 0.78;
        emitProgress(onProgress, RuntimeInstallProgress(RuntimeInstallPhase::downloading, fraction, received, total));
    };
    try {
        const ManagedDownload what{QStringLiteral("Flutter"), url, pinned.isEmpty() ? published : pinned,
                                   fallbackTotalBytes, 1.0};
        auto downloading = ManagedToolInstaller::downloadToFile(what, archivePath, token, throttled);
        // Exceptions for cancel and pause pass through untouched. Any other one goes through
        // rethrowIfStopped, so a transfer broken off by the token is not reported as a download
        // failure.
        co_await downloading;
    } catch (const RuntimeInstallCancelledException&) {
        throw;
    } catch (const RuntimeInstallPausedException&) {
        throw;
    } catch (...) {
        rethrowIfStopped(token);
    }
    RuntimeInstallCancelToken::check(token);
    // If no progress call came with a count, the total stands in for the received bytes, so the
    // bar doesn't show zero at the end of the download.
    emitProgress(onProgress, RuntimeInstallProgress(RuntimeInstallPhase::downloading, 0.78,
                                                    received > 0 ? received : total, total));
    emitProgress(onProgress, RuntimeInstallProgress(RuntimeInstallPhase::extracting, 0.8, 0));

    const QString extract = temp.path() + QStringLiteral("/extract");
    if (!QDir().mkpath(extract))
        throw RuntimeInstallException(QStringLiteral("Could not create ") + extract);
    RuntimeToolRun unpack;
    unpack.executable = zip ? QStringLiteral("unzip") : QStringLiteral("tar");
    unpack.arguments = zip ? QStringList{QStringLiteral("-q"), archivePath, QStringLiteral("-d"), extract}
                           : QStringList{QStringLiteral("-xJf"), archivePath, QStringLiteral("-C"), extract};
    unpack.limit = ManagedToolInstaller::unpackLimit;
    unpack.label = QStringLiteral("Unpacking Flutter");
    auto unpacking = RuntimeToolRunner::run(unpack, token);
    const ProcessResult unpacked = co_await unpacking;
    // Checked before the exit code: a tool stopped through the token may also exit with an error,
    // and this order reports it as the user's stop and not as a broken archive.
    RuntimeInstallCancelToken::check(token);
    if (unpacked.exitCode != 0)
        throw RuntimeInstallException(QStringLiteral("Could not extract Flutter SDK (exit ")
                                      + QString::number(unpacked.exitCode) + QStringLiteral(")."));
    const QString sdk = extract + QStringLiteral("/flutter");
    if (!QFileInfo(sdk).isDir())
        throw RuntimeInstallException(QStringLiteral("Flutter SDK archive did not contain a flutter folder."));
    const QString root = OrvaneRuntimePaths::flutterSdkRoot();
    // The old SDK is removed only now, after the new one has been unpacked and its "flutter"
    // folder found. A bad archive fails above and leaves the managed folder alone.
    ManagedToolInstaller::removeTree(root);
    ManagedToolInstaller::moveTree(sdk, root);
    emitProgress(onProgress, RuntimeInstallProgress(RuntimeInstallPhase::extracting, 0.88, 0));
}

// For commands whose success is required: a non-zero exit becomes an exception that names the
// command. As the token is checked before the exit code, a stopped command counts as stopped and
// not as failed.
QCoro::Task<void> BundledFlutterSdkHelper::runFlutter(QString executable, QStringList arguments,
                                                      std::chrono::milliseconds limit,
                                                      std::shared_ptr<RuntimeInstallCancelToken> token)
{
    RuntimeInstallCancelToken::check(token);
    auto running = RuntimeToolRunner::run(flutterCommand(executable, arguments, limit), token);
    const ProcessResult result = co_await running;
    RuntimeInstallCancelToken::check(token);
    if (result.exitCode != 0)
        throw RuntimeInstallException(QStringLiteral("flutter ") + arguments.join(QLatin1Char(' '))
                                      + QStringLiteral(" failed (") + QString::number(result.exitCode)
                                      + QStringLiteral(")."));
}

// Enables web support and then fetches the web artifacts. Either command failing ends the install
// before the manifest is written.
QCoro::Task<void> BundledFlutterSdkHelper::configureSdk(QString executable, std::shared_ptr<RuntimeInstallCancelToken> token,
                                                        RuntimeProgressCallback onProgress)
{
    RuntimeInstallCancelToken::check(token);
    emitProgress(onProgress, RuntimeInstallProgress(RuntimeInstallPhase::configuring, 0.9));
    auto enabling = runFlutter(executable, {QStringLiteral("config"), QStringLiteral("--enable-web")}, configLimit, token);
    co_await enabling;
    RuntimeInstallCancelToken::check(token);
    emitProgress(onProgress, RuntimeInstallProgress(RuntimeInstallPhase::configuring, 0.96));
    auto caching = runFlutter(executable, {QStringLiteral("precache"), QStringLiteral("--web")}, precacheLimit, token);
    co_await caching;
    RuntimeInstallCancelToken::check(token);
    emitProgress(onProgress, RuntimeInstallProgress(RuntimeInstallPhase::configuring, 1.0));
}

// Removes the SDK, its manifest and the doctor marker, in that order; missing files are fine, but
// one that can't be deleted throws and leaves the later ones in place.
QCoro::Task<void> BundledFlutterSdkHelper::clearManagedRuntime()
{
    ManagedToolInstaller::removeTree(OrvaneRuntimePaths::flutterSdkRoot());
    const QString manifest = OrvaneRuntimePaths::runtimeManifestFile();
    if (QFileInfo::exists(manifest) && !QFile::remove(manifest))
        throw RuntimeInstallException(QStringLiteral("Could not delete ") + manifest);
    clearDoctorMarker();
    // Nothing is awaited here, so this statement is what makes the function a coroutine; without
    // it no task would be returned.
    co_return;
}

QCoro::Task<bool> BundledFlutterSdkHelper::needsDoctorSetup()
{
    auto reading = installedVersion();
    const std::optional<QString> version = co_await reading;
    // Without a suitable SDK there is nothing to examine, so the answer is false. False therefore
    // does not prove that the doctor has passed.
    if (!version || !OrvaneRuntimeVersionHelper::isAtLeast(*version, requiredPinVersion()))
        co_return false;
    const std::optional<QVariantMap> marker = readDoctorMarker();
    if (!marker)
        co_return true;
    const QVariant ok = marker->value(QStringLiteral("ok"));
    const QVariant pinned = marker->value(QStringLiteral("pinnedVersion"));
    // Only a real JSON true counts, not the text "true", and the marker must name the current pin,
    // so raising the pinned version brings the doctor back.
    co_return ok.typeId() != QMetaType::Bool || !ok.toBool() || pinned.typeId() != QMetaType::QString
        || pinned.toString() != requiredPinVersion();
}

// The exit code is ignored on purpose of the result: the text is returned either way, and
// runDoctorAndRepair judges it through the parsed report.
QCoro::Task<QString> BundledFlutterSdkHelper::runDoctorVerbose(QString executable,
                                                               std::shared_ptr<RuntimeInstallCancelToken> token)
{
    RuntimeInstallCancelToken::check(token);
    auto running =
        RuntimeToolRunner::run(flutterCommand(executable, {QStringLiteral("doctor"), QStringLiteral("-v")}, doctorLimit), token);
    const ProcessResult result = co_await running;
    RuntimeInstallCancelToken::check(token);
    co_return (result.standardOutput + result.standardError).trimmed();
}

QCoro::Task<void> BundledFlutterSdkHelper::acceptAndroidLicenses(QString executable,
                                                                 std::shared_ptr<RuntimeInstallCancelToken> token)
{
    RuntimeInstallCancelToken::check(token);
    RuntimeToolRun run =
        flutterCommand(executable, {QStringLiteral("doctor"), QStringLiteral("--android-licenses")}, licencesLimit);
    run.answerLicencePrompts = true;
    auto running = RuntimeToolRunner::run(run, token);
    // The result is dropped, so a failed or partly answered run raises no error here. The next
    // doctor run shows whether the licences still matter.
    co_await running;
    RuntimeInstallCancelToken::check(token);
}

// The first two commands run on every repair, the others only when the doctor's text mentions
// their subject. Matching is done in lower case, so "WebAssembly" and "Android license" are found.
// A failing flutter command ends the repair with an exception.
QCoro::Task<void> BundledFlutterSdkHelper::applyDoctorRepairs(QString executable, QString rawOutput,
                                                              std::shared_ptr<RuntimeInstallCancelToken> token)
{
    auto enabling = runFlutter(executable, {QStringLiteral("config"), QStringLiteral("--enable-web")}, configLimit, token);
    co_await enabling;
    auto caching = runFlutter(executable, {QStringLiteral("precache"), QStringLiteral("--web")}, precacheLimit, token);
    co_await caching;
    const QString lower = rawOutput.toLower();
    if (lower.contains(QLatin1String("wasm")) || lower.contains(QLatin1String("webassembly"))) {
        auto wasm = runFlutter(executable, {QStringLiteral("precache"), QStringLiteral("--web"), QStringLiteral("--wasm")},
                               precacheLimit, token);
        co_await wasm;
    }
    if (lower.contains(QLatin1String("android license")) || lower.contains(QLatin1String("android-licenses"))
        || lower.contains(QLatin1String("licenses not accepted"))) {
        auto licences = acceptAndroidLicenses(executable, token);
        co_await licences;
    }
}

// Alternates between doctor and repair until the report is ready for web preview, then writes the
// marker that lets later calls return at once. It makes at most three doctor runs with two repairs
// between them.
QCoro::Task<void> BundledFlutterSdkHelper::runDoctorAndRepair(std::shared_ptr<RuntimeInstallCancelToken> cancelToken,
                                                              std::function<void(double)> onProgress)
{
    auto report = [&](double fraction) {
        if (onProgress)
            onProgress(fraction);
    };
    auto checking = needsDoctorSetup();
    if (!(co_await checking)) {
        report(1.0);
        co_return;
    }
    auto resolving = resolveFlutterExecutable();
    const std::optional<QString> executable = co_await resolving;
    if (!executable)
        throw RuntimeInstallException(QStringLiteral("Flutter SDK not available for doctor."));
    FlutterDoctorReport last;
    for (int attempt = 0; attempt < 3; ++attempt) {
        RuntimeInstallCancelToken::check(cancelToken);
        // The shares rise without overlap: doctor runs start at 0.05, 0.33 and 0.61, and repairs
        // at 0.32 and 0.60.
        report(0.05 + 0.28 * attempt);
        auto doctoring = runDoctorVerbose(*executable, cancelToken);
        last = FlutterDoctorRepairHelper::parseVerboseOutput(co_await doctoring);
        if (last.isReadyForWebPreview()) {
            report(1.0);
            writeJsonFile(OrvaneRuntimePaths::flutterDoctorMarkerFile(),
                          {{QStringLiteral("ok"), true},
                           {QStringLiteral("pinnedVersion"), requiredPinVersion()},
                           {QStringLiteral("completedAt"), isoNow(false)}});
            co_return;
        }
        // A repair after the third run would have no doctor run left to confirm it, so the loop
        // ends and the last report supplies the error text.
        if (attempt == 2)
            break;
        report(0.32 + 0.28 * attempt);
        auto repairing = applyDoctorRepairs(*executable, last.rawOutput, cancelToken);
        co_await repairing;
    }
    throw RuntimeInstallException(QStringLiteral("Flutter doctor still reports issues that block web preview:\n")
                                  + FlutterDoctorRepairHelper::summarizeBlockingIssues(last).join(QLatin1Char('\n')));
}
