// Type-checks a TypeScript web project with its own compiler and reads the output into diagnostics.
#include "services/runtime/web_type_script_check_helper.h"

#include "infra/clock/app_clock.h"
#include "infra/process/process_output.h"
#include "infra/process/safe_process_helper.h"
#include "services/preview/next_project_helper.h"
#include "services/runtime/bundled_nextjs_helper.h"
#include "services/runtime/bundled_node_helper.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <optional>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

// The last finished check. There is room for one project, so checking another root on the same
// thread replaces it.
struct CacheEntry {
    QString key;
    QList<AnalyzerDiagnosticModel> diagnostics;
    // Monotonic time of storing, compared with the same clock in checkProject to tell the entry's
    // age.
    qint64 storedMs = 0;
};

// One entry per thread: a check on a fresh background worker never sees the
// calling thread's result.
thread_local std::optional<CacheEntry> cache;

const QRegularExpression& tscLinePattern()
{
    static const QRegularExpression pattern(uR"(^(.+?)\((\d+),(\d+)\):\s+error\s+TS\d+:\s+(.+)$)"_s);
    return pattern;
}

// Reads a position that fills a whole line, such as "./app/page.tsx:10:7"; next build puts the
// message on the line after it.
const QRegularExpression& nextPathLinePattern()
{
    static const QRegularExpression pattern(uR"(^\./(.+?):(\d+):(\d+)$)"_s);
    return pattern;
}

// The patterns hand over digits only, so the conversion fails just for a number too large for int,
// which then becomes 1.
int numberOrOne(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 1;
}

AnalyzerDiagnosticModel errorAt(QString file, int line, int column, QString message)
{
    return AnalyzerDiagnosticModel{std::move(file), line, column, std::move(message), u"error"_s, 0, QString()};
}

// Removes the carriage return of Windows line ends too. Leading spaces stay, so an indented path
// is not taken for a position line of next build.
QString trimmedEnd(const QString& line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    return line.left(end);
}

// A missing file gives empty text, which cacheKeyFor leaves out.
QString modifiedPart(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return QString::number(info.lastModified().toMSecsSinceEpoch());
}

// Stops at the first .ts or .tsx file outside node_modules and .next. Paths are lowered first, so
// "App.TSX" counts as well.
bool hasTypeScriptSources(const QString& root)
{
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next().toLower();
        if (path.contains(u"/node_modules/"_s) || path.contains(u"/.next/"_s))
            continue;
        if (path.endsWith(u".ts"_s) || path.endsWith(u".tsx"_s))
            return true;
    }
    return false;
}

} // namespace

