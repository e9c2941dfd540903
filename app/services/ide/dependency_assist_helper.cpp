// Keeps a project's packages in step with its manifest.
#include "services/ide/dependency_assist_helper.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/process/safe_process_helper.h"
#include "kernels/js/js_text.h"
#include "services/ai/context/cursor_project_config_helper.h"
#include "services/ai/context/project_trust_store.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/flutter_process_helper.h"

#include <QDebug>
#include <QFile>
#include <QSet>

#include <map>

namespace {

using namespace Qt::StringLiterals;

// Part of the key, so the two manifests of one project wait and run independently.
enum class ManifestKind { pub, npm };

struct ScheduledRun {
    QString root;
    ManifestKind kind = ManifestKind::pub;
    // One of the saves it stands for was the user's own.
    bool byUser = false;
};

// A save in its quiet period. The generation tells the latest scheduling from a callback that an
// earlier one left in the event loop.
struct WaitingRun {
    std::unique_ptr<AppTimer> timer;
    ScheduledRun run;
    quint64 generation = 0;
};

// A key passes through these containers in turn: waiting during the quiet period, running while
// the tool works, and followUps when another save falls due meanwhile. The same key may be in all
// three at once. The generation is one counter for all keys.
struct AssistState {
    std::shared_ptr<DependencyAssistNeighbours> neighbours;
    std::map<QString, WaitingRun> waiting;
    QSet<QString> running;
    std::map<QString, ScheduledRun> followUps;
    quint64 generation = 0;
};

AssistState& assistState()
{
    static AssistState assist;
    return assist;
}

// For example "pub|/work/app". The root is used exactly as given, so scheduling and cancelling
// must pass the same spelling.
QString keyOf(ManifestKind kind, const QString& root)
{
    return (kind == ManifestKind::pub ? u"pub|"_s : u"npm|"_s) + root;
}

QString labelOf(ManifestKind kind)
{
    return kind == ManifestKind::pub ? u"flutter pub get"_s : u"npm install"_s;
}

void log(const QString& line)
{
    if (const auto neighbours = assistState().neighbours)
        neighbours->log(line);
    else
        qDebug().noquote() << line;
}

QCoro::Task<void> restartServers(QStringList serverIds)
{
    // The local shared pointer keeps the neighbours alive across the await, even if they are
    // replaced or reset meanwhile.
    const auto neighbours = assistState().neighbours;
    if (!neighbours)
        co_return;
    try {
        auto restarting = neighbours->restartServers(serverIds);
        co_await restarting;
    } catch (...) {
        // A failed restart stops here, so the command that led to it still counts as a success.
        qDebug().noquote() << u"DependencyAssistHelper._restartServers: "_s + ErrorText::of(std::current_exception());
    }
}

// The tool's output, line by line without trailing blanks (a carriage return
// included), then the outcome.
void logResult(const QString& label, const ProcessResult& result)
{
    // All of standard output comes before standard error, so the lines may not follow the order in
    // which the tool wrote them.
    const QString output = jsTrim(result.standardOutput + result.standardError);
    if (!output.isEmpty()) {
        for (const QString& piece : output.split(u'\n')) {
            // With "a\r\n\r\nb" the pieces are "a\r", "\r" and "b"; the middle one becomes empty
            // and is dropped, and two lines are logged.
            const QString line = jsTrimEnd(piece);
            if (!line.isEmpty())
                log(line);
        }
    }
    if (result.exitCode == 0)
        log(label + u" complete."_s);
    else
        log(label + u" failed (exit "_s + QString::number(result.exitCode) + u")."_s);
}

// A typed name is handed over after "--", and one that looks like an option
// never is.
std::optional<QString> refusalOf(const QString& package)
{
    // Tested first so that a blank name gets its own message; the next check would turn it down
    // too, with the wrong reason.
    if (jsIsBlank(package))
        return u"no package name was given."_s;
    if (!DependencyAssistHelper::isAcceptablePackageName(package))
        return u"a package name cannot start with \"-\"."_s;
    return std::nullopt;
}

// A tool found, with the environment it runs in.
struct ResolvedTool {
    QString executable;
    ProcessEnvironment environment;
};

// None, with the reason logged, when npm is missing.
QCoro::Task<std::optional<ResolvedTool>> resolveNpm()
{
    auto resolving = BundledNodeHelper::resolveNpmExecutable();
    const std::optional<QString> npm = co_await resolving;
    if (!npm) {
        // The reason is logged here, so runTool returns false on an empty result without adding a
        // line of its own.
        log(DependencyAssistHelper::npmMissingMessage);
        co_return std::nullopt;
    }
    auto environment = BundledNodeHelper::augmentEnvironment();
    const ProcessEnvironment variables = co_await environment;
    co_return ResolvedTool{*npm, variables};
}

// Fails when no Flutter SDK resolves.
QCoro::Task<std::optional<ResolvedTool>> resolveFlutter()
{
    auto resolving = FlutterProcessHelper::resolveFlutterPath();
    const QString flutter = co_await resolving;
    auto environment = FlutterProcessHelper::processEnvironment();
    const ProcessEnvironment variables = co_await environment;
    co_return ResolvedTool{flutter, variables};
}

// Chooses the resolver, the time limit, the label and the language servers to restart.
enum class Tool { npm, flutter };

// Logs the command line, runs the tool in the project, logs its output and
// outcome, and restarts the servers that read its manifest after a success.
// Every child has a time limit: npm's own, and package resolution's for pub.
QCoro::Task<bool> runTool(Tool tool, QString root, QStringList arguments)
{
    const bool npm = tool == Tool::npm;
    const QString label = (npm ? u"npm "_s : u"flutter "_s) + arguments.join(u' ');
    log(u"$ "_s + label);
    try {
        auto resolving = npm ? resolveNpm() : resolveFlutter();
        const std::optional<ResolvedTool> resolved = co_await resolving;
        if (!resolved)
            co_return false;
        ProcessOptions options;
        options.environment = resolved->environment;
        // The tools look for their manifest from the working directory, so this is what ties the
        // command to the project.
        options.workingDirectory = root;
        auto running = SafeProcessHelper::runWithTimeout(
            resolved->executable, arguments,
            npm ? DependencyAssistHelper::npmLimit : FlutterProcessHelper::pubGetLimit,
            options);
        const ProcessResult result = co_await running;
        logResult(label, result);
        if (result.exitCode != 0)
            co_return false;
    } catch (...) {
        // Covers resolving as well as running: any exception becomes one failure line and a false
        // result, and none reaches the caller from here.
        log(label + u" failed: "_s + ErrorText::of(std::current_exception()));
        co_return false;
    }
    // Reached only after exit code 0. The restart is awaited, so a caller sees true once the
    // restart attempt is over, whether or not it worked.
    auto restarting = restartServers(npm ? QStringList{u"typescript"_s, u"json"_s} : QStringList{u"dart"_s, u"yaml"_s});
    co_await restarting;
    co_return true;
}

QStringList npmOptions()
{
    // Leaves out the audit and the funding notice and limits npm's log to errors, which keeps the
    // terminal output short.
    return {u"--no-audit"_s, u"--no-fund"_s, u"--loglevel=error"_s};
}

// A package operation: the command, its options, "--" and the name (trimmed
// for npm, as typed for pub). A refused name is logged and runs nothing.
QCoro::Task<bool> runForPackage(Tool tool, QString root, QStringList command, QStringList options, QString package)
{
    const bool npm = tool == Tool::npm;
    if (const std::optional<QString> refusal = refusalOf(package)) {
        log((npm ? u"npm "_s : u"flutter "_s) + command.join(u' ') + u" failed: "_s + *refusal);
        co_return false;
    }
    // The options have to precede "--", since what follows it is read as a name. " left-pad "
    // becomes: npm install --no-audit --no-fund --loglevel=error -- left-pad.
    auto running = runTool(tool, root, command + options + QStringList{u"--"_s, npm ? jsTrim(package) : package});
    co_return co_await running;
}

// Whether the automatic install may run for a save the user did not make:
// the project's recorded answer for this exact manifest, else the user's.
QCoro::Task<bool> consentToInstall(QString root)
{
    QFile file(root + u"/package.json"_s);
    // Without a readable manifest there is nothing to consent to, so the install does not run.
    if (!file.open(QIODevice::ReadOnly))
        co_return false;
    const auto neighbours = assistState().neighbours;
    if (!neighbours)
        co_return false;
    // Taken from the file's bytes, so an edited manifest has a new digest and an earlier answer no
    // longer applies to it.
    const QString digest = ProjectTrustStore::digestOf(file.readAll());
    const QString project = CursorProjectConfigHelper::trustKey(root);
    // A recorded refusal counts as much as a recorded agreement: either is returned without asking
    // again.
    if (const std::optional<bool> answer =
            ProjectTrustStore::answer(neighbours->localStore(), project, DependencyAssistHelper::npmInstallConsentKind, digest))
        co_return *answer;
    auto asking = neighbours->confirmNpmInstall(root);
    const std::optional<bool> agreed = co_await asking;
    // A question that could not be put is not recorded, so a later save asks it again.
    if (!agreed)
        co_return false;
    ProjectTrustStore::record(neighbours->localStore(), project, DependencyAssistHelper::npmInstallConsentKind, digest, *agreed);
    co_return *agreed;
}

// Declared ahead because a run that ends starts its follow-up, and starting creates a run.
void startRun(const QString& key, const ScheduledRun& run);

// Key and run are taken by value: the coroutine outlives the caller's references once it suspends.
QCoro::Task<void> automaticRun(QString key, ScheduledRun run)
{
    try {
        bool allowed = true;
        // Consent is needed for npm saves that were not the user's; pub runs and the user's own
        // saves go straight on.
        if (run.kind == ManifestKind::npm && !run.byUser) {
            auto consenting = consentToInstall(run.root);
            allowed = co_await consenting;
        }
        if (allowed) {
            log(u"$ "_s + labelOf(run.kind));
            if (run.kind == ManifestKind::pub) {
                auto running = DependencyAssistHelper::runPubGet(run.root);
                co_await running;
            } else {
                auto running = DependencyAssistHelper::runNpmInstall(run.root);
                co_await running;
            }
        }
    } catch (...) {
        // Swallowed so that the clean-up below is reached. Otherwise the key would stay marked as
        // running, and each later save would only replace a follow-up that never starts.
        qDebug().noquote() << u"DependencyAssistHelper: "_s + ErrorText::of(std::current_exception());
    }
    AssistState& assist = assistState();
    // The mark goes first, then the follow-up is looked up. This also happens after a refused
    // consent or a failed tool, so a queued save still gets its turn.
    assist.running.remove(key);
    const auto next = assist.followUps.find(key);
    if (next == assist.followUps.end())
        co_return;
    // Copied before the erase, which destroys the element the iterator points to.
    const ScheduledRun followUp = next->second;
    assist.followUps.erase(next);
    startRun(key, followUp);
}

void startRun(const QString& key, const ScheduledRun& run)
{
    // Marked before the coroutine is called: a QCoro task runs at once up to its first suspension
    // and might even finish there, and a mark set afterwards would never be removed.
    assistState().running.insert(key);
    GuardedScope::start(automaticRun(key, run));
}

void fallDue(const QString& key, quint64 generation)
{
    AssistState& assist = assistState();
    const auto found = assist.waiting.find(key);
    // Example: the timer for generation 7 fires and posts this call, but a new save raises the
    // entry to 8 first. The call for 7 then does nothing and the save waits its own quiet period.
    // A cancelled key has no entry and ends here too.
    if (found == assist.waiting.end() || found->second.generation != generation)
        return;
    const ScheduledRun run = found->second.run;
    // Destroys the timer as well, so the run is copied out beforehand.
    assist.waiting.erase(found);
    if (assist.running.contains(key)) {
        // One follow-up stands for every save made during the run.
        ScheduledRun& followUp = assist.followUps[key];
        // Read before the overwrite below. One save by the user among those merged makes the
        // follow-up theirs, so it needs no consent; a newly created entry starts as false.
        const bool byUser = followUp.byUser || run.byUser;
        followUp = run;
        followUp.byUser = byUser;
        return;
    }
    startRun(key, run);
}

// Debounces the saves: each one restarts the quiet period of its key. Saves at 0 and 1.5 seconds
// lead to one run at about 3.5 seconds.
void schedule(const ScheduledRun& run)
{
    AssistState& assist = assistState();
    const QString key = keyOf(run.kind, run.root);
    WaitingRun& waiting = assist.waiting[key];
    // Must be read before the run is replaced. A null timer means the entry was just created, with
    // no earlier save to merge.
    const bool byUser = waiting.timer && waiting.run.byUser;
    waiting.run = run;
    waiting.run.byUser = run.byUser || byUser;
    // Drawn from the shared counter, so an entry cancelled and scheduled again does not match a
    // callback posted for the old one.
    waiting.generation = ++assist.generation;
    if (!waiting.timer)
        waiting.timer = AppClock::instance().createTimer();
    const quint64 generation = waiting.generation;
    // The timer is not destroyed inside its own callback: the run starts from
    // the event loop.
    waiting.timer->start(DependencyAssistHelper::quietPeriod, false, [key, generation] {
        GuardedScope::post(nullptr, [key, generation] { fallDue(key, generation); });
    });
}

} // namespace

