// The managed Next.js runtime.
#include "services/runtime/bundled_nextjs_helper.h"

#include "infra/app_constant/app_constant.h"
#include "infra/async/keyed_serial_queue.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/process/orvane_process.h"
#include "infra/process/safe_process_helper.h"
#include "kernels/js/js_json.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/managed_package_web_files.h"
#include "services/runtime/orvane_runtime_paths.h"
#include "services/runtime/orvane_runtime_version_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

// Installs Next.js and its companion packages with npm into one managed folder, then finds, links
// and launches them for projects. ensureInstalled queues installBody, which writes the committed
// manifest and lets npmInstallPackages run npm under a timer that reports progress and passes on a
// cancel. The lookups build on nodeModulesRoot and test for files, so an install or a removal
// shows at the next call. resolveCliLaunch joins these lookups with the node, npm and npx that
// BundledNodeHelper finds.
const QString runtimeFolderName = u"next"_s;
const QString nextRuntimeAssets = u":/assets/next_runtime/"_s;

bool isFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(path.toStdString());
}

void reportNextjsProgress(const RuntimeProgressCallback& onProgress, RuntimeInstallPhase phase, double fraction,
                          std::optional<QString> label = std::nullopt)
{
    if (onProgress)
        onProgress(RuntimeInstallProgress(phase, fraction, 0, std::nullopt, std::move(label), u"Next.js"_s));
}

// A stateful UTF-8 decoder that appends what it decodes (malformed bytes as
// U+FFFD) to its text.
struct OutputBuffer {
    // Keeps the first bytes of a character that is split between two chunks. A three-byte "…"
    // arriving as two bytes and then one adds nothing at first and the whole character with the
    // second chunk.
    QStringDecoder decoder{QStringDecoder::Utf8};
    QString text;
    void add(const QByteArray& chunk)
    {
        const QString piece = decoder.decode(chunk);
        if (!piece.isEmpty())
            text += piece;
    }
};

} // namespace

// Order and names matter to linkBundledPackagesIntoProject, which uses each name as a path below
// node_modules; a name with a slash needs its scope folder first.
const QStringList& BundledNextJsHelper::linkedPackages()
{
    static const QStringList packages{u"next"_s,       u"react"_s,       u"react-dom"_s,     u"gsap"_s,
                                      u"typescript"_s, u"@types/node"_s, u"@types/react"_s, u"@types/react-dom"_s};
    return packages;
}

QString BundledNextJsHelper::packageRoot()
{
    return OrvaneRuntimePaths::managedPath(runtimeFolderName);
}

QString BundledNextJsHelper::nodeModulesRoot()
{
    return packageRoot() + u"/node_modules"_s;
}

std::optional<QString> BundledNextJsHelper::nodePathForResolution()
{
    if (!isAvailable())
        return std::nullopt;
    return nodeModulesRoot();
}

// Asks without a project, so a Next.js in a project's own node_modules does not make the runtime
// available.
bool BundledNextJsHelper::isAvailable()
{
    return resolveNextCliJs().has_value();
}

// False for every package while the next script itself is missing, even if the package's own
// folder is there.
bool BundledNextJsHelper::providesPackage(const QString& name)
{
    return isAvailable() && isFile(nodeModulesRoot() + u'/' + name + u"/package.json"_s);
}

std::optional<QString> BundledNextJsHelper::resolveNextCliJs(const QString& projectPath)
{
    QStringList folders;
    // The project's folder goes in first, so its own Next.js is preferred to the runtime's. A path
    // of blanks counts as no project.
    if (!projectPath.trimmed().isEmpty())
        folders << projectPath + u"/node_modules"_s;
    try {
        folders << nodeModulesRoot();
    } catch (const std::exception&) {
        // no runtimes root: the project alone decides
    }
    // Both script names are tried in one folder before the next folder: a project with just
    // next.js still comes before a runtime that has next.
    for (const QString& folder : folders)
        for (const QString& relative : {u"next/dist/bin/next"_s, u"next/dist/bin/next.js"_s})
            if (isFile(folder + u'/' + relative))
                return folder + u'/' + relative;
    return std::nullopt;
}

