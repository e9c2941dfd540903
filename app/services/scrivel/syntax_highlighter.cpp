/*
 * Turns lines of text into styled spans and laid-out paragraphs, combining a grammar's tokens with
 * semantic tokens that colour words the grammar left plain. A paragraph gets its spans from
 * getLineSpan, which prefers cached results and grammar entries prepared by preHighlightLines and
 * otherwise highlights the line at once. Line entries are checked against the text, the starting
 * state and a cache generation; edits and changes of the semantic data invalidate that generation.
 * Larger batches go to a worker on a copy of their input, and their result is dropped if the
 * generation has moved on meanwhile.
 */
#include "services/scrivel/syntax_highlighter.h"

#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/theme_helper/theme_roles.h"
#include "services/scrivel/scalar_offsets.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <stdexcept>

namespace {

// Copies the span tree recursively into the plain form in which the worker hands back its result.
// A span without a style keeps none; spanFromData supplies the base style later.
HighlightSpanData toSpanData(const HighlightSpan& span)
{
    HighlightSpanData data{span.text, span.style, {}};
    for (const auto& child : span.children)
        data.children.append(toSpanData(child));
    return data;
}

// The grammar step shared by the UI thread and the worker: tokens rendered
// into spans, gaps in the base style.
std::optional<HighlightSpan> renderWith(const QString& text, const QList<GrammarToken>& tokens,
                                        const std::optional<EditorTextStyle>& base,
                                        const std::optional<EditorTextStyle>* scopeStyles)
{
    // Each token adds at most itself and the gap before it, and one tail may follow, hence twice
    // the tokens plus one. A token at 4 to 6 in a text of 10 units gives three spans: 0 to 4, 4 to
    // 6 and 6 to 10. Tokens must come in ascending order without overlap, as position just moves
    // to the end of the last one.
    QList<HighlightSpan> spans;
    spans.reserve(tokens.size() * 2 + 1);
    int position = 0;
    for (const auto& token : tokens) {
        if (token.start > position)
            spans.append(HighlightSpan{text.mid(position, token.start - position), base, {}});
        const auto& scoped = scopeStyles[int(token.scope)];
        spans.append(HighlightSpan{text.mid(token.start, token.length), scoped ? scoped : base, {}});
        position = token.start + token.length;
    }
    if (position < text.size())
        spans.append(HighlightSpan{text.mid(position), base, {}});
    if (spans.isEmpty())
        return std::nullopt;
    // A lone span is returned bare. Several become the children of a root with no text of its own,
    // so joining the texts in order gives the line again.
    if (spans.size() == 1)
        return spans.front();
    return HighlightSpan{QString(), base, std::move(spans)};
}

// Looks up each grammar scope in the theme once, so rendering a token is an array access instead
// of a search by name. The array must have grammarScopeCount entries; a scope the theme lacks is
// set to no style and later takes the base style.
void fillScopeStyles(const EditorTheme& theme, std::optional<EditorTextStyle>* scopeStyles)
{
    for (int i = 0; i < grammarScopeCount; ++i) {
        const EditorTextStyle* style = theme.find(grammarScopeName(GrammarScope(i)));
        scopeStyles[i] = style ? std::optional<EditorTextStyle>(*style) : std::nullopt;
    }
}

} // namespace

SyntaxHighlighter::SyntaxHighlighter(std::optional<EditorTextStyle> textStyle, EditorTheme editorTheme,
                                     QList<HighlightGrammar> extraLanguages, HighlightGrammar language,
                                     std::optional<QString> languageId)
    : m_textStyle(std::move(textStyle))
    , m_editorTheme(std::move(editorTheme))
    , m_extraLanguages(std::move(extraLanguages))
    , m_language(language)
    , m_languageId(std::move(languageId))
{
    // The key of the main grammar in this instance's engine: the grammar's
    // own name, unique per grammar here.
    m_langId = m_language.name();
    m_resolvedTheme = m_editorTheme;
    m_highlight.registerLanguage(m_langId, m_language);
    for (const auto& extra : m_extraLanguages)
        m_highlight.registerLanguage(extra.name(), extra);
    // Needs m_resolvedTheme, which is why the theme is assigned first.
    fillScopeStyles(m_resolvedTheme, m_scopeStyles);
    m_semanticMapping = getSemanticMapping(m_languageId.value_or(QString()));
    m_backgroundRunner = [](BackgroundHighlightData data) {
        // The task owns its data and captures no pointer to this object, so the worker reads no
        // member and can finish after the highlighter is gone.
        return QtConcurrent::run([data = std::move(data)] { return highlightLinesInBackground(data); });
    };
}

SyntaxHighlighter::~SyntaxHighlighter()
{
    // Coroutines suspended in a pre-highlight hold tokens of this guard and test them on resuming,
    // before they touch a member.
    m_lifetime.end();
}

void SyntaxHighlighter::dispose()
{
    m_grammarLineCache.clear();
    m_lineCache.clear();
    m_semanticSpans.clear();
    m_spanCacheByText.clear();
}

