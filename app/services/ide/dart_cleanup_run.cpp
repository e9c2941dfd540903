/*
 * Runs "dart format" and then "dart fix --apply" on a project and passes the resulting files to
 * the caller's steps object. One flag for the whole program admits a single run at a time; a
 * second call gets an empty optional at once. Each command runs as a child process with a time
 * limit, and a time-out or non-zero exit becomes an exception that skips the steps after it. The
 * run catches standard exceptions, turns them into an error progress, and reports and returns the
 * final progress either way.
 */
#include "services/ide/dart_cleanup_run.h"

#include "infra/error/error_text.h"
#include "infra/process/process_tree_kill_helper.h"
#include "infra/process/process_output.h"
#include "infra/process/safe_process_helper.h"
#include "services/project/flutter_project_scaffold_helper.h"
#include "services/runtime/flutter_process_helper.h"

#include <QFileInfo>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A plain bool without a lock, so runs and queries have to come from one thread.
bool running = false;

QStringList dartFilesOf(const QStringList& paths)
{
    QStringList out;
    for (const QString& path : paths)
        if (path.endsWith(u".dart"_s))
            out << path;
    return out;
}

// Runs dart to its end; past `limit` the child and everything it started are
// stopped before the time-out is reported, so nothing writes on afterwards.
QCoro::Task<ProcessResult> runDart(QString dart, QStringList arguments, QString root, ProcessEnvironment environment,
                                   std::chrono::milliseconds limit)
{
    ProcessOptions options;
    options.environment = std::move(environment);
    options.workingDirectory = root;
    auto starting = SafeProcessHelper::start(dart, arguments, std::move(options));
    std::shared_ptr<OrvaneProcess> process = co_await starting;
    // The listeners share ownership of the buffers, so a chunk that arrives after this coroutine
    // has ended by a time-out still has somewhere to go.
    auto standardOutput = std::make_shared<QByteArray>();
    auto standardError = std::make_shared<QByteArray>();
    process->standardOutput().listen(nullptr, [standardOutput](const QByteArray& chunk) { *standardOutput += chunk; });
    process->standardError().listen(nullptr, [standardError](const QByteArray& chunk) { *standardError += chunk; });
    auto waiting = process->exitCodeWithin(limit);
    const std::optional<int> exitCode = co_await waiting;
    if (!exitCode) {
        auto stopping = ProcessTreeKillHelper::terminateOrvaneProcess(process);
        co_await stopping;
        // The cast drops fractions: a limit of 1500 ms reads "timed out after 1s", while the
        // exception itself carries the exact limit.
        const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
        throw ProcessTimeoutException(u"dart %1 timed out after %2s"_s.arg(arguments.value(0)).arg(seconds), limit);
    }
    // The exit code can arrive before the last output has been read, so both streams are awaited
    // before the buffers are used. Decoding them whole also keeps a UTF-8 character split between
    // two chunks intact.
    auto closing = process->standardOutput().waitClosed(SafeProcessHelper::outputWait);
    co_await closing;
    auto closingError = process->standardError().waitClosed(SafeProcessHelper::outputWait);
    co_await closingError;
    co_return ProcessResult{*exitCode, QString::fromUtf8(*standardOutput), QString::fromUtf8(*standardError)};
}

// Takes the strings and the environment by reference across a suspension, so the caller must keep
// them alive until the task ends; run does, as they are its own parameters and locals.
QCoro::Task<void> runStep(const QString& dart, QStringList arguments, const QString& root,
                          const ProcessEnvironment& environment, std::chrono::milliseconds limit)
{
    // This local task hides the program-wide flag of the same name within the function.
    auto running = runDart(dart, std::move(arguments), root, environment, limit);
    const ProcessResult result = co_await running;
    if (result.exitCode != 0)
        throw std::runtime_error(DartCleanupRun::commandOutput(result).toStdString());
}

QString failureText(const std::exception& failure)
{
    if (const auto* process = dynamic_cast<const ProcessException*>(&failure))
        return process->message();
    return ErrorText::of(failure);
}

} // namespace

namespace DartCleanupRun {

bool isRunning()
{
    return running;
}

QString commandOutput(const ProcessResult& result)
{
    const QString text = nonBlankProcessOutput(result);
    if (text.isEmpty())
        return u"Dart command failed (exit %1)."_s.arg(result.exitCode);
    if (text.size() <= maxOutput)
        return text;
    // The cut text comes to maxOutput - 2 characters, the ellipsis being one.
    return text.left(maxOutput - 3) + u"…"_s;
}

// Gives names relative to the root, which work because dart runs with the root as its working
// directory. A folder counts even without Dart files in it; single files are listed only when none
// of the folders exists.
QCoro::Task<QStringList> formatTargets(QString root)
{
    QStringList targets;
    for (const QString& folder : targetFolders)
        if (QFileInfo(root + u'/' + folder).isDir())
            targets << folder;
    if (!targets.isEmpty())
        co_return targets;
    auto listing = FlutterProjectScaffoldHelper::listDiskPaths(root);
    co_return dartFilesOf(co_await listing);
}

QCoro::Task<std::optional<DartCleanupProgress>> run(QString root, DartCleanupSteps& steps,
                                                    std::chrono::milliseconds limit)
{
    if (running)
        co_return std::nullopt;
    // No co_await lies between the check and this line, so another call on the same thread can't
    // slip in between.
    running = true;
    // Clears the flag on every way out, exceptions included. It is created after the check, so a
    // refused call can't clear the flag of the active run. The flag stays set during the final
    // report, and a run started from there is refused.
    struct Release {
        ~Release() { running = false; }
    } release;

    DartCleanupProgress last = DartCleanupProgress::formatting();
    try {
        auto resolving = FlutterProcessHelper::resolveDartPath();
        const QString dart = co_await resolving;
        auto environing = FlutterProcessHelper::processEnvironment();
        const ProcessEnvironment environment = co_await environing;
        auto targeting = formatTargets(root);
        const QStringList targets = co_await targeting;
        // Without this check "dart format" would be started with no path at all.
        if (targets.isEmpty())
            throw std::runtime_error("No Dart files found to format.");

        auto formatting = runStep(dart, QStringList{u"format"_s} + targets, root, environment, limit);
        co_await formatting;
        auto reportingFix = steps.reportProgress(DartCleanupProgress::fixing());
        co_await reportingFix;
        // Each command gets the full limit, so both together may take twice as long.
        auto fixing = runStep(dart, {u"fix"_s, u"--apply"_s}, root, environment, limit);
        co_await fixing;
        auto reportingSync = steps.reportProgress(DartCleanupProgress::syncing());
        co_await reportingSync;

        // The disk is listed afresh after both commands, and all Dart files found are synced, not
        // just the format targets. The success count is therefore the number of files listed, not
        // of files changed.
        auto listing = FlutterProjectScaffoldHelper::listDiskPaths(root);
        const QStringList dartFiles = dartFilesOf(co_await listing);
        auto syncing = steps.syncFilesToSession(root, dartFiles);
        co_await syncing;
        auto refreshing = steps.refreshFromDisk();
        co_await refreshing;
        steps.projectChanged();
        last = DartCleanupProgress::success(int(dartFiles.size()));
    } catch (const std::exception& failure) {
        last = DartCleanupProgress::error(failureText(failure));
    }
    // Stands after the try block because co_await is not allowed inside a catch handler; success
    // and failure share this one report.
    auto reporting = steps.reportProgress(last);
    co_await reporting;
    co_return last;
}

} // namespace DartCleanupRun