// Tries five ways to start next, from the most direct to the most indirect, and gives nullopt when
// none is there. The arguments are taken by value because the coroutine uses them after it has
// been suspended.
QCoro::Task<std::optional<CliLaunch>> BundledNextJsHelper::resolveCliLaunch(QStringList arguments, QString projectPath)
{
    auto resolvingNode = BundledNodeHelper::resolveNodeExecutable();
    const std::optional<QString> node = co_await resolvingNode;
    const std::optional<QString> script = resolveNextCliJs(projectPath);
    const std::optional<QString> nodePath = nodePathForResolution();
    std::optional<ProcessEnvironment> environment;
    // NODE_PATH lets node find the runtime's packages, such as gsap, from a project that does not
    // have them in its own node_modules.
    if (nodePath && !nodePath->isEmpty())
        environment = ProcessEnvironment{{u"NODE_PATH"_s, *nodePath}};

    if (node && script)
        co_return CliLaunch{*node, QStringList{*script} + arguments, environment};
    const QString projectLauncher = projectPath + u"/node_modules/.bin/next"_s;
    // Reached without a node or without a script. The blank test matters: with an empty
    // projectPath the launcher path would begin at the file system root.
    if (!projectPath.trimmed().isEmpty() && QFileInfo::exists(projectLauncher))
        co_return CliLaunch{projectLauncher, arguments, std::nullopt};
    const std::optional<QString> runtimeLauncher = nextExecutable();
    // A nodePath means the runtime's script was found as well, so this launcher comes into use
    // when no node was resolved.
    if (runtimeLauncher && nodePath)
        co_return CliLaunch{*runtimeLauncher, arguments, environment};
    auto resolvingNpm = BundledNodeHelper::resolveNpmExecutable();
    const std::optional<QString> npm = co_await resolvingNpm;
    // npm run starts the project's own script of that name, so the command depends on its
    // package.json and not on the runtime.
    if (npm)
        co_return CliLaunch{*npm, npmRunArguments(arguments), std::nullopt};
    auto resolvingNpx = BundledNodeHelper::resolveNpxExecutable();
    const std::optional<QString> npx = co_await resolvingNpx;
    // --no-install: npx runs a next that is already installed and never fetches one.
    if (npx)
        co_return CliLaunch{*npx, QStringList{u"--no-install"_s, u"next"_s} + arguments, std::nullopt};
    co_return std::nullopt;
}

QStringList BundledNextJsHelper::npmRunArguments(const QStringList& arguments)
{
    // The "--" keeps npm from reading the later arguments as its own: {"dev", "--port", "3000"}
    // becomes "run dev -- --port 3000", {"build"} becomes "run build", and an empty list becomes
    // "run dev".
    QStringList result{u"run"_s, arguments.isEmpty() ? u"dev"_s : arguments.first()};
    if (arguments.size() >= 2)
        result << u"--"_s << arguments.mid(1);
    return result;
}

QStringList BundledNextJsHelper::nextShimCandidates(const QString& binFolder)
{
    return {binFolder + u"/next"_s};
}

