#pragma once
// The render box's line highlighter. Without a grammar highlighter, lines
// are laid out in the default colour and the semantic tokens it is given are
// kept and counted in its version. The editor control binds the grammar
// highlighter (SyntaxHighlighter); every call then goes to it, and a line is
// laid out with the colours of its span tree.

#include "services/scrivel/paragraph.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class SyntaxHighlighter;
struct HighlightSpan;

// A change of the text as lines: old lines line..line+removed became new
// lines line..line+added.
struct ChangedLines {
    int line = 0;
    int removed = 0;
    int added = 0;
    bool operator==(const ChangedLines&) const = default;
};

struct SemanticToken {
    qint64 line = 0;
    qint64 startCharacter = 0;
    qint64 length = 0;
    QString tokenType;
    bool operator==(const SemanticToken&) const = default;
};

class RenderLineHighlighter {
public:
    using LineReader = std::function<QString(qint64)>;

    RenderLineHighlighter();
    ~RenderLineHighlighter();

    // The colours, weights and slants of a span tree as format ranges of its plain text.
    static QList<QTextLayout::FormatRange> formatsOf(const HighlightSpan& span);

    void setGrammarHighlighter(std::shared_ptr<SyntaxHighlighter> grammar);
    // The document's lines, for the grammar to carry what a line leaves open
    // (a block comment, a multi-line string) into the lines after it.
    void setDocumentLines(LineReader lineText);
    SyntaxHighlighter* grammarHighlighter() const { return m_grammar.get(); }

    // Rises whenever highlighted output may differ from what was painted.
    int version() const;
    ScrivelParagraphPtr buildHighlightedParagraph(
        qint64 line, const QString& text, const ScrivelParagraph::Style& style, double width) const;
    void mergeSemanticTokens(const QList<SemanticToken>& tokens, const LineReader& lineText, qint64 lineCount);
    void setAnalyzerHighlightingReady(bool ready);
    void applyEdit(qint64 line, qint64 startColumn, qint64 oldEndColumn, const QString& inserted,
        const QString& replaced);
    void invalidateLine(qint64 line);
    // Every change of the text, for the states lines leave open (the edits
    // above carry only one range of a change).
    void noteLinesChanged(const ChangedLines& changed);
    // The line being typed in reads `text` now: true when the lines after it
    // look different (it opened or closed a comment or string that runs on).
    bool noteTypedLine(qint64 line, const QString& text);
    // keepLineStates: the change was reported through noteLinesChanged.
    void invalidateAll(bool keepLineStates = false);
    void preHighlight(qint64 firstLine, qint64 lastLine, const LineReader& lineText);

    const QList<SemanticToken>& semanticTokens() const { return m_tokens; }

private:
    int m_version = 0;
    std::shared_ptr<SyntaxHighlighter> m_grammar;
    LineReader m_documentLines;
    // Grammar version rises caused by edits: the render box already drops the
    // edited lines, so they do not count as a change of every line.
    quint64 m_editBumps = 0;
    bool m_analyzerReady = false;
    QList<SemanticToken> m_tokens;
};