void DependencyAssistHelper::setNeighbours(std::shared_ptr<DependencyAssistNeighbours> neighbours)
{
    assistState().neighbours = std::move(neighbours);
}

bool DependencyAssistHelper::isAcceptablePackageName(const QString& package)
{
    // Trimmed before the test, so " -g" is refused just like "-g", while "@scope/name" passes.
    const QString name = jsTrim(package);
    return !name.isEmpty() && !name.startsWith(u'-');
}

void DependencyAssistHelper::onProjectFileWritten(const QString& root, const QString& relativePath,
                                                  DependencyAssistWriter writer)
{
    if (root.isEmpty())
        return;
    QString path = relativePath;
    path.replace(u'\\', u'/');
    ScheduledRun run{root, ManifestKind::pub, writer == DependencyAssistWriter::user};
    // The whole relative path is compared, with case: "packages/a/package.json" or "Package.json"
    // schedules nothing.
    if (path == u"pubspec.yaml"_s)
        run.kind = ManifestKind::pub;
    else if (path == u"package.json"_s)
        run.kind = ManifestKind::npm;
    else
        return;
    schedule(run);
}

// A run already in progress is not stopped. It clears its own mark when it ends and, with the
// follow-up gone, starts nothing after it.
void DependencyAssistHelper::cancelPending(const QString& root)
{
    AssistState& assist = assistState();
    for (const ManifestKind kind : {ManifestKind::pub, ManifestKind::npm}) {
        const QString key = keyOf(kind, root);
        assist.waiting.erase(key);
        assist.followUps.erase(key);
    }
}

