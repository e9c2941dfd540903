/*
 * Runs a short list of permitted command lines for the assistant or the terminal and reports them
 * as AiToolResult values. decideLaunch checks the command first, then either answers it through
 * the analyzer, git or gh helpers, or resolves an executable with arguments and environment. run()
 * starts that launch through the ProcessStarter and collects both output streams under the time
 * limits, while decide() hands the launch to its caller with the secret variables removed. Output
 * is redacted for gh commands and shortened before it enters a result.
 */
#include "services/ai/tools/ai_shell_executor.h"

#include "infra/clock/app_clock.h"
#include "infra/clock/app_timeout.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/file_system/atomic_file_writer.h"
#include "infra/process/orvane_process.h"
#include "infra/process/process_tree_kill_helper.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"
#include "services/ai/tools/ai_analyzer_runs.h"
#include "services/ai/context/ai_context_history_file_helper.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "services/git/gh_workflow_helper.h"
#include "services/git/git_workflow_helper.h"
#include "services/project/ai_security_rules.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/flutter_process_helper.h"
#include "services/runtime/orvane_shell_environment_helper.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <stdexcept>
#include <variant>

namespace {

// The blank at the end of each entry belongs to the test: "git status" passes, while a bare "git"
// or "github" does not.
const QStringList& allowedPrefixes()
{
    static const QStringList prefixes{QStringLiteral("dart "), QStringLiteral("flutter "), QStringLiteral("git "),
                                      QStringLiteral("gh ")};
    return prefixes;
}

// The web toolchain, for the commands the user types into the terminal.
const QStringList& terminalPrefixes()
{
    // resolveProcessLaunch looks up the first word together with its blank in this list, so each
    // entry needs exactly one blank at its end. A new entry also needs its own resolver there,
    // because the last case is npx.
    static const QStringList prefixes{QStringLiteral("node "), QStringLiteral("npm "), QStringLiteral("npx ")};
    return prefixes;
}

// Searched anywhere in the line, not only at its start, so a quoted word counts as well: git
// commit -m "drop sudo" is refused.
const JsRegex& blockedPattern()
{
    // "dd if=" stands outside the closing word boundary: "if=/dev/sda" has
    // none after the "=".
    static const JsRegex pattern(u"\\b(sudo|rm\\s+-rf|mkfs|>\\s*/dev/|curl\\s+.*\\|\\s*(ba)?sh)\\b|\\bdd\\s+if=",
                                 JsRegex::CaseInsensitive);
    return pattern;
}

// gh's own credentials stay inside gh: "gh auth token" would print them.
const JsRegex& ghAuthPattern()
{
    // Anchored at the start, so the caller has to trim first. "gh auth" and "gh auth token" match,
    // "gh authors" does not.
    static const JsRegex pattern(u"^gh\\s+auth(\\s|$)");
    return pattern;
}

// Shapes a refusal or an error like a finished run, with the same id form, so callers handle one
// type of result.
AiToolResult failure(const QString& command, const QString& error)
{
    AiToolResult result;
    result.id = QStringLiteral("shell:") + command;
    result.kind = AiToolKind::shell;
    result.success = false;
    result.command = command;
    result.error = error;
    return result;
}

// Splits one piece of output into lines for the live view. Blank lines are dropped, and white
// space at the end goes too, including the "\r" of a Windows line ending. Without a callback
// nothing is done.
void emitOutputLines(const QString& text, const AiShellExecutor::LineCallback& onLine)
{
    if (!onLine)
        return;
    for (const QString& piece : text.split(QLatin1Char('\n'))) {
        const QString line = jsTrimEnd(piece);
        if (!line.isEmpty())
            onLine(line);
    }
}

// Text up to the cap is returned as it is. Longer text is cut to its head, and the whole of it
// goes to a spill file whose path is named in the result, so the reader can fetch the rest.
QString truncate(const QString& text)
{
    if (text.size() <= AiShellExecutor::returnedOutputCap)
        return text;
    const QString head = text.left(AiShellExecutor::returnedOutputCap);
    const std::optional<QString> path = AiContextHistoryFileHelper::shellSpillPath();
    if (path) {
        try {
            // Terminal output may hold anything the user's tools print: the
            // folders are the user's own (0700), the file too (0600).
            const QString folder = QFileInfo(*path).absolutePath();
            // mkpath also succeeds when the folder already exists; the throw leads to the plain
            // cut below.
            if (!QDir().mkpath(folder))
                throw std::runtime_error("cannot create the spill folder");
            // The folders get their permissions before the text is written, not after.
            for (const QString& own : {*AiContextHistoryFileHelper::shellSpillFolder(), folder})
                QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            AtomicFileWriter::write(*path, text.toUtf8());
            return head + QStringLiteral("\n… (full output: ") + *path + QStringLiteral(" — Read / tail if needed)");
        } catch (...) {
        }
    }
    // Reached without a spill path and after a failed write alike: losing the spill file shortens
    // the output but does not fail the command.
    return head + QStringLiteral("\n… (truncated)");
}

// Replaces HOME only when the user's real home is known; otherwise the inherited value stays.
ProcessEnvironment withStandardHome(ProcessEnvironment environment)
{
    if (const std::optional<QString> home = OrvaneShellEnvironmentHelper::realUserHome())
        environment.insert(QStringLiteral("HOME"), *home);
    return environment;
}

ProcessEnvironment envWithStandardPaths()
{
    ProcessEnvironment environment = withStandardHome(OrvaneShellEnvironmentHelper::applicationEnvironment());
    // The two folders come ahead of the inherited PATH, so a tool present in both places is taken
    // from them. An app started from the macOS Finder usually gets a short PATH that lacks them.
    environment.insert(QStringLiteral("PATH"),
                       QStringList{QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"),
                                   environment.value(QStringLiteral("PATH"))}
                           .join(QLatin1Char(':')));
    return environment;
}

ProcessEnvironment envForFlutter(const QString& flutter)
{
    ProcessEnvironment environment = withStandardHome(OrvaneShellEnvironmentHelper::applicationEnvironment());
    // The folder of the chosen flutter comes first, so that scripts which call "flutter" or "dart"
    // by name get the same SDK and not another one further along the PATH.
    QStringList path{QFileInfo(flutter).absolutePath()};
    if (const std::optional<QString> home = OrvaneShellEnvironmentHelper::realUserHome())
        path << *home + QStringLiteral("/.pub-cache/bin");
    path << QStringLiteral("/opt/homebrew/bin") << QStringLiteral("/usr/local/bin")
         << environment.value(QStringLiteral("PATH"));
    environment.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    return environment;
}

// How a command is to be started. When error is set, the command cannot be started and the other
// fields may be incomplete, so test it before using them.
struct ProcessLaunch {
    QString executable;
    QStringList args;
    std::optional<ProcessEnvironment> environment;
    std::optional<QString> error;
    // Folders outside the project that the tool reads; toolFilesWritten holds the files out there
    // that it writes. Both are only passed on through decide(), and stay empty for commands other
    // than dart and flutter.
    QStringList toolFolders;
    QStringList toolFilesWritten;
};

// The Flutter SDK that "<root>/bin/flutter" or "<root>/bin/cache/dart-sdk/bin/dart" belongs to.
std::optional<QString> flutterRootOf(const QString& executable)
{
    const QString folder = QFileInfo(executable).absolutePath();
    // The longer tail must be tried first, since a path that ends with it ends with "/bin" too:
    // "/sdk/bin/cache/dart-sdk/bin" has to give "/sdk", not "/sdk/bin/cache/dart-sdk". A relative
    // name such as "dart" is refused, because absolutePath() would place it in the current folder
    // and yield a false root.
    for (const QString& tail : {QStringLiteral("/bin/cache/dart-sdk/bin"), QStringLiteral("/bin")})
        if (QFileInfo(executable).isAbsolute() && folder.endsWith(tail))
            return folder.left(folder.size() - tail.size());
    return std::nullopt;
}

// What a Dart or Flutter command reads outside the project: the SDK and the
// package cache; of them it writes only the SDK's lock file.
void addDartToolFolders(ProcessLaunch& launch)
{
    // Needs executable and environment to be set already, so the callers add the folders last.
    if (const std::optional<QString> root = flutterRootOf(launch.executable)) {
        launch.toolFolders << *root;
        const QString lock = *root + QStringLiteral("/bin/cache/lockfile");
        if (QFileInfo(lock).isFile())
            launch.toolFilesWritten << lock;
    }
    const ProcessEnvironment environment = launch.environment.value_or(ProcessEnvironment());
    // PUB_CACHE wins over the default folder below HOME, as it does for pub itself. A cache folder
    // that does not exist yet is not listed.
    QString cache = environment.value(QStringLiteral("PUB_CACHE"));
    if (cache.isEmpty() && !environment.value(QStringLiteral("HOME")).isEmpty())
        cache = environment.value(QStringLiteral("HOME")) + QStringLiteral("/.pub-cache");
    if (!cache.isEmpty() && QFileInfo(cache).isDir())
        launch.toolFolders << cache;
}

// Turns an allowed command line into a launch. A missing web tool or an unknown prefix comes back
// in launch.error, while a failed lookup of flutter throws and is turned into a result by
// decideLaunch.
QCoro::Task<ProcessLaunch> resolveProcessLaunch(QString command)
{
    ProcessLaunch launch;
    if (command.startsWith(QLatin1String("flutter "))) {
        auto resolving = FlutterProcessHelper::resolveFlutterPath();
        launch.executable = co_await resolving;
        // 8 is the length of "flutter " with its blank; the other branches skip their own prefix
        // likewise. The rest is split at every blank without any shell quoting: "flutter test -r
        // json" gives "test", "-r" and "json", and quotes stay part of the arguments.
        launch.args = command.mid(8).split(QLatin1Char(' '));
        launch.environment = envForFlutter(launch.executable);
        addDartToolFolders(launch);
    } else if (command.startsWith(QLatin1String("dart "))) {
        try {
            auto resolving = FlutterProcessHelper::resolveDartPath();
            launch.executable = co_await resolving;
            auto building = FlutterProcessHelper::processEnvironment();
            launch.environment = co_await building;
        } catch (...) {
            // The failure may come from either await. If the path was already found, it is kept
            // and only the environment falls back; otherwise plain "dart" is left to be found
            // through the PATH.
            if (launch.executable.isEmpty())
                launch.executable = QStringLiteral("dart");
            launch.environment = envWithStandardPaths();
        }
        launch.args = command.mid(5).split(QLatin1Char(' '));
        addDartToolFolders(launch);
    } else if (const qsizetype blank = command.indexOf(QLatin1Char(' '));
               blank > 0 && terminalPrefixes().contains(command.left(blank + 1))) {
        const QString tool = command.left(blank);
        // Only the chosen resolver is called. The last case needs no test of its own, since the
        // branch condition admits just node, npm and npx.
        auto resolving = tool == QLatin1String("node")  ? BundledNodeHelper::resolveNodeExecutable()
                         : tool == QLatin1String("npm") ? BundledNodeHelper::resolveNpmExecutable()
                                                        : BundledNodeHelper::resolveNpxExecutable();
        const std::optional<QString> found = co_await resolving;
        if (!found) {
            launch.error = tool + QStringLiteral(" is not installed");
            co_return launch;
        }
        launch.executable = *found;
        launch.args = command.mid(blank + 1).split(QLatin1Char(' '));
        auto building = BundledNodeHelper::augmentEnvironment(envWithStandardPaths());
        launch.environment = co_await building;
    } else if (command.startsWith(QLatin1String("gh "))) {
        // "gh pr" and "gh run" were answered earlier in decideLaunch, so this branch gets the
        // others, such as "gh issue list".
        launch.executable = QStringLiteral("gh");
        launch.args = command.mid(3).split(QLatin1Char(' '));
        launch.environment = envWithStandardPaths();
    } else {
        launch.error = QStringLiteral("Unsupported command prefix");
    }
    co_return launch;
}

// What one run gathers from both output streams, in arrival order.
struct Collection {
    QString buffer;
    bool capped = false;
    bool redact = false;
    AiShellExecutor::LineCallback onLine;
    // Each stream has its own decoder because a UTF-8 character can be split over two chunks. The
    // decoder keeps the first bytes until the rest arrives; one shared by both streams would join
    // halves that do not belong together.
    QStringDecoder outDecoder{QStringDecoder::Utf8};
    QStringDecoder errDecoder{QStringDecoder::Utf8};

