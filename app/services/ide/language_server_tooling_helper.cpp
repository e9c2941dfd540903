// The language servers on this machine.
#include "services/ide/language_server_tooling_helper.h"

#include "infra/async/serial_queue.h"
#include "infra/error/error_text.h"
#include "infra/process/safe_process_helper.h"
#include "services/runtime/flutter_process_helper.h"
#include "services/lsp/lsp_server_registry.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/orvane_runtime_paths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace {

using namespace Qt::StringLiterals;

// The committed manifest and lockfile of the install (app resources).
const QStringList& lockedFiles()
{
    static const QStringList files{u"package.json"_s, u"package-lock.json"_s};
    return files;
}

// The one queue is shared by all callers in the process, which is what keeps two installs from
// writing to the same folder at once.
SerialQueue& installQueue()
{
    static SerialQueue queue;
    return queue;
}

// Existing copies are overwritten, so the folder follows the manifest and lockfile carried by the
// app. The first failure stops the loop and may leave only some of the files replaced.
bool copyLockedFiles(const QString& root)
{
    for (const QString& name : lockedFiles()) {
        QFile source(u":/assets/langservers/"_s + name);
        QFile target(root + u'/' + name);
        // Both files close at the end of each pass, so the contents are flushed before npm is
        // started.
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || target.write(source.readAll()) < 0)
            return false;
    }
    return true;
}

bool writeMarker(const QString& root)
{
    QFile marker(root + u'/' + LanguageServerToolingHelper::markerName);
    // Success means that both bytes of "ok" were accepted; isInstalled later looks only at the
    // file's existence.
    return marker.open(QIODevice::WriteOnly | QIODevice::Truncate) && marker.write("ok") == 2;
}

// The scripts are checked one after another and the first missing one ends the search.
QCoro::Task<bool> allScriptsPresent()
{
    for (const QString& id : LanguageServerToolingHelper::scriptServerIds()) {
        auto finding = LanguageServerToolingHelper::serverEntryPath(id);
        if (!co_await finding)
            co_return false;
    }
    co_return true;
}

// Runs inside the queue: prepare the folder, run npm, verify the scripts, then write the marker.
// Each step depends on the one before it, and any failure answers no.
QCoro::Task<bool> installStep()
{
    // The check is repeated here because an install ahead in the queue may have finished since the
    // caller made its own.
    auto checking = LanguageServerToolingHelper::isInstalled();
    if (co_await checking)
        co_return true;
    auto resolving = BundledNodeHelper::resolveNpmExecutable();
    const std::optional<QString> npm = co_await resolving;
    if (!npm)
        co_return false;
    try {
        const QString root = LanguageServerToolingHelper::installRoot();
        // The folder must exist before the files are copied, and npm ci needs both of them in its
        // working directory.
        if (!QDir().mkpath(root) || !copyLockedFiles(root)) {
            qDebug().noquote() << "LanguageServerToolingHelper.installIfNeeded: could not prepare" << root;
            co_return false;
        }
        auto augmenting = BundledNodeHelper::augmentEnvironment();
        ProcessOptions options;
        options.environment = co_await augmenting;
        options.workingDirectory = root;
        // npm ci installs exactly what the lockfile says, and --ignore-scripts keeps packages from
        // running their install scripts. The run is bounded by installLimit, 240 seconds.
        auto running = SafeProcessHelper::runWithTimeout(
            *npm, {u"ci"_s, u"--ignore-scripts"_s, u"--no-audit"_s, u"--no-fund"_s, u"--loglevel=error"_s},
            LanguageServerToolingHelper::installLimit, std::move(options));
        const ProcessResult result = co_await running;
        if (result.exitCode != 0)
            co_return false;
        // A zero exit code alone is not enough; the entry scripts must really be on disk.
        auto present = allScriptsPresent();
        if (!co_await present)
            co_return false;
        // The marker comes last, so a run that stops earlier adds none. The answer is also no when
        // the marker cannot be written.
        co_return writeMarker(root);
    } catch (const std::exception& error) {
        qDebug().noquote() << "LanguageServerToolingHelper.installIfNeeded: " + ErrorText::of(error);
        co_return false;
    }
}

} // namespace

// isInstalled looks for exactly this name, so changing it makes existing installs count as absent
// and triggers a new one.
const QString LanguageServerToolingHelper::markerName = u".orvane-langservers-v2"_s;

// Each id listed here needs an entry in entryScript; otherwise allScriptsPresent could never
// answer yes.
const QStringList& LanguageServerToolingHelper::scriptServerIds()
{
    static const QStringList ids{u"typescript"_s, u"html"_s, u"css"_s, u"json"_s, u"yaml"_s};
    return ids;
}

