#pragma once
// Files under docs/ that the editor shows as a rendered preview first: which
// files qualify, their kind, and their content taken apart into diagrams, an
// analytics report and the prose around them. Pure text functions.

#include "model/ai/ai_report.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

enum class DocsPreviewKind { mermaid, report, markdown };

struct DocsProseLine {
    QString text;
    bool heading = false;
    bool operator==(const DocsProseLine&) const = default;
};

class DocsPreviewHelper {
public:
    // "docs/<folder>/.../<file>" ending in .md, a diagram or a report name.
    static bool isDocsPreviewPath(const QString& path);
    static DocsPreviewKind kindForPath(const QString& path);
    // A diagram file's whole trimmed content; else the diagrams found in it.
    static QStringList extractMermaidSources(const QString& content, const QString& path);
    // The prose with report blocks, diagram blocks and stray diagram lines
    // taken out, runs of blank lines folded to one.
    static QString markdownProse(const QString& content);
    // The first report block's body, an unclosed block to its fence, or the
    // whole text read as a report body; none for blank content.
    static std::optional<AiReport> parseReportContent(const QString& content);

    // The shown lines of the prose block: blank lines skipped; a line whose
    // text starts with "#" is a heading, with its leading "#" run and the
    // white space after it removed only when "#" is its very first character.
    static QList<DocsProseLine> proseLines(const QString& prose);
    // "Diagram", "Analytics report", "Plan / diagram doc", "Plan doc",
    // "Diagram doc" or "Diagrams (N)".
    static QString headerLabel(DocsPreviewKind kind, qsizetype diagrams, bool reportShown);

    DocsPreviewHelper() = delete;
};
