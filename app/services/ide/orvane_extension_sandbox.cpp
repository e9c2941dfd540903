/*
 * Works out how an extension's script is to be started, without starting it. layoutFor gathers
 * real paths and size limits, availability finds out by a trial run whether bubblewrap works here,
 * and launch combines them into a program with arguments: bubblewrap if it works, else the command
 * reaper, else a refusal. The trial's result is kept for the life of the process. sandboxArguments
 * depends on order throughout, since bubblewrap applies mounts in turn and a later one covers an
 * earlier one.
 */
#include "services/ide/orvane_extension_sandbox.h"

#include "infra/error/error_text.h"
#include "infra/process/safe_process_helper.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "services/project/orvane_stack_meta_helper.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace OrvaneExtensionSandbox {

namespace {

// Applies to each trial, and availability may make two, so the first call can take about 20
// seconds.
constexpr std::chrono::milliseconds probeLimit{10000};
// The shell's `ulimit -f` counts blocks of 512 bytes.
constexpr qint64 ulimitBlockBytes = 512;

// Keyed by program name, so another name in the environment variable gets a trial of its own.
// Failures are kept too: bubblewrap installed later is noticed only after a restart.
QHash<QString, Availability>& probes()
{
    static QHash<QString, Availability> tried;
    return tried;
}

QString bubblewrapProgram()
{
    const QString named = qEnvironmentVariable(bubblewrapVariable.toUtf8().constData()).trimmed();
    return named.isEmpty() ? u"bwrap"_s : named;
}

// Sixteen digits at most always fit a qint64. "0", "-5" and "10MB" give the fallback; zero must
// not get through, because tmpfsArguments takes it to mean no size limit.
qint64 byteSetting(const QString& variable, qint64 fallback)
{
    static const QRegularExpression digits(u"^[1-9][0-9]{0,15}$"_s);
    const QString text = qEnvironmentVariable(variable.toUtf8().constData()).trimmed();
    return digits.match(text).hasMatch() ? text.toLongLong() : fallback;
}

QString canonical(const QString& folder)
{
    return QFileInfo(folder).canonicalFilePath();
}

// Compares text, so both paths must be canonical. The separator keeps "/home/ab" out of "/home/a",
// and the root is handled apart because "//" would match nothing.
bool isWithin(const QString& inner, const QString& outer)
{
    return inner == outer || inner.startsWith(outer == u"/"_s ? outer : outer + u'/');
}

// Keeps the outermost of nested folders.
QStringList outermost(QStringList folders)
{
    // An outer folder's path is shorter than any path in it, so after sorting it is already kept
    // when the inner ones are tested: "/a/b", "/d" and "/a" leave "/a" and "/d".
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() < b.size(); });
    QStringList kept;
    for (const QString& folder : folders)
        if (std::none_of(kept.begin(), kept.end(), [&](const QString& outer) { return isWithin(folder, outer); }))
            kept << folder;
    return kept;
}

// The size option affects only the tmpfs that follows it, so it is repeated for each one and must
// come first.
QStringList tmpfsArguments(const QString& folder, qint64 bytes)
{
    if (bytes > 0)
        return {u"--size"_s, QString::number(bytes), u"--tmpfs"_s, folder};
    return {u"--tmpfs"_s, folder};
}

// The whole file system is mounted read-only first; what sandboxArguments adds afterwards opens or
// hides parts of it. The trial run uses these same options, so a system that forbids them is found
// out there.
QStringList baseArguments(qint64 tmpfsBytes)
{
    return QStringList{u"--unshare-user"_s, u"--unshare-pid"_s, u"--unshare-net"_s, u"--cap-drop"_s, u"ALL"_s,
                       u"--die-with-parent"_s, u"--new-session"_s, u"--ro-bind"_s, u"/"_s, u"/"_s, u"--dev"_s,
                       u"/dev"_s, u"--proc"_s, u"/proc"_s}
        + tmpfsArguments(u"/tmp"_s, tmpfsBytes);
}

// Writes `reason` only on failure. The pointer must stay valid until the task is done, which holds
// because the caller awaits it with a local text.
QCoro::Task<bool> tryBubblewrap(QString program, qint64 tmpfsBytes, QString* reason)
{
    try {
        auto running = SafeProcessHelper::runWithTimeout(program, baseArguments(tmpfsBytes) + QStringList{u"--"_s, u"true"_s},
                                                         probeLimit);
        const ProcessResult result = co_await running;
        if (result.exitCode == 0)
            co_return true;
        const QString said = result.standardError.trimmed().section(u'\n', 0, 0);
        *reason = said.isEmpty() ? u"exit "_s + QString::number(result.exitCode) : said;
    } catch (...) {
        *reason = ErrorText::of(std::current_exception());
    }
    co_return false;
}

// Through the shell a script needs no execute permission; started directly it does.
QStringList commandAt(const QString& folder, const QString& script, bool shell)
{
    const QString path = QDir(folder).filePath(script);
    return shell ? QStringList{u"sh"_s, path} : QStringList{path};
}

} // namespace