namespace WebTypeScriptCheckHelper {

bool isTypeScriptProject(const QString& root)
{
    return QFileInfo(root + u"/tsconfig.json"_s).isFile();
}

bool shouldRunForProject(const QString& root)
{
    if (!QFileInfo(root).isDir() || !isTypeScriptProject(root))
        return false;
    // The Next.js test comes first because it spares such a project the walk through its whole
    // folder tree.
    return NextProjectHelper::isNextProjectPath(root) || hasTypeScriptSources(root);
}

// Joins the root and the change times of the two files, as in
// "/work/shop|1700000000000|1700000005000". Editing a source file leaves the key as it is; for
// such edits only cacheLifetime limits how long a stored result is used.
QString cacheKeyFor(const QString& root)
{
    QStringList parts{QString(root).replace(u'\\', u'/')};
    for (const QString& name : {u"tsconfig.json"_s, u"package.json"_s}) {
        const QString part = modifiedPart(root + u'/' + name);
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(u'|');
}

void invalidateCache(const QString& root)
{
    // The key is computed afresh. If one of the two files has changed since the check, the entry
    // stays, but it no longer matches a lookup either.
    if (cache && cache->key == cacheKeyFor(root))
        cache.reset();
}

// Goes through the lines once and accepts two forms: the single tsc line, and a next build
// position followed by its message. Other lines are ignored, so output without a located error
// gives an empty list.
QList<AnalyzerDiagnosticModel> parseCompilerOutput(const QString& text)
{
    QStringList lines;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = trimmedEnd(raw);
        // Dropping blank lines makes the message of a position line its direct neighbour in the
        // list.
        if (!line.isEmpty())
            lines << line;
    }
    static const QRegularExpression typeErrorPrefix(uR"(^type error:\s*)"_s, QRegularExpression::CaseInsensitiveOption);
    QList<AnalyzerDiagnosticModel> out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const QRegularExpressionMatch tsc = tscLinePattern().match(line);
        if (tsc.hasMatch()) {
            // Slashes are turned first, so that ".\src\a.ts" also loses its leading "./" and ends
            // as "src/a.ts".
            QString file = tsc.captured(1).replace(u'\\', u'/');
            if (file.startsWith(u"./"_s))
                file = file.mid(2);
            QString message = tsc.captured(4).trimmed();
            out.append(errorAt(file, numberOrOne(tsc.captured(2)), numberOrOne(tsc.captured(3)),
                               message.isEmpty() ? u"TypeScript error"_s : message));
            continue;
        }
        const QRegularExpressionMatch next = nextPathLinePattern().match(line);
        // A position on the very last line has no message and is skipped.
        if (next.hasMatch() && i + 1 < lines.size()) {
            const QString following = lines.at(i + 1).trimmed();
            const QString lower = following.toLower();
            // Without a mention of an error the position is taken as mere context.
            // "./app/page.tsx:10:7" followed by "Type error: Bad prop" gives app/page.tsx, 10, 7
            // and "Bad prop".
            if (lower.startsWith(u"type error:"_s) || lower.contains(u"error"_s)) {
                QString message = following;
                message.remove(typeErrorPrefix);
                out.append(errorAt(next.captured(1).replace(u'\\', u'/'), numberOrOne(next.captured(2)),
                                   numberOrOne(next.captured(3)), message));
            }
            // The following line is read as a line of its own on the next turn.
        }
    }
    return out;
}

