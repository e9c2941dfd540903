#pragma once
// The highlighting grammars and the engine that runs them. Each grammar is a
// hand-written lexer that reads one line alone, with no state carried from
// the line before: a comment or string left open runs to the end of its line.
// That keeps re-highlighting after an edit to the edited lines.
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

// The tokens of one line in the language.
QList<GrammarToken> tokenizeLine(GrammarLanguage language, QStringView line);

namespace grammar_detail {
void lexCLike(GrammarLanguage language, QStringView line, QList<GrammarToken>& out);
void lexXml(QStringView line, QList<GrammarToken>& out);
void lexCss(QStringView line, QList<GrammarToken>& out);
void lexJson(QStringView line, QList<GrammarToken>& out);
void lexYaml(QStringView line, QList<GrammarToken>& out);
} // namespace grammar_detail

// An engine instance: grammars registered under keys, highlighted by key.
class GrammarEngine {
public:
    void registerLanguage(const QString& key, HighlightGrammar grammar);
    bool hasLanguage(const QString& key) const { return m_languages.contains(key); }
    // Throws std::invalid_argument for a key nothing was registered under.
    QList<GrammarToken> highlightLine(const QString& key, QStringView line) const;

private:
    QHash<QString, HighlightGrammar> m_languages;
};