QString LanguageServerToolingHelper::entryScript(const QString& serverId)
{
    static const QHash<QString, QString> scripts{
        {u"typescript"_s, u"node_modules/typescript-language-server/lib/cli.mjs"_s},
        {u"html"_s, u"node_modules/vscode-langservers-extracted/lib/html-language-server/node/htmlServerMain.js"_s},
        {u"css"_s, u"node_modules/vscode-langservers-extracted/lib/css-language-server/node/cssServerMain.js"_s},
        {u"json"_s, u"node_modules/vscode-langservers-extracted/lib/json-language-server/node/jsonServerMain.js"_s},
        {u"yaml"_s, u"node_modules/yaml-language-server/bin/yaml-language-server"_s},
    };
    // An unknown id gives a default-constructed, empty string, which serverEntryPath takes as "no
    // such server".
    return scripts.value(serverId);
}

QString LanguageServerToolingHelper::installRoot()
{
    return OrvaneRuntimePaths::runtimeRoot() + u"/langservers"_s;
}

// The path is returned only if a file is there now. An exception from installRoot ends in the same
// empty result as a missing file.
QCoro::Task<std::optional<QString>> LanguageServerToolingHelper::serverEntryPath(QString serverId)
{
    const QString script = entryScript(serverId);
    if (script.isEmpty())
        co_return std::nullopt;
    try {
        const QString path = installRoot() + u'/' + script;
        if (QFileInfo(path).isFile())
            co_return path;
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<bool> LanguageServerToolingHelper::isInstalled()
{
    try {
        // The marker is tested first because it is one cheap lookup; the scripts are still
        // checked, since files may have been deleted after the install.
        if (!QFileInfo(installRoot() + u'/' + markerName).isFile())
            co_return false;
    } catch (const std::exception&) {
        co_return false;
    }
    auto present = allScriptsPresent();
    co_return co_await present;
}

// A finished install is answered at once without waiting in the queue. Otherwise the work goes
// through installStep, and the caller resumes with its result.
QCoro::Task<bool> LanguageServerToolingHelper::installIfNeeded()
{
    auto checking = isInstalled();
    if (co_await checking)
        co_return true;
    auto queued = installQueue().run<bool>([] { return installStep(); });
    co_return co_await queued;
}

// Only "dart" uses the SDK. Any other id takes the Node.js path, where an unknown one has no
// script and so gives none.
QCoro::Task<std::optional<LspServerLaunch>> LanguageServerToolingHelper::resolveLaunch(LspServerConfig server)
{
    if (server.id == u"dart"_s) {
        auto resolving = resolveDartLaunch();
        co_return co_await resolving;
    }
    auto resolving = resolveNodeServerLaunch(server.id);
    co_return co_await resolving;
}

QCoro::Task<std::optional<LspServerLaunch>> LanguageServerToolingHelper::resolveDartLaunch()
{
    try {
        auto resolving = FlutterProcessHelper::resolveDartPath();
        const QString dart = co_await resolving;
        // The resolved path is not trusted to exist: a launch is built only for a real file.
        if (!QFileInfo(dart).isFile())
            co_return std::nullopt;
        LspServerLaunch launch;
        launch.executable = dart;
        launch.arguments = {u"language-server"_s, u"--protocol=lsp"_s, u"--client-id=Orvane.Rezidez"_s,
                            u"--client-version=1.0.0"_s};
        auto building = FlutterProcessHelper::processEnvironment();
        launch.environment = co_await building;
        co_return launch;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// This only looks and never installs, so installIfNeeded has to run first on a new machine. The
// marker is not consulted; the one script of this server is enough.
QCoro::Task<std::optional<LspServerLaunch>> LanguageServerToolingHelper::resolveNodeServerLaunch(QString serverId)
{
    try {
        auto finding = serverEntryPath(serverId);
        const std::optional<QString> script = co_await finding;
        // Without the script there is nothing to run, so Node.js is not even searched for.
        if (!script)
            co_return std::nullopt;
        auto resolving = BundledNodeHelper::resolveNodeExecutable();
        const std::optional<QString> node = co_await resolving;
        if (!node)
            co_return std::nullopt;
        auto augmenting = BundledNodeHelper::augmentEnvironment();
        LspServerLaunch launch;
        launch.environment = co_await augmenting;
        // Set after the environment is built, so it replaces a NODE_PATH already there and modules
        // resolve from the private install.
        launch.environment.insert(u"NODE_PATH"_s, installRoot() + u"/node_modules"_s);
        launch.executable = *node;
        // The script's full path comes first, as Node.js expects; --stdio makes the server talk
        // over standard input and output.
        launch.arguments = {*script, u"--stdio"_s};
        co_return launch;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}
