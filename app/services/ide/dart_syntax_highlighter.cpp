/*
 * Turns a read-only snippet into styled spans: the path picks a grammar, the engine tokenizes the
 * code line by line, and each token's scope is looked up among the palette's colours. The engine
 * and the style cache share one process-wide object and one mutex. Highlighting holds that mutex
 * while it registers the languages and parses, and building each span takes it again, so the parse
 * must end and release it first. Empty code, an unrecognised extension or a standard exception
 * gives one plain span with the whole text.
 */
#include "services/ide/dart_syntax_highlighter.h"

#include "services/scrivel/grammar/highlight_grammar.h"
#include "services/ide/code_editor_theme_palette.h"
#include "services/ide/editor_font_helper.h"

#include <QHash>
#include <QMutex>

#include <stdexcept>

namespace {

// The mutex guards the other three members; code that touches them has to hold it.
struct ReadOnlyEngine {
    QMutex mutex;
    bool initialized = false;
    GrammarEngine engine;
    QHash<size_t, EditorTextStyle> tokenStyleCache;
};

// Built on the first call; C++ makes that initialization happen once even if several threads
// arrive together.
ReadOnlyEngine& shared()
{
    static ReadOnlyEngine s;
    return s;
}

// The parse of a snippet: its lines tokenized one by one, each from the state
// the line before left, tokens as scoped nodes, the text between them (line
// feeds included) as plain nodes.
QList<DartSyntaxHighlighter::Node> parse(const GrammarEngine& engine, const QString& grammar, const QString& code)
{
    QList<DartSyntaxHighlighter::Node> nodes;
    QString plain;
    auto flushPlain = [&] {
        if (!plain.isEmpty())
            nodes.append({std::nullopt, plain, {}});
        plain.clear();
    };
    qsizetype lineStart = 0;
    GrammarLineState state = grammarLineOpen;
    QList<GrammarToken> tokens;
    // The "<=" gives text that ends in a line feed its last, empty line: for "a\n" (size 2) the
    // passes start at 0 and 2, then lineStart is 3 and the loop ends.
    while (lineStart <= code.size()) {
        qsizetype lineEnd = code.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = code.size();
        const QStringView line = QStringView(code).mid(lineStart, lineEnd - lineStart);
        int position = 0;
        tokens.clear();
        state = engine.highlightLine(grammar, line, state, &tokens);
        for (const auto& token : tokens) {
            // The gap before a token is flushed first, so the nodes stay in source order. This
            // relies on tokens sorted by start that do not overlap.
            plain += line.mid(position, token.start - position);
            flushPlain();
            nodes.append({grammarScopeName(token.scope), line.mid(token.start, token.length).toString(), {}});
            position = token.start + token.length;
        }
        plain += line.mid(position);
        // The line feed goes back only where the source had one, so the node texts joined together
        // equal the code. It stays in the plain buffer and merges with the next line's leading
        // gap.
        if (lineEnd < code.size())
            plain += QLatin1Char('\n');
        lineStart = lineEnd + 1;
    }
    flushPlain();
    return nodes;
}

} // namespace

std::optional<QString> DartSyntaxHighlighter::languageForPath(const QString& path)
{
    QString lower = path.toLower();
    lower.replace(QLatin1Char('\\'), QLatin1Char('/'));
    auto endsWithAny = [&lower](std::initializer_list<const char*> suffixes) {
        for (const char* suffix : suffixes)
            if (lower.endsWith(QLatin1String(suffix)))
                return true;
        return false;
    };
    if (endsWithAny({".dart"}))
        return QStringLiteral("dart");
    if (endsWithAny({".tsx", ".jsx"}))
        return QStringLiteral("javascript");
    if (endsWithAny({".ts", ".mts", ".cts"}))
        return QStringLiteral("typescript");
    if (endsWithAny({".js", ".mjs", ".cjs"}))
        return QStringLiteral("javascript");
    if (endsWithAny({".css"}))
        return QStringLiteral("css");
    if (endsWithAny({".html", ".htm"}))
        return QStringLiteral("xml");
    if (endsWithAny({".json"}))
        return QStringLiteral("json");
    if (endsWithAny({".yaml", ".yml"}))
        return QStringLiteral("yaml");
    return std::nullopt;
}

