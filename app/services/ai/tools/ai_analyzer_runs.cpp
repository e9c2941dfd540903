/*
 * Runs the static checks of a project, dart analyze or the installed web check, and turns their
 * findings into diagnostics and tool results for the AI agent. analyzeProject is the cached path:
 * it picks the checker by the kind of root, adds the placeholder scan and remembers the last
 * result. runVerifyCommand maps a command text to a checker and calls it directly for the names it
 * knows. A tool that cannot run, times out or exits badly is reported as a diagnostic of its own,
 * so that a failed run does not read as a project without issues.
 */
#include "services/ai/tools/ai_analyzer_runs.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/process/process_tree_kill_helper.h"
#include "infra/process/safe_process_helper.h"
#include "kernels/js/js_text.h"
#include "services/project/project_source_placeholder_helper.h"
#include "services/ai/tools/ai_web_project_checks.h"
#include "services/runtime/flutter_process_helper.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <memory>

namespace AiAnalyzerHelper {

namespace {

const QString dartAnalyzeLabel = QStringLiteral("dart analyze");
const QString webCheckLabel = QStringLiteral("web check");

struct AnalyzeCacheEntry {
    QString key;
    QList<AnalyzerDiagnosticModel> diagnostics;
    qint64 storedAtMs = 0;
};

// One slot for the whole program: a result for another root or other overrides replaces the one
// before. It is a function-local static, so it is made at first use.
std::optional<AnalyzeCacheEntry>& analyzeCache()
{
    static std::optional<AnalyzeCacheEntry> entry;
    return entry;
}

// Without overrides the key is the bare root. Otherwise each override adds its path, length and
// hash: root "/p" with a 5-character "a.dart" hashing to 42 gives "/p|a.dart:5:42". qHash may give
// other values in another run of the program, so the key suits memory and must not be stored.
QString analyzeCacheKeyFor(const std::optional<QMap<QString, QString>>& overrides, const QString& root)
{
    if (!overrides || overrides->isEmpty())
        return root;
    QStringList items;
    for (auto it = overrides->constBegin(); it != overrides->constEnd(); ++it)
        items << it.key() + QLatin1Char(':') + QString::number(it.value().size()) + QLatin1Char(':') +
                     QString::number(qHash(it.value()));
    items.sort();
    return root + QLatin1Char('|') + items.join(QLatin1Char('|'));
}

// Carries a failure of the tool itself as an "error" without a file or a position. The severity
// matters: toolResultForDiagnostics drops what is neither error nor warning, and the result would
// then count as a success.
AnalyzerDiagnosticModel toolFailed(const QString& detail)
{
    return {QString(), 0, 0, QStringLiteral("Analyzer tool failed — ") + detail, QStringLiteral("error"), 0, toolFailedCode};
}

// Gives the first line with text, cut to 300 characters, or empty text when there is none.
QString firstLineOf(const QString& text)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed.left(300);
    }
    return {};
}

// Infos and hints are left out of both the text and the count. Warnings alone make the result
// unsuccessful, but the BINDING order appears for errors only. With 2 errors, 1 warning and 3
// infos from dart analyze, the order speaks of 2 errors, three lines follow, and the command reads
// "dart analyze: 3 issue(s)".
AiToolResult toolResultForDiagnostics(const QList<AnalyzerDiagnosticModel>& diagnostics, const QString& label,
                                      const QString& root, const std::optional<QString>& note)
{
    QList<AnalyzerDiagnosticModel> issues;
    int errors = 0;
    for (const AnalyzerDiagnosticModel& diagnostic : diagnostics)
        if (diagnostic.severity == QLatin1String("error") || diagnostic.severity == QLatin1String("warning")) {
            issues << diagnostic;
            errors += diagnostic.isError() ? 1 : 0;
        }
    QStringList lines;
    if (note && !note->trimmed().isEmpty())
        lines << *note << QString();
    if (!issues.isEmpty()) {
        if (errors > 0)
            lines << QStringLiteral("BINDING: ") + label + QStringLiteral(" found ") + QString::number(errors) +
                         QStringLiteral(" error(s). Do NOT finish, submit, or mark verify done until these are fixed. "
                                        "Fix with ```orvane-str-replace``` / ```orvane-write```, then re-run ") +
                         label + QLatin1Char('.')
                  << QString();
        for (const AnalyzerDiagnosticModel& issue : issues)
            lines << diagnosticLine(issue);
    } else {
        lines << QStringLiteral("No ") + label + QStringLiteral(" errors or warnings.");
    }
    AiToolResult result;
    result.id = QStringLiteral("analyze:") + root;
    result.kind = AiToolKind::analyze;
    result.success = issues.isEmpty();
    result.command = issues.isEmpty() ? label + QStringLiteral(": clean")
                                      : label + QStringLiteral(": ") + QString::number(issues.size()) +
                                            QStringLiteral(" issue(s)");
    result.output = lines.join(QLatin1Char('\n')).trimmed();
    if (!issues.isEmpty())
        result.error = QString::number(issues.size()) + QStringLiteral(" analyzer issue(s)");
    return result;
}