    void appendChunk(const QString& chunk)
    {
        // Happens when a chunk held nothing but the beginning of a character.
        if (chunk.isEmpty())
            return;
        // The size is tested before the chunk is added, so the buffer can pass the cap by up to
        // one chunk. After that, chunks are dropped from the buffer but still reach the live
        // callback below.
        if (buffer.size() < AiShellExecutor::liveOutputCap)
            buffer += chunk;
        else
            capped = true;
        // Only the live lines are redacted here. The buffer keeps the raw text, and runProcess
        // redacts it as a whole at the end.
        emitOutputLines(redact ? AiShellExecutor::redactTokens(chunk) : chunk, onLine);
    }
};

// Starts the child into `slot`; a child that starts after its caller stopped
// waiting is killed at once.
QCoro::Task<void> startInto(std::shared_ptr<AiShellExecutor::ProcessStarter> starter, ProcessLaunch launch,
                            QString workingDirectory, std::shared_ptr<std::shared_ptr<OrvaneProcess>> slot,
                            std::shared_ptr<bool> abandoned)
{
    // This coroutine can outlive the runProcess call that began it, which is why its parameters
    // are values and shared pointers and not references.
    ProcessOptions options;
    options.environment = launch.environment;
    options.workingDirectory = workingDirectory;
    auto starting = starter->start(launch.executable, launch.args, options);
    std::shared_ptr<OrvaneProcess> process = co_await starting;
    // After a timeout nobody reads the slot any more, so the late child would run on unattended.
    // The kill is started on its own and not awaited.
    if (*abandoned) {
        GuardedScope::start(ProcessTreeKillHelper::killOrvaneProcessTree(process));
        co_return;
    }
    *slot = std::move(process);
}

// Both streams share one limit instead of getting one each. With a limit of 60 s and standard
// output closing after 50 s, standard error has 10 s left; the max keeps the rest from going below
// zero.
QCoro::Task<bool> waitStreamsClosed(std::shared_ptr<OrvaneProcess> process, std::chrono::milliseconds limit)
{
    AppClock& clock = AppClock::instance();
    const qint64 deadline = clock.monotonicMs() + limit.count();
    auto outClosed = process->standardOutput().waitClosed(limit);
    if (!co_await outClosed)
        co_return false;
    const auto left = std::chrono::milliseconds(std::max<qint64>(0, deadline - clock.monotonicMs()));
    auto errClosed = process->standardError().waitClosed(left);
    co_return co_await errClosed;
}

QCoro::Task<AiToolResult> runProcess(QString command, ProcessLaunch launch, AiShellExecutor::LineCallback onLine,
                                     QString workingDirectory, std::shared_ptr<AiShellExecutor::ProcessStarter> starter,
                                     AiShellExecutor::Limits limits)
{
    // The slot and the flag live on the heap because startInto may still use them after a timeout
    // has ended this coroutine.
    auto slot = std::make_shared<std::shared_ptr<OrvaneProcess>>();
    auto abandoned = std::make_shared<bool>(false);
    try {
        auto starting = awaitWithTimeout(startInto(starter, launch, workingDirectory, slot, abandoned), limits.start);
        co_await starting;
    } catch (const TimeoutException&) {
        *abandoned = true;
        // Leaves as an exception, which run() turns into a failed result. Other start errors pass
        // this catch and end up in the same place.
        throw std::runtime_error(QStringLiteral("%1 did not start within %2s")
                                     .arg(launch.executable)
                                     .arg(std::chrono::duration_cast<std::chrono::seconds>(limits.start).count())
                                     .toStdString());
    }
    const std::shared_ptr<OrvaneProcess> process = *slot;
    // Nothing will be typed into the child, so a program that reads its input sees the end at once
    // instead of waiting until the time limit.
    GuardedScope::start(process->closeStdin());

    // Shared with the two listeners below, which keep it alive for as long as they exist, even
    // past the end of this coroutine.
    auto collection = std::make_shared<Collection>();
    collection->onLine = std::move(onLine);
    collection->redact = command.startsWith(QLatin1String("gh "));
    process->standardOutput().listen(nullptr, [collection](const QByteArray& chunk) {
        collection->appendChunk(collection->outDecoder.decode(chunk));
    });
    process->standardError().listen(nullptr, [collection](const QByteArray& chunk) {
        collection->appendChunk(collection->errDecoder.decode(chunk));
    });

    bool timedOut = false;
    std::optional<int> exitCode;
    // Waits for the streams to close and not for the exit, so the buffer is complete when it is
    // read. A grandchild that inherited the pipes keeps them open, and then the wait lasts until
    // the limit.
    auto closing = waitStreamsClosed(process, limits.streams);
    if (co_await closing) {
        // Closing its output does not mean the child has ended. It gets a further short wait and
        // is then killed, which counts as a timeout.
        auto exiting = process->exitCodeWithin(limits.exitAfterStreams);
        exitCode = co_await exiting;
        if (!exitCode) {
            timedOut = true;
            auto killing = ProcessTreeKillHelper::killOrvaneProcessTree(process);
            co_await killing;
            exitCode = -9;
        }
    } else {
        // The streams stayed open past the limit. The tree is killed and then given a moment to
        // report its real exit code; timedOut keeps the result a failure whatever code that is.
        timedOut = true;
        auto killing = ProcessTreeKillHelper::killOrvaneProcessTree(process);
        co_await killing;
        auto exiting = process->exitCodeWithin(limits.exitAfterKill);
        exitCode = co_await exiting;
        if (!exitCode)
            exitCode = -9;
    }

    QString output = jsTrim(collection->buffer);
    // Must come before truncate, which may write the full text to a file: redacting later would
    // leave the tokens in it.
    if (collection->redact)
        output = AiShellExecutor::redactTokens(output);
    if (collection->capped)
        output += QStringLiteral("\n… (output capped while running)");

    AiToolResult result;
    result.id = QStringLiteral("shell:") + command;
    result.kind = AiToolKind::shell;
    result.command = command;
    result.output = truncate(output);
    result.exitCode = exitCode;
    // Both branches above have filled exitCode by now, with -9 where the process reported none, so
    // it can be dereferenced here and in the error text below.
    result.success = !timedOut && *exitCode == 0;
    if (timedOut)
        result.error = QStringLiteral("Timed out after %1s — process killed. Do not rerun blocking/watch commands; "
                                      "Orvane runs dev servers via site preview.")
                           .arg(std::chrono::duration_cast<std::chrono::seconds>(limits.streams).count());
    else if (!result.success)
        result.error = QStringLiteral("Exit code ") + QString::number(*exitCode);
    co_return result;
}

// Gives the answers of the git, pull request and workflow helpers the same form as a process run,
// including the id and the shortened output.
AiToolResult fromSourceControl(const QString& command, AiToolKind kind, bool ok, const QString& output,
                               const std::optional<QString>& error, std::optional<int> exitCode)
{
    AiToolResult result;
    result.id = QStringLiteral("shell:") + command;
    result.kind = kind;
    result.success = ok;
    result.command = command;
    result.output = truncate(output);
    result.error = error;
    result.exitCode = exitCode;
    return result;
}

// The starter the constructor falls back on when it is given none; it only passes the call on.
class SafeProcessStarter final : public AiShellExecutor::ProcessStarter {
public:
    QCoro::Task<std::shared_ptr<OrvaneProcess>> start(QString executable, QStringList arguments,
                                                      ProcessOptions options) override
    {
        return SafeProcessHelper::start(std::move(executable), std::move(arguments), std::move(options));
    }
};

// The result of a command line that runs without a process of the
// executor's own, or the process it runs as.
QCoro::Task<std::variant<AiToolResult, ProcessLaunch>> decideLaunch(GitWorkflowHelper& git, bool terminal,
                                                                   QString command,
                                                                   AiShellExecutor::LineCallback onLine,
                                                                   QString workingDirectory)
{
    using LineCallback = AiShellExecutor::LineCallback;
    // Comes before every branch, so neither the helpers nor a process see a command that was
    // refused.
    if (!(terminal ? AiShellExecutor::isAllowedInTerminal(command) : AiShellExecutor::isAllowed(command)))
        co_return failure(command, QStringLiteral("Command not allowed: ") + command);

    const QString trimmed = command.trimmed();
    // Only these exact words go to the analyzer helper. "dart analyze lib" has more to it and runs
    // as an ordinary process further down.
    if (trimmed == QLatin1String("web check") || trimmed == QLatin1String("dart analyze") ||
        trimmed == QLatin1String("flutter analyze")) {
        auto analyzing = AiAnalyzerHelper::runVerifyCommand(trimmed, workingDirectory);
        AiToolResult result = co_await analyzing;
        emitOutputLines(result.output, onLine);
        // The id is set again from the command as it was given, so it has the same form as in the
        // other results.
        result.id = QStringLiteral("shell:") + command;
        co_return result;
    }

    if (command.startsWith(QLatin1String("git "))) {
        auto running = git.runGitCommand(command, onLine, workingDirectory);
        const GitCommandResult ran = co_await running;
        co_return fromSourceControl(command, AiToolKind::git, ran.ok, ran.stdoutText, ran.error,
                                                      ran.exitCode);
    }
    const bool pr = command.startsWith(QLatin1String("gh pr "));
    if (pr || command.startsWith(QLatin1String("gh run "))) {
        // Holds its own copy of the callback, because the helper calls it while this coroutine is
        // suspended. The copy may be empty, hence the test inside.
        LineCallback redacted = [onLine](const QString& line) {
            if (onLine)
                onLine(AiShellExecutor::redactTokens(line));
        };
        auto running = pr ? PrWorkflowHelper::runGhCommand(command, redacted, workingDirectory)
                          : CiWorkflowHelper::runGhCommand(command, redacted, workingDirectory);
        const GhCommandResult gh = co_await running;
        co_return fromSourceControl(command, pr ? AiToolKind::pr : AiToolKind::ci, gh.ok,
                                                     AiShellExecutor::redactTokens(gh.output), gh.error, gh.exitCode);
    }

    try {
        auto resolving = resolveProcessLaunch(command);
        ProcessLaunch launch = co_await resolving;
        // From here on a launch that is handed back has no error, so run() and decide() need not
        // look at that field.
        if (launch.error)
            co_return failure(command, *launch.error);
        co_return launch;
    } catch (...) {
        co_return failure(command, ErrorText::of(std::current_exception()));
    }
}

} // namespace