// Takes its own path through FlutterProcessHelper::pubGet instead of runTool, and writes no "$"
// line itself; automaticRun does that for automatic runs. Logging, failure and restart follow the
// same rules as there.
QCoro::Task<bool> DependencyAssistHelper::runPubGet(QString root)
{
    const QString label = u"flutter pub get"_s;
    try {
        auto running = FlutterProcessHelper::pubGet(root);
        const ProcessResult result = co_await running;
        logResult(label, result);
        if (result.exitCode != 0)
            co_return false;
    } catch (...) {
        log(label + u" failed: "_s + ErrorText::of(std::current_exception()));
        co_return false;
    }
    auto restarting = restartServers({u"dart"_s, u"yaml"_s});
    co_await restarting;
    co_return true;
}

QCoro::Task<bool> DependencyAssistHelper::runPubUpgrade(QString root)
{
    auto running = runTool(Tool::flutter, root, {u"pub"_s, u"upgrade"_s});
    co_return co_await running;
}

QCoro::Task<bool> DependencyAssistHelper::runPubAdd(QString root, QString package)
{
    auto running = runForPackage(Tool::flutter, root, {u"pub"_s, u"add"_s}, {}, package);
    co_return co_await running;
}

QCoro::Task<bool> DependencyAssistHelper::runPubRemove(QString root, QString package)
{
    auto running = runForPackage(Tool::flutter, root, {u"pub"_s, u"remove"_s}, {}, package);
    co_return co_await running;
}