bool SyntaxHighlighter::isDart() const
{
    return m_languageId && m_languageId->trimmed().toLower() == QLatin1String("dart");
}

// The explicit text style wins over the theme's "root" entry; with neither, the result is a style
// with nothing set. Text without a style of its own is drawn in this one, and
// hasMeaningfulGrammarStyle measures other styles against it.
EditorTextStyle SyntaxHighlighter::baseStyle() const
{
    if (m_textStyle)
        return *m_textStyle;
    if (const EditorTextStyle* root = m_resolvedTheme.find(QStringLiteral("root")))
        return *root;
    return {};
}

// An entry counts only if its generation, starting state and text all match. The state matters
// because the same text reads differently when an earlier line leaves a comment open, and the text
// because the entry is found by line number alone.
bool SyntaxHighlighter::hasGrammarEntry(int line, const QString& text, GrammarLineState start) const
{
    const auto found = m_grammarLineCache.constFind(line);
    return found != m_grammarLineCache.constEnd() && m_cacheGeneration.isCurrent(found->generation)
           && found->startState == start && found->text == text;
}

GrammarLineState SyntaxHighlighter::lineStartState(int line)
{
    // Without a reader for the document's lines nothing is known of the lines above, so each line
    // is read as if it began in the open state.
    if (!m_documentLines)
        return grammarLineOpen;
    return m_lineStates.startState(line, m_language.language, m_documentLines);
}

bool SyntaxHighlighter::noteTypedLine(int line, const QString& text)
{
    if (!m_documentLines)
        return false;
    return m_lineStates.noteLineText(line, text, m_language.language);
}

std::optional<HighlightSpan> SyntaxHighlighter::renderTokens(const QString& text,
                                                             const QList<GrammarToken>& tokens) const
{
    return renderWith(text, tokens, baseStyle(), m_scopeStyles);
}

std::optional<HighlightSpan> SyntaxHighlighter::highlightLine(const QString& text) const
{
    return highlightLine(text, grammarLineOpen);
}

std::optional<HighlightSpan> SyntaxHighlighter::highlightLine(const QString& text, GrammarLineState start) const
{
    if (text.isEmpty())
        return std::nullopt;
    const HighlightSpan plain{text, baseStyle(), {}};
    // Very long lines skip the grammar and appear in the base style, which bounds the time one
    // line can take.
    if (text.size() > maxHighlightedLineLength)
        return plain;
    try {
        QList<GrammarToken> tokens;
        m_highlight.highlightLine(m_langId, text, start, &tokens);
        std::optional<HighlightSpan> span = renderTokens(text, tokens);
        // The fallback belongs to the result of this method, so changing the analyzer flag has to
        // empty the caches that hold such results.
        if (isDart() && m_analyzerRichHighlighting)
            return applyDartSyntaxFallback(text, span);
        return span;
    } catch (const std::exception&) {
        // A grammar that throws costs the line its colours but not its text.
        return plain;
    }
}

std::optional<HighlightSpan> SyntaxHighlighter::getLineSpan(int line, const QString& text)
{
    // The starting state is fetched before any cache is consulted, because an edit further up can
    // change it while this line's text stays the same.
    const GrammarLineState start = lineStartState(line);
    const auto cached = m_lineCache.constFind(line);
    if (cached != m_lineCache.constEnd() && m_cacheGeneration.isCurrent(cached->generation)
        && cached->startState == start && cached->text == text)
        return cached->span;

    std::optional<HighlightSpan> grammar;
    bool haveGrammar = false;
    // These entries come from runPreHighlight. They hold the grammar's result without semantic
    // colours, so those are still merged in below.
    if (hasGrammarEntry(line, text, start)) {
        grammar = m_grammarLineCache.constFind(line)->span;
        haveGrammar = true;
    }
    const auto semantic = m_semanticSpans.constFind(line);
    const bool noSemantic = semantic == m_semanticSpans.constEnd() || semantic->isEmpty();
    // The by-text cache holds lines read from the open state only: the same
    // text inside a comment looks different.
    const bool byTextCacheable = start == grammarLineOpen;
    if (!byTextCacheable) {
        if (!haveGrammar)
            grammar = highlightLine(text, start);
        std::optional<HighlightSpan> result =
            m_semanticSpansIgnored || noSemantic ? grammar : mergeGrammarAndSemantic(text, grammar, *semantic);
        m_lineCache.insert(line, HighlightedLine{text, result, m_cacheGeneration.current(), start});
        return result;
    }
    // With no semantic spans to apply, the line is looked up by its text, so the many lines that
    // hold only a closing brace share one entry.
    if (m_semanticSpansIgnored || noSemantic) {
        const auto byText = m_spanCacheByText.constFind(text);
        if (byText != m_spanCacheByText.constEnd())
            return *byText;
        if (haveGrammar) {
            m_spanCacheByText.insert(text, grammar);
            return grammar;
        }
    }
    if (!haveGrammar) {
        grammar = highlightLine(text);
        // While semantic spans are ignored the grammar's result is final, and it is stored by text
        // without an entry for the line.
        if (m_semanticSpansIgnored) {
            m_spanCacheByText.insert(text, grammar);
            return grammar;
        }
    }
    std::optional<HighlightSpan> result =
        noSemantic ? grammar : mergeGrammarAndSemantic(text, grammar, *semantic);
    m_spanCacheByText.insert(text, result);
    m_lineCache.insert(line, HighlightedLine{text, result, m_cacheGeneration.current(), start});
    return result;
}

