#include "scrivel/scrivel/syntax_highlighter.h"

ScrivelParagraphPtr SyntaxHighlighter::buildHighlightedParagraph(
    qint64, const QString& text, const ScrivelParagraph::Style& style, double width) const
{
    return std::make_shared<const ScrivelParagraph>(text, style, width);
}

void SyntaxHighlighter::mergeSemanticTokens(const QList<SemanticToken>& tokens, const LineReader&, qint64)
{
    m_tokens = tokens;
    ++m_version;
}

void SyntaxHighlighter::setAnalyzerHighlightingReady(bool ready)
{
    if (m_analyzerReady == ready)
        return;
    m_analyzerReady = ready;
    if (!ready)
        m_tokens.clear();
    ++m_version;
}

void SyntaxHighlighter::applyEdit(qint64, qint64, qint64, const QString&, const QString&) {}

void SyntaxHighlighter::invalidateLine(qint64) {}

void SyntaxHighlighter::invalidateAll() {}

void SyntaxHighlighter::preHighlight(qint64, qint64, const LineReader&) {}