HighlightSpan DartSyntaxHighlighter::highlight(const QString& code, const QString& path,
                                               const CodeEditorThemePalette& palette, double fontSize)
{
    EditorTextStyle codeStyle = palette.codeStyle();
    codeStyle.fontSize = fontSize;
    const HighlightSpan fallback{code, codeStyle, {}};
    if (code.isEmpty())
        return fallback;
    try {
        const std::optional<QString> grammar = languageForPath(path);
        if (!grammar)
            return fallback;
        QList<Node> nodes;
        {
            // This block ends before the spans are built: tokenStyle locks the same mutex, which
            // is not recursive, and would deadlock inside it.
            ReadOnlyEngine& s = shared();
            QMutexLocker lock(&s.mutex);
            if (!s.initialized) {
                for (const auto& language : {HighlightGrammar::dart(), HighlightGrammar::javascript(),
                                             HighlightGrammar::typescript(), HighlightGrammar::css(),
                                             HighlightGrammar::xml(), HighlightGrammar::json(),
                                             HighlightGrammar::yaml()})
                    s.engine.registerLanguage(language.name(), language);
                // Set after the last registration, so a call that threw halfway leaves the flag
                // false and the next one registers them all again.
                s.initialized = true;
            }
            nodes = parse(s.engine, *grammar, code);
        }
        HighlightSpan parent{QString(), codeStyle, {}};
        for (const auto& node : nodes)
            parent.children.append(spanFromNode(node, palette, fontSize));
        return parent;
    } catch (const std::exception&) {
        return fallback;
    }
}

QList<HighlightSpan> DartSyntaxHighlighter::spanFromNode(const Node& node, const CodeEditorThemePalette& palette,
                                                         double fontSize, const std::optional<QString>& inheritedClass)
{
    const QString scope = node.scope ? *node.scope : inheritedClass.value_or(QStringLiteral("root"));
    // A node without text is a container: its children are flattened into one list and take its
    // scope unless they have their own. When a node has text, its children are not visited.
    if (!node.text) {
        QList<HighlightSpan> spans;
        for (const auto& child : node.children)
            spans.append(spanFromNode(child, palette, fontSize, scope));
        return spans;
    }
    std::optional<quint32> color;
    std::optional<quint32> rootColor;
    for (const auto& [key, value] : palette.syntaxColors()) {
        if (key == scope)
            color = value;
        if (key == QLatin1String("root"))
            rootColor = value;
    }
    // The colour falls back in steps: the scope's own, then the palette's "root" entry, then the
    // plain foreground.
    return {HighlightSpan{*node.text, tokenStyle(color.value_or(rootColor.value_or(palette.foreground)), palette,
                                                 fontSize),
                          {}}};
}

EditorTextStyle DartSyntaxHighlighter::tokenStyle(quint32 color, const CodeEditorThemePalette& palette,
                                                  double fontSize)
{
    // The first argument is the hash seed. A change of theme, size or colour gives another key, so
    // older entries need no clearing.
    const size_t key = qHashMulti(0, int(palette.id), fontSize, color);
    ReadOnlyEngine& s = shared();
    QMutexLocker lock(&s.mutex);
    const auto found = s.tokenStyleCache.constFind(key);
    if (found != s.tokenStyleCache.constEnd())
        return *found;
    EditorTextStyle style;
    style.fontFamily = EditorFontHelper::family();
    style.fontSize = fontSize;
    style.height = CodeEditorThemePalette::lineHeight;
    style.color = color;
    s.tokenStyleCache.insert(key, style);
    return style;
}

int DartSyntaxHighlighter::cachedStyleCount()
{
    ReadOnlyEngine& s = shared();
    QMutexLocker lock(&s.mutex);
    return int(s.tokenStyleCache.size());
}