// Turns the span tree into a flat run of styled pieces in reading order. A child without a style
// takes its parent's, and spans with empty text, such as the root of several children, add no
// piece. The callers count offsets by adding up the lengths of the pieces.
void SyntaxHighlighter::flattenGrammarSpan(const HighlightSpan& span, const std::optional<EditorTextStyle>& inherited,
                                           QList<Segment>& out) const
{
    const std::optional<EditorTextStyle> effective = span.style ? span.style : inherited;
    if (!span.text.isEmpty())
        out.append(Segment{effective, span.text});
    for (const auto& child : span.children)
        flattenGrammarSpan(child, effective, out);
}

std::optional<EditorTextStyle> SyntaxHighlighter::styleAtPosition(const QList<Segment>& segments, int position) const
{
    int offset = 0;
    for (const auto& segment : segments) {
        const int end = offset + int(segment.text.size());
        // The end of a piece is exclusive: with pieces of 3 and 4 units, position 3 belongs to the
        // second. A position beyond the last piece gets the text style.
        if (position >= offset && position < end)
            return segment.style;
        offset = end;
    }
    return m_textStyle;
}

// Appends the grammar's pieces for the range from `from` up to but excluding `to`, cut at both
// ends. With pieces at 0 to 5 and 5 to 9, the range 3 to 7 gives two units of each. An empty or
// reversed range adds nothing.
void SyntaxHighlighter::addGrammarSegments(QList<HighlightSpan>& out, const QList<Segment>& segments, int from,
                                           int to, const QString& text) const
{
    int offset = 0;
    int emitted = 0;
    for (const auto& segment : segments) {
        const int start = offset;
        const int end = offset + int(segment.text.size());
        offset = end;
        if (end <= from)
            continue;
        if (start >= to)
            break;
        const int a = std::max(start, from);
        const int b = std::min(end, to);
        if (b > a) {
            out.append(HighlightSpan{segment.text.mid(a - start, b - a),
                                     segment.style ? segment.style : std::optional<EditorTextStyle>(baseStyle()), {}});
            emitted += b - a;
        }
        if (end >= to)
            break;
    }
    // What the pieces did not cover is filled from the text in the base style, so no characters
    // are lost. This is also how a line without any grammar result gets its plain stretches.
    if (emitted < to - from) {
        const int n = int(text.size());
        const int a = std::clamp(from + emitted, 0, n);
        const int b = std::clamp(to, 0, n);
        if (b > a)
            out.append(HighlightSpan{text.mid(a, b - a), baseStyle(), {}});
    }
}

// Tells whether the grammar has said something about a word, which then takes precedence over
// semantic and fallback colours. A colour counts only when both sides have one and they differ;
// weight and italic count when they are set and the base does not have the same setting.
bool SyntaxHighlighter::hasMeaningfulGrammarStyle(const std::optional<EditorTextStyle>& style) const
{
    if (!style)
        return false;
    const EditorTextStyle base = baseStyle();
    if (style->color && base.color && *style->color != *base.color)
        return true;
    if (style->weight && style->weight != base.weight)
        return true;
    if (style->italic && style->italic != base.italic)
        return true;
    return false;
}

// Recognises literals and comments by colour alone, since a flattened piece no longer knows its
// scope. Any other style that shares one of these colours is therefore treated alike.
bool SyntaxHighlighter::isStringOrCommentStyle(const std::optional<EditorTextStyle>& style) const
{
    if (!style || !style->color)
        return false;
    for (const char* key : {"string", "comment", "number", "regexp", "meta-string"}) {
        const EditorTextStyle* entry = m_editorTheme.find(QString::fromLatin1(key));
        if (entry && entry->color && *entry->color == *style->color)
            return true;
    }
    return false;
}

