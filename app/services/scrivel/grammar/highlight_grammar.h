#pragma once
// The highlighting grammars and the engine that runs them. Each grammar is a
// hand-written lexer that reads one line at a time from the state the line
// before left (a block comment or a multi-line string still open) and gives
// the state it leaves for the next. The state is one small number, so a
// caller can keep it per line and re-read after an edit only the lines whose
// start state moved.
//
// Tokens name the scopes the editor themes key on ("keyword",
// "title.class", ...). Offsets are UTF-16 positions in the line; tokens are
// sorted, never overlap and never cover a line feed.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>

enum class GrammarLanguage : std::uint8_t { none, dart, typescript, javascript, xml, css, json, yaml };

enum class GrammarScope : std::uint8_t {
    keyword,
    builtIn,
    type,
    literal,
    number,
    string,
    regexp,
    subst,
    comment,
    doctag,
    meta,
    titleClass,
    titleFunction,
    attr,
    attribute,
    name,
    variableLanguage,
    symbol,
    bullet,
    selectorTag,
    selectorId,
    selectorClass,
    selectorPseudo,
};
inline constexpr int grammarScopeCount = int(GrammarScope::selectorPseudo) + 1;

// The theme key of a scope.
QString grammarScopeName(GrammarScope scope);

struct GrammarToken {
    int start = 0;
    int length = 0;
    GrammarScope scope = GrammarScope::keyword;
    bool operator==(const GrammarToken&) const = default;
};

// A grammar as the editor passes it around. `none` is the empty grammar: its
// text stays plain.
struct HighlightGrammar {
    GrammarLanguage language = GrammarLanguage::none;

    QString name() const;
    bool operator==(const HighlightGrammar&) const = default;

    static HighlightGrammar dart() { return {GrammarLanguage::dart}; }
    static HighlightGrammar typescript() { return {GrammarLanguage::typescript}; }
    static HighlightGrammar javascript() { return {GrammarLanguage::javascript}; }
    static HighlightGrammar xml() { return {GrammarLanguage::xml}; }
    static HighlightGrammar css() { return {GrammarLanguage::css}; }
    static HighlightGrammar json() { return {GrammarLanguage::json}; }
    static HighlightGrammar yaml() { return {GrammarLanguage::yaml}; }
    static HighlightGrammar plain() { return {GrammarLanguage::none}; }
};

// What a line leaves open for the next one. grammarLineOpen means nothing
// runs on; the other values are each grammar's own.
using GrammarLineState = std::uint8_t;
inline constexpr GrammarLineState grammarLineOpen = 0;
inline constexpr GrammarLineState cLikeInBlockComment = 1;
inline constexpr GrammarLineState cLikeInTemplate = 2;     // a `template` literal
inline constexpr GrammarLineState cLikeInTripleSingle = 3; // a Dart ''' string
inline constexpr GrammarLineState cLikeInTripleDouble = 4; // a Dart """ string
inline constexpr GrammarLineState cssInComment = 1;
inline constexpr GrammarLineState xmlInComment = 1;

// The tokens of one line in the language, read as the first line of a text.
QList<GrammarToken> tokenizeLine(GrammarLanguage language, QStringView line);
// The tokens of one line read from the state the line before left, appended
// to `out`; returns the state this line leaves. Without `out` only the
// state is worked out, which skips the word look-ups.
GrammarLineState tokenizeLine(GrammarLanguage language, QStringView line, GrammarLineState start,
                              QList<GrammarToken>* out);

namespace grammar_detail {
GrammarLineState lexCLike(GrammarLanguage language, QStringView line, GrammarLineState start,
                          QList<GrammarToken>* out);
GrammarLineState lexXml(QStringView line, GrammarLineState start, QList<GrammarToken>* out);
GrammarLineState lexCss(QStringView line, GrammarLineState start, QList<GrammarToken>* out);
void lexJson(QStringView line, QList<GrammarToken>* out);
void lexYaml(QStringView line, QList<GrammarToken>* out);
} // namespace grammar_detail

// An engine instance: grammars registered under keys, highlighted by key.
class GrammarEngine {
public:
    void registerLanguage(const QString& key, HighlightGrammar grammar);
    bool hasLanguage(const QString& key) const { return m_languages.contains(key); }
    // Throws std::invalid_argument for a key nothing was registered under.
    QList<GrammarToken> highlightLine(const QString& key, QStringView line) const;
    // The line read from the state the line before left; returns the state
    // it leaves (see tokenizeLine).
    GrammarLineState highlightLine(const QString& key, QStringView line, GrammarLineState start,
                                   QList<GrammarToken>* out) const;

private:
    QHash<QString, HighlightGrammar> m_languages;
};
