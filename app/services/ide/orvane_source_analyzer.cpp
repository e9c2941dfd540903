/*
 * Turns one text into a list of syntax issues, with the path's extension deciding who checks it.
 * JavaScript is piped to a node child process and the first error is read back from its error
 * output. The other known formats go through the background helper to one dispatching function,
 * which picks a static parser that needs no analyzer object. What the parsers report is turned
 * into issues with an empty path, and analyze sorts the list last. Checks may run on different
 * threads, so what they share (the found node, the loaded library, the last thread) sits behind a
 * mutex, a static initialiser and an atomic.
 */
#include "services/ide/orvane_source_analyzer.h"

#include "infra/background/background_isolate_helper.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/process/safe_process_helper.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"
#include "kernels/source_scan/css_syntax_checker.h"
#include "kernels/source_scan/dart_bracket_scanner.h"
#include "services/ide/source_syntax_library.h"
#include "services/project/project_new_file_types_helper.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/orvane_shell_environment_helper.h"

#include "orvane/platform/on_demand_library.h"

#include <nlohmann/json.hpp>

#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <csignal>

using namespace Qt::Literals::StringLiterals;

namespace {

// Written by whichever thread runs the in-process parsers and read back through Testing, hence
// atomic. The pointer serves for comparison and is never dereferenced here.
std::atomic<QThread*> lastPureThread{nullptr};

// The YAML and HTML checks' calls; none when their library cannot be loaded
// (said once), and those texts then go unchecked.
const SourceSyntaxLibraryCalls* sourceSyntaxLibrary()
{
    // A function-local static is initialised once even when several workers arrive together, so
    // the library is looked for a single time. A null result is kept as well, and both callers
    // test for it.
    static const SourceSyntaxLibraryCalls* const calls = orvane::platform::OnDemandLibrary::callsOrNone<
        SourceSyntaxLibraryCalls>(sourceSyntaxLibraryName, sourceSyntaxLibraryEntry,
                                  "YAML and HTML files cannot be checked:");
    return calls;
}

// A severity outside the first two, info included, leaves the switch and ends as info, so there is
// a result for any value.
CodeIssueType issueTypeOf(SourceSyntaxSeverity severity)
{
    switch (severity) {
    case SourceSyntaxSeverity::error:
        return CodeIssueType::error;
    case SourceSyntaxSeverity::warning:
        return CodeIssueType::warning;
    case SourceSyntaxSeverity::info:
        break;
    }
    return CodeIssueType::info;
}

// Keeps the order of the messages. The path stays empty because callers attach their own, and
// sorting is left to analyze.
QList<CodeIssue> issuesOf(const QList<SourceSyntaxMessage>& messages)
{
    QList<CodeIssue> issues;
    issues.reserve(messages.size());
    for (const SourceSyntaxMessage& message : messages)
        issues.append(CodeIssue{QString(), message.line, message.column, message.message, issueTypeOf(message.severity)});
    return issues;
}

// The node the machine offers: the runtime layer's choice (managed, or a
// system node of the minimum version), else "node" on PATH, so an older
// system node still checks syntax. Resolved once; the answer is kept.
class MachineJavaScriptRuntime final : public OrvaneSourceAnalyzer::JavaScriptRuntime {
public:
    // The lock covers reading and writing the kept answer but not the search between them, since a
    // mutex held across co_await would block other callers while this one is suspended. Two early
    // callers may therefore both search, and the later one's answer is the one that stays.
    QCoro::Task<std::optional<QString>> nodeExecutable() override
    {
        {
            QMutexLocker lock(&m_mutex);
            if (m_resolved) {
                // A copy: GCC 12 may move a member out of a co_return.
                std::optional<QString> kept = m_node;
                co_return kept;
            }
        }
        // The two lookups fail separately: an exception from the first is printed and leaves
        // `found` empty, so the search on PATH still gets its turn.
        std::optional<QString> found;
        try {
            auto resolving = BundledNodeHelper::resolveNodeExecutable();
            found = co_await resolving;
        } catch (const std::exception& error) {
            qDebug().noquote() << u"OrvaneSourceAnalyzer: "_s + ErrorText::of(error);
        }
        if (!found) {
            try {
                auto looking = OrvaneShellEnvironmentHelper::lookupOnPath(u"node"_s);
                found = co_await looking;
            } catch (const std::exception& error) {
                qDebug().noquote() << u"OrvaneSourceAnalyzer: "_s + ErrorText::of(error);
            }
        }
        QMutexLocker lock(&m_mutex);
        // A search that found nothing is remembered too. A node installed later is not seen by
        // this object.
        m_resolved = true;
        m_node = found;
        co_return found;
    }

private:
    QMutex m_mutex;
    bool m_resolved = false;
    std::optional<QString> m_node;
};

// A JSON reader that builds nothing and keeps the first syntax error.
struct JsonSyntaxOnly : nlohmann::json_sax<nlohmann::json> {
    // True tells the parser to go on. The values themselves are dropped, so a large document costs
    // no tree in memory.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // False ends the parse at this error, which is why a JSON text gives at most one issue. The
    // position is kept as the parser counts it, in bytes read, and analyzeJson turns it into a
    // line and a column.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override
    {
        failed = true;
        bytePosition = position;
        message = ErrorText::of(error);
        return false;
    }