std::optional<HighlightSpan> SyntaxHighlighter::applyDartSyntaxFallback(
    const QString& text, const std::optional<HighlightSpan>& grammar) const
{
    if (!grammar || text.isEmpty())
        return grammar;
    // The first key the theme defines wins, so the lists run from the preferred name to the
    // substitutes.
    auto firstStyle = [this](std::initializer_list<const char*> keys) -> std::optional<EditorTextStyle> {
        for (const char* key : keys)
            if (const EditorTextStyle* style = m_resolvedTheme.find(QString::fromLatin1(key)))
                return *style;
        return std::nullopt;
    };
    const auto typeStyle = firstStyle({"type", "title.class", "built_in", "class"});
    const auto functionStyle = firstStyle({"title.function", "function", "name"});
    if (!typeStyle && !functionStyle)
        return grammar;

    QList<Segment> segments;
    flattenGrammarSpan(*grammar, baseStyle(), segments);

    struct Range {
        int start;
        int end;
        EditorTextStyle style;
    };
    QList<Range> ranges;
    auto addRangeIfPlain = [&](int start, int end, const std::optional<EditorTextStyle>& style) {
        if (start >= end || !style)
            return;
        // Only the style at the first character is tested. A word inside a string or comment is
        // left alone, and so is a keyword like "if" before a parenthesis, which matches the call
        // pattern, as long as the theme sets keywords off from the base style.
        const auto grammarStyle = styleAtPosition(segments, start);
        if (isStringOrCommentStyle(grammarStyle) || hasMeaningfulGrammarStyle(grammarStyle))
            return;
        ranges.append(Range{start, end, *style});
    };
    static const QRegularExpression typeName(QStringLiteral("\\b[A-Z][a-zA-Z0-9_]*\\b"));
    static const QRegularExpression call(QStringLiteral("(?<![A-Za-z0-9_])([_$]?[a-z][a-zA-Z0-9_]*)\\s*(?=\\()"));
    static const QRegularExpression memberCall(QStringLiteral("\\.([_$]?[a-zA-Z][a-zA-Z0-9_]*)\\s*(?=\\()"));
    for (auto it = typeName.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        addRangeIfPlain(int(match.capturedStart()), int(match.capturedEnd()), typeStyle);
    }
    for (auto it = call.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        addRangeIfPlain(int(match.capturedStart()), int(match.capturedEnd()), functionStyle);
    }
    for (auto it = memberCall.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // The match begins at the dot, which stays in its own style: for ".add(" at 7 the range is
        // 8 to 11.
        const int start = int(match.capturedStart()) + 1;
        addRangeIfPlain(start, start + int(match.capturedLength(1)), functionStyle);
    }
    if (ranges.isEmpty())
        return grammar;
    // The sort must be stable. In ".Foo(" the type and the member call patterns give the same
    // range, and the type, added first, has to stay first.
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    QList<Range> merged;
    for (const auto& range : ranges) {
        // Overlapping ranges become one that keeps the style of the first and reaches to the
        // farther end. The loop below relies on ranges that ascend without overlap, or text would
        // be written twice.
        if (!merged.isEmpty() && range.start < merged.back().end)
            merged.back().end = std::max(merged.back().end, range.end);
        else
            merged.append(range);
    }
    QList<HighlightSpan> spans;
    int position = 0;
    for (const auto& range : merged) {
        addGrammarSegments(spans, segments, position, range.start, text);
        spans.append(HighlightSpan{text.mid(range.start, range.end - range.start), range.style, {}});
        position = range.end;
    }
    addGrammarSegments(spans, segments, position, int(text.size()), text);
    if (spans.isEmpty())
        return grammar;
    if (spans.size() == 1)
        return spans.front();
    return HighlightSpan{QString(), baseStyle(), std::move(spans)};
}

// Lays semantic words over the grammar's pieces: the stretch before each word comes from the
// grammar, then the word itself, and finally the rest of the line. The words must be in ascending
// order, which updateSemanticTokens and applyDocumentEdit see to by sorting.
std::optional<HighlightSpan> SyntaxHighlighter::mergeGrammarAndSemantic(const QString& text,
                                                                        const std::optional<HighlightSpan>& grammar,
                                                                        const QList<SemanticWordSpan>& semantic) const
{
    if (text.isEmpty() || semantic.isEmpty())
        return grammar;
    QList<Segment> segments;
    if (grammar)
        flattenGrammarSpan(*grammar, baseStyle(), segments);
    const int n = int(text.size());
    QList<HighlightSpan> spans;
    int position = 0;
    for (const auto& word : semantic) {
        // Semantic columns count scalars, while pieces and strings count UTF-16 units. After one
        // surrogate pair at the start of a line, a word at column 2 begins at unit 3. The clamp
        // also keeps words within a line that has become shorter.
        const int start = std::clamp(int(ScalarOffsets::scalarToUtf16Offset(text, word.start)), 0, n);
        const int end = std::clamp(int(ScalarOffsets::scalarToUtf16Offset(text, word.end)), 0, n);
        addGrammarSegments(spans, segments, position, start, text);
        if (start < end) {
            const auto grammarStyle = styleAtPosition(segments, start);
            // The semantic style reaches only words the grammar left plain, so strings, comments
            // and anything it already set off keep their look.
            const bool grammarWins = isStringOrCommentStyle(grammarStyle) || hasMeaningfulGrammarStyle(grammarStyle);
            spans.append(HighlightSpan{text.mid(start, end - start), grammarWins ? grammarStyle : word.style, {}});
            position = end;
        } else {
            position = std::max(position, start);
        }
    }
    addGrammarSegments(spans, segments, position, n, text);
    if (spans.isEmpty())
        return grammar;
    if (spans.size() == 1)
        return spans.front();
    return HighlightSpan{QString(), baseStyle(), std::move(spans)};
}

