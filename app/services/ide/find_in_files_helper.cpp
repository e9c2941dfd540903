// The project search: a literal, case-sensitive search of the project folder with rg.
#include "services/ide/find_in_files_helper.h"

#include "infra/process/safe_process_helper.h"
#include "services/runtime/bundled_ripgrep_helper.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Trims the right side only, so the indentation of a matched source line survives; a carriage
// return left by CR LF files goes too.
QString trimmedEnd(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

QString FindInFilesHelper::normalizeQuery(const QString& text)
{
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Trimming before the cut drops leading blank lines, so the first line taken has text: "\n
    // foo \nbar" gives "foo".
    normalized = normalized.trimmed();
    if (const qsizetype feed = normalized.indexOf(QLatin1Char('\n')); feed >= 0)
        normalized = normalized.left(feed).trimmed();
    return normalized;
}

// parseRipgrepLine depends on these flags: line number, column and no heading give
// "path:line:column:text", and color=never keeps escape codes out of it. After "--" a query such
// as "-x" is read as the pattern, not as an option.
QStringList FindInFilesHelper::ripgrepArguments(const QString& query, const QString& projectRoot)
{
    return {QStringLiteral("--fixed-strings"),
            QStringLiteral("--line-number"),
            QStringLiteral("--column"),
            QStringLiteral("--no-heading"),
            QStringLiteral("--color=never"),
            QStringLiteral("--glob=!.git/**"),
            QStringLiteral("--glob=!**/.dart_tool/**"),
            QStringLiteral("--glob=!**/build/**"),
            QStringLiteral("--glob=!**/node_modules/**"),
            QStringLiteral("--"),
            query,
            projectRoot};
}

std::optional<FindInFilesMatchModel> FindInFilesHelper::parseRipgrepLine(const QString& line,
                                                                         const QString& projectRoot,
                                                                         const QString& rootPrefix)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    // Compiled once and reused for each line. The dot option lets the text part contain newline
    // characters without failing the match.
    static const QRegularExpression rest(QStringLiteral("^(\\d+):(\\d+):(.*)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch parts = rest.match(QStringView(line).mid(colon + 1));
    if (!parts.hasMatch())
        return std::nullopt;
    // The pattern admits digit runs of any length; toInt reports one that overflows an int, and
    // that line is dropped.
    bool lineOk = false;
    bool columnOk = false;
    const int lineNumber = parts.captured(1).toInt(&lineOk);
    const int column = parts.captured(2).toInt(&columnOk);
    if (!lineOk || !columnOk)
        return std::nullopt;
    QString path = line.left(colon);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString root = projectRoot;
    root.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The prefix with its slash is tried first, which leaves a relative path; after the bare root
    // a leading slash has to be removed separately.
    if (path.startsWith(rootPrefix)) {
        path.remove(0, rootPrefix.size());
    } else if (path.startsWith(root)) {
        path.remove(0, root.size());
        if (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
    }
    return FindInFilesMatchModel{path, lineNumber, column, trimmedEnd(parts.captured(3))};
}

QList<FindInFilesMatchModel> FindInFilesHelper::parseRipgrepOutput(const QString& output, const QString& projectRoot)
{
    // A root that already ends in a slash gets no second one, which would keep the prefix from
    // matching.
    const QString rootPrefix = projectRoot.endsWith(QLatin1Char('/')) ? projectRoot : projectRoot + QLatin1Char('/');
    QList<FindInFilesMatchModel> matches;
    for (const QString& raw : output.split(QLatin1Char('\n'))) {
        // Counts parsed matches, so blank or unreadable lines use up none of the limit. It applies
        // before the sort: the matches kept are the first ones in rg's output order.
        if (matches.size() >= maxResults)
            break;
        const QString line = trimmedEnd(raw);
        if (line.isEmpty())
            continue;
        if (std::optional<FindInFilesMatchModel> match = parseRipgrepLine(line, projectRoot, rootPrefix))
            matches.append(std::move(*match));
    }
    // Stable, so matches with the same path and line keep the order rg gave them.
    std::stable_sort(matches.begin(), matches.end(), [](const FindInFilesMatchModel& a, const FindInFilesMatchModel& b) {
        const int byPath = QString::compare(a.path, b.path, Qt::CaseSensitive);
        return byPath != 0 ? byPath < 0 : a.line < b.line;
    });
    return matches;
}

// The parameters are taken by value because the coroutine still needs them after it suspends, when
// a caller's temporaries may be gone.
QCoro::Task<QList<FindInFilesMatchModel>> FindInFilesHelper::search(QString projectRoot, QString query)
{
    const QString root = projectRoot.trimmed();
    if (root.isEmpty())
        throw FindInFilesFailure(QStringLiteral("No project folder linked"));
    if (!QFileInfo(root).isDir())
        throw FindInFilesFailure(QStringLiteral("Project folder not found"));
    const QString normalized = normalizeQuery(query);
    // A blank query is an empty result, not a failure, and returns before rg is looked up.
    if (normalized.isEmpty())
        co_return QList<FindInFilesMatchModel>{};
    auto resolving = BundledRipgrepHelper::resolveRipgrepExecutable();
    const std::optional<QString> executable = co_await resolving;
    if (!executable)
        throw FindInFilesFailure(QStringLiteral("Ripgrep is not available \u2014 finish runtime setup first"));
    auto environment = BundledRipgrepHelper::augmentEnvironment();
    ProcessOptions options;
    options.environment = co_await environment;
    options.workingDirectory = root;
    // Passing the root as the search path makes rg print paths that begin with it, which is what
    // parseRipgrepLine strips.
    auto running = SafeProcessHelper::runWithTimeout(*executable, ripgrepArguments(normalized, root), timeLimit,
                                                     std::move(options));
    const ProcessResult result = co_await running;
    // rg exits with 1 when nothing matched, so that code goes on to parsing and gives an empty
    // list.
    if (result.exitCode != 0 && result.exitCode != 1) {
        const QString error = result.standardError.trimmed();
        throw FindInFilesFailure(error.isEmpty() ? QStringLiteral("Ripgrep failed (exit %1)").arg(result.exitCode)
                                                 : error);
    }
    co_return parseRipgrepOutput(result.standardOutput, root);
}