// GitHub tokens (classic and fine-grained) and the token line of gh's hosts
// file, on top of the usual secret forms.
QString AiShellExecutor::redactTokens(const QString& text)
{
    // Goes first, so a bare token is caught even without a name in front of it.
    static const JsRegex githubToken(u"\\b(?:gh[pousr]_[A-Za-z0-9]{20,}|github_pat_[A-Za-z0-9_]{20,})");
    static const JsRegex oauthLine(u"(oauth_token|token)(\\s*[:=]\\s*)[^\\s'\"]{12,}", JsRegex::CaseInsensitive);
    QString result = githubToken.replaceAll(text, u"[redacted token]");
    // Name and separator are kept, only the value goes: "oauth_token: abcdefghijklmnop" becomes
    // "oauth_token: [redacted]". The replacement texts contain no run of twelve characters without
    // a blank, so text that passes through here twice is not changed again by this rule.
    result = oauthLine.replaceAll(result, [](const JsRegexMatch& m) {
        return m.captured(1) + m.captured(2) + QStringLiteral("[redacted]");
    });
    return AiSecurityRules::redactSecrets(result);
}

std::unique_ptr<AiShellExecutor> AiShellExecutor::makeForAssistant(GitWorkflowHelper& git)
{
    // Old spill files are cleared away whenever an assistant executor is made, not after each
    // command.
    AiContextHistoryFileHelper::removeStaleShellSpills(AppClock::instance().nowUtc());
    return std::make_unique<AiShellExecutor>(git);
}