std::unique_ptr<QTextLayout> SyntaxHighlighter::buildHighlightedParagraph(int line, const QString& text,
                                                                          const QTextOption& paragraphStyle,
                                                                          const QString& fontFamily,
                                                                          std::optional<double> width,
                                                                          double fontSize)
{
    const std::optional<HighlightSpan> spans = getLineSpan(line, text);
    const EditorTextStyle root = m_resolvedTheme.find(QStringLiteral("root")) ? *m_resolvedTheme.find(QStringLiteral("root"))
                                                                            : EditorTextStyle{};
    QFont font(fontFamily);
    // Qt takes whole pixel sizes above zero here, so 13.5 becomes 14 and anything smaller than 1
    // becomes 1. The line height below uses the unrounded size.
    font.setPixelSize(std::max(1, qRound(fontSize)));
    auto toFormat = [&](const std::optional<EditorTextStyle>& style) {
        const EditorTextStyle effective = style ? *style : baseStyle();
        QTextCharFormat format;
        // The colour is sought in the span's style, then in the theme's root entry, then in the
        // application's fallback, so a format is given a colour in each case.
        const quint32 color = effective.color.value_or(root.color.value_or(ThemeRole::editorTextFallback.argb()));
        format.setForeground(QColor::fromRgba(color));
        if (effective.weight)
            format.setFontWeight(*effective.weight);
        if (effective.italic)
            format.setFontItalic(*effective.italic);
        format.setFontFamilies({fontFamily});
        // Only the family and size were set on the font, and this mode copies only properties that
        // were set. A full copy would overwrite the weight and italic chosen above.
        format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
        return format;
    };
    // An empty line is laid out as one space, which gives the format range below a character to
    // cover.
    auto layout = std::make_unique<QTextLayout>(text.isEmpty() ? QStringLiteral(" ") : text, font);
    layout->setTextOption(paragraphStyle);
    QList<QTextLayout::FormatRange> ranges;
    if (spans && !text.isEmpty()) {
        QList<Segment> segments;
        flattenGrammarSpan(*spans, baseStyle(), segments);
        // Format ranges are positioned by adding up piece lengths, so the pieces must join to
        // exactly the text given to the layout.
        int offset = 0;
        for (const auto& segment : segments) {
            QTextLayout::FormatRange range;
            range.start = offset;
            range.length = int(segment.text.size());
            range.format = toFormat(segment.style);
            ranges.append(range);
            offset += range.length;
        }
    } else {
        QTextLayout::FormatRange range;
        range.start = 0;
        range.length = int(layout->text().size());
        range.format = toFormat(std::nullopt);
        ranges.append(range);
    }
    layout->setFormats(ranges);
    const double lineHeight = fontSize * 1.65;
    layout->beginLayout();
    double y = 0;
    for (QTextLine textLine = layout->createLine(); textLine.isValid(); textLine = layout->createLine()) {
        // Without a width the line gets one so large that ordinary text does not wrap.
        textLine.setLineWidth(width ? *width : 1e7);
        textLine.setPosition(QPointF(0, y));
        // Each row advances by at least 1.65 times the font size, 23.1 pixels for size 14, and by
        // more when a fallback font makes the row taller.
        y += std::max(lineHeight, textLine.height());
    }
    layout->endLayout();
    return layout;
}

