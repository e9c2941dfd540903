#pragma once
// Mermaid diagrams in assistant replies, user messages and documents: finds
// them (fenced or bare), cleans each source so the renderer accepts it (prose
// glued to diagram lines cut off, labels with brackets quoted) and decides
// whether a source is worth rendering. Pure text functions.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

class MermaidDiagramHelper {
public:
    // Cleaned, renderable, distinct sources in the order found: closed
    // fences, else the one open fence, then bare diagrams.
    static QStringList extractDiagrams(const QString& text);
    // The same, given every place "```" starts in `text` (overlapping ones in
    // longer runs too), ascending, as the message parse found them once.
    static QStringList extractDiagrams(const QString& text, const QList<qsizetype>& fences);
    // The cleaned source; may be empty.
    static QString sanitizeSource(const QString& source);
    static bool isRenderableSource(const QString& source);
    // A mermaid fence (closed or open), or a first line that opens a diagram.
    static bool looksLikeMermaid(const QString& text);
    // Every bare renderable diagram put into a mermaid fence.
    static QString wrapRawDiagrams(const QString& text);
    // The text without its fenced blocks other than mermaid ones.
    static QString preserveMermaidFencesOnly(const QString& text);
    // The kind named by a diagram's first line ("flowchart", "sequence", ...),
    // empty when it names none.
    static QString detectDiagramKind(const QString& firstLine);
    static bool isLikelyMermaidLine(const QString& line);
    // Whether a line opens a diagram ("graph TD", "sequenceDiagram", ...).
    static bool isDiagramFirstLine(QStringView line);
    static bool looksLikeMarkdownTableLine(const QString& line);

    // Test seam: the lines extractDiagrams reads bare diagrams from (the text
    // without its fences other than mermaid ones, read in place), as texts.
    struct Testing {
        static QStringList keptLines(const QString& text);
    };
};