std::shared_ptr<const AiShellExecutor> AiShellExecutor::makeForTerminal(GitWorkflowHelper& git)
{
    // The null starter selects the default one. Caller::terminal is what makes decideLaunch use
    // the wider list that includes the web tools.
    return std::make_shared<const AiShellExecutor>(git, nullptr, Limits{}, Caller::terminal);
}

// Keeps a reference to git and does not own it, so it must outlive the executor and every command
// still running.
AiShellExecutor::AiShellExecutor(GitWorkflowHelper& git, std::shared_ptr<ProcessStarter> starter, Limits limits,
                                 Caller caller)
    : m_git(git), m_starter(starter ? std::move(starter) : std::make_shared<SafeProcessStarter>()), m_limits(limits),
      m_caller(caller)
{
}

bool AiShellExecutor::isAllowed(const QString& command)
{
    const QString trimmed = command.trimmed();
    // The refusals are tested before any prefix, so an allowed first word does not rescue a
    // blocked line: "git status && sudo ls" is turned down.
    if (trimmed.isEmpty() || blockedPattern().hasMatch(trimmed) || ghAuthPattern().hasMatch(trimmed))
        return false;
    if (trimmed == QLatin1String("web check"))
        return true;
    for (const QString& prefix : allowedPrefixes())
        if (trimmed.startsWith(prefix))
            return true;
    return false;
}