bool isWebRoot(const QString& root)
{
    return AiWebProjectChecks::installed().isWebProjectRoot(root);
}

} // namespace

// Gives, for example, "error • lib/a.dart:3:7 • Undefined name", the severity coming first as in
// the lines parseAnalyzeOutput accepts.
QString diagnosticLine(const AnalyzerDiagnosticModel& d)
{
    return d.severity + QStringLiteral(" • ") + d.file + QLatin1Char(':') + QString::number(d.line) + QLatin1Char(':') +
           QString::number(d.column) + QStringLiteral(" • ") + d.message;
}

QList<AnalyzerDiagnosticModel> parseAnalyzeOutput(const QString& output)
{
    QList<AnalyzerDiagnosticModel> diagnostics;
    for (const QString& raw : output.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        const qsizetype bullet = line.indexOf(QChar(u'•'));
        if (line.isEmpty() || bullet < 0)
            continue;
        // The word before the first bullet decides whether this is a finding, so banners,
        // summaries and other text with a bullet in it are passed over. The comparison ignores
        // case, but fromAnalyzeLine gets the line with its case kept.
        const QString severity = line.left(bullet).trimmed().toLower();
        if (severity == QLatin1String("error") || severity == QLatin1String("warning") ||
            severity == QLatin1String("info") || severity == QLatin1String("hint"))
            diagnostics << AnalyzerDiagnosticModel::fromAnalyzeLine(line);
    }
    return diagnostics;
}

// Takes the root alone, so edits not yet saved do not reach dart analyze. Failures to start,
// timeouts and bad exits come back as a toolFailed diagnostic, while a web root gives an empty
// list without starting a process.
QCoro::Task<QList<AnalyzerDiagnosticModel>> runDartAnalyze(QString projectRoot)
{
    if (isWebRoot(projectRoot))
        co_return QList<AnalyzerDiagnosticModel>{};
    QString dart = QStringLiteral("dart");
    std::optional<ProcessEnvironment> environment;
    try {
        auto resolving = FlutterProcessHelper::resolveDartPath();
        dart = co_await resolving;
        auto building = FlutterProcessHelper::processEnvironment();
        environment = co_await building;
    } catch (...) {
        // Failing to resolve the tool does not end the run. The start below then uses plain
        // "dart", or the resolved path if only the environment failed, with no environment set in
        // the options.
        environment.reset();
    }

    std::shared_ptr<OrvaneProcess> process;
    try {
        ProcessOptions options;
        options.environment = environment;
        options.workingDirectory = projectRoot;
        auto starting = SafeProcessHelper::start(dart, {QStringLiteral("analyze")}, options);
        process = co_await starting;
    } catch (...) {
        const QString reason = ErrorText::of(std::current_exception());
        qWarning().noquote() << QStringLiteral("AiAnalyzerHelper: dart analyze could not run: ") + reason;
        co_return QList<AnalyzerDiagnosticModel>{toolFailed(QStringLiteral("dart analyze could not run: ") + reason)};
    }
    // The child gets end of input and cannot sit waiting for an answer. The close is started but
    // not awaited.
    GuardedScope::start(process->closeStdin());
    struct Collected {
        QByteArray out;
        QByteArray err;
    };
    // The listeners share ownership of the buffers, so a chunk arriving after this coroutine has
    // returned, as may happen around a timeout, still has somewhere to go. Raw bytes are gathered
    // and decoded once at the end, because a multi-byte character can be split between two chunks.
    auto collected = std::make_shared<Collected>();
    process->standardOutput().listen(nullptr, [collected](const QByteArray& chunk) { collected->out += chunk; });
    process->standardError().listen(nullptr, [collected](const QByteArray& chunk) { collected->err += chunk; });
    auto waiting = process->exitCodeWithin(dartAnalyzeTimeout);
    const std::optional<int> exitCode = co_await waiting;
    if (!exitCode) {
        // The whole process tree is ended, as dart may have started children, and this is awaited
        // before the failure is reported. What was printed until then is dropped, since a partial
        // list could pass for a full one.
        auto killing = ProcessTreeKillHelper::killOrvaneProcessTree(process);
        co_await killing;
        const QString reason = QStringLiteral("dart analyze timed out after %1s — process killed")
                                   .arg(std::chrono::duration_cast<std::chrono::seconds>(dartAnalyzeTimeout).count());
        qWarning().noquote() << QStringLiteral("AiAnalyzerHelper: ") + reason;
        co_return QList<AnalyzerDiagnosticModel>{toolFailed(reason)};
    }
    // Malformed UTF-8 keeps its place as U+FFFD.
    const QString out = QString::fromUtf8(collected->out);
    const QString err = QString::fromUtf8(collected->err);
    // Both streams are parsed, with a line break between them so that the last line of one and the
    // first of the other do not run together.
    QStringList parts;
    for (const QString& part : {out, err})
        if (!jsIsBlank(part))
            parts << part;
    QList<AnalyzerDiagnosticModel> diagnostics = parseAnalyzeOutput(parts.join(QLatin1Char('\n')));
    // A nonzero exit code is ordinary when findings were parsed, as the analyzer also exits that
    // way for issues. Without findings it means the tool failed: code 64 with "Bad option" on
    // standard error becomes "dart analyze exited with code 64: Bad option" behind the toolFailed
    // prefix.
    if (diagnostics.isEmpty() && *exitCode != 0) {
        QString reason = QStringLiteral("dart analyze exited with code ") + QString::number(*exitCode);
        const QString detail = firstLineOf(err.isEmpty() ? out : err);
        if (!detail.isEmpty())
            reason += QStringLiteral(": ") + detail;
        diagnostics << toolFailed(reason);
    }
    co_return diagnostics;
}

