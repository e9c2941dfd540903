// The managed Android SDK in the runtimes folder.
#include "services/runtime/bundled_android_sdk_helper.h"

#include "infra/error/error_text.h"
#include "infra/process/safe_process_helper.h"
#include "infra/settings/app_settings.h"
#include "services/runtime/android_repository_manifest.h"
#include "services/runtime/bundled_flutter_sdk_helper.h"
#include "services/runtime/managed_tool_installer.h"
#include "services/runtime/managed_tool_resolution.h"
#include "services/runtime/orvane_runtime_paths.h"
#include "services/runtime/runtime_tool_run.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>


#include <algorithm>
#include <variant>

namespace {
// The one slot for the running install's token, null when none runs. ensureInstalled fills it, its
// Finish guard empties it, and the cancel, pause and resume requests act on whatever it holds.
std::shared_ptr<RuntimeInstallCancelToken>& androidInstallToken()
{
    static std::shared_ptr<RuntimeInstallCancelToken> token;
    return token;
}

// Holds the launcher set through setJavaForTesting; while it is empty, javaExecutable falls back
// to plain "java".
std::optional<QString>& javaOverride()
{
    static std::optional<QString> java;
    return java;
}

#ifdef Q_OS_MACOS
const QString hostName = QStringLiteral("mac");
const QString homeSdkFolder = QStringLiteral("/Library/Android/sdk");
#else
const QString hostName = QStringLiteral("linux");
const QString homeSdkFolder = QStringLiteral("/Android/Sdk");
#endif

void reportAndroidProgress(const AndroidProgressCallback& onProgress, double fraction, const QString& label)
{
    if (onProgress)
        onProgress(fraction, label);
}

// The availability test, the version lookup, the unpacking and the sdkmanager command line share
// this path, so a change here moves them together.
QString toolsFolder(const QString& root)
{
    return root + QStringLiteral("/cmdline-tools/latest");
}

// sdkmanager run through java, not its shell script.
RuntimeToolRun sdkmanagerRun(const QStringList& arguments, const QString& root)
{
    const QString tools = toolsFolder(root);
    RuntimeToolRun run;
    // The launcher comes from javaExecutable, the same source isJavaAvailable probes, so the Java
    // that was tested is the Java that runs.
    run.executable = BundledAndroidSdkHelper::javaExecutable();
    // The JVM options and the class name must come before the caller's arguments, since java
    // passes whatever follows the class name to the program.
    run.arguments = QStringList{QStringLiteral("-Dcom.android.sdklib.toolsdir=") + tools, QStringLiteral("-classpath"),
                                tools + QStringLiteral("/lib/sdkmanager-classpath.jar"),
                                QStringLiteral("com.android.sdklib.tool.sdkmanager.SdkManagerCli")}
        + arguments;
    run.options.environment = OrvaneShellEnvironmentHelper::augmentedShellEnvironment();
    run.options.workingDirectory = root;
    run.limit = BundledAndroidSdkHelper::sdkmanagerLimit;
    run.label = QStringLiteral("sdkmanager");
    // Package installs and the licence run both come through here, so a licence question met in
    // either is answered.
    run.answerLicencePrompts = true;
    return run;
}

// The repository's manifest, as it is: its address is https (or this
// machine's loopback), and what it says is checked by the archive's digest.
QCoro::Task<QByteArray> fetchRepositoryManifest(QString url, std::shared_ptr<RuntimeInstallCancelToken> token)
{
    const QString failure = QStringLiteral("Could not read the Android repository manifest");
    // The address is tested before any request goes out, so a refused one is not contacted at all.
    if (!ManagedToolInstaller::isAllowedAddress(url))
        throw RuntimeInstallException(QStringLiteral("Refusing to read the Android repository manifest from an address "
                                                     "that is not https: ")
                                      + url);
    auto fetching = ManagedToolInstaller::fetchSmallDocument(url, BundledAndroidSdkHelper::manifestLimit, token);
    const ManagedToolInstaller::SmallDocument answer = co_await fetching;
    const int status = answer.status;
    // A status of 0 means there is no HTTP status to show, so the message carries the error text
    // instead; an answer such as 404 gives " (404)." at the end.
    if (status != 200)
        throw RuntimeInstallException(failure + (status != 0 ? QStringLiteral(" (") + QString::number(status) + QStringLiteral(").")
                                                              : QStringLiteral(": ") + answer.error));
    co_return answer.body;
}

QString normalisedRoot(QString value)
{
    // Brings different spellings of one folder to the same text, so hostSdkRoots can find
    // duplicates by comparing strings: "/opt/sdk//" becomes "/opt/sdk". The length test keeps a
    // lone "/" from becoming empty.
    value = value.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (value.length() > 1 && value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}
} // namespace

QString BundledAndroidSdkHelper::sdkRoot()
{
    return OrvaneRuntimePaths::managedPath(QStringLiteral("android-sdk"));
}

bool BundledAndroidSdkHelper::isAvailable()
{
    const QString root = sdkRoot();
    // sdkmanager comes from the unpacked archive, adb and the platform folder from the packages
    // installed afterwards. All three are needed, so an install that stopped between the two
    // stages does not count as available.
    return QFileInfo(toolsFolder(root) + QStringLiteral("/bin/sdkmanager")).isFile()
        && QFileInfo(root + QStringLiteral("/platform-tools/adb")).isFile()
        && QFileInfo(root + QStringLiteral("/platforms/") + platform).isDir();
}

QStringList BundledAndroidSdkHelper::pathPrefixes()
{
    // An absent or partial SDK adds nothing to PATH, so its folders cannot hide tools installed
    // elsewhere on the machine.
    if (!isAvailable())
        return {};
    const QString root = sdkRoot();
    return {root + QStringLiteral("/emulator"), root + QStringLiteral("/platform-tools"),
            root + QStringLiteral("/cmdline-tools/latest/bin")};
}

ProcessEnvironment BundledAndroidSdkHelper::environmentAdditions()
{
    if (!isAvailable())
        return {};
    // Both variables name the same root, because Android tools differ in which of the two they
    // read.
    return {{QStringLiteral("ANDROID_HOME"), sdkRoot()}, {QStringLiteral("ANDROID_SDK_ROOT"), sdkRoot()}};
}

QCoro::Task<bool> BundledAndroidSdkHelper::isJavaAvailable()
{
    try {
        ProcessOptions options;
        options.environment = OrvaneShellEnvironmentHelper::augmentedShellEnvironment();
        // A missing launcher is known without starting it (a start that fails
        // is only reported once the start wait has passed).
        QString java = javaExecutable();
        // A bare name is looked up on the augmented PATH, the one the child process gets, and not
        // on this process's own, which may differ. A name with a slash is taken as a path and goes
        // straight to the executable test.
        if (!java.contains(QLatin1Char('/')))
            java = QStandardPaths::findExecutable(
                java, options.environment->value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts));
        if (java.isEmpty() || !QFileInfo(java).isExecutable())
            co_return false;
        auto running = SafeProcessHelper::runWithTimeout(java, {QStringLiteral("-version")},
                                                         javaProbeLimit, options);
        const ProcessResult result = co_await running;
        // Java counts as available when "java -version" ends with code 0. A timeout or any other
        // exception becomes false, so callers get a plain yes or no and need no handler.
        co_return result.exitCode == 0;
    } catch (...) {
        co_return false;
    }
}

