#pragma once
// The render box's line highlighter, in its least form: lines are laid out
// in the default colour and the semantic tokens it is given are kept and
// counted in its version, so that the render box's cache rules already hold.
// The grammar highlighter (SyntaxHighlighter) takes its place when the editor
// control binds the two.

#include "scrivel/scrivel/paragraph.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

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

    // Rises whenever highlighted output may differ from what was painted.
    int version() const { return m_version; }
    ScrivelParagraphPtr buildHighlightedParagraph(
        qint64 line, const QString& text, const ScrivelParagraph::Style& style, double width) const;
    void mergeSemanticTokens(const QList<SemanticToken>& tokens, const LineReader& lineText, qint64 lineCount);
    void setAnalyzerHighlightingReady(bool ready);
    void applyEdit(qint64 line, qint64 startColumn, qint64 oldEndColumn, const QString& inserted,
        const QString& replaced);
    void invalidateLine(qint64 line);
    void invalidateAll();
    void preHighlight(qint64 firstLine, qint64 lastLine, const LineReader& lineText);

    const QList<SemanticToken>& semanticTokens() const { return m_tokens; }

private:
    int m_version = 0;
    bool m_analyzerReady = false;
    QList<SemanticToken> m_tokens;
};