QCoro::Task<QList<AnalyzerDiagnosticModel>> runWebCheck(QString projectRoot)
{
    auto checking = AiWebProjectChecks::installed().checkProject(projectRoot, std::nullopt);
    co_return co_await checking;
}

// The overrides reach the web check and the placeholder scan; dart analyze gets just the root.
// Since the result joins the checker's findings and the placeholders, it can hold more than
// runDartAnalyze or runWebCheck gives for the same project.
QCoro::Task<QList<AnalyzerDiagnosticModel>> analyzeProject(std::optional<QMap<QString, QString>> contentOverrides,
                                                           QString projectRoot)
{
    const QString key = analyzeCacheKeyFor(contentOverrides, projectRoot);
    AppClock& clock = AppClock::instance();
    // The monotonic clock keeps a change of the system time from stretching or cutting the
    // lifetime. The key knows the root and the overrides but not the files on disk, so a cached
    // answer describes the disk as it was when that check ran.
    if (const std::optional<AnalyzeCacheEntry>& cached = analyzeCache();
        cached && cached->key == key && clock.monotonicMs() - cached->storedAtMs < analyzeCacheLifetime.count())
        co_return cached->diagnostics;

    QList<AnalyzerDiagnosticModel> diagnostics;
    if (isWebRoot(projectRoot)) {
        auto checking = AiWebProjectChecks::installed().checkProject(projectRoot, contentOverrides);
        diagnostics = co_await checking;
    } else {
        auto analyzing = runDartAnalyze(projectRoot);
        diagnostics = co_await analyzing;
    }
    const QList<AnalyzerDiagnosticModel> placeholders = ProjectSourcePlaceholderHelper::scan(contentOverrides, projectRoot);
    if (!placeholders.isEmpty())
        diagnostics = diagnostics + placeholders;
    // The time is taken after the checks, so a slow run does not use up its own lifetime. Failed
    // runs are stored too. Calls that overlap do not share a run: each does its own checks, and
    // the last to finish keeps the slot.
    analyzeCache() = AnalyzeCacheEntry{key, diagnostics, clock.monotonicMs()};
    co_return diagnostics;
}

QCoro::Task<AiAnalyzeDetailedResult> runAnalyzeToolDetailed(std::optional<QMap<QString, QString>> contentOverrides,
                                                            QString projectRoot)
{
    // The label follows the same test that analyzeProject uses to choose the checker, so the text
    // names the check that ran. Change both together.
    const QString label = isWebRoot(projectRoot) ? webCheckLabel : dartAnalyzeLabel;
    std::optional<QString> note;
    if (contentOverrides && !contentOverrides->isEmpty())
        note = liveBuffersNote;
    auto analyzing = analyzeProject(contentOverrides, projectRoot);
    AiAnalyzeDetailedResult detailed;
    detailed.diagnostics = co_await analyzing;
    detailed.result = toolResultForDiagnostics(detailed.diagnostics, label, projectRoot, note);
    co_return detailed;
}