std::optional<QString> writeBundledPathsTsconfig(const QString& root, const QTemporaryDir& folder)
{
    if (QFileInfo(root + u"/node_modules/next"_s).isDir())
        return std::nullopt;
    QString modules;
    try {
        modules = BundledNextJsHelper::nodeModulesRoot();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const QString tsconfig = root + u"/tsconfig.json"_s;
    if (modules.isEmpty() || !QFileInfo(tsconfig).isFile() || !folder.isValid())
        return std::nullopt;
    // Paths are made absolute because the file is written to a temporary folder, and relative ones
    // would be resolved from there.
    const QString absoluteRoot = QDir::fromNativeSeparators(QFileInfo(root).absoluteFilePath());
    const auto text = [](const QString& value) { return value.toStdString(); };
    // Keys in name order.
    nlohmann::ordered_json paths;
    // A bare import such as "react" is looked up as "react" below the managed modules.
    paths["*"] = nlohmann::ordered_json::array({text(QDir::fromNativeSeparators(modules) + u"/*"_s)});
    paths["@/*"] = nlohmann::ordered_json::array({"./*"});
    nlohmann::ordered_json document;
    document["compilerOptions"]["baseUrl"] = text(absoluteRoot);
    document["compilerOptions"]["paths"] = std::move(paths);
    document["extends"] = text(QDir::fromNativeSeparators(QFileInfo(tsconfig).absoluteFilePath()));
    const QString path = folder.filePath(u"tsconfig.json"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return std::nullopt;
    // With the replace handler, invalid UTF-8 in a path is substituted instead of making dump
    // throw.
    const QByteArray twoSpaced =
        QByteArray::fromStdString(document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)) + '\n';
    if (file.write(twoSpaced) != twoSpaced.size())
        return std::nullopt;
    return path;
}

// Tries the project's own compiler, then the managed one, both run by Node.js, and last an
// installed tsc through npx. Gives none when all three are out of reach.
QCoro::Task<std::optional<TypeScriptInvocation>> resolveTscInvocation(QString root)
{
    // A private folder of this user (mode 0700), removed with the invocation.
    auto folder = std::make_shared<QTemporaryDir>(QDir::tempPath() + u"/orvane_tsc_XXXXXX"_s);
    const std::optional<QString> projectFlag = writeBundledPathsTsconfig(root, *folder);
    // The folder is shared with the invocation only when a project file was written; otherwise it
    // is removed when this coroutine ends.
    auto invocation = [&](QString executable, QStringList prefix) {
        return TypeScriptInvocation{std::move(executable), std::move(prefix), projectFlag,
                                    projectFlag ? folder : nullptr};
    };

    auto resolvingNode = BundledNodeHelper::resolveNodeExecutable();
    const std::optional<QString> node = co_await resolvingNode;
    const QString projectTsc = root + u"/node_modules/typescript/lib/tsc.js"_s;
    if (node && QFileInfo(projectTsc).isFile())
        co_return invocation(*node, {projectTsc});
    std::optional<QString> managedTsc;
    try {
        managedTsc = BundledNextJsHelper::resolveTscJsPath();
    } catch (const std::exception&) {
        // no runtimes root: no managed compiler
    }
    if (managedTsc && node && QFileInfo(*managedTsc).isFile())
        co_return invocation(*node, {*managedTsc});
    auto resolvingNpx = BundledNodeHelper::resolveNpxExecutable();
    const std::optional<QString> npx = co_await resolvingNpx;
    // --no-install: only a compiler already installed runs; nothing is fetched.
    if (npx)
        co_return invocation(*npx, {u"--no-install"_s, u"tsc"_s});
    co_return std::nullopt;
}

// Answers from the cache when it can; otherwise it links the packages, finds a compiler, runs it
// in the project's root and parses what it prints.
QCoro::Task<QList<AnalyzerDiagnosticModel>> checkProject(QString root)
{
    if (!shouldRunForProject(root))
        co_return QList<AnalyzerDiagnosticModel>{};
    // Taken before the compiler runs: if tsconfig.json or package.json changes meanwhile, the next
    // call has another key and does not get this result.
    const QString key = cacheKeyFor(root);
    const qint64 now = AppClock::instance().monotonicMs();
    // A result stored at 5000 ms is reused up to 6999 ms.
    if (cache && cache->key == key && now - cache->storedMs < cacheLifetime.count())
        co_return cache->diagnostics;

    try {
        // Must come before the compiler is resolved, since that step looks into the project's
        // node_modules for next and typescript.
        BundledNextJsHelper::linkBundledPackagesIntoProject(root);
    } catch (const std::exception&) {
        // the compiler may still find what it needs
    }
    std::optional<TypeScriptInvocation> invocation;
    try {
        auto resolving = resolveTscInvocation(root);
        invocation = co_await resolving;
    } catch (const std::exception&) {
        // Failures are not stored in the cache, so the next call tries again at once.
        co_return QList<AnalyzerDiagnosticModel>{};
    }
    if (!invocation)
        co_return QList<AnalyzerDiagnosticModel>{};

    try {
        auto augmenting = BundledNodeHelper::augmentEnvironment();
        ProcessEnvironment environment = co_await augmenting;
        const std::optional<QString> nodePath = BundledNextJsHelper::nodePathForResolution();
        if (nodePath && !nodePath->isEmpty())
            environment.insert(u"NODE_PATH"_s, *nodePath);
        QStringList arguments = invocation->prefixArgs;
        // "--pretty false" keeps errors in the one-line form that tscLinePattern reads.
        arguments << u"--noEmit"_s << u"--pretty"_s << u"false"_s;
        // Without the flag tsc finds tsconfig.json in its working directory, the project's root.
        if (invocation->projectFlag)
            arguments << u"-p"_s << *invocation->projectFlag;
        ProcessOptions options;
        options.environment = environment;
        options.workingDirectory = root;
        // `invocation` stays alive across the wait, and with it the temporary folder that holds
        // the project file the compiler reads.
        auto running = SafeProcessHelper::runWithTimeout(invocation->executable, arguments, compilerLimit, options);
        const ProcessResult result = co_await running;
        QList<AnalyzerDiagnosticModel> diagnostics;
        // A non-zero exit whose output has no readable error line also ends as an empty list.
        if (result.exitCode != 0)
            diagnostics = parseCompilerOutput(nonBlankProcessOutput(result));
        // The clock is read again, so the lifetime counts from the end of the run; a slow compile
        // does not use it up.
        cache = CacheEntry{key, diagnostics, AppClock::instance().monotonicMs()};
        co_return diagnostics;
    } catch (const std::exception&) {
        co_return QList<AnalyzerDiagnosticModel>{};
    }
}

} // namespace WebTypeScriptCheckHelper
