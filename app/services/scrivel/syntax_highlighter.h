#pragma once
// The editor's line highlighter. Three layers colour a line, in order of
// precedence: the grammar (each line from the state the lines above leave,
// scopes coloured through the theme); then semantic tokens of the language server and the Dart fallback,
// both only on text the grammar left plain.
//
// Every result is cached per line and per line text. Entries carry the cache
// generation they were made in; every change that can alter a line's look
// bumps the generation, so stale entries are recognised by comparison, never
// searched for. Lines of the visible range that are not cached yet are
// highlighted ahead of painting, 50 or more of them on a background worker
// whose result is applied only if the generation did not move meanwhile.
//
// With the document's lines bound, the state each line starts in (inside a
// block comment or a multi-line string) is worked out from the top as far as
// a line is asked for and kept per line; an edit re-reads from the edited
// line only while the states come out different from before. Unbound, every
// line is read as if it began a text.

#include "infra/async/lifetime_guard.h"
#include "services/lsp/lsp_semantic_tokens.h"
#include "services/scrivel/editor_text_style.h"
#include "services/scrivel/grammar/grammar_line_states.h"
#include "services/scrivel/grammar/highlight_grammar.h"
#include "services/scrivel/highlight_span.h"
#include "infra/async/shared_future.h"
#include "infra/async/generation.h"

#include <QCoro/QCoroTask>

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextOption>

#include <functional>
#include <memory>
#include <optional>
#include <set>

class QTextLayout;

struct HighlightedLine {
    QString text;
    std::optional<HighlightSpan> span;
    quint64 generation = 0;
    GrammarLineState startState = grammarLineOpen;
};

struct SemanticWordSpan {
    int start = 0; // scalar columns, end exclusive
    int end = 0;
    QString text;
    EditorTextStyle style;
    bool operator==(const SemanticWordSpan&) const = default;
};

// A span tree as it crosses to and from the background worker.
struct HighlightSpanData {
    QString text;
    std::optional<EditorTextStyle> style;
    QList<HighlightSpanData> children;
};

struct BackgroundHighlightData {
    QString langId;
    QHash<int, QString> lines;
    QHash<int, GrammarLineState> startStates; // lines not in it start open
    HighlightGrammar language;
    QList<HighlightGrammar> extraLanguages;
    EditorTheme resolvedTheme;
    std::optional<EditorTextStyle> textStyle;
};

using BackgroundHighlightResult = QHash<int, std::optional<HighlightSpanData>>;

class SyntaxHighlighter {
public:
    using LineReader = std::function<QString(int line)>;
    using BackgroundRunner = std::function<QFuture<BackgroundHighlightResult>(BackgroundHighlightData)>;

    static constexpr int maxHighlightedLineLength = 2048; // UTF-16 units
    static constexpr int backgroundLineThreshold = 50;
    static constexpr int pruneKeepMargin = 500;
    static constexpr int maxLineCacheEntries = 6000;
    static constexpr int maxTextCacheEntries = 8000;

    SyntaxHighlighter(std::optional<EditorTextStyle> textStyle, EditorTheme editorTheme,
                      QList<HighlightGrammar> extraLanguages, HighlightGrammar language,
                      std::optional<QString> languageId);
    ~SyntaxHighlighter();
    SyntaxHighlighter(const SyntaxHighlighter&) = delete;
    SyntaxHighlighter& operator=(const SyntaxHighlighter&) = delete;

    void dispose();
    // The document's lines, for the state each line starts in.
    void setDocumentLines(LineReader lineText) { m_documentLines = std::move(lineText); }
    // The state the line starts in (open when no document is bound).
    GrammarLineState lineStartState(int line);
    // The line being typed in reads `text` now: true when the state it
    // leaves moved, so the lines after it look different.
    bool noteTypedLine(int line, const QString& text);
    // The bound document's lines line..line+removed became line..line+added
    // (every change of its text is told here, edits below carry only the
    // spans' side of it).
    void noteLinesChanged(int line, int removed, int added) { m_lineStates.applyEdit(line, removed, added); }
    const GrammarLineStates& lineStates() const { return m_lineStates; }

    std::optional<HighlightSpan> getLineSpan(int line, const QString& text);
    // A laid-out paragraph of the line at the width (unbounded when none).
    std::unique_ptr<QTextLayout> buildHighlightedParagraph(int line, const QString& text,
                                                           const QTextOption& paragraphStyle,
                                                           const QString& fontFamily, std::optional<double> width,
                                                           double fontSize);