std::optional<QString> BundledNextJsHelper::nextExecutable()
{
    try {
        for (const QString& candidate : nextShimCandidates(nodeModulesRoot() + u"/.bin"_s))
            if (QFileInfo::exists(candidate))
                return candidate;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Returns true when something was newly linked or copied, and false when the right link was
// already there, the project has its own file or folder, or linking failed. Callers count with it,
// so a repeated call on a linked project counts nothing.
bool BundledNextJsHelper::ensureProjectLink(bool sourceIsFolder, const QString& source, const QString& target)
{
    std::error_code error;
    const std::filesystem::path targetPath = fsPath(target);
    // symlink_status looks at the link itself. A link whose target has gone is therefore still
    // seen as a link and replaced below, where status would report it as missing.
    const std::filesystem::file_status status = std::filesystem::symlink_status(targetPath, error);
    if (!error && std::filesystem::is_symlink(status)) {
        std::error_code readError;
        const std::filesystem::path pointsTo = std::filesystem::read_symlink(targetPath, readError);
        // The text of the link is compared, without resolving it, so a link that reaches the same
        // folder by another spelling is made anew.
        if (!readError && QString::fromStdString(pointsTo.string()) == source)
            return false;
        // The old link has to go first, as creating a symlink fails when the name is taken. An
        // error here is not reported separately; it shows as a failed link below.
        std::error_code removeError;
        std::filesystem::remove(targetPath, removeError);
    } else if (!error && std::filesystem::exists(status)) {
        // The project's own folder or file wins.
        return false;
    }
    std::error_code linkError;
    if (sourceIsFolder)
        std::filesystem::create_directory_symlink(fsPath(source), targetPath, linkError);
    else
        std::filesystem::create_symlink(fsPath(source), targetPath, linkError);
    if (!linkError)
        return true;
    // Folders have no fallback, while a single file is copied when a link cannot be made. Such a
    // copy is a regular file, so later calls treat it as the project's own and leave it alone.
    if (sourceIsFolder)
        return false;
    std::error_code copyError;
    std::filesystem::copy_file(fsPath(source), targetPath, std::filesystem::copy_options::overwrite_existing, copyError);
    return !copyError;
}

int BundledNextJsHelper::syncNextBinShims(const QString& runtimeBin, const QString& projectBin)
{
    QDir().mkpath(projectBin);
    const QString launcher = runtimeBin + u"/next"_s;
    if (!QFileInfo::exists(launcher))
        return 0;
    return ensureProjectLink(false, launcher, projectBin + u"/next"_s) ? 1 : 0;
}

void BundledNextJsHelper::linkBundledPackagesIntoProject(const QString& projectPath, const RuntimeLogCallback& onLog)
{
    if (!isAvailable() || !QFileInfo(projectPath).isDir())
        return;
    const QString projectModules = projectPath + u"/node_modules"_s;
    QDir().mkpath(projectModules);
    const QString runtimeModules = nodeModulesRoot();
    int linked = 0;
    for (const QString& package : linkedPackages()) {
        const QString source = runtimeModules + u'/' + package;
        if (!QFileInfo(source).isDir())
            continue;
        // A link cannot be made in a folder that does not exist: "@types/node" needs "@types" in
        // the project, and section returns that first part.
        if (package.contains(u'/'))
            QDir().mkpath(projectModules + u'/' + package.section(u'/', 0, 0));
        if (ensureProjectLink(true, source, projectModules + u'/' + package))
            ++linked;
    }
    // The launcher counts like a package, so the log line also appears when it was the one thing
    // linked.
    linked += syncNextBinShims(runtimeModules + u"/.bin"_s, projectModules + u"/.bin"_s);
    if (linked > 0 && onLog)
        onLog(u"Linked Orvane bundled Next.js packages into project.\n"_s);
}

// Gives the package root, not node_modules, as the base folder, so the part of a request after
// webRequestPrefix is taken relative to the runtime folder.
std::optional<QString> BundledNextJsHelper::fileForWebRequest(const QString& requestPath)
{
    return ManagedPackageWebFiles::fileForWebRequest(webRequestPrefix, packageRoot(), requestPath);
}

std::optional<QString> BundledNextJsHelper::resolveTscJsPath()
{
    const QString path = nodeModulesRoot() + u"/typescript/lib/tsc.js"_s;
    if (!isFile(path))
        return std::nullopt;
    return path;
}

// Reads the version from the installed package without running next. A missing file, broken JSON
// or a version that is not a string gives nullopt, which needsSetup takes as a reason to install.
std::optional<QString> BundledNextJsHelper::installedVersion()
{
    QFile file(nodeModulesRoot() + u"/next/package.json"_s);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const nlohmann::ordered_json decoded = JsJson::parse(QString::fromUtf8(file.readAll()));
    if (decoded.is_discarded() || !decoded.is_object() || !decoded.contains("version") || !decoded["version"].is_string())
        return std::nullopt;
    return OrvaneRuntimeVersionHelper::normalize(QString::fromStdString(decoded["version"].get<std::string>()));
}

bool BundledNextJsHelper::needsSetup()
{
    // next alone is not enough: a runtime without gsap or typescript counts as incomplete,
    // whatever its version.
    if (!isAvailable() || !providesPackage(u"gsap"_s) || !providesPackage(u"typescript"_s))
        return true;
    const std::optional<QString> version = installedVersion();
    // A version newer than AppConstant::nextVersion passes too; an unreadable one does not.
    return !version || !OrvaneRuntimeVersionHelper::isAtLeast(*version, AppConstant::nextVersion);
}

// npm ci needs both files and stops when they disagree, so they are written as a pair from the
// resources built into the program. Existing copies are overwritten, and the folder must exist
// already.
void BundledNextJsHelper::writeCommittedManifest(const QString& root)
{
    for (const QString& name : {u"package.json"_s, u"package-lock.json"_s}) {
        QFile source(nextRuntimeAssets + name);
        QFile target(root + u'/' + name);
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || target.write(source.readAll()) < 0)
            throw RuntimeInstallException(u"Could not write "_s + name + u" of the Next.js runtime."_s);
    }
}

double BundledNextJsHelper::easedFraction(qint64 elapsedMs, double start, double end)
{
    // Clamped so that a run past the limit stays at end and a negative time stays at start.
    const double t = std::clamp(static_cast<double>(elapsedMs) / static_cast<double>(npmInstallLimit.count()), 0.0, 1.0);
    // Rises fast at first and slows towards the end, since npm gives no real measure of progress.
    // Halfway through the limit t is 0.5 and the factor 0.75, so from 0.2 to 0.9 the result is 0.2
    // + 0.7 * 0.75 = 0.725.
    return start + (end - start) * (1.0 - (1.0 - t) * (1.0 - t));
}

// Part seconds are cut off and seconds are padded after the first minute: 59999 ms shows "59s" and
// 65000 ms shows "1m 05s".
QString BundledNextJsHelper::npmProgressLabel(qint64 elapsedMs)
{
    const qint64 seconds = elapsedMs / 1000;
    if (seconds < 60)
        return u"npm install… "_s + QString::number(seconds) + u's';
    return u"npm install… "_s + QString::number(seconds / 60) + u"m "_s
        + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0')) + u's';
}

// The npm install arguments of the committed lockfile: exact versions with
// integrity, and no install scripts. Offline, npm takes the packages from its
// cache only and fails for any it does not hold.
QStringList BundledNextJsHelper::npmCiArguments()
{
    return QStringList{u"ci"_s, u"--ignore-scripts"_s, u"--no-fund"_s, u"--no-audit"_s, u"--progress=false"_s}
        + ManagedToolInstaller::npmOfflineArguments();
}

// Returns normally only when npm ended with exit code 0 and no cancel or pause is pending; every
// other outcome is an exception. The caller must have written the manifest into the folder before.
QCoro::Task<void> BundledNextJsHelper::npmInstallPackages(std::shared_ptr<RuntimeInstallCancelToken> token,
                                                          RuntimeProgressCallback onProgress, QStringList arguments,
                                                          QString folder, double end, double start)
{
    auto resolving = BundledNodeHelper::resolveNpmExecutable();
    const std::optional<QString> npm = co_await resolving;
    if (!npm)
        throw RuntimeInstallException(u"npm is not available."_s);
    RuntimeInstallCancelToken::check(token);

    AppClock& clock = AppClock::instance();
    const qint64 startedMs = clock.monotonicMs();
    auto augmenting = BundledNodeHelper::augmentEnvironment();
    ProcessOptions options;
    options.environment = co_await augmenting;
    options.workingDirectory = folder;
    auto starting = SafeProcessHelper::start(*npm, arguments, std::move(options));
    const std::shared_ptr<OrvaneProcess> process = co_await starting;
    // npm gets no input from here, so a prompt meets the end of its input instead of waiting for
    // an answer.
    GuardedScope::start(process->closeStdin());

    // Shared with the listeners, because the waits for the streams are limited and a late chunk
    // may still arrive after this coroutine has ended.
    auto out = std::make_shared<OutputBuffer>();
    auto err = std::make_shared<OutputBuffer>();
    process->standardOutput().listen(nullptr, [out](const QByteArray& chunk) { out->add(chunk); });
    process->standardError().listen(nullptr, [err](const QByteArray& chunk) { err->add(chunk); });

    // The tick: a cancel reaches npm here; a pause lets npm run on.
    auto cancelNoted = std::make_shared<bool>(false);
    std::unique_ptr<AppTimer> tick = clock.createTimer();
    tick->start(npmTick, true, [token, onProgress, process, cancelNoted, startedMs, start, end] {
        if (token && token->isCancelled()) {
            // SIGTERM is sent once, although the tick repeats until npm has ended. The flag also
            // tells the code after the wait that the exit was caused by a cancel.
            if (!*cancelNoted) {
                *cancelNoted = true;
                process->kill(SIGTERM);
            }
            return;
        }
        // Progress stands still during a pause, but the elapsed time keeps counting and the
        // install limit still applies.
        if (token && token->isPaused())
            return;
        const qint64 elapsed = AppClock::instance().monotonicMs() - startedMs;
        reportNextjsProgress(onProgress, RuntimeInstallPhase::downloading, easedFraction(elapsed, start, end),
                             npmProgressLabel(elapsed));
    });

    auto waiting = SafeProcessHelper::exitWithinOrStop(process, npmInstallLimit);
    const BoundedExit exit = co_await waiting;
    const bool timedOut = exit.timedOut;
    const int exitCode = exit.exitCode;
    tick->stop();
    // The process can end before its last output has been read. Waiting for both streams, up to
    // npmOutputWait each, lets the error text below be complete.
    auto outClosed = process->standardOutput().waitClosed(npmOutputWait);
    co_await outClosed;
    auto errClosed = process->standardError().waitClosed(npmOutputWait);
    co_await errClosed;

    // The order of these tests matters. A cancelled npm usually ends with a nonzero code, which
    // would be reported as a failed install if the exit code were looked at first.
    if (*cancelNoted || (token && token->isCancelled()))
        throw RuntimeInstallCancelledException();
    if (token && token->isPaused())
        throw RuntimeInstallPausedException();
    if (timedOut)
        throw RuntimeInstallException(
            u"Next.js runtime install timed out after 15 minutes. Check your network connection and try again."_s);
    if (exitCode != 0) {
        // npm writes its errors to standard error; standard output is used when that holds nothing
        // but blanks.
        const QString detail = err->text.trimmed().isEmpty() ? out->text.trimmed() : err->text.trimmed();
        throw RuntimeInstallException(u"Failed to install Next.js packages ("_s + QString::number(exitCode) + u"): "_s
                                      + detail);
    }
}

// First completes a runtime that lacks just gsap, then asks needsSetup again, and rebuilds the
// folder from nothing if that was not enough. Must run through ensureInstalled, since two runs in
// the same folder would delete each other's files.
QCoro::Task<void> BundledNextJsHelper::installBody(std::shared_ptr<RuntimeInstallCancelToken> token,
                                                   RuntimeProgressCallback onProgress)
{
    const QString root = packageRoot();
    if (isAvailable() && !providesPackage(u"gsap"_s)) {
        // A runtime from before GSAP: completed from the committed lockfile.
        reportNextjsProgress(onProgress, RuntimeInstallPhase::downloading, 0.4, u"Adding GSAP to Next.js runtime…"_s);
        writeCommittedManifest(root);
        auto adding = npmInstallPackages(token, onProgress, npmCiArguments(), root, 0.85, 0.4);
        co_await adding;
    }
    // Also the way out when nothing was missing to begin with; no "ready" progress is reported
    // then.
    if (!needsSetup())
        co_return;
    // Checked before the old runtime is removed, so a machine without npm keeps what it has.
    auto checking = BundledNodeHelper::isNpmAvailable();
    if (!co_await checking)
        throw RuntimeInstallException(u"Node.js/npm is required before installing Next.js."_s);
    reportNextjsProgress(onProgress, RuntimeInstallPhase::downloading, 0.05, u"Preparing Next.js runtime…"_s);
    // From here until npm succeeds there is no usable runtime: a cancel, a pause or a failure
    // leaves an incomplete folder, and the next call starts over.
    ManagedToolInstaller::removeTree(root);
    if (!QDir().mkpath(root))
        throw RuntimeInstallException(u"Could not create "_s + root);
    writeCommittedManifest(root);
    RuntimeInstallCancelToken::check(token);
    reportNextjsProgress(onProgress, RuntimeInstallPhase::downloading, 0.2, u"npm install… starting"_s);
    auto installing = npmInstallPackages(token, onProgress, npmCiArguments(), root, 0.9, 0.2);
    co_await installing;
    // An exit code of 0 does not prove that the files are there, so the two parts that previews
    // rely on are looked up on the disk.
    if (!isAvailable())
        throw RuntimeInstallException(u"Next.js install finished but next binary is missing."_s);
    if (!providesPackage(u"gsap"_s))
        throw RuntimeInstallException(u"Next.js install finished but gsap is missing."_s);
    reportNextjsProgress(onProgress, RuntimeInstallPhase::configuring, 1.0, u"Next.js ready"_s);
}

QCoro::Task<void> BundledNextJsHelper::ensureInstalled(KeyedSerialQueue& installs,
                                                       std::shared_ptr<RuntimeInstallCancelToken> token,
                                                       RuntimeProgressCallback onProgress)
{
    const QString key = FolderInstallQueue::keyFor(packageRoot());
    // installBody takes its parameters by value, so the started install owns its token and
    // callback and does not depend on the life of this lambda.
    auto queued = installs.run<void>(
        key, [token, onProgress]() { return installBody(token, onProgress); });
    co_await queued;
}

QCoro::Task<void> BundledNextJsHelper::clearManagedRuntime()
{
    const QString root = packageRoot();
    if (QFileInfo::exists(root))
        ManagedToolInstaller::removeTree(root);
    co_return;
}