// Takes the value from the first line that starts with the key: "Pkg.Revision = 12.0" gives
// "12.0". An empty value there ends the search with none, and later lines are not tried.
std::optional<QString> BundledAndroidSdkHelper::parseSourcePropertiesRevision(const QString& text)
{
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!line.startsWith(QLatin1String("Pkg.Revision")))
            continue;
        const QString value = line.mid(line.lastIndexOf(QLatin1Char('=')) + 1).trimmed();
        if (value.isEmpty())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<QString> BundledAndroidSdkHelper::installedVersion()
{
    // The file lies inside the unpacked tools, so the version is that of the command line tools,
    // not of the platform or build tools. If it cannot be opened, the version is none.
    QFile file(toolsFolder(sdkRoot()) + QStringLiteral("/source.properties"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseSourcePropertiesRevision(QString::fromUtf8(file.readAll()));
}

QCoro::Task<AndroidSdkRuntimeStatus> BundledAndroidSdkHelper::getRuntimeStatus()
{
    const bool installed = isAvailable();
    auto probing = isJavaAvailable();
    const bool java = co_await probing;
    co_return AndroidSdkRuntimeStatus{installed, java};
}

// The address of `file` in the configured Android repository; empty when
// none is configured.
static QString androidRepositoryFileUrl(const QString& file)
{
    QString base = ManagedToolResolution::setting(SettingKey::androidRepositoryBaseUrl);
    // The empty text is passed on unchanged, and isDownloadConfigured relies on it to tell that no
    // repository is set.
    if (base.isEmpty())
        return {};
    // A base address set with one or more trailing slashes gives the same result as one without,
    // so no double slash ends up in the path.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/android/repository/") + file;
}

QString BundledAndroidSdkHelper::cmdlineToolsArchiveUrl()
{
    return androidRepositoryFileUrl(cmdlineToolsArchiveName());
}

// The name serves twice: as the end of the download address and as the key findArchive looks for
// in the manifest. On Linux it is "commandlinetools-linux-", the build number and "_latest.zip".
QString BundledAndroidSdkHelper::cmdlineToolsArchiveName()
{
    return QStringLiteral("commandlinetools-") + hostName + QLatin1Char('-') + cmdlineToolsBuild
        + QStringLiteral("_latest.zip");
}

QString BundledAndroidSdkHelper::repositoryManifestUrl()
{
    return androidRepositoryFileUrl(manifestFileName);
}

bool BundledAndroidSdkHelper::isDownloadConfigured()
{
    return !cmdlineToolsArchiveUrl().isEmpty();
}

QCoro::Task<ManagedDownload> BundledAndroidSdkHelper::cmdlineToolsDownload(std::shared_ptr<RuntimeInstallCancelToken> token)
{
    // The last two values are the assumed size, used for progress while the real one is unknown,
    // and the 1.0 that belongs to the download's description.
    ManagedDownload what{QStringLiteral("Android cmdline-tools"), cmdlineToolsArchiveUrl(),
                         ManagedToolResolution::setting(SettingKey::androidCmdlineToolsSha256).trimmed(),
                         fallbackTotalBytes, 1.0};
    // A checksum from the settings wins and saves reading the manifest. Without a download address
    // there is nothing to look up, so the description goes back as it is, with an empty url.
    if (!what.sha256.isEmpty() || what.url.isEmpty())
        co_return what;
    ManagedToolInstaller::checkOnline(what.toolName);
    auto fetching = fetchRepositoryManifest(repositoryManifestUrl(), token);
    const QByteArray manifest = co_await fetching;
    const auto found = AndroidRepositoryManifest::findArchive(manifest, cmdlineToolsArchiveName());
    if (const QString* problem = std::get_if<QString>(&found))
        throw RuntimeInstallException(*problem);
    const AndroidRepositoryArchive& archive = std::get<AndroidRepositoryArchive>(found);
    // Checksum and algorithm must be set together: the manifest may publish SHA-1 or SHA-256, and
    // a digest compared under the wrong kind cannot match.
    what.sha256 = archive.checksum;
    what.digest = archive.algorithm;
    what.publishedDigest = true;
    // The size later divides the received bytes in downloadCmdlineTools, so a manifest that gives
    // none (0) leaves the built-in figure in place.
    if (archive.size > 0)
        what.fallbackTotalBytes = archive.size;
    co_return what;
}

void BundledAndroidSdkHelper::requestCancelActiveInstall()
{
    // With no install running the slot is null and the request does nothing; pause and resume
    // behave the same way.
    if (androidInstallToken())
        androidInstallToken()->cancel();
}

void BundledAndroidSdkHelper::requestPauseActiveInstall()
{
    if (androidInstallToken())
        androidInstallToken()->pause();
}

void BundledAndroidSdkHelper::requestResumeActiveInstall()
{
    if (androidInstallToken())
        androidInstallToken()->resume();
}

// Progress runs on one scale: download 0 to 0.3, unpacking 0.32 to 0.4, packages 0.4 to 0.88,
// licences 0.9 to 0.95, then 1.0. The order of the stages matters: sdkmanager exists once the
// archive is unpacked, and unpacking clears the root, so packages installed before it would be
// lost.
QCoro::Task<void> BundledAndroidSdkHelper::ensureInstalled(std::shared_ptr<RuntimeInstallCancelToken> cancelToken,
                                                           AndroidProgressCallback onProgress)
{
    if (isAvailable()) {
        reportAndroidProgress(onProgress, 1.0, QStringLiteral("Android SDK ready"));
        co_return;
    }
    // Java is tested before the token slot, the disk or the network is touched, because sdkmanager
    // cannot run without it. A failure here leaves an install that is already running alone.
    auto probing = isJavaAvailable();
    if (!(co_await probing))
        throw RuntimeInstallException(
            QStringLiteral("A Java runtime (JDK) is required to install the Android SDK. Install a JDK and retry."));
    // One install runs at a time and the newest wins: the earlier one is told to cancel before its
    // token is replaced in the slot.
    if (androidInstallToken())
        androidInstallToken()->cancel();
    // A token handed in by the caller also goes into the slot, so the caller and the request
    // methods steer the same install. Without one, a new token keeps the request methods working.
    std::shared_ptr<RuntimeInstallCancelToken> token =
        cancelToken ? cancelToken : std::make_shared<RuntimeInstallCancelToken>();
    androidInstallToken() = token;
    // Cleanup sits in a destructor so that it runs on a normal end and when any stage below
    // throws.
    struct Finish {
        std::shared_ptr<RuntimeInstallCancelToken> token;
        ~Finish()
        {
            // Clears the slot if it still holds this install's token. A newer install may have put
            // its own there, and clearing that would cut it off from cancel and pause requests.
            if (androidInstallToken() == token)
                androidInstallToken() = nullptr;
            // Whether to keep the folder is decided by what is on disk, not by how the install
            // ended: without the complete set the root is removed.
            if (!BundledAndroidSdkHelper::isAvailable())
                ManagedToolInstaller::removeTree(BundledAndroidSdkHelper::sdkRoot());
        }
    } finish{token};
    // QTemporaryDir deletes its folder when it goes out of scope, so the archive and the unpacked
    // copy go away after success and failure alike.
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/orvane-android-XXXXXX"));
    if (!temp.isValid())
        throw RuntimeInstallException(QStringLiteral("Could not create a temporary folder: ") + temp.errorString());
    const QString root = sdkRoot();
    auto downloading = downloadCmdlineTools(token, onProgress, temp.path());
    co_await downloading;
    auto extracting = extractCmdlineTools(token, onProgress, temp.path());
    co_await extracting;
    RuntimeInstallCancelToken::check(token);
    // The command line tools archive holds no adb and no platform, so sdkmanager fetches them
    // here, and isAvailable turns true through these packages.
    auto installing = runSdkmanagerInstall(
        token, onProgress,
        {QStringLiteral("platform-tools"), QStringLiteral("platforms;") + platform, QStringLiteral("build-tools;") + buildTools},
        QStringLiteral("Installing Android SDK packages…"), root, 0.4, 0.88);
    co_await installing;
    reportAndroidProgress(onProgress, 0.88, QStringLiteral("Android SDK packages installed"));
    auto licensing = acceptLicenses(token, onProgress, root);
    co_await licensing;
    auto pointing = pointFlutterAtSdk(token, root);
    co_await pointing;
    reportAndroidProgress(onProgress, 1.0, QStringLiteral("Android SDK ready"));
}

QCoro::Task<void> BundledAndroidSdkHelper::downloadCmdlineTools(std::shared_ptr<RuntimeInstallCancelToken> token,
                                                                AndroidProgressCallback onProgress, QString tempFolder)
{
    RuntimeInstallCancelToken::check(token);
    auto describing = cmdlineToolsDownload(token);
    const ManagedDownload what = co_await describing;
    RuntimeInstallCancelToken::check(token);
    // Copied out as a plain number so that the progress callback can capture it by value together
    // with onProgress.
    const qint64 expected = what.fallbackTotalBytes;
    auto downloading = ManagedToolInstaller::downloadToFile(
        what, tempFolder + QStringLiteral("/cmdline-tools.zip"), token, [onProgress, expected](const RuntimeInstallProgress& progress) {
            // The total reported by the transfer is preferred; the expected size fills in when
            // there is none. The clamp keeps a file larger than expected from pushing the share
            // past 1.
            const qint64 total = progress.totalBytes().value_or(expected);
            const double share =
                std::clamp(static_cast<double>(progress.receivedBytes()) / static_cast<double>(total), 0.0, 1.0);
            // The download fills the first 0.3 of the whole install, so a half-received archive
            // shows as 0.15.
            reportAndroidProgress(onProgress, share * 0.3, QStringLiteral("Downloading Android SDK tools…"));
        });
    co_await downloading;
}

QCoro::Task<void> BundledAndroidSdkHelper::extractCmdlineTools(std::shared_ptr<RuntimeInstallCancelToken> token,
                                                               AndroidProgressCallback onProgress, QString tempFolder)
{
    RuntimeInstallCancelToken::check(token);
    reportAndroidProgress(onProgress, 0.32, QStringLiteral("Extracting Android SDK tools…"));
    const QString extract = tempFolder + QStringLiteral("/extract");
    if (!QDir().mkpath(extract))
        throw RuntimeInstallException(QStringLiteral("Could not create ") + extract);
    RuntimeToolRun unzip;
    unzip.executable = QStringLiteral("unzip");
    unzip.arguments = {QStringLiteral("-q"), tempFolder + QStringLiteral("/cmdline-tools.zip"), QStringLiteral("-d"), extract};
    unzip.limit = ManagedToolInstaller::unpackLimit;
    unzip.label = QStringLiteral("unzip");
    auto running = RuntimeToolRunner::run(unzip, token);
    const ProcessResult result = co_await running;
    if (result.exitCode != 0)
        throw RuntimeInstallException(QStringLiteral("Could not extract Android cmdline-tools."));
    RuntimeInstallCancelToken::check(token);
    // The archive is expected to hold a top folder named cmdline-tools. This is tested before the
    // old root is removed, so an archive with another layout fails before the managed folder is
    // changed.
    const QString tools = extract + QStringLiteral("/cmdline-tools");
    if (!QFileInfo(tools).isDir())
        throw RuntimeInstallException(QStringLiteral("Android cmdline-tools archive layout unexpected."));
    const QString root = sdkRoot();
    ManagedToolInstaller::removeTree(root);
    // Just the parent is made here; "latest" is the name the unpacked folder takes when it is
    // moved in, which is where toolsFolder looks.
    if (!QDir().mkpath(root + QStringLiteral("/cmdline-tools")))
        throw RuntimeInstallException(QStringLiteral("Could not create ") + root + QStringLiteral("/cmdline-tools"));
    ManagedToolInstaller::moveTree(tools, toolsFolder(root));
    reportAndroidProgress(onProgress, 0.4, QStringLiteral("Android SDK tools extracted"));
}

// sdkmanager's output is used as a sign of life, since its length is not known ahead. 400 chunks
// fill the range: from 0.4 to 0.88, 100 chunks give 0.4 + 0.25 × 0.48 = 0.52, and from 400 on the
// value stays at 0.88. The span is at least 0.01, even if end is not above start.
double BundledAndroidSdkHelper::packageProgress(int chunks, double start, double end)
{
    const double span = std::clamp(end - start, 0.01, 1.0);
    return std::clamp(start + std::min(chunks / 400.0, 1.0) * span, 0.0, 1.0);
}

QString BundledAndroidSdkHelper::javaExecutable()
{
    return javaOverride().value_or(QStringLiteral("java"));
}

void BundledAndroidSdkHelper::setJavaForTesting(std::optional<QString> java)
{
    javaOverride() = std::move(java);
}

void BundledAndroidSdkHelper::appendToTail(QString& tail, const QByteArray& chunk)
{
    // Latin-1 turns each byte into one character, so a chunk cut at any byte can be decoded
    // without its neighbours.
    const QString text = QString::fromLatin1(chunk).trimmed();
    if (text.isEmpty())
        return;
    tail += text + QLatin1Char('\n');
    // Cutting to 1000 only after passing 1200 leaves room for some more chunks before the next
    // cut. The end is kept because the last output is closest to the failure.
    if (tail.length() > 1200)
        tail = tail.right(1000);
}

// Parameters are taken by value because the coroutine suspends while sdkmanager runs; references
// could outlive what they point to.
QCoro::Task<void> BundledAndroidSdkHelper::runSdkmanagerInstall(std::shared_ptr<RuntimeInstallCancelToken> token,
                                                                AndroidProgressCallback onProgress, QStringList packages,
                                                                QString label, QString root, double start, double end)
{
    RuntimeInstallCancelToken::check(token);
    RuntimeToolRun run =
        sdkmanagerRun(QStringList{QStringLiteral("--sdk_root=") + root, QStringLiteral("--install")} + packages, root);
    // The counter and the tail are shared because the handlers are stored in the run as copies,
    // while this method still has to read the tail afterwards.
    auto count = std::make_shared<int>(0);
    auto tail = std::make_shared<QString>();
    run.onStdout = [count, start, end, label, onProgress](const QByteArray&) {
        ++*count;
        reportAndroidProgress(onProgress, packageProgress(*count, start, end), label);
    };
    run.onStderr = [tail](const QByteArray& chunk) { appendToTail(*tail, chunk); };
    auto running = RuntimeToolRunner::run(run, token);
    const ProcessResult result = co_await running;
    // The token is looked at before the exit code, so a cancelled run is not reported as a failed
    // package install.
    RuntimeInstallCancelToken::check(token);
    if (result.exitCode != 0) {
        QString message = QStringLiteral("sdkmanager package install failed (exit ") + QString::number(result.exitCode)
            + QStringLiteral(").");
        if (!tail->isEmpty())
            message += QLatin1Char('\n') + tail->trimmed();
        throw RuntimeInstallException(message);
    }
}

QCoro::Task<void> BundledAndroidSdkHelper::acceptLicenses(std::shared_ptr<RuntimeInstallCancelToken> token,
                                                          AndroidProgressCallback onProgress, QString root)
{
    RuntimeInstallCancelToken::check(token);
    reportAndroidProgress(onProgress, 0.9, QStringLiteral("Accepting Android SDK licenses…"));
    // Runs sdkmanager once more on the same root with --licenses; the questions it asks are
    // answered through the flag that sdkmanagerRun sets.
    auto running = RuntimeToolRunner::run(sdkmanagerRun({QStringLiteral("--sdk_root=") + root, QStringLiteral("--licenses")}, root),
                                          token);
    co_await running;
    RuntimeInstallCancelToken::check(token);
    reportAndroidProgress(onProgress, 0.95, QStringLiteral("Android SDK licenses accepted"));
}

QCoro::Task<void> BundledAndroidSdkHelper::pointFlutterAtSdk(std::shared_ptr<RuntimeInstallCancelToken> token, QString root)
{
    RuntimeInstallCancelToken::check(token);
    auto resolving = BundledFlutterSdkHelper::resolveFlutterExecutable();
    const std::optional<QString> flutter = co_await resolving;
    // Without Flutter there is nothing to configure, and the SDK counts as installed all the same.
    if (!flutter)
        co_return;
    RuntimeToolRun run;
    run.executable = *flutter;
    run.arguments = {QStringLiteral("config"), QStringLiteral("--android-sdk"), root};
    run.options.environment = BundledFlutterSdkHelper::environmentFor(*flutter);
    run.limit = flutterConfigLimit;
    run.label = QStringLiteral("flutter config --android-sdk");
    // The SDK is complete by now, so a RuntimeInstallException from this step is dropped and does
    // not fail ensureInstalled. Other exception types still pass through.
    try {
        auto running = RuntimeToolRunner::run(run, token);
        co_await running;
    } catch (const RuntimeInstallException&) {
        // the result is not looked at
    }
}

// uname output ends in a line break, hence the trim: "aarch64\n" gives "arm64-v8a". Any other
// text, empty output included, gives "x86_64".
QString BundledAndroidSdkHelper::abiForMachine(const QString& unameOutput)
{
    const QString machine = unameOutput.trimmed().toLower();
    return machine == QLatin1String("arm64") || machine == QLatin1String("aarch64") ? QStringLiteral("arm64-v8a")
                                                                                    : QStringLiteral("x86_64");
}

QCoro::Task<QString> BundledAndroidSdkHelper::resolveEmulatorAbi()
{
    try {
        auto running = SafeProcessHelper::runWithTimeout(QStringLiteral("uname"), {QStringLiteral("-m")},
                                                         javaProbeLimit);
        const ProcessResult result = co_await running;
        // The exit code needs no test, because a run without usable output falls to the x86_64
        // default in abiForMachine, the same answer the handler below gives.
        co_return abiForMachine(result.standardOutput);
    } catch (...) {
        co_return QStringLiteral("x86_64");
    }
}

QString BundledAndroidSdkHelper::emulatorImagePackage(const QString& abi)
{
    // sdkmanager names packages by their folder path with semicolons for slashes, so the image
    // lands under system-images in the SDK root, where hasEmulatorSystemImage searches.
    return QStringLiteral("system-images;") + platform + QStringLiteral(";google_apis;") + abi;
}

bool BundledAndroidSdkHelper::hasEmulatorSystemImage()
{
    if (!isAvailable())
        return false;
    const QString root = sdkRoot();
    // The cheap tests come first; the walk through the whole image tree starts only when the
    // emulator program and the image folder are there.
    if (!hasEmulatorBinary(root) || !QFileInfo(root + QStringLiteral("/system-images")).isDir())
        return false;
    QDirIterator it(root + QStringLiteral("/system-images"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // The kernel file marks an unpacked image, so empty folders do not count. The first hit
        // ends the walk, whatever platform or ABI it belongs to.
        if (it.next().endsWith(QLatin1String("kernel-ranchu")))
            return true;
    }
    return false;
}

QCoro::Task<void> BundledAndroidSdkHelper::ensureEmulatorPackages(AndroidProgressCallback onProgress)
{
    if (!isAvailable())
        throw RuntimeInstallException(QStringLiteral("Install the Android SDK before creating an emulator."));
    if (!hasEmulatorSystemImage()) {
        // This token stays local. The cancel, pause and resume requests act on the shared slot,
        // which ensureInstalled fills, so they do not reach this download.
        auto token = std::make_shared<RuntimeInstallCancelToken>();
        auto resolving = resolveEmulatorAbi();
        const QString abi = co_await resolving;
        // The range ends at 0.95, so the bar reaches 1.0 through the last report below, after
        // sdkmanager has succeeded. When the image is already there, that report is the only one.
        auto installing = runSdkmanagerInstall(token, onProgress, {QStringLiteral("emulator"), emulatorImagePackage(abi)},
                                               QStringLiteral("Downloading emulator system image…"), sdkRoot(), 0.0, 0.95);
        co_await installing;
    }
    reportAndroidProgress(onProgress, 1.0, QStringLiteral("Emulator image ready"));
}

QCoro::Task<void> BundledAndroidSdkHelper::clearManagedRuntime()
{
    // A folder that cannot be removed is logged and the task still completes, so callers do not
    // see a std::exception from the removal.
    try {
        ManagedToolInstaller::removeTree(sdkRoot());
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("BundledAndroidSdkHelper.clearManagedRuntime:")
                             << ErrorText::of(error);
    }
    co_return;
}

std::optional<QString> BundledAndroidSdkHelper::emulatorBinaryForSdk(const QString& root)
{
    const QString path = root + QStringLiteral("/emulator/emulator");
    if (QFileInfo(path).isFile())
        return path;
    return std::nullopt;
}

bool BundledAndroidSdkHelper::hasEmulatorBinary(const QString& root)
{
    return emulatorBinaryForSdk(root).has_value();
}

std::optional<QString> BundledAndroidSdkHelper::avdDirectoryPath()
{
    // ANDROID_AVD_HOME names the folder of virtual devices itself and is used as it stands; the
    // fallback adds .android/avd to the user's home. With neither, the result is none.
    const QString configured = qEnvironmentVariable("ANDROID_AVD_HOME").trimmed();
    if (!configured.isEmpty())
        return configured;
    const std::optional<QString> home = OrvaneShellEnvironmentHelper::realUserHome();
    if (home && !home->isEmpty())
        return *home + QStringLiteral("/.android/avd");
    return std::nullopt;
}

QHash<QString, QString> BundledAndroidSdkHelper::parseIniLines(const QString& text)
{
    QHash<QString, QString> values;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The first equals sign splits the line, so a value may contain more of them: "path=/a=b"
        // gives the key "path" and the value "/a=b".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (key.isEmpty())
            continue;
        // insert replaces an earlier value, so the last line wins when a key appears twice.
        values.insert(key, line.mid(equals + 1).trimmed());
    }
    return values;
}

std::optional<QString> BundledAndroidSdkHelper::systemImageRelativePathFromConfig(const QHash<QString, QString>& config)
{
    // The result must be relative with forward slashes and no slash at the end, since
    // pickSdkRootForAvd joins it to a root: "system-images/android-34/google_apis/x86_64/" loses
    // its last slash. A value of slashes alone gives none.
    QString value = config.value(QStringLiteral("image.sysdir.1")).trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

// Follows two files: the device's .ini gives the path of its folder, and config.ini in that folder
// names the image. If either step fails the result is none, and resolveSdkRootForAvd then settles
// for the first root with an emulator.
std::optional<QString> BundledAndroidSdkHelper::systemImageRelativePathForAvd(const QString& avdName)
{
    const std::optional<QString> folder = avdDirectoryPath();
    if (!folder)
        return std::nullopt;
    auto read = [](const QString& path) -> std::optional<QString> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << QStringLiteral("BundledAndroidSdkHelper.systemImageRelativePathForAvd:")
                                 << path + QStringLiteral(": ") + file.errorString();
            return std::nullopt;
        }
        return QString::fromUtf8(file.readAll());
    };
    const std::optional<QString> ini = read(*folder + QLatin1Char('/') + avdName + QStringLiteral(".ini"));
    if (!ini)
        return std::nullopt;
    const QString devicePath = parseIniLines(*ini).value(QStringLiteral("path"));
    if (devicePath.isEmpty())
        return std::nullopt;
    const std::optional<QString> config = read(devicePath + QStringLiteral("/config.ini"));
    if (!config)
        return std::nullopt;
    return systemImageRelativePathFromConfig(parseIniLines(*config));
}

QStringList BundledAndroidSdkHelper::hostSdkRoots()
{
    // The order is a ranking, since pickSdkRootForAvd takes the first root that fits: environment
    // variables, then the usual folder in the user's home, then the managed SDK.
    QStringList values{qEnvironmentVariable("ANDROID_HOME"), qEnvironmentVariable("ANDROID_SDK_ROOT")};
    const std::optional<QString> home = OrvaneShellEnvironmentHelper::realUserHome();
    if (home && !home->isEmpty())
        values << *home + homeSdkFolder;
    values << sdkRoot();
    QStringList roots;
    for (const QString& value : values) {
        const QString root = normalisedRoot(value);
        // Unset variables arrive as empty text and are dropped here, as are folders that do not
        // exist. A root named by both variables is kept once, at its higher place.
        if (!root.isEmpty() && QFileInfo(root).isDir() && !roots.contains(root))
            roots << root;
    }
    return roots;
}

std::optional<QString> BundledAndroidSdkHelper::pickSdkRootForAvd(const std::function<bool(const QString&)>& folderExists,
                                                                  const std::optional<QString>& imagePath,
                                                                  const QStringList& roots)
{
    for (const QString& root : roots) {
        if (!hasEmulatorBinary(root))
            continue;
        // An unknown image sets no condition, so the first root with an emulator is taken. A known
        // one must exist under the same root, because the emulator loads the image from the SDK it
        // is pointed at.
        if (!imagePath || imagePath->isEmpty() || folderExists(root + QLatin1Char('/') + *imagePath))
            return root;
    }
    return std::nullopt;
}

QString BundledAndroidSdkHelper::describeSystemImage(const QString& imagePath)
{
    for (const QString& segment : imagePath.split(QLatin1Char('/'))) {
        // "android-" has 8 characters, so the length test asks for something after it.
        // "system-images/android-34/google_apis/x86_64" gives "Android 34 system image", while a
        // bare "android-" is passed over.
        if (segment.startsWith(QLatin1String("android-")) && segment.length() > 8)
            return QStringLiteral("Android ") + segment.mid(8) + QStringLiteral(" system image");
    }
    return QStringLiteral("required Android system image");
}

QCoro::Task<AndroidSdkLookup> BundledAndroidSdkHelper::resolveSdkRootForAvd(QString avdName)
{
    const std::optional<QString> image = systemImageRelativePathForAvd(avdName);
    const QStringList roots = hostSdkRoots();
    const auto isFolder = [](const QString& path) { return QFileInfo(path).isDir(); };
    if (const std::optional<QString> picked = pickSdkRootForAvd(isFolder, image, roots))
        co_return AndroidSdkLookup{std::nullopt, picked};
    // Separates two failures for the message: an emulator exists but no root with one holds the
    // image, or no root has an emulator at all. An unknown image cannot reach this point with an
    // emulator present, because the pick above would have succeeded.
    const bool anyEmulator = std::any_of(roots.cbegin(), roots.cend(), [](const QString& root) { return hasEmulatorBinary(root); });
    if (image && anyEmulator)
        co_return AndroidSdkLookup{QStringLiteral("This virtual device needs the ") + describeSystemImage(*image)
                                       + QStringLiteral(". Install it in Android Studio, or create a Orvane emulator instead."),
                                   std::nullopt};
    co_return AndroidSdkLookup{
        QStringLiteral("Android emulator tools were not found. Download the Android SDK, then try again."), std::nullopt};
}
