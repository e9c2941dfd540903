#include "scrivel/scrivel/render_line_highlighter.h"

ScrivelParagraphPtr RenderLineHighlighter::buildHighlightedParagraph(
    qint64, const QString& text, const ScrivelParagraph::Style& style, double width) const
{
    return std::make_shared<const ScrivelParagraph>(text, style, width);
}

void RenderLineHighlighter::mergeSemanticTokens(const QList<SemanticToken>& tokens, const LineReader&, qint64)
{
    m_tokens = tokens;
    ++m_version;
}

void RenderLineHighlighter::setAnalyzerHighlightingReady(bool ready)
{
    if (m_analyzerReady == ready)
        return;
    m_analyzerReady = ready;
    if (!ready)
        m_tokens.clear();
    ++m_version;
}

void RenderLineHighlighter::applyEdit(qint64, qint64, qint64, const QString&, const QString&) {}

void RenderLineHighlighter::invalidateLine(qint64) {}

void RenderLineHighlighter::invalidateAll() {}

void RenderLineHighlighter::preHighlight(qint64, qint64, const LineReader&) {}