// Carries semantic spans across an edit so that words keep their colours until new tokens arrive.
// Columns count scalars, and the replaced stretch runs from startColumn up to but excluding
// oldEndColumn. Insertions and deletions that change the number of lines move the spans of later
// lines; other edits adjust the spans of the edited line.
void SyntaxHighlighter::applyDocumentEdit(int line, int startColumn, int oldEndColumn, const QString& insertedText,
                                          const QString& removedText)
{
    ++m_version;
    const int added = int(insertedText.count(QLatin1Char('\n')));
    const int removed = int(removedText.count(QLatin1Char('\n')));
    const bool pureInsertion = startColumn == oldEndColumn;
    const bool pureDeletion = insertedText.isEmpty() && startColumn < oldEndColumn;
    if (added != removed && (pureInsertion || pureDeletion)) {
        const int shift = added - removed;
        QHash<int, QList<SemanticWordSpan>> moved;
        for (auto it = m_semanticSpans.cbegin(); it != m_semanticSpans.cend(); ++it)
            moved.insert(it.key() > line ? it.key() + shift : it.key(), it.value());
        m_semanticSpans = std::move(moved);
        // Entries from the edited line on are stored under numbers that may now belong to other
        // text.
        for (auto* cache : {&m_grammarLineCache, &m_lineCache})
            cache->removeIf([line](const auto& entry) { return entry.key() >= line; });
        m_semanticSpansIgnored = false;
    } else if (!insertedText.isEmpty() || !removedText.isEmpty()) {
        m_semanticSpansIgnored = false;
        const auto found = m_semanticSpans.find(line);
        if (found != m_semanticSpans.end()) {
            const int insertedLength = int(ScalarOffsets::scalarLength(insertedText));
            // Replacing columns 4 to 6 with three characters gives a delta of 1, so a word at 8 to
            // 12 moves to 9 to 13.
            const int delta = insertedLength - (oldEndColumn - startColumn);
            QList<SemanticWordSpan> adjusted;
            for (const auto& span : *found) {
                // A word that ends where typing begins stays as it is, and one that begins at the
                // end of the replaced stretch moves along whole.
                if (span.end <= startColumn) {
                    adjusted.append(span);
                } else if (span.start >= oldEndColumn) {
                    SemanticWordSpan movedSpan = span;
                    movedSpan.start += delta;
                    movedSpan.end += delta;
                    adjusted.append(movedSpan);
                } else {
                    // The edit cuts into this word, so it is split into what is left on each side
                    // and the new text gets no semantic colour. For a word at 2 to 10 and columns
                    // 4 to 6 replaced by three characters, the head is 2 to 4 and the tail 7 to
                    // 11.
                    const QList<uint> scalars = span.text.toUcs4();
                    // Cutting by scalars keeps surrogate pairs whole, and the clamps keep a piece
                    // inside the word's stored text.
                    auto piece = [&scalars](int from, int count) {
                        from = std::clamp(from, 0, int(scalars.size()));
                        count = std::clamp(count, 0, int(scalars.size()) - from);
                        return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()) + from, count);
                    };
                    if (span.start < startColumn)
                        adjusted.append(SemanticWordSpan{span.start, startColumn, piece(0, startColumn - span.start),
                                                         span.style});
                    const int tailStart = startColumn + insertedLength;
                    const int tailEnd = span.end + delta;
                    if (span.end > oldEndColumn && tailStart < tailEnd)
                        adjusted.append(SemanticWordSpan{tailStart, tailEnd,
                                                         piece(oldEndColumn - span.start, span.end - oldEndColumn),
                                                         span.style});
                }
            }
            std::sort(adjusted.begin(), adjusted.end(), [](const auto& a, const auto& b) {
                return a.start != b.start ? a.start < b.start : a.end < b.end;
            });
            *found = adjusted;
        }
    } else {
        m_semanticSpansIgnored = true;
    }
    // Spans stored by text may include semantic colours from before the edit, so that cache is
    // emptied in every case.
    m_spanCacheByText.clear();
    m_cacheGeneration.invalidate();
}

void SyntaxHighlighter::invalidateLines(const std::set<int>& lines)
{
    for (const int line : lines) {
        m_grammarLineCache.remove(line);
        m_lineCache.remove(line);
    }
    m_cacheGeneration.invalidate();
}

// With keepLineStates the starting states of the lines survive and need not be worked out again;
// it suits changes that leave the text and the grammar as they were.
void SyntaxHighlighter::invalidateAll(bool keepLineStates)
{
    if (!keepLineStates)
        m_lineStates.reset();
    m_grammarLineCache.clear();
    m_lineCache.clear();
    ++m_version;
    m_cacheGeneration.invalidate();
}

void SyntaxHighlighter::setAnalyzerRichHighlightingEnabled(bool enabled)
{
    if (enabled == m_analyzerRichHighlighting)
        return;
    m_analyzerRichHighlighting = enabled;
    if (!enabled)
        clearSemanticHighlighting();
    // The flag also decides whether highlightLine applies the Dart fallback, so results stored
    // under the other setting must go even when the flag is being turned on.
    m_spanCacheByText.clear();
    m_lineCache.clear();
    m_cacheGeneration.invalidate();
}

void SyntaxHighlighter::clearSemanticHighlighting()
{
    m_semanticSpans.clear();
    m_lineCache.clear();
    m_spanCacheByText.clear();
    m_cacheGeneration.invalidate();
}

std::optional<EditorTextStyle> SyntaxHighlighter::resolveSemanticStyle(const std::optional<QString>& typeName) const
{
    if (!typeName)
        return std::nullopt;
    const auto found = m_semanticMapping.constFind(*typeName);
    if (found == m_semanticMapping.constEnd())
        return std::nullopt;
    // The mapping lists theme keys in order of preference, and the first one found in either theme
    // decides. A token type that is unknown or has no themed key yields no style, and
    // updateSemanticTokens then leaves the word to the grammar.
    for (const QString& key : *found) {
        if (const EditorTextStyle* style = m_resolvedTheme.find(key))
            return *style;
        if (const EditorTextStyle* style = m_editorTheme.find(key))
            return *style;
    }
    return std::nullopt;
}

