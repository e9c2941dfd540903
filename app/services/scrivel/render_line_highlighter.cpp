/*
 * Connects line layout to the grammar highlighter: span trees become format ranges for paragraphs,
 * while edits, invalidations and semantic tokens are passed on to the grammar. Without a grammar,
 * lines are laid out plain and most calls do nothing. The version reported joins an own counter
 * with the grammar's, less the rises that edits caused. The document's line reader and the grammar
 * may be set in either order; whichever comes second completes the link.
 */
#include "services/scrivel/render_line_highlighter.h"

#include "services/scrivel/syntax_highlighter.h"
#include "infra/crash/guarded_scope.h"

#include <QTextCharFormat>

namespace {

// Walks the tree depth first, a span's own text before its children. `offset` is shared by the
// whole walk and counts UTF-16 units, so "ab" with a child "cd" gives ranges at 0 and 2.
void flatten(const HighlightSpan& span, const std::optional<EditorTextStyle>& inherited, int& offset,
    QList<QTextLayout::FormatRange>& out)
{
    // A span's style replaces the inherited one as a whole: under a bold parent, a child that sets
    // only a colour is not bold.
    const std::optional<EditorTextStyle> style = span.style ? span.style : inherited;
    if (!span.text.isEmpty()) {
        if (style && (style->color || style->weight || style->italic)) {
            QTextCharFormat format;
            if (style->color)
                format.setForeground(QColor::fromRgba(*style->color));
            if (style->weight)
                format.setFontWeight(*style->weight);
            if (style->italic)
                format.setFontItalic(*style->italic);
            out.append(QTextLayout::FormatRange{offset, int(span.text.size()), format});
        }
        // Advances for unstyled text too, or every later range would sit too far left.
        offset += int(span.text.size());
    }
    for (const HighlightSpan& child : span.children)
        flatten(child, style, offset, out);
}

} // namespace

QList<QTextLayout::FormatRange> RenderLineHighlighter::formatsOf(const HighlightSpan& span)
{
    QList<QTextLayout::FormatRange> formats;
    int offset = 0;
    flatten(span, std::nullopt, offset, formats);
    return formats;
}

RenderLineHighlighter::RenderLineHighlighter() = default;

RenderLineHighlighter::~RenderLineHighlighter() = default;

void RenderLineHighlighter::setGrammarHighlighter(std::shared_ptr<SyntaxHighlighter> grammar)
{
    m_grammar = std::move(grammar);
    // The grammar's current version becomes the baseline: one bound at version 7 adds 7 - 7 = 0,
    // and only later rises count.
    m_editBumps = m_grammar ? m_grammar->version() : 0;
    // The lambda holds its own copy of the reader and doesn't refer to this object.
    if (m_grammar && m_documentLines)
        m_grammar->setDocumentLines([lineText = m_documentLines](int line) { return lineText(line); });
    ++m_version;
}

void RenderLineHighlighter::setDocumentLines(LineReader lineText)
{
    m_documentLines = std::move(lineText);
    if (m_grammar) {
        m_grammar->setDocumentLines([lineText = m_documentLines](int line) { return lineText(line); });
        // Results worked out with the former reader may no longer match the lines the new one
        // returns.
        m_grammar->invalidateAll();
    }
}

int RenderLineHighlighter::version() const
{
    // With an own counter of 2, a grammar version of 10 and 7 subtracted, this gives 5.
    return m_grammar ? m_version + int(m_grammar->version() - m_editBumps) : m_version;
}

ScrivelParagraphPtr RenderLineHighlighter::buildHighlightedParagraph(
    qint64 line, const QString& text, const ScrivelParagraph::Style& style, double width) const
{
    // An empty line has nothing to colour, so the grammar isn't asked.
    if (!m_grammar || text.isEmpty())
        return std::make_shared<const ScrivelParagraph>(text, style, width);
    QList<QTextLayout::FormatRange> formats;
    // If the grammar has no span for the line, the formats stay empty and the text is laid out in
    // the default colour.
    if (const auto span = m_grammar->getLineSpan(int(line), text))
        formats = formatsOf(*span);
    return std::make_shared<const ScrivelParagraph>(text, style, width, formats);
}

void RenderLineHighlighter::mergeSemanticTokens(
    const QList<SemanticToken>& tokens, const LineReader& lineText, qint64 lineCount)
{
    // The new list replaces the old one, and the version rises even with no grammar bound.
    m_tokens = tokens;
    ++m_version;
    if (!m_grammar)
        return;
    QList<LspSemanticToken> converted;
    converted.reserve(tokens.size());
    for (const SemanticToken& token : tokens) {
        LspSemanticToken lsp;
        lsp.line = int(token.line);
        lsp.start = int(token.startCharacter);
        lsp.length = int(token.length);
        lsp.tokenTypeName = token.tokenType;
        converted.append(lsp);
    }
    m_grammar->updateSemanticTokens(converted, [lineText](int line) { return lineText(line); }, int(lineCount));
}

void RenderLineHighlighter::setAnalyzerHighlightingReady(bool ready)
{
    // Passed on before the check for a change, so a grammar bound since the last change still gets
    // the flag on the next call.
    if (m_grammar)
        m_grammar->setAnalyzerRichHighlightingEnabled(ready);
    if (m_analyzerReady == ready)
        return;
    m_analyzerReady = ready;
    // Turning it off drops the kept tokens; turning it on waits for the next merge to fill them.
    if (!ready)
        m_tokens.clear();
    ++m_version;
}

void RenderLineHighlighter::applyEdit(
    qint64 line, qint64 startColumn, qint64 oldEndColumn, const QString& inserted, const QString& replaced)
{
    if (!m_grammar)
        return;
    // The rise is measured around the edit: from 4 to 6 adds 2 to m_editBumps, so version() stays
    // the same.
    const quint64 before = m_grammar->version();
    m_grammar->applyDocumentEdit(int(line), int(startColumn), int(oldEndColumn), inserted, replaced);
    m_editBumps += m_grammar->version() - before;
}

// A rise in the grammar's version here is not subtracted, unlike in applyEdit, so it shows in
// version().
void RenderLineHighlighter::invalidateLine(qint64 line)
{
    if (m_grammar)
        m_grammar->invalidateLines({int(line)});
}

void RenderLineHighlighter::noteLinesChanged(const ChangedLines& changed)
{
    if (m_grammar)
        m_grammar->noteLinesChanged(changed.line, changed.removed, changed.added);
}

bool RenderLineHighlighter::noteTypedLine(qint64 line, const QString& text)
{
    // Without a grammar the answer is false, as no line can affect those after it.
    return m_grammar && m_grammar->noteTypedLine(int(line), text);
}

void RenderLineHighlighter::invalidateAll(bool keepLineStates)
{
    if (m_grammar)
        m_grammar->invalidateAll(keepLineStates);
}

// The reader is copied into the lambda, so work that outlasts this call doesn't depend on the
// caller's reference.
void RenderLineHighlighter::preHighlight(qint64 firstLine, qint64 lastLine, const LineReader& lineText)
{
    // Painting highlights a missing line on demand; this only fills the
    // cache ahead, so nobody waits for it.
    if (m_grammar)
        GuardedScope::start(
            m_grammar->preHighlightLines(int(firstLine), int(lastLine), [lineText](int line) { return lineText(line); }));
}
