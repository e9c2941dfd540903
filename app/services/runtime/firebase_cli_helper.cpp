// Runs the outside tools that act on the user's own Firebase and Google Cloud projects, and keeps them ready.
#include "services/runtime/firebase_cli_helper.h"

#include "infra/app_constant/app_constant.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/file_system/atomic_file_writer.h"
#include "infra/process/process_tree_kill_helper.h"
#include "infra/process/safe_process_helper.h"
#include "services/firebase/firebase_cli_credential_file.h"
#include "services/firebase/integration_identity_vault_helper.h"
#include "services/runtime/bundled_gcloud_helper.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/flutter_process_helper.h"
#include "services/runtime/managed_tool_installer.h"
#include "services/runtime/orvane_runtime_bootstrap_models.h"
#include "services/runtime/orvane_runtime_paths.h"
#include "services/runtime/orvane_runtime_version_helper.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

std::shared_ptr<FirebaseCliNeighbours>& neighbours()
{
    static std::shared_ptr<FirebaseCliNeighbours> instance;
    return instance;
}

std::optional<QStringList>& installFoldersOverride()
{
    static std::optional<QStringList> folders;
    return folders;
}

QStringList installFolders()
{
    return installFoldersOverride().value_or(QStringList{u"/opt/homebrew/bin"_s, u"/usr/local/bin"_s});
}

const QString firebaseToolsAssets = u":/assets/firebase_tools/"_s;

struct Marker {
    std::optional<QString> version;
    bool flutterfire = false;
};