QCoro::Task<bool> DependencyAssistHelper::runNpmInstall(QString root, std::optional<QString> package)
{
    // A missing or blank name means a plain install of what the manifest lists, so a blank one is
    // not refused here as it is for uninstall.
    if (package && !jsIsBlank(*package)) {
        auto running = runForPackage(Tool::npm, root, {u"install"_s}, npmOptions(), *package);
        co_return co_await running;
    }
    auto running = runTool(Tool::npm, root, QStringList{u"install"_s} + npmOptions());
    co_return co_await running;
}

QCoro::Task<bool> DependencyAssistHelper::runNpmUninstall(QString root, QString package)
{
    auto running = runForPackage(Tool::npm, root, {u"uninstall"_s}, npmOptions(), package);
    co_return co_await running;
}

// Does not stop a coroutine already under way. The generation counter keeps its value, so
// callbacks posted before the reset cannot match entries made after it.
void DependencyAssistHelper::Testing::reset()
{
    AssistState& assist = assistState();
    assist.waiting.clear();
    assist.running.clear();
    assist.followUps.clear();
    assist.neighbours.reset();
}

// Takes the full key with its kind prefix, not the bare root; the same holds for the two checks
// below.
bool DependencyAssistHelper::Testing::isWaiting(const QString& key)
{
    return assistState().waiting.count(key) > 0;
}

bool DependencyAssistHelper::Testing::isRunning(const QString& key)
{
    return assistState().running.contains(key);
}

bool DependencyAssistHelper::Testing::hasFollowUp(const QString& key)
{
    return assistState().followUps.count(key) > 0;
}