// Converts the language server's tokens into styled words per line and stores them for merging.
// Lines that receive at least one styled word have their old spans replaced; the others keep what
// they had. While rich highlighting is off the tokens are discarded.
void SyntaxHighlighter::updateSemanticTokens(const QList<LspSemanticToken>& tokens, const LineReader& lineText,
                                             int lineCount)
{
    if (!m_analyzerRichHighlighting)
        return;
    QHash<int, QList<SemanticWordSpan>> fresh;
    QHash<int, QList<uint>> texts;
    for (const auto& token : tokens) {
        if (token.line < 0 || token.line >= lineCount)
            continue;
        auto text = texts.find(token.line);
        // Each line is read and converted once however many tokens it has. Code points make the
        // token columns direct indexes.
        if (text == texts.end())
            text = texts.insert(token.line, lineText(token.line).toUcs4());
        const int size = int(text->size());
        // A token reaching past the line is cut to it: start 6 and length 5 in a line of 8 gives 6
        // to 8. One that lies wholly outside becomes empty and is skipped.
        const int start = std::clamp(token.start, 0, size);
        const int end = std::clamp(token.start + token.length, 0, size);
        if (start >= end)
            continue;
        const auto style = resolveSemanticStyle(token.tokenTypeName);
        if (!style)
            continue;
        fresh[token.line].append(SemanticWordSpan{
            start, end, QString::fromUcs4(reinterpret_cast<const char32_t*>(text->constData()) + start, end - start),
            *style});
    }
    for (auto it = fresh.begin(); it != fresh.end(); ++it) {
        std::stable_sort(it->begin(), it->end(), [](const auto& a, const auto& b) { return a.start < b.start; });
        m_semanticSpans.insert(it.key(), *it);
    }
    m_semanticSpansIgnored = false;
    m_spanCacheByText.clear();
    m_lineCache.clear();
    m_grammarLineCache.clear();
    m_cacheGeneration.invalidate();
}

// Trims the tables once they outgrow their limits, keeping the visible lines and a margin on both
// sides. A table can remain above its limit if the kept range alone is that large.
void SyntaxHighlighter::pruneCachesForViewport(int first, int last)
{
    const int keepFrom = std::max(0, first - pruneKeepMargin);
    const int keepTo = last + pruneKeepMargin;
    auto outside = [keepFrom, keepTo](int line) { return line < keepFrom || line > keepTo; };
    if (m_grammarLineCache.size() > maxLineCacheEntries)
        m_grammarLineCache.removeIf([&](const auto& entry) { return outside(entry.key()); });
    if (m_lineCache.size() > maxLineCacheEntries)
        m_lineCache.removeIf([&](const auto& entry) { return outside(entry.key()); });
    if (m_semanticSpans.size() > maxLineCacheEntries)
        m_semanticSpans.removeIf([&](const auto& entry) { return outside(entry.key()); });
    // This cache is keyed by text and knows no line numbers, so it cannot be trimmed by distance
    // and is emptied whole.
    if (m_spanCacheByText.size() > maxTextCacheEntries)
        m_spanCacheByText.clear();
}

HighlightSpan SyntaxHighlighter::spanFromData(const HighlightSpanData& data) const
{
    // A missing style becomes the base style here, which also covers lines the worker returned
    // plain after a grammar error.
    HighlightSpan span{data.text, data.style ? data.style : std::optional<EditorTextStyle>(baseStyle()), {}};
    for (const auto& child : data.children)
        span.children.append(spanFromData(child));
    return span;
}

BackgroundHighlightResult SyntaxHighlighter::highlightLinesInBackground(const BackgroundHighlightData& data)
{
    // The worker builds an engine and a style table of its own, so it shares neither with the
    // highlighter that asked.
    GrammarEngine engine;
    engine.registerLanguage(data.langId, data.language);
    std::optional<EditorTextStyle> scopeStyles[grammarScopeCount];
    fillScopeStyles(data.resolvedTheme, scopeStyles);
    // The same order of choice as baseStyle(), worked out from the copied data because no member
    // may be read here.
    std::optional<EditorTextStyle> base = data.textStyle;
    if (!base)
        if (const EditorTextStyle* root = data.resolvedTheme.find(QStringLiteral("root")))
            base = *root;
    BackgroundHighlightResult result;
    for (auto it = data.lines.cbegin(); it != data.lines.cend(); ++it) {
        if (it->isEmpty()) {
            result.insert(it.key(), std::nullopt);
            continue;
        }
        try {
            QList<GrammarToken> tokens;
            // Only lines that start in another state are listed in startStates, so a missing entry
            // means the open state.
            engine.highlightLine(data.langId, *it, data.startStates.value(it.key(), grammarLineOpen), &tokens);
            const auto span = renderWith(*it, tokens, base, scopeStyles);
            result.insert(it.key(), span ? std::optional<HighlightSpanData>(toSpanData(*span)) : std::nullopt);
        } catch (const std::exception&) {
            // One failing line comes back as plain text and the rest of the batch goes on.
            result.insert(it.key(), HighlightSpanData{*it, std::nullopt, {}});
        }
    }
    return result;
}