    void applyDocumentEdit(int line, int startColumn, int oldEndColumn, const QString& insertedText,
                           const QString& removedText);
    void invalidateLines(const std::set<int>& lines);
    // Forgets every highlighted line; the states of the lines too unless
    // they are kept up to date through noteLinesChanged.
    void invalidateAll(bool keepLineStates = false);
    void setAnalyzerRichHighlightingEnabled(bool enabled);
    void clearSemanticHighlighting();
    void updateSemanticTokens(const QList<LspSemanticToken>& tokens, const LineReader& lineText, int lineCount);
    // Highlights the uncached lines of first..last (inclusive) ahead of
    // painting. Callers need not wait; a call while a job of the same
    // generation runs waits for that job.
    QCoro::Task<void> preHighlightLines(int first, int last, LineReader lineText);

    quint64 version() const { return m_version; }

    // The worker that highlights many lines off the UI thread; tests install
    // one they complete themselves.
    void setBackgroundRunner(BackgroundRunner runner) { m_backgroundRunner = std::move(runner); }
    static BackgroundHighlightResult highlightLinesInBackground(const BackgroundHighlightData& data);

    // What the caches hold, for tests.
    int grammarCacheSize() const { return int(m_grammarLineCache.size()); }
    int lineCacheSize() const { return int(m_lineCache.size()); }
    int textCacheSize() const { return int(m_spanCacheByText.size()); }
    int semanticLineCount() const { return int(m_semanticSpans.size()); }
    QList<SemanticWordSpan> semanticSpans(int line) const { return m_semanticSpans.value(line); }
    bool hasGrammarEntry(int line, const QString& text, GrammarLineState start = grammarLineOpen) const;
    // The highlight of one line by the grammar alone, with the length limit.
    std::optional<HighlightSpan> highlightLine(const QString& text) const;
    std::optional<HighlightSpan> highlightLine(const QString& text, GrammarLineState start) const;

private:
    struct Segment {
        std::optional<EditorTextStyle> style;
        QString text;
    };

    bool isDart() const;
    EditorTextStyle baseStyle() const;
    std::optional<HighlightSpan> renderTokens(const QString& text, const QList<GrammarToken>& tokens) const;
    std::optional<HighlightSpan> applyDartSyntaxFallback(const QString& text,
                                                         const std::optional<HighlightSpan>& grammar) const;
    std::optional<HighlightSpan> mergeGrammarAndSemantic(const QString& text,
                                                         const std::optional<HighlightSpan>& grammar,
                                                         const QList<SemanticWordSpan>& semantic) const;
    void flattenGrammarSpan(const HighlightSpan& span, const std::optional<EditorTextStyle>& inherited,
                            QList<Segment>& out) const;
    std::optional<EditorTextStyle> styleAtPosition(const QList<Segment>& segments, int position) const;
    void addGrammarSegments(QList<HighlightSpan>& out, const QList<Segment>& segments, int from, int to,
                            const QString& text) const;
    bool hasMeaningfulGrammarStyle(const std::optional<EditorTextStyle>& style) const;
    bool isStringOrCommentStyle(const std::optional<EditorTextStyle>& style) const;
    std::optional<EditorTextStyle> resolveSemanticStyle(const std::optional<QString>& typeName) const;
    void pruneCachesForViewport(int first, int last);
    QCoro::Task<void> runPreHighlight(int first, int last, LineReader lineText, quint64 generation);
    HighlightSpan spanFromData(const HighlightSpanData& data) const;

    std::optional<EditorTextStyle> m_textStyle;
    EditorTheme m_editorTheme;
    QList<HighlightGrammar> m_extraLanguages;
    HighlightGrammar m_language;
    std::optional<QString> m_languageId;

    QString m_langId;
    GrammarEngine m_highlight;
    EditorTheme m_resolvedTheme;
    // The resolved theme's style of each grammar scope, none when it has none.
    std::optional<EditorTextStyle> m_scopeStyles[grammarScopeCount];
    QHash<QString, QStringList> m_semanticMapping;

    LineReader m_documentLines;
    GrammarLineStates m_lineStates;
    QHash<int, HighlightedLine> m_grammarLineCache;
    QHash<int, HighlightedLine> m_lineCache;
    QHash<int, QList<SemanticWordSpan>> m_semanticSpans;
    QHash<QString, std::optional<HighlightSpan>> m_spanCacheByText; // lines that start open

    Generation m_cacheGeneration;
    quint64 m_version = 0;
    std::optional<SharedFuture<QString>> m_preHighlightJob; // settles with the failure text, empty on success
    std::optional<quint64> m_preHighlightGeneration;
    bool m_semanticSpansIgnored = false;
    bool m_analyzerRichHighlighting = false;

    BackgroundRunner m_backgroundRunner;
    // Jobs still running when the highlighter goes check this before touching it.
    LifetimeGuard m_lifetime;
};