std::optional<Marker> readMarker()
{
    QFile file(FirebaseCliHelper::markerPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        const json value = json::parse(file.readAll().toStdString());
        if (!value.is_object())
            return std::nullopt;
        Marker marker;
        if (value.contains("version") && !value["version"].is_null())
            marker.version = value["version"].is_string() ? QString::fromStdString(value["version"].get<std::string>())
                                                          : QString::fromStdString(value["version"].dump());
        marker.flutterfire = value.contains("flutterfire") && value["flutterfire"].is_boolean()
            && value["flutterfire"].get<bool>();
        return marker;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString firstLineNormalized(const QString& text)
{
    const QString first = text.trimmed().section(u'\n', 0, 0).trimmed();
    return OrvaneRuntimeVersionHelper::normalize(first);
}

bool atLeastMinimum(const std::optional<QString>& version)
{
    return version && !version->isEmpty()
        && OrvaneRuntimeVersionHelper::isAtLeast(*version, AppConstant::firebaseCliMinVersion);
}

QString lockDigest()
{
    QFile lock(firebaseToolsAssets + u"package-lock.json"_s);
    if (!lock.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(lock.readAll(), QCryptographicHash::Sha256).toHex());
}

QString managedStampPath()
{
    return FirebaseCliHelper::managedToolsRoot() + u"/.orvane-lock-sha256"_s;
}

bool managedCopyMatchesLock()
{
    QFile stamp(managedStampPath());
    if (!QFileInfo(FirebaseCliHelper::managedCliPath()).isFile() || !stamp.open(QIODevice::ReadOnly))
        return false;
    const QString digest = lockDigest();
    return !digest.isEmpty() && QString::fromLatin1(stamp.readAll()).trimmed() == digest;
}

QCoro::Task<std::optional<QString>> flutterfireExecutable()
{
    if (const std::optional<QString> home = OrvaneShellEnvironmentHelper::realUserHome()) {
        const QString pubBin = *home + u"/.pub-cache/bin/flutterfire"_s;
        if (QFileInfo(pubBin).isFile())
            co_return pubBin;
    }
    auto finding = OrvaneShellEnvironmentHelper::lookupOnPath(u"flutterfire"_s);
    const std::optional<QString> onPath = co_await finding;
    co_return onPath;
}

} // namespace

void FirebaseCliHelper::showProgressMessage(const QString& message)
{
    if (neighbours())
        neighbours()->showProgressMessage(message);
}

void FirebaseCliHelper::setNeighbours(std::shared_ptr<FirebaseCliNeighbours> value)
{
    neighbours() = std::move(value);
}

std::optional<QString> FirebaseCliHelper::currentOrvaneUid()
{
    if (!neighbours())
        return std::nullopt;
    const std::optional<QString> uid = neighbours()->currentOrvaneUid();
    if (!uid || uid->trimmed().isEmpty())
        return std::nullopt;
    return uid->trimmed();
}

void FirebaseCliHelper::setInstallFoldersForTesting(std::optional<QStringList> folders)
{
    installFoldersOverride() = std::move(folders);
}

// ---- The runner ----

QCoro::Task<void> FirebaseCliHelper::hydrateVault(QString userId)
{
    userId = userId.trimmed();
    if (userId.isEmpty())
        co_return;
    auto checking = IntegrationIdentityVaultHelper::hasStoredCredential(userId);
    if (!co_await checking) {
        auto migrating = IntegrationIdentityVaultHelper::migrateLegacyConfigstoreIfNeeded(FirebaseCliCredentialFile::read(),
                                                                                          userId);
        co_await migrating;
    }
    auto reading = IntegrationIdentityVaultHelper::readCredentialBlob(userId);
    const std::optional<json> blob = co_await reading;
    if (blob && blob->is_object() && !blob->empty())
        FirebaseCliCredentialFile::write(*blob);
}

QCoro::Task<FirebaseCliResult> FirebaseCliHelper::runFirebase(QStringList args, FirebaseRunOptions options)
{
    if (options.hydrateVault) {
        if (const std::optional<QString> uid = currentOrvaneUid()) {
            auto hydrating = hydrateVault(*uid);
            co_await hydrating;
        }
    }
    auto choosing = firebaseInvocation(args, options.minimumToolsVersion);
    const FirebaseInvocation invocation = co_await choosing;
    auto running = runCommand(invocation.arguments, invocation.executable, options.timeout, std::nullopt,
                              options.workingDirectory, options.reportProgress);
    const FirebaseCliResult result = co_await running;
    co_return result;
}

QCoro::Task<FirebaseCliResult> FirebaseCliHelper::runCommand(QStringList args, QString executable,
                                                            std::chrono::milliseconds timeout,
                                                            std::optional<ProcessEnvironment> environmentIn,
                                                            QString workingDirectory, bool reportProgress)
{
    std::shared_ptr<OrvaneProcess> process;
    try {
        auto materializing = materializeCommandArgv(executable, args);
        const QStringList argv = co_await materializing;
        ProcessEnvironment env;
        if (environmentIn) {
            env = *environmentIn;
        } else {
            auto composing = environment();
            env = co_await composing;
        }
        // A path that names no program fails at once.
        if (argv.first().contains(u'/') && !QFileInfo(argv.first()).isExecutable())
            co_return FirebaseCliResult{1, {}, u"Could not start "_s + argv.first() + u": no such program."_s};
        ProcessOptions processOptions;
        processOptions.environment = env;
        processOptions.workingDirectory = workingDirectory;
        auto starting = SafeProcessHelper::start(argv.first(), argv.mid(1), processOptions);
        process = co_await starting;
    } catch (...) {
        co_return FirebaseCliResult{1, {}, ErrorText::of(std::current_exception())};
    }
    auto out = std::make_shared<QByteArray>();
    auto err = std::make_shared<QByteArray>();
    std::shared_ptr<FirebaseCliNeighbours> progress = reportProgress ? neighbours() : nullptr;
    process->standardOutput().listen(process.get(), [out, progress](const QByteArray& chunk) {
        out->append(chunk);
        if (progress) {
            const QString text = QString::fromUtf8(chunk);
            if (!text.trimmed().isEmpty())
                progress->showProgressChunk(text);
        }
    });
    process->standardError().listen(process.get(), [err](const QByteArray& chunk) { err->append(chunk); });
    const auto started = std::chrono::steady_clock::now();
    auto waiting = process->exitCodeWithin(timeout);
    const std::optional<int> exitCode = co_await waiting;
    if (exitCode) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        const auto left = std::max(std::chrono::milliseconds(0), timeout - spent);
        auto outClosing = process->standardOutput().waitClosed(left);
        const bool outClosed = co_await outClosing;
        auto errClosing = process->standardError().waitClosed(left);
        const bool errClosed = co_await errClosing;
        if (outClosed && errClosed)
            co_return FirebaseCliResult{*exitCode, QString::fromUtf8(*out), QString::fromUtf8(*err)};
    }
    // The limit passed: the child and everything it started go.
    auto killing = ProcessTreeKillHelper::killOrvaneProcessTree(process);
    co_await killing;
    const QString what = QFileInfo(executable.trimmed()).fileName();
    co_return FirebaseCliResult{124, {},
                                u"Process timed out after "_s + QString::number(timeout.count() / 1000.0, 'g', 4) + u"s ("_s
                                    + what + u")."_s};
}