// Allows what the assistant may run plus the web tools. "gh auth" stays refused here too:
// isAllowed turns it down, and the second list has no gh entry.
bool AiShellExecutor::isAllowedInTerminal(const QString& command)
{
    if (isAllowed(command))
        return true;
    const QString trimmed = command.trimmed();
    // Has to be asked again, because a false from isAllowed does not tell why. Without it "npm
    // test && sudo ls" would pass on its prefix.
    if (blockedPattern().hasMatch(trimmed))
        return false;
    for (const QString& prefix : terminalPrefixes())
        if (trimmed.startsWith(prefix))
            return true;
    return false;
}

// Built from the same two lists that the checks use, so a prefix added there shows up here without
// its blank.
QStringList AiShellExecutor::terminalProgramNames()
{
    QStringList names;
    for (const QStringList* prefixes : {&allowedPrefixes(), &terminalPrefixes()})
        for (const QString& prefix : *prefixes)
            names << prefix.trimmed();
    return names;
}

QCoro::Task<AiToolResult> AiShellExecutor::run(QString command, LineCallback onLine, QString workingDirectory) const
{
    // Members are copied or passed on before the first await, and this coroutine reads none of
    // them afterwards.
    const std::shared_ptr<ProcessStarter> starter = m_starter;
    const Limits limits = m_limits;
    std::optional<ProcessLaunch> launch;
    {
        auto deciding = decideLaunch(m_git, m_caller == Caller::terminal, command, onLine, workingDirectory);
        std::variant<AiToolResult, ProcessLaunch> decided = co_await deciding;
        // Refused commands, failed lookups and those answered by a helper are finished here; no
        // process is started for them.
        if (AiToolResult* result = std::get_if<AiToolResult>(&decided))
            co_return *result;
        launch = std::get<ProcessLaunch>(std::move(decided));
    }
    try {
        auto running = runProcess(command, std::move(*launch), onLine, workingDirectory, starter, limits);
        co_return co_await running;
    } catch (...) {
        // Covers start errors and the start timeout thrown by runProcess, so the caller gets a
        // failed result and not an exception.
        co_return failure(command, ErrorText::of(std::current_exception()));
    }
}

// Makes the same decision as run() but starts no process for a launch: the caller receives either
// a finished result or everything needed to start the command itself.
QCoro::Task<AiShellDecision> AiShellExecutor::decide(QString command, LineCallback onLine, QString workingDirectory) const
{
    auto deciding =
        decideLaunch(m_git, m_caller == Caller::terminal, command, std::move(onLine), std::move(workingDirectory));
    std::variant<AiToolResult, ProcessLaunch> decided = co_await deciding;
    AiShellDecision decision;
    if (AiToolResult* result = std::get_if<AiToolResult>(&decided)) {
        decision.result = std::move(*result);
        co_return decision;
    }
    ProcessLaunch& launch = std::get<ProcessLaunch>(decided);
    // A copy is edited, and a launch without an environment becomes an empty one, so the receiver
    // always gets a definite set of variables.
    ProcessEnvironment environment = launch.environment.value_or(ProcessEnvironment());
    for (const QString& secret : CursorSidecarProcess::secretVariables())
        environment.remove(secret);
    decision.launch = AiShellLaunch{launch.executable, launch.args, environment, launch.toolFolders, launch.toolFilesWritten};
    co_return decision;
}