// Passes no overrides, so the cache key is the root alone and a recent result for it may be
// returned without a new run.
QCoro::Task<AiToolResult> runAnalyzeTool(QString projectRoot)
{
    auto running = runAnalyzeToolDetailed(std::nullopt, projectRoot);
    const AiAnalyzeDetailedResult detailed = co_await running;
    co_return detailed.result;
}

// The command is matched as text and is not executed. The known names call their checker directly,
// without the cache and the placeholder scan, so a check after a fix is a new run. Other text,
// such as "npm test", falls through to runAnalyzeTool at the end.
QCoro::Task<AiToolResult> runVerifyCommand(QString command, QString projectRoot)
{
    const QString trimmed = command.trimmed();
    const bool web = isWebRoot(projectRoot);
    if (trimmed == webCheckLabel) {
        if (web) {
            auto checking = runWebCheck(projectRoot);
            const QList<AnalyzerDiagnosticModel> diagnostics = co_await checking;
            co_return toolResultForDiagnostics(diagnostics, webCheckLabel, projectRoot, std::nullopt);
        }
        // A web check asked for in another kind of project fails at once with advice, and nothing
        // runs. The opposite mismatch below is more lenient: it runs the web check and says so in
        // a note.
        AiToolResult wrongStack;
        wrongStack.id = QStringLiteral("analyze:") + projectRoot;
        wrongStack.kind = AiToolKind::analyze;
        wrongStack.success = false;
        wrongStack.command = QStringLiteral("web check: wrong stack");
        wrongStack.output = QStringLiteral("web check applies to Web projects only. Use dart analyze for Flutter.");
        wrongStack.error = QStringLiteral("Wrong project stack");
        co_return wrongStack;
    }
    if (trimmed == dartAnalyzeLabel || trimmed == QLatin1String("flutter analyze")) {
        if (!web) {
            auto analyzing = runDartAnalyze(projectRoot);
            const QList<AnalyzerDiagnosticModel> diagnostics = co_await analyzing;
            co_return toolResultForDiagnostics(diagnostics, dartAnalyzeLabel, projectRoot, std::nullopt);
        }
        auto checking = runWebCheck(projectRoot);
        const QList<AnalyzerDiagnosticModel> diagnostics = co_await checking;
        co_return toolResultForDiagnostics(
            diagnostics, webCheckLabel, projectRoot,
            trimmed + QStringLiteral(" does not apply to Web projects; ran web check on HTML/CSS/JS instead."));
    }
    auto running = runAnalyzeTool(projectRoot);
    co_return co_await running;
}

// Shows the agent the source around the reported errors, at most maxErrorSnippets places. The text
// comes through the caller's reader, which gets the path with forward slashes; with no reader, all
// texts count as blank.
QString formatErrorContextSnippets(const QList<AnalyzerDiagnosticModel>& diagnostics,
                                   const std::function<QString(const QString&)>& reader)
{
    QList<AnalyzerDiagnosticModel> errors;
    for (const AnalyzerDiagnosticModel& diagnostic : diagnostics)
        if (diagnostic.isError())
            errors << diagnostic;
    if (errors.isEmpty())
        return {};
    QStringList out{QStringLiteral("## Broken code near reported lines (fix these)")};
    const QString fence = QStringLiteral("```");
    QSet<QString> seen;
    int written = 0;
    for (const AnalyzerDiagnosticModel& error : errors) {
        if (written >= maxErrorSnippets)
            break;
        QString path = error.file;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Errors on one line of a file share a snippet, headed by the message of the first. The
        // key is noted before the text is read, so a file that gives nothing is not read again for
        // the same line. Such a skipped error does not use up a place in the limit.
        const QString key = path + QLatin1Char(':') + QString::number(error.line);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const QString text = reader ? reader(path) : QString();
        if (jsIsBlank(text))
            continue;
        const QStringList lines = text.split(QLatin1Char('\n'));
        const int count = int(lines.size());
        const int at = std::clamp(error.line, 1, count);
        const int first = std::max(1, at - snippetContextLines);
        const int last = std::min(count, at + snippetContextLines);
        out << QString() << QStringLiteral("### ") + path + QLatin1Char(':') + QString::number(error.line) +
                                QStringLiteral(" — ") + error.message
            << fence;
        for (int number = first; number <= last; ++number) {
            // Line numbers start at 1 and the list at 0, hence the step back by one.
            const QString body = QString::number(number) + QLatin1Char('|') + lines.at(number - 1);
            if (number == first)
                out << body;
            else
                out << QString(number == at ? QLatin1Char('>') : QLatin1Char(' ')) + body;
        }
        out << fence;
        ++written;
    }
    return out.join(QLatin1Char('\n')).trimmed();
}

} // namespace AiAnalyzerHelper