QCoro::Task<QStringList> FirebaseCliHelper::materializeCommandArgv(QString executable, QStringList args)
{
    executable = executable.trimmed();
    const QFileInfo info(executable);
    if (!info.isFile())
        co_return QStringList{executable} + args;
    QByteArray head;
    {
        QFile file(executable);
        if (!file.open(QIODevice::ReadOnly))
            co_return QStringList{executable} + args;
        head = file.read(160);
    }
    const QString text = QString::fromUtf8(head);
    if (!text.startsWith(u"#!"_s))
        co_return QStringList{executable} + args;
    const QString firstLine = text.section(u'\n', 0, 0).trimmed().toLower();
    static const QRegularExpression namesNode(u"^#!.*\\bnode\\b"_s);
    if (!firstLine.contains(u"/usr/bin/env node"_s) && !namesNode.match(firstLine).hasMatch())
        co_return QStringList{executable} + args;
    auto resolving = resolveNodeExecutable();
    const QString node = co_await resolving;
    const QString target = info.canonicalFilePath().isEmpty() ? executable : info.canonicalFilePath();
    co_return QStringList{node, target} + args;
}

QCoro::Task<ProcessEnvironment> FirebaseCliHelper::environment()
{
    ProcessEnvironment env = OrvaneShellEnvironmentHelper::augmentedShellEnvironment();
    QStringList sdkFolders;
    try {
        auto dartResolving = FlutterProcessHelper::resolveDartPath();
        const QString dart = co_await dartResolving;
        if (QFileInfo(dart).isAbsolute() && QFileInfo(dart).isFile())
            sdkFolders.append(QFileInfo(dart).absolutePath());
    } catch (...) {
    }
    try {
        auto flutterResolving = FlutterProcessHelper::resolveFlutterPath();
        const QString flutter = co_await flutterResolving;
        if (QFileInfo(flutter).isAbsolute() && QFileInfo(flutter).isFile())
            sdkFolders.append(QFileInfo(flutter).absolutePath());
    } catch (...) {
    }
    if (!sdkFolders.isEmpty())
        env = OrvaneShellEnvironmentHelper::withPathPrefix(env, sdkFolders);
    auto withNode = BundledNodeHelper::augmentEnvironment(env);
    env = co_await withNode;
    auto withGcloud = BundledGcloudHelper::augmentEnvironment(env);
    env = co_await withGcloud;
    co_return env;
}

QCoro::Task<QString> FirebaseCliHelper::resolveFirebaseExecutable()
{
    for (const QString& folder : installFolders()) {
        const QString candidate = folder + u"/firebase"_s;
        if (QFileInfo(candidate).isFile())
            co_return candidate;
    }
    auto composing = environment();
    const ProcessEnvironment env = co_await composing;
    auto finding = OrvaneShellEnvironmentHelper::lookupOnPath(u"firebase"_s, env);
    const std::optional<QString> onPath = co_await finding;
    if (onPath && QFileInfo(*onPath).isFile())
        co_return *onPath;
    co_return managedMarker;
}

QCoro::Task<QString> FirebaseCliHelper::resolveNpxExecutable()
{
    auto beside = BundledNodeHelper::resolveNpxExecutable();
    if (const std::optional<QString> npx = co_await beside)
        co_return *npx;
    auto composing = environment();
    const ProcessEnvironment env = co_await composing;
    auto finding = OrvaneShellEnvironmentHelper::lookupOnPath(u"npx"_s, env);
    if (const std::optional<QString> onPath = co_await finding)
        co_return *onPath;
    co_return u"npx"_s;
}

