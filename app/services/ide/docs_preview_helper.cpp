// Files under docs/ that the editor shows as a rendered preview first.
#include "services/ide/docs_preview_helper.h"

#include "kernels/js/js_text.h"
#include "services/ai/display/mermaid_diagram_helper.h"

#include <QRegularExpression>

namespace {

// Works on a copy, as replace changes the string in place. The result is lower-cased, so it serves
// for comparing names, not for opening files.
QString normalizePath(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).toLower();
}

QString lastSegment(const QString& path)
{
    const QString normalized = normalizePath(path);
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole path is the name.
    // A trailing slash gives an empty name.
    return normalized.mid(normalized.lastIndexOf(QLatin1Char('/')) + 1);
}

// The suffixes are lower case and the comparison is exact, so the name must be normalized already.
bool docsNameEndsWith(const QString& name, std::initializer_list<const char*> suffixes)
{
    for (const char* suffix : suffixes)
        if (name.endsWith(QLatin1String(suffix)))
            return true;
    return false;
}

bool isMermaidFileName(const QString& name)
{
    return docsNameEndsWith(name, {".mmd", ".mermaid"});
}

// A plain ".yaml" is no report: "q3.report.yaml" matches, "q3.yaml" does not.
bool isReportFileName(const QString& name)
{
    return docsNameEndsWith(name, {".report", ".report.yaml", ".report.yml", ".analytics", ".analytics.yaml",
                              ".analytics.yml"});
}

const QRegularExpression& reportFence()
{
    // The lazy group stops at the first closing fence, so two reports in one text are not joined
    // into one.
    static const QRegularExpression pattern(QStringLiteral("```orvane-report\\s*\\n([\\s\\S]*?)```"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& openReportFence()
{
    // Runs to the end of the text, for a report whose closing fence is absent.
    static const QRegularExpression pattern(QStringLiteral("```orvane-report\\s*\\n([\\s\\S]*)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& closedMermaidFence()
{
    static const QRegularExpression pattern(QStringLiteral("```mermaid\\s*\\n[\\s\\S]*?```"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

bool DocsPreviewHelper::isDocsPreviewPath(const QString& path)
{
    const QString lower = normalizePath(path);
    if (!lower.startsWith(QLatin1String("docs/")))
        return false;
    const QStringList segments = lower.split(QLatin1Char('/'));
    // At least one folder is needed below docs: "docs/plans/a.md" has three segments and passes,
    // "docs/a.md" has two and does not.
    if (segments.size() < 3 || segments.last().isEmpty())
        return false;
    const QString& name = segments.last();
    return isMermaidFileName(name) || isReportFileName(name) || name.endsWith(QLatin1String(".md"));
}

DocsPreviewKind DocsPreviewHelper::kindForPath(const QString& path)
{
    const QString name = lastSegment(path);
    if (isReportFileName(name))
        return DocsPreviewKind::report;
    if (isMermaidFileName(name))
        return DocsPreviewKind::mermaid;
    // The default for any other name, so this does not tell whether the path has a preview;
    // isDocsPreviewPath does.
    return DocsPreviewKind::markdown;
}

QStringList DocsPreviewHelper::extractMermaidSources(const QString& content, const QString& path)
{
    if (kindForPath(path) == DocsPreviewKind::mermaid) {
        // A diagram file is one diagram as a whole, without fences; a blank one gives an empty
        // list.
        const QString source = jsTrim(content);
        return source.isEmpty() ? QStringList() : QStringList{source};
    }
    return MermaidDiagramHelper::extractDiagrams(content);
}

std::optional<AiReport> DocsPreviewHelper::parseReportContent(const QString& content)
{
    const QString trimmed = jsTrim(content);
    if (trimmed.isEmpty())
        return std::nullopt;
    QString body;
    // Tried before the open fence, whose pattern would match here too and take the closing fence
    // and the text after it into the body.
    if (const QRegularExpressionMatch closed = reportFence().match(trimmed); closed.hasMatch()) {
        body = closed.captured(1);
    } else if (const QRegularExpressionMatch open = openReportFence().match(trimmed); open.hasMatch()) {
        body = open.captured(1);
        const qsizetype fence = body.indexOf(QLatin1String("\n```"));
        if (fence >= 0)
            body.truncate(fence);
    } else {
        // With no fence at all, the whole text is taken as the report.
        body = trimmed;
    }
    return AiReport::parse(body);
}

QString DocsPreviewHelper::markdownProse(const QString& content)
{
    QString rest = content;
    // Closed fences go first, markers included. The diagrams then extracted from the rest are
    // those left outside them, and the loop removes their text.
    rest.remove(reportFence());
    rest.remove(closedMermaidFence());
    for (const QString& diagram : MermaidDiagramHelper::extractDiagrams(rest))
        rest.remove(diagram);
    QStringList kept;
    for (const QString& line : rest.split(QLatin1Char('\n'))) {
        const QString trimmed = jsTrim(line);
        if (trimmed.isEmpty()) {
            // A run of blank lines shrinks to one, and none is kept at the start: "a", "", "", "b"
            // becomes "a", "", "b".
            if (!kept.isEmpty() && !jsTrim(kept.last()).isEmpty())
                kept.append(QString());
            continue;
        }
        if (MermaidDiagramHelper::looksLikeMermaid(trimmed))
            continue;
        // The untrimmed line is kept, so indentation inside the prose survives.
        kept.append(line);
    }
    return jsTrim(kept.join(QLatin1Char('\n')));
}

QList<DocsProseLine> DocsPreviewHelper::proseLines(const QString& prose)
{
    static const QRegularExpression leadingHashes(QStringLiteral("^#+\\s*"));
    QList<DocsProseLine> lines;
    for (const QString& line : prose.split(QLatin1Char('\n'))) {
        const QString trimmed = jsTrim(line);
        if (trimmed.isEmpty())
            continue;
        // No space is required after the hashes: "## Goals" gives "Goals" and "#Goals" the same,
        // both flagged true.
        if (jsTrimStart(line).startsWith(QLatin1Char('#'))) {
            QString shown = line;
            shown.remove(leadingHashes);
            lines.append({jsTrim(shown), true});
        } else {
            lines.append({line, false});
        }
    }
    return lines;
}

QString DocsPreviewHelper::headerLabel(DocsPreviewKind kind, qsizetype diagrams, bool reportShown)
{
    switch (kind) {
    case DocsPreviewKind::mermaid:
        return QStringLiteral("Diagram");
    case DocsPreviewKind::report:
        return QStringLiteral("Analytics report");
    case DocsPreviewKind::markdown:
        break;
    }
    // A shown report outranks the number of diagrams. Without one, 0 or 1 diagram reads "Diagram
    // doc" and 3 read "Diagrams (3)".
    if (reportShown)
        return diagrams > 0 ? QStringLiteral("Plan / diagram doc") : QStringLiteral("Plan doc");
    if (diagrams <= 1)
        return QStringLiteral("Diagram doc");
    return QStringLiteral("Diagrams (") + QString::number(diagrams) + QLatin1Char(')');
}