QCoro::Task<Availability> availability()
{
    const QString program = bubblewrapProgram();
    if (const auto found = probes().constFind(program); found != probes().constEnd())
        co_return *found;
    Availability probe;
    // A name with a slash is taken as a path and checked as it stands; a bare name is looked up in
    // PATH.
    const QString found =
        program.contains(u'/') ? (QFileInfo(program).isExecutable() ? program : QString())
                               : QStandardPaths::findExecutable(program);
    if (found.isEmpty()) {
        probe.reason = program + u" is not installed"_s;
        probes().insert(program, probe);
        co_return probe;
    }
    QString reason;
    auto sized = tryBubblewrap(program, defaultTmpfsBytes, &reason);
    if (co_await sized) {
        probe = Availability{true, true, {}};
    } else {
        // bubblewrap before 0.9 has no --size; it still sandboxes.
        auto unsized = tryBubblewrap(program, 0, &reason);
        probe = (co_await unsized) ? Availability{true, false, {}} : Availability{false, false, reason};
    }
    probes().insert(program, probe);
    co_return probe;
}

OrvaneExtensionSandboxLayout layoutFor(QString extensionFolder, QString copy, std::optional<QString> project)
{
    OrvaneExtensionSandboxLayout layout;
    layout.extensionFolder = std::move(extensionFolder);
    layout.copy = std::move(copy);
    // A project folder that no longer exists is left out, and the sandbox then has no writable
    // project.
    if (project) {
        const QString real = canonical(*project);
        if (!real.isEmpty())
            layout.project = real;
    }
    QStringList hidden = CursorSidecarProcess::foldersHiddenFromCommands();
    hidden << OrvaneStackMetaHelper::bridgeFolder();
    for (const QString& folder : std::as_const(hidden)) {
        // Relative and missing folders drop out here, and two names for one real folder collapse
        // into one mask.
        const QString real = QDir::isAbsolutePath(folder) ? canonical(folder) : QString();
        if (!real.isEmpty() && !layout.hidden.contains(real))
            layout.hidden << real;
    }
    layout.tmpfsBytes = byteSetting(tmpfsBytesVariable, defaultTmpfsBytes);
    layout.fileBytes = byteSetting(fileBytesVariable, defaultFileBytes);
    return layout;
}

QStringList sandboxArguments(const OrvaneExtensionSandboxLayout& layout, bool sized, const QStringList& command)
{
    const qint64 tmpfsBytes = sized ? layout.tmpfsBytes : 0;
    QStringList args = baseArguments(tmpfsBytes);
    const auto mask = [&](const QString& folder) { args << tmpfsArguments(folder, tmpfsBytes); };
    QStringList outside;
    QStringList inside;
    // Folders are split by whether they lie in the project, because the two groups must be masked
    // on different sides of its mount. Masking "/" or the project itself would hide everything the
    // script works on, so these are passed over.
    for (const QString& folder : layout.hidden) {
        if (folder == u"/"_s || (layout.project && folder == *layout.project))
            continue;
        (layout.project && isWithin(folder, *layout.project) ? inside : outside) << folder;
    }
    // Masked before the project is mounted: with "/home/u" hidden and the project at "/home/u/p",
    // the mount below makes just the project visible again. Hidden folders inside the project come
    // after it, or the mount would uncover them.
    for (const QString& folder : outermost(outside))
        mask(folder);
    if (layout.project) {
        args << u"--bind"_s << *layout.project << *layout.project;
        // The project's repository folder stays read-only: its settings and
        // hooks name programs git runs.
        const QString repository = canonical(QDir(*layout.project).filePath(u".git"_s));
        if (!repository.isEmpty() && repository != *layout.project && isWithin(repository, *layout.project))
            args << u"--ro-bind"_s << repository << repository;
        for (const QString& folder : outermost(inside))
            mask(folder);
    }
    // The copy appears under the extension's usual path. It is mounted last because that path may
    // lie in the project, whose writable mount would otherwise cover it.
    args << u"--ro-bind"_s << layout.copy << layout.extensionFolder;
    // The shell sets the file-size limit and then becomes the command.
    const qint64 blocks = std::max<qint64>(1, (layout.fileBytes + ulimitBlockBytes - 1) / ulimitBlockBytes);
    // The limit is rounded up to whole blocks: 1000 bytes give 2. The script receives the count as
    // $1, shifts it away and runs the rest, and the && keeps the command from starting if the
    // limit cannot be set.
    args << u"--chdir"_s << layout.extensionFolder << u"--"_s << u"/bin/sh"_s << u"-c"_s
         << u"ulimit -f \"$1\" && shift && exec \"$@\""_s << u"sh"_s << QString::number(blocks);
    return args + command;
}

QCoro::Task<OrvaneExtensionLaunch> launch(OrvaneExtensionSandboxLayout layout, QString script, bool shell)
{
    auto probing = availability();
    const Availability sandbox = co_await probing;
    OrvaneExtensionLaunch launch;
    if (sandbox.available) {
        launch.program = bubblewrapProgram();
        // Inside the sandbox the script is named by the extension's own path, where the copy is
        // mounted. The reaper has no mounts, so further down the copy's real path is used.
        launch.arguments = sandboxArguments(layout, sandbox.sized, commandAt(layout.extensionFolder, script, shell));
        launch.workingDirectory = layout.copy;
        launch.sandboxed = true;
        co_return launch;
    }
    // Without a sandbox the reaper is required, as it is what ends everything the script started;
    // if it is missing, the refusal carries bubblewrap's reason along.
    const std::optional<QString> reaper = CursorSidecarProcess::commandReaperPath();
    if (!reaper) {
        launch.refusal = u"no sandbox can run here (bubblewrap: "_s + sandbox.reason
                         + u") and the program's command reaper is missing"_s;
        co_return launch;
    }
    launch.program = *reaper;
    launch.arguments = commandAt(layout.copy, script, shell);
    launch.workingDirectory = layout.copy;
    co_return launch;
}

} // namespace OrvaneExtensionSandbox