QCoro::Task<QString> FirebaseCliHelper::resolveNodeExecutable()
{
    try {
        auto resolving = BundledNodeHelper::resolveNodeExecutable();
        if (const std::optional<QString> node = co_await resolving)
            co_return *node;
    } catch (...) {
    }
    try {
        auto finding = OrvaneShellEnvironmentHelper::lookupOnPath(u"node"_s,
                                                                  OrvaneShellEnvironmentHelper::augmentedShellEnvironment());
        if (const std::optional<QString> onPath = co_await finding)
            co_return *onPath;
    } catch (...) {
    }
    co_return u"node"_s;
}

QCoro::Task<std::optional<QString>> FirebaseCliHelper::resolveGcloudExecutable()
{
    auto resolving = BundledGcloudHelper::resolveGcloudExecutable();
    if (const std::optional<QString> gcloud = co_await resolving)
        co_return gcloud;
    auto composing = environment();
    const ProcessEnvironment env = co_await composing;
    auto finding = OrvaneShellEnvironmentHelper::lookupOnPath(u"gcloud"_s, env);
    const std::optional<QString> onPath = co_await finding;
    co_return onPath;
}

std::optional<FirebaseToolsVersion> FirebaseCliHelper::parseFirebaseToolsVersion(const QString& text)
{
    static const QRegularExpression pattern(u"(\\d+)\\.(\\d+)\\.(\\d+)"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return FirebaseToolsVersion{match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()};
}

bool FirebaseCliHelper::firebaseToolsVersionAtLeast(const FirebaseToolsVersion& version, const FirebaseToolsVersion& minimum)
{
    for (int i = 0; i < 3; ++i) {
        if (version[i] > minimum[i])
            return true;
        if (version[i] < minimum[i])
            return false;
    }
    return true;
}

QCoro::Task<FirebaseInvocation> FirebaseCliHelper::firebaseInvocation(QStringList args,
                                                                      std::optional<FirebaseToolsVersion> minimum)
{
    auto resolving = resolveFirebaseExecutable();
    const QString executable = co_await resolving;
    if (executable != managedMarker && !minimum)
        co_return FirebaseInvocation{executable, args};
    if (executable != managedMarker) {
        auto probing = runCommand({u"--version"_s}, executable, versionProbeTimeout);
        const FirebaseCliResult probe = co_await probing;
        if (probe.exitCode == 0) {
            const auto version = parseFirebaseToolsVersion(probe.stdoutText.trimmed());
            if (version && firebaseToolsVersionAtLeast(*version, *minimum))
                co_return FirebaseInvocation{executable, args};
        }
    }
    // No installed CLI, or one older than asked: the managed copy of the
    // version the committed lockfile pins.
    co_return FirebaseInvocation{managedCliPath(), args};
}

// ---- The managed copy and the tooling ----

QString FirebaseCliHelper::managedToolsRoot()
{
    return OrvaneRuntimePaths::runtimeRoot() + u"/firebase-tools"_s;
}

QString FirebaseCliHelper::managedCliPath()
{
    return managedToolsRoot() + u"/node_modules/.bin/firebase"_s;
}

QString FirebaseCliHelper::pinnedCliVersion()
{
    QFile manifest(firebaseToolsAssets + u"package.json"_s);
    if (!manifest.open(QIODevice::ReadOnly))
        return {};
    try {
        const json value = json::parse(manifest.readAll().toStdString());
        return QString::fromStdString(value.at("dependencies").at("firebase-tools").get<std::string>());
    } catch (const std::exception&) {
        return {};
    }
}

QCoro::Task<bool> FirebaseCliHelper::ensureManagedCliInstalled()
{
    if (managedCopyMatchesLock())
        co_return true;
    auto finding = BundledNodeHelper::resolveNpmExecutable();
    const std::optional<QString> npm = co_await finding;
    if (!npm)
        co_return false;
    const QString root = managedToolsRoot();
    if (!QDir().mkpath(root))
        co_return false;
    for (const QString& name : {u"package.json"_s, u"package-lock.json"_s}) {
        QFile source(firebaseToolsAssets + name);
        if (!source.open(QIODevice::ReadOnly))
            co_return false;
        try {
            AtomicFileWriter::write(root + u'/' + name, source.readAll());
        } catch (const std::exception&) {
            co_return false;
        }
    }
    // Exact versions with integrity from the lockfile, and no install scripts.
    auto installing = runCommand(QStringList{u"ci"_s, u"--ignore-scripts"_s, u"--no-fund"_s, u"--no-audit"_s,
                                             u"--progress=false"_s}
                                     + ManagedToolInstaller::npmOfflineArguments(),
                                 *npm, managedInstallTimeout, std::nullopt, root);
    const FirebaseCliResult result = co_await installing;
    if (result.exitCode != 0 || !QFileInfo(managedCliPath()).isFile()) {
        qWarning().noquote() << "FirebaseCliHelper.ensureManagedCliInstalled:" << friendlyCliError(result.combinedOutput());
        co_return false;
    }
    try {
        AtomicFileWriter::write(managedStampPath(), lockDigest().toLatin1());
    } catch (const std::exception&) {
    }
    co_return true;
}

QString FirebaseCliHelper::markerPath()
{
    return OrvaneRuntimePaths::runtimeRoot() + u'/' + markerFileName;
}

bool FirebaseCliHelper::markerSaysFlutterfire()
{
    const std::optional<Marker> marker = readMarker();
    return marker && marker->flutterfire;
}

void FirebaseCliHelper::writeMarker(const std::optional<QString>& version, bool flutterfire)
{
    json marker = json::object();
    marker["version"] = version ? json(version->toStdString()) : json(nullptr);
    marker["flutterfire"] = flutterfire;
    marker["installedAt"] = QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-ddTHH:mm:ss.zzzZ"_s).toStdString();
    QDir().mkpath(OrvaneRuntimePaths::runtimeRoot());
    AtomicFileWriter::write(markerPath(), QByteArray::fromStdString(marker.dump()));
}

QCoro::Task<std::optional<QString>> FirebaseCliHelper::installedVersion()
{
    if (const std::optional<Marker> marker = readMarker(); marker && marker->version)
        co_return marker->version;
    FirebaseRunOptions options;
    options.timeout = installedVersionTimeout;
    auto running = runFirebase({u"--version"_s}, options);
    const FirebaseCliResult result = co_await running;
    if (result.exitCode != 0)
        co_return std::nullopt;
    co_return firstLineNormalized(result.stdoutText);
}

QCoro::Task<std::optional<QString>> FirebaseCliHelper::probeCliVersion(QString executable,
                                                                       std::optional<ProcessEnvironment> environment)
{
    auto running = runCommand({u"--version"_s}, executable, versionProbeTimeout, environment);
    const FirebaseCliResult result = co_await running;
    if (result.exitCode != 0)
        co_return std::nullopt;
    const QString version = firstLineNormalized(result.stdoutText);
    if (version.isEmpty())
        co_return std::nullopt;
    co_return version;
}

QCoro::Task<bool> FirebaseCliHelper::isFirebaseCliReady()
{
    const std::optional<Marker> marker = readMarker();
    co_return marker && atLeastMinimum(marker->version);
}

QCoro::Task<bool> FirebaseCliHelper::isToolingReady()
{
    const std::optional<Marker> marker = readMarker();
    if (marker && atLeastMinimum(marker->version) && marker->flutterfire)
        co_return true;
    auto npmFinding = BundledNodeHelper::resolveNpmExecutable();
    if (!co_await npmFinding)
        co_return false;
    auto reading = installedVersion();
    if (!atLeastMinimum(co_await reading))
        co_return false;
    auto finding = flutterfireExecutable();
    const std::optional<QString> flutterfire = co_await finding;
    co_return flutterfire && QFileInfo(*flutterfire).isFile();
}

QCoro::Task<bool> FirebaseCliHelper::needsSetup()
{
    auto nodeChecking = BundledNodeHelper::isAvailable();
    if (!co_await nodeChecking)
        co_return true;
    auto readyChecking = isToolingReady();
    if (!co_await readyChecking)
        co_return true;
    auto reading = installedVersion();
    co_return !atLeastMinimum(co_await reading);
}

QCoro::Task<bool> FirebaseCliHelper::ensureFirebaseCliAvailable()
{
    auto readyChecking = isFirebaseCliReady();
    if (co_await readyChecking)
        co_return true;
    auto resolving = resolveFirebaseExecutable();
    const QString executable = co_await resolving;
    std::optional<QString> version;
    if (executable == managedMarker) {
        auto installing = ensureManagedCliInstalled();
        if (!co_await installing)
            co_return false;
        auto probing = probeCliVersion(managedCliPath());
        version = co_await probing;
    } else {
        auto probing = probeCliVersion(executable);
        version = co_await probing;
    }
    if (!version)
        co_return false;
    try {
        writeMarker(version, markerSaysFlutterfire());
    } catch (const std::exception& error) {
        qWarning().noquote() << "FirebaseCliHelper.ensureFirebaseCliAvailable:" << ErrorText::of(error);
    }
    co_return true;
}

QCoro::Task<bool> FirebaseCliHelper::ensureFlutterfireCliAvailable()
{
    auto activating = ensureFlutterfireActivated();
    co_return co_await activating;
}

QCoro::Task<bool> FirebaseCliHelper::ensureGcloudAvailable(bool showProgress)
{
    auto checking = BundledGcloudHelper::isAvailable();
    if (co_await checking)
        co_return true;
    std::shared_ptr<FirebaseCliNeighbours> progress = showProgress ? neighbours() : nullptr;
    try {
        auto installing = BundledGcloudHelper::ensureInstalled([progress](const QString& line) {
            if (progress)
                progress->showProgressChunk(line);
        });
        co_await installing;
    } catch (...) {
        co_return false;
    }
    auto rechecking = BundledGcloudHelper::isAvailable();
    co_return co_await rechecking;
}

QCoro::Task<void> FirebaseCliHelper::ensureToolingInstalled(std::function<void(double)> onProgress)
{
    auto report = [&onProgress](double fraction) {
        if (onProgress)
            onProgress(fraction);
    };
    auto checking = needsSetup();
    if (!co_await checking) {
        report(1.0);
        co_return;
    }
    auto nodeInstalling = BundledNodeHelper::ensureInstalled();
    co_await nodeInstalling;
    report(0.12);
    auto npmFinding = BundledNodeHelper::resolveNpmExecutable();
    if (!co_await npmFinding)
        throw RuntimeInstallException(nodeRequiredText);
    report(0.2);
    auto cliInstalling = ensureFirebaseCliAvailable();
    if (!co_await cliInstalling)
        throw RuntimeInstallException(cliInstallFailedText);
    report(0.65);
    auto flutterfireInstalling = ensureFlutterfireCliAvailable();
    if (!co_await flutterfireInstalling)
        throw RuntimeInstallException(flutterfireInstallFailedText);
    auto reading = installedVersion();
    const std::optional<QString> version = co_await reading;
    writeMarker(version, true);
    report(0.92);
    GuardedScope::start(ensureGcloudAvailable(false));
    report(1.0);
}

QCoro::Task<void> FirebaseCliHelper::clearManagedTooling()
{
    QFile::remove(markerPath());
    co_return;
}

// ---- Error texts ----

QString FirebaseCliHelper::stripTerminalEscapes(const QString& text)
{
    static const QRegularExpression escapes(u"\\x1B\\[[0-9;?]*[ -/]*[@-~]"_s);
    QString cleared = text;
    cleared.remove(escapes);
    return cleared;
}

QString FirebaseCliHelper::friendlyCliError(const QString& text)
{
    const QString cleared = stripTerminalEscapes(text);
    const QString lower = cleared.toLower();
    auto has = [&lower](const char* needle) { return lower.contains(QLatin1String(needle)); };
    if (has("allotted project quota") || has("exceeded your project quota") || (has("project quota") && has("exceed")))
        return u"This Google account has no remaining Google Cloud project quota, so a new Firebase project cannot be "
               "created. Use an existing project, delete unused projects at console.cloud.google.com, or request a "
               "quota increase."_s;
    if (has("firebaseprojectnotfoundexception") || has("could not be found on this firebase account"))
        return u"Firebase project not found on your account. Wait a moment and try again, or pick an existing project."_s;
    if (has("cannot run login in non-interactive mode") || has("tcgetattr/ioctl") || has("operation not supported on socket")
        || has("invalid command name") || (has("(file ") && has("line ")))
        return u"Could not open Firebase sign-in. Tap “Try again”."_s;
    if (has("no targets in firebase.json match '--only auth'"))
        return u"Your Firebase CLI is too old to enable sign-in providers. Retry the connection — Orvane will use a "
               "newer CLI automatically."_s;
    if (has("provision_web_oauth_client_task") || (has("redirect") && has("duplicate")))
        return u"Google sign-in is already configured for this Firebase project. Orvane will skip web OAuth setup and "
               "continue."_s;
    if (has("google cloud sdk") || (has("gcloud") && has("not installed")))
        return u"Orvane is still setting up cloud tools. Wait a moment and try again."_s;
    if (has("do not currently have an active account") || has("no credentialed accounts"))
        return u"Sign in to Firebase in Orvane, then try again."_s;
    if (has("permission") && (has("denied") || has("forbidden")))
        return u"Your Google account does not have permission to change this Firebase project."_s;
    if (has("cloudresourcemanager") && has("not found"))
        return u"This Firebase project was already removed or could not be found."_s;

    QStringList useful;
    for (const QString& raw : cleared.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.contains(u"DeprecationWarning"_s) || line.startsWith(u"(node:"_s)
            || line.contains(u"Fetching available Firebase projects"_s))
            continue;
        useful.append(line);
    }
    if (useful.isEmpty())
        return cleared.trimmed();
    if (useful.size() == 1)
        return useful.first();
    static const QRegularExpression errorPrefix(u"^Error:\\s*"_s);
    for (qsizetype i = useful.size() - 1; i >= 0; --i) {
        const QString& line = useful[i];
        if (line.contains(u"Exception:"_s) || line.startsWith(u"Error:"_s)) {
            QString reduced = line;
            reduced.remove(errorPrefix);
            return reduced;
        }
    }
    return useful.last();
}