QCoro::Task<void> SyntaxHighlighter::preHighlightLines(int first, int last, LineReader lineText)
{
    // A call made while a job of the current generation is running waits for that job instead of
    // starting its own. Once the generation has changed, a new job takes its place.
    if (!m_preHighlightJob || m_preHighlightGeneration != m_cacheGeneration.current()) {
        m_preHighlightGeneration = m_cacheGeneration.current();
        SharedFuture<QString> job;
        // The job is registered before the coroutine starts, because the coroutine may run to its
        // end at once and then has to find itself here to clear the entry.
        m_preHighlightJob = job;
        // The lambda captures nothing and takes all it needs as parameters. Parameters are kept in
        // the coroutine's frame, whereas captures would vanish with the temporary lambda at the
        // first suspension.
        GuardedScope::start([](SyntaxHighlighter* self, LifetimeGuard::Token alive, SharedFuture<QString> outcome,
                               int from, int to, LineReader reader, quint64 generation) -> QCoro::Task<void> {
            QString failure;
            try {
                auto running = self->runPreHighlight(from, to, std::move(reader), generation);
                co_await running;
            } catch (const std::exception& error) {
                failure = ErrorText::of(error);
                // An empty string stands for success, so an error without a message needs a text
                // of its own.
                if (failure.isEmpty())
                    failure = QStringLiteral("pre-highlighting failed");
            }
            // The token is tested first, since self may be gone by now. The comparison stops a
            // replaced job that finishes late from clearing its successor.
            if (alive && self->m_preHighlightJob && *self->m_preHighlightJob == outcome) {
                self->m_preHighlightJob.reset();
                self->m_preHighlightGeneration.reset();
            }
            // Settling needs no member, so waiters are answered even when the highlighter was
            // destroyed during the job.
            outcome.settle(failure);
        }(this, m_lifetime.token(), job, first, last, std::move(lineText), m_cacheGeneration.current()));
    }
    if (!m_preHighlightJob) // it ended while it started
        co_return;
    // A local copy is awaited because the finishing job resets the member. After the wait only
    // local values are used.
    const SharedFuture<QString> job = *m_preHighlightJob;
    auto waiting = job.wait();
    const std::optional<QString> failure = co_await waiting;
    if (failure && !failure->isEmpty())
        throw std::runtime_error(failure->toStdString());
}

QCoro::Task<void> SyntaxHighlighter::runPreHighlight(int first, int last, LineReader lineText, quint64 generation)
{
    // Trimming comes first, so the check below already sees which entries are left and requests
    // those that were dropped.
    pruneCachesForViewport(first, last);
    QHash<int, QString> uncached;
    QHash<int, GrammarLineState> startStates;
    for (int line = first; line <= last; ++line) {
        const QString text = lineText(line);
        const GrammarLineState start = lineStartState(line);
        if (!hasGrammarEntry(line, text, start)) {
            uncached.insert(line, text);
            if (start != grammarLineOpen)
                startStates.insert(line, start);
        }
    }
    // Small batches are highlighted right here, which saves the copying and the trip to another
    // thread.
    if (uncached.size() >= backgroundLineThreshold) {
        BackgroundHighlightData data{m_langId,          uncached,     startStates, m_language, m_extraLanguages,
                                     m_resolvedTheme, m_textStyle};
        // The token has to be taken before suspending; afterwards this object may no longer exist.
        const LifetimeGuard::Token alive = m_lifetime.token();
        QFuture<BackgroundHighlightResult> future = m_backgroundRunner(std::move(data));
        const BackgroundHighlightResult result = co_await future;
        // The lifetime is tested before the generation because the generation is a member. A
        // changed generation means the result may describe old text or styles, so all of it is
        // dropped.
        if (!alive || !m_cacheGeneration.isCurrent(generation))
            co_return;
        for (auto it = result.cbegin(); it != result.cend(); ++it) {
            std::optional<HighlightSpan> span;
            if (*it)
                span = spanFromData(**it);
            // The entry records the text and state that were sent to the worker, which
            // hasGrammarEntry later compares with the line as it then stands.
            m_grammarLineCache.insert(it.key(), HighlightedLine{uncached.value(it.key()), span, generation,
                                                                startStates.value(it.key(), grammarLineOpen)});
        }
        pruneCachesForViewport(first, last);
        co_return;
    }
    for (auto it = uncached.cbegin(); it != uncached.cend(); ++it) {
        if (!m_cacheGeneration.isCurrent(generation))
            break;
        // Lines left out of startStates begin in the open state, as in the worker.
        const GrammarLineState start = startStates.value(it.key(), grammarLineOpen);
        m_grammarLineCache.insert(it.key(),
                                  HighlightedLine{*it, highlightLine(*it, start), m_cacheGeneration.current(), start});
    }
}