    bool failed = false;
    std::size_t bytePosition = 0;
    QString message;
};

// "[json.exception.parse_error.101] parse error at line 1, column 2: syntax
// error ..." without the library's prefix and its own position.
QString jsonMessage(const QString& raw)
{
    QString message = raw;
    // The bracketed prefix goes first because the position pattern is anchored to the start of
    // what remains. A message without either part passes through unchanged.
    if (message.startsWith(u'[')) {
        qsizetype close = message.indexOf(u"] ");
        if (close > 0)
            message = message.mid(close + 2);
    }
    static const JsRegex position(u"^parse error at line \\d+, column \\d+: ", JsRegex::Bounded);
    return position.replaceFirst(message, u"");
}

// 1 for an offset below 1, else the line breaks before it plus 1.
int lineForOffset(const QString& text, qsizetype offset)
{
    if (offset < 1)
        return 1;
    offset = std::min(offset, text.size());
    return int(QStringView(text).first(offset).count(u'\n')) + 1;
}

// 0 for a negative offset, else the offset minus the last line break before it.
int columnForOffset(const QString& text, qsizetype offset)
{
    if (offset < 0)
        return 0;
    offset = std::min(offset, text.size());
    // Offset 0 is handled apart because lastIndexOf reads a start of -1 as the last character.
    // With -1 as the break, columns count from 1: offset 0 gives 1, and in "ab\ncd" offset 4 lies
    // 2 past the break at 2, so column 2.
    const qsizetype lastBreak = offset == 0 ? -1 : text.lastIndexOf(u'\n', offset - 1);
    return int(offset - lastBreak);
}

// The four characters at which JavaScript's multi-line ^ and $ match. Only "\n" is counted for
// line numbers elsewhere in this code.
bool isLineTerminator(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

// Takes out the statements that the multi-line pattern
// ^\s*@directive\s+[^;]+;\s*$ finds (with [^;{]+ when the arguments stop at a
// brace): a line that holds only the directive, its arguments up to ";" and
// white space. A removed statement's line breaks stay, so later lines keep
// their numbers. One forward scan: the pattern itself backtracks over every
// blank line ahead of each line start, which is quadratic in long texts.
QString removeDirectiveStatements(const QString& text, QStringView directive, bool argumentsStopAtBrace)
{
    const qsizetype size = text.size();
    QString out;
    qsizetype copied = 0;
    qsizetype from = 0;
    qsizetype semicolon = -1; // the first ";" at or after the last asked position
    qsizetype brace = -1;
    // Remembers the last hit, so the text between two directives is not searched again. This works
    // because the positions asked for only grow. `size` stands for "none left" and stops further
    // searches.
    auto nextOf = [&text, size](QChar c, qsizetype& cached, qsizetype at) {
        if (cached < at && cached != size) {
            cached = text.indexOf(c, at);
            if (cached < 0)
                cached = size;
        }
        return cached;
    };
    while (from < size) {
        const qsizetype at = text.indexOf(directive, from);
        if (at < 0)
            break;
        // Set before the tests below, so that a `continue` resumes just behind this hit and the
        // loop always moves forward.
        from = at + 1;
        // Walks back over the indentation. If something other than white space precedes the
        // directive on its line, as in "a { @apply x;", the hit is passed over.
        qsizetype lineStart = at;
        while (lineStart > 0 && jsIsWhiteSpace(text[lineStart - 1].unicode()) && !isLineTerminator(text[lineStart - 1]))
            --lineStart;
        if (lineStart > 0 && !isLineTerminator(text[lineStart - 1]))
            continue;
        const qsizetype arguments = at + directive.size();
        // White space must follow the name, so "@layers" is not taken for "@layer".
        if (arguments >= size || !jsIsWhiteSpace(text[arguments].unicode()))
            continue;
        // The search starts one past the white space because the arguments need at least one
        // character. In "@apply x;" the space is at 6 and the ";" at 8, which is accepted; in
        // "@apply ;" the ";" is at 7, below 6 + 2, so that one stays.
        const qsizetype end = nextOf(u';', semicolon, arguments + 1);
        // With no ";" left, no later directive can be a complete statement either, so the scan
        // ends and does not merely skip this hit.
        if (end >= size)
            break;
        if (end < arguments + 2)
            continue;
        // A "{" ahead of the ";" means that the ";" belongs to a declaration inside a block. Such
        // a block must stay, and preprocessCssForParser rewrites its head later.
        if (argumentsStopAtBrace && nextOf(u'{', brace, arguments + 1) < end)
            continue;
        // Only white space may stand between the ";" and the end of the line. A second statement
        // on the same line keeps both in the text.
        qsizetype after = end + 1;
        while (after < size && jsIsWhiteSpace(text[after].unicode()) && !isLineTerminator(text[after]))
            ++after;
        if (after < size && !isLineTerminator(text[after]))
            continue;
        // Copies the untouched stretch, then puts line breaks in place of the statement: one
        // spread over three lines leaves two "\n". `lineStart` cannot fall behind `copied`, since
        // the previous removal stopped at a line terminator or at the end of the text.
        out += QStringView(text).sliced(copied, lineStart - copied);
        out += QString(QStringView(text).sliced(lineStart, after - lineStart).count(u'\n'), u'\n');
        copied = after;
        from = after;
    }
    // A removal always moves `copied` past 0, so 0 means nothing matched and the text can go back
    // as it came.
    if (copied == 0)
        return text;
    out += QStringView(text).sliced(copied);
    return out;
}

} // namespace

// Runs on the thread the background helper chooses, so it works from the request alone and touches
// no analyzer object. An unknown extension gives an empty list, the same answer as a text without
// errors.
QList<CodeIssue> orvaneSourceAnalyzePureOnIsolate(const OrvaneSourceAnalyzeIsolateArgs& request)
{
    // Stored before the length test, so a text that is refused for its size still records the
    // thread.
    lastPureThread.store(QThread::currentThread());
    if (request.text.size() > OrvaneSourceAnalyzer::maxParsedTextLength)
        return {};
    const QString lower = request.path.toLower();
    if (lower.endsWith(u".dart"))
        return OrvaneSourceAnalyzer::analyzeDart(request.path, request.text);
    if (lower.endsWith(u".css"))
        return OrvaneSourceAnalyzer::analyzeCss(request.text);
    if (lower.endsWith(u".html") || lower.endsWith(u".htm"))
        return OrvaneSourceAnalyzer::analyzeHtml(request.text);
    if (lower.endsWith(u".json"))
        return OrvaneSourceAnalyzer::analyzeJson(request.text);
    if (lower.endsWith(u".yaml") || lower.endsWith(u".yml"))
        return OrvaneSourceAnalyzer::analyzeYaml(request.text);
    return {};
}

OrvaneSourceAnalyzer::OrvaneSourceAnalyzer() : OrvaneSourceAnalyzer(std::make_shared<MachineJavaScriptRuntime>()) {}

OrvaneSourceAnalyzer::OrvaneSourceAnalyzer(std::shared_ptr<JavaScriptRuntime> runtime,
                                           std::chrono::milliseconds javaScriptLimit)
    : m_runtime(std::move(runtime)), m_javaScriptLimit(javaScriptLimit)
{
}

bool OrvaneSourceAnalyzer::isTypeScriptPath(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(u".ts") || lower.endsWith(u".tsx") || lower.endsWith(u".mts") || lower.endsWith(u".cts");
}

QCoro::Task<QList<CodeIssue>> OrvaneSourceAnalyzer::analyze(QString path, QString text) const
{
    // An empty text is answered here for any path, so an empty JSON file is not reported as a
    // syntax error.
    if (text.isEmpty())
        co_return QList<CodeIssue>{};
    QList<CodeIssue> issues;
    if (ProjectNewFileTypesHelper::isJavaScriptSyntaxPath(path)) {
        auto checking = analyzeJavaScript(text);
        issues = co_await checking;
    } else if (isTypeScriptPath(path)) {
        co_return QList<CodeIssue>{};
    } else {
        // The length is handed over as the payload size, from which the helper decides whether a
        // worker is worth starting.
        const qint64 payload = text.size();
        auto running = BackgroundIsolateHelper::run(
            [](const OrvaneSourceAnalyzeIsolateArgs& request) { return orvaneSourceAnalyzePureOnIsolate(request); },
            OrvaneSourceAnalyzeIsolateArgs{path, text}, BackgroundIsolateHelper::RunOptions{false, payload});
        issues = co_await running;
    }
    sortCodeIssuesByLine(issues);
    co_return issues;
}

QCoro::Task<QList<CodeIssue>> OrvaneSourceAnalyzer::analyzeJavaScript(QString text) const
{
    try {
        auto resolving = m_runtime->nodeExecutable();
        const std::optional<QString> node = co_await resolving;
        // A path that is not a program is refused here: starting it would
        // only fail after the process layer's start wait.
        if (!node || !QFileInfo(*node).isExecutable())
            co_return QList<CodeIssue>{};
        // --check makes node parse without running anything, and "-" makes it read the text from
        // standard input. The input type has the text parsed as an ES module.
        auto starting = SafeProcessHelper::start(*node, {u"--input-type=module"_s, u"--check"_s, u"-"_s});
        std::shared_ptr<OrvaneProcess> process = co_await starting;
        // Shared with the listener, so the buffer stays valid if a chunk arrives after this
        // coroutine has returned.
        auto standardError = std::make_shared<QByteArray>();
        process->standardError().listen(process.get(), [standardError](const QByteArray& chunk) { *standardError += chunk; });
        process->standardOutput().listen(process.get(), [](const QByteArray&) {});
        // Closing the input has to follow the write: node reads to the end of its input before it
        // checks, and would otherwise wait until the limit.
        process->writeBytes(text.toUtf8());
        // Not awaited: a child that has already ended may never answer.
        GuardedScope::start(process->closeStdin());
        auto waiting = process->exitCodeWithin(m_javaScriptLimit);
        const std::optional<int> exited = co_await waiting;
        int exitCode = exited.value_or(-1);
        // A check that runs over the limit is no verdict on the text, so it gives no issue. The
        // child is asked to end, given a second, then killed; with the default limit this takes
        // about 6 s at most.
        if (!exited) {
            process->kill(SIGTERM);
            auto stopping = process->exitCodeWithin(javaScriptStopWait);
            const std::optional<int> stopped = co_await stopping;
            if (!stopped)
                process->kill(SIGKILL);
            co_return QList<CodeIssue>{};
        }
        // Child output is read lossily: one bad byte never hides the message.
        const QString errorText = QString::fromUtf8(*standardError);
        // A failed exit with nothing on standard error offers no message to show, so it counts as
        // no issue.
        if (exitCode == 0 || errorText.isEmpty())
            co_return QList<CodeIssue>{};
        static const JsRegex location(u"\\[stdin\\]:(\\d+)", JsRegex::Bounded);
        static const JsRegex syntaxError(u"SyntaxError:\\s*(.+)", JsRegex::Bounded);
        int line = 1;
        if (JsRegexMatch match = location.match(errorText); match.hasMatch()) {
            bool ok = false;
            const int parsed = match.captured(1).toInt(&ok);
            if (ok)
                line = parsed;
        }
        QString message = u"Invalid JavaScript syntax"_s;
        if (JsRegexMatch match = syntaxError.match(errorText); match.hasMatch())
            message = match.captured(1).trimmed();
        co_return QList<CodeIssue>{CodeIssue{QString(), line, 0, message, CodeIssueType::error}};
    } catch (const std::exception& error) {
        qDebug().noquote() << u"OrvaneSourceAnalyzer: "_s + ErrorText::of(error);
    } catch (...) {
        qDebug().noquote() << u"OrvaneSourceAnalyzer: the JavaScript check failed"_s;
    }
    co_return QList<CodeIssue>{};
}

QList<CodeIssue> OrvaneSourceAnalyzer::analyzeJson(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    JsonSyntaxOnly reader;
    // The result of the call is not needed, because the reader's own flag tells whether an error
    // came.
    nlohmann::json::sax_parse(utf8.constBegin(), utf8.constEnd(), &reader);
    if (!reader.failed)
        return {};
    // The reader counts bytes read, the offending one included.
    const qsizetype byteOffset = std::clamp<qsizetype>(qsizetype(reader.bytePosition) - 1, 0, utf8.size());
    // Byte offsets and QString offsets differ as soon as a character is not ASCII, so the bytes
    // ahead of the error are decoded and counted. In ["é" x] the "x" is the seventh byte read:
    // byte offset 6 decodes to 5 characters, which gives column 6.
    const qsizetype offset = QString::fromUtf8(utf8.first(byteOffset)).size();
    return {CodeIssue{QString(), lineForOffset(text, offset), columnForOffset(text, offset), jsonMessage(reader.message),
                      CodeIssueType::error}};
}

QList<CodeIssue> OrvaneSourceAnalyzer::analyzeYaml(const QString& text)
{
    const SourceSyntaxLibraryCalls* calls = sourceSyntaxLibrary();
    if (!calls)
        return {};
    if (const std::optional<YamlSyntaxError> error = calls->yamlError(text))
        return {CodeIssue{QString(), error->line, error->column, error->message, CodeIssueType::error}};
    return {};
}

QList<CodeIssue> OrvaneSourceAnalyzer::analyzeHtml(const QString& text)
{
    const SourceSyntaxLibraryCalls* calls = sourceSyntaxLibrary();
    if (!calls)
        return {};
    QList<CodeIssue> issues;
    for (const GumboParseError& error : calls->htmlErrors(text))
        issues.append(CodeIssue{QString(), error.line, error.column, error.message, CodeIssueType::error});
    return issues;
}

QString OrvaneSourceAnalyzer::preprocessCssForParser(const QString& text)
{
    // Whole statements go first, then the block heads: "@layer base, components;" disappears,
    // while "@layer base {" becomes "{". Only @layer stops at a brace, since it alone is handled
    // here in both forms.
    QString prepared = removeDirectiveStatements(text, u"@tailwind", false);
    prepared = removeDirectiveStatements(prepared, u"@apply", false);
    prepared = removeDirectiveStatements(prepared, u"@layer", true);
    // A named layer block becomes a plain block (its line breaks stay).
    static const JsRegex layerBlock(u"@layer\\s+[\\w-]+\\s*\\{", JsRegex::Bounded);
    return layerBlock.replaceAll(prepared, [](const JsRegexMatch& match) {
        return QString(match.capturedView().count(u'\n'), u'\n') + u'{';
    });
}

QList<CodeIssue> OrvaneSourceAnalyzer::analyzeCss(const QString& text)
{
    // Lines reported for the prepared text hold for the original, because both rewriting steps
    // keep the line breaks.
    return issuesOf(CssSyntaxChecker::check(preprocessCssForParser(text)));
}

QList<CodeIssue> OrvaneSourceAnalyzer::analyzeDart(const QString& path, const QString& text)
{
    Q_UNUSED(path);
    return issuesOf(DartBracketScanner::scan(text));
}

QThread* OrvaneSourceAnalyzer::Testing::lastPureRunThread()
{
    // Null until the in-process parsers have run once in this program.
    return lastPureThread.load();
}