bool FirebaseCliHelper::isAuthRelatedError(const QString& text)
{
    const QString lower = stripTerminalEscapes(text).toLower();
    for (const char* needle : {"credentials are no longer valid", "run firebase login --reauth", "authentication error",
                               "invalid authentication credentials", "request had invalid authentication"}) {
        if (lower.contains(QLatin1String(needle)))
            return true;
    }
    return lower.contains(u"permission denied"_s) && lower.contains(u"oauth"_s);
}

bool FirebaseCliHelper::isLoginRequiredError(const QString& text)
{
    if (isAuthRelatedError(text))
        return true;
    const QString lower = stripTerminalEscapes(text).toLower();
    for (const char* needle : {"not logged in", "have you run firebase login", "please run firebase login", "run firebase login",
                               "no credentialed accounts", "do not currently have an active account",
                               "sign in from the setup dialog", "sign in to firebase", "sign in again from the setup dialog"}) {
        if (lower.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

std::optional<QString> FirebaseCliHelper::extractFirebaseDebugLogError(const QString& text)
{
    static const QRegularExpression pattern(u"FirebaseError:[ \\t]*([^\\n]*)"_s);
    QStringList captured;
    auto matches = pattern.globalMatch(stripTerminalEscapes(text));
    while (matches.hasNext())
        captured.append(matches.next().captured(1));
    for (qsizetype i = captured.size() - 1; i >= 0; --i) {
        const QString rest = captured[i].trimmed();
        if (!rest.isEmpty() && !rest.toLower().contains(u"firebase-debug.log"_s))
            return rest;
    }
    return std::nullopt;
}

QString FirebaseCliHelper::readFirebaseDebugLog(const QString& folder)
{
    QFile file(folder + u"/firebase-debug.log"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

std::optional<QString> FirebaseCliHelper::parseLoggedInAccountEmail(const QString& text)
{
    static const QRegularExpression pattern(u"logged in as\\s+(\\S+)"_s, QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(stripTerminalEscapes(text));
    if (!match.hasMatch())
        return std::nullopt;
    const QString email = match.captured(1).trimmed();
    if (email.isEmpty())
        return std::nullopt;
    return email;
}

QCoro::Task<std::optional<QString>> FirebaseCliHelper::loggedInAccountEmail()
{
    FirebaseRunOptions options;
    options.timeout = loginListTimeout;
    auto running = runFirebase({u"login:list"_s}, options);
    const FirebaseCliResult result = co_await running;
    co_return parseLoggedInAccountEmail(result.combinedOutput());
}
