/*
 * Routes one line of text to the lexer of its language and turns enum values into the names used
 * outside. GrammarEngine looks a key up in its hash and passes the line to the free tokenizeLine,
 * which picks the lexer. The overloads without a start state begin from grammarLineOpen and
 * collect into a fresh list. The state one call returns is the start of the next line, so a text
 * is read from top to bottom.
 */
#include "services/scrivel/grammar/highlight_grammar.h"

#include <stdexcept>

QString grammarScopeName(GrammarScope scope)
{
    // The enum value is the index, so this list keeps the exact order of GrammarScope: titleClass
    // is 11 and reads "title.class". A scope added in the middle of the enum needs its name at the
    // same place here, or the names after it shift.
    static const QString names[grammarScopeCount] = {
        QStringLiteral("keyword"),        QStringLiteral("built_in"),       QStringLiteral("type"),
        QStringLiteral("literal"),        QStringLiteral("number"),         QStringLiteral("string"),
        QStringLiteral("regexp"),         QStringLiteral("subst"),          QStringLiteral("comment"),
        QStringLiteral("doctag"),         QStringLiteral("meta"),           QStringLiteral("title.class"),
        QStringLiteral("title.function"), QStringLiteral("attr"),           QStringLiteral("attribute"),
        QStringLiteral("name"),           QStringLiteral("variable.language"), QStringLiteral("symbol"),
        QStringLiteral("bullet"),         QStringLiteral("selector-tag"),   QStringLiteral("selector-id"),
        QStringLiteral("selector-class"), QStringLiteral("selector-pseudo"),
    };
    return names[int(scope)];
}

QString HighlightGrammar::name() const
{
    switch (language) {
    case GrammarLanguage::dart: return QStringLiteral("dart");
    case GrammarLanguage::typescript: return QStringLiteral("typescript");
    case GrammarLanguage::javascript: return QStringLiteral("javascript");
    case GrammarLanguage::xml: return QStringLiteral("xml");
    case GrammarLanguage::css: return QStringLiteral("css");
    case GrammarLanguage::json: return QStringLiteral("json");
    case GrammarLanguage::yaml: return QStringLiteral("yaml");
    case GrammarLanguage::none: break;
    }
    return QStringLiteral("plaintext");
}

QList<GrammarToken> tokenizeLine(GrammarLanguage language, QStringView line)
{
    QList<GrammarToken> out;
    tokenizeLine(language, line, grammarLineOpen, &out);
    return out;
}

GrammarLineState tokenizeLine(GrammarLanguage language, QStringView line, GrammarLineState start,
                              QList<GrammarToken>* out)
{
    // An empty line passes on what the line before left open.
    if (line.isEmpty())
        return start;
    // The state numbers are shared between languages (1 is an open comment in C-like, XML and CSS
    // text alike), so `start` has to come from a line of the same language.
    switch (language) {
    case GrammarLanguage::dart:
    case GrammarLanguage::typescript:
    case GrammarLanguage::javascript: return grammar_detail::lexCLike(language, line, start, out);
    case GrammarLanguage::xml: return grammar_detail::lexXml(line, start, out);
    case GrammarLanguage::css: return grammar_detail::lexCss(line, start, out);
    // The JSON and YAML lexers take no state: whatever `start` was, their lines end in
    // grammarLineOpen below.
    case GrammarLanguage::json: grammar_detail::lexJson(line, out); break;
    case GrammarLanguage::yaml: grammar_detail::lexYaml(line, out); break;
    case GrammarLanguage::none: break;
    }
    return grammarLineOpen;
}

void GrammarEngine::registerLanguage(const QString& key, HighlightGrammar grammar)
{
    // Inserting under a key already in use replaces its grammar.
    m_languages.insert(key, grammar);
}

QList<GrammarToken> GrammarEngine::highlightLine(const QString& key, QStringView line) const
{
    QList<GrammarToken> out;
    highlightLine(key, line, grammarLineOpen, &out);
    return out;
}

GrammarLineState GrammarEngine::highlightLine(const QString& key, QStringView line, GrammarLineState start,
                                              QList<GrammarToken>* out) const
{
    // The look-up comes before the line is read, so an unknown key throws even for an empty line.
    const auto found = m_languages.constFind(key);
    if (found == m_languages.constEnd())
        throw std::invalid_argument("no grammar registered under " + key.toStdString());
    return tokenizeLine(found->language, line, start, out);
}
