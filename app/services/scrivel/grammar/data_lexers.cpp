// JSON and YAML.

#include "services/scrivel/grammar/lexer_support.h"

namespace grammar_detail {

// Reads one line with no state from the line before. Strings are taken whole first, so a "//", a
// digit or a word inside one does not reach the branches below.
void lexJson(QStringView line, QList<GrammarToken>* out)
{
    const int n = int(line.size());
    int i = 0;
    while (i < n) {
        const QChar c = line[i];
        if (c == u'"') {
            const int end = scanQuoted(line, i, c);
            const int after = skipSpaces(line, end);
            // A quoted string followed by a colon is a key: in "a" : 1, counted with its quotes,
            // end is 3, after is 4 and the token becomes an attr.
            const bool key = after < n && line[after] == u':';
            addToken(out, i, end, key ? GrammarScope::attr : GrammarScope::string);
            i = end;
            continue;
        }
        // A minus joins the token but is not passed to scanNumber, which starts at the digit; one
        // with no digit after it is stepped over.
        if (isDigit(c) || (c == u'-' && i + 1 < n && isDigit(line[i + 1]))) {
            const int end = scanNumber(line, c == u'-' ? i + 1 : i);
            addToken(out, i, end, GrammarScope::number);
            i = end;
            continue;
        }
        if (c.isLetter()) {
            const int end = scanIdent(line, i);
            const QStringView word = line.mid(i, end - i);
            if (word == u"true" || word == u"false" || word == u"null")
                addToken(out, i, end, GrammarScope::literal);
            i = end;
            continue;
        }
        if (c == u'/' && i + 1 < n && line[i + 1] == u'/') { // JSON with comments
            addToken(out, i, n, GrammarScope::comment);
            return;
        }
        ++i;
    }
}

namespace {

bool isYamlLiteral(QStringView word)
{
    static const WordSet words = makeWords({u"true", u"false", u"null", u"yes", u"no", u"on", u"off", u"True",
                                            u"False", u"Null", u"TRUE", u"FALSE", u"NULL", u"~"});
    return words.count(u16(word)) > 0;
}

bool isYamlNumber(QStringView word)
{
    int i = 0;
    const int n = int(word.size());
    if (n == 0)
        return false;
    if (word[0] == u'-' || word[0] == u'+')
        ++i;
    if (i >= n || !(isDigit(word[i]) || word[i] == u'.'))
        return false;
    // The number must fill the whole word. The second test steps over a leading dot: for ".5" it
    // scans from 1 and has to reach 2.
    return scanNumber(word, i) == n || (word[i] == u'.' && n > i + 1 && scanNumber(word, i + 1) == n);
}

// A plain scalar value from `i` to the end of the line or a comment.
void lexYamlValue(QStringView line, int i, QList<GrammarToken>* out)
{
    const int n = int(line.size());
    i = skipSpaces(line, i);
    while (i < n) {
        const QChar c = line[i];
        // A "#" inside a word, as in "a#b", is text; a comment needs a space before it or the
        // start of the line.
        if (c == u'#' && (i == 0 || isSpace(line[i - 1]))) {
            addToken(out, i, n, GrammarScope::comment);
            return;
        }
        if (c == u'"' || c == u'\'') {
            const int end = scanQuoted(line, i, c, c == u'"');
            addToken(out, i, end, GrammarScope::string);
            i = end;
            continue;
        }
        if (c == u'&' || c == u'*' || c == u'!') {
            int end = i + 1;
            while (end < n && !isSpace(line[end]))
                ++end;
            addToken(out, i, end, GrammarScope::type);
            i = end;
            continue;
        }
        if (c == u'|' || c == u'>') {
            ++i;
            continue;
        }
        if (c == u'[' || c == u']' || c == u'{' || c == u'}' || c == u',' || isSpace(c)) {
            ++i;
            continue;
        }
        // A word up to a space, a comma or a bracket.
        int end = i;
        // The characters this loop stops at were stepped over above, so end is at least i + 1 and
        // the outer loop moves on. In "[1, true]" the words are 1 and true.
        while (end < n && !isSpace(line[end]) && line[end] != u',' && line[end] != u']' && line[end] != u'}')
            ++end;
        const QStringView word = line.mid(i, end - i);
        if (isYamlLiteral(word))
            addToken(out, i, end, GrammarScope::literal);
        else if (isYamlNumber(word))
            addToken(out, i, end, GrammarScope::number);
        i = end;
    }
}

} // namespace

void lexYaml(QStringView line, QList<GrammarToken>* out)
{
    const int n = int(line.size());
    int i = skipSpaces(line, 0);
    if (i >= n)
        return;
    if (line[i] == u'#') {
        addToken(out, i, n, GrammarScope::comment);
        return;
    }
    if (i == 0 && (line.startsWith(u"---") || line.startsWith(u"..."))) {
        addToken(out, 0, 3, GrammarScope::meta);
        lexYamlValue(line, 3, out);
        return;
    }
    // Sequence bullets, possibly nested ("- - a").
    while (i < n && line[i] == u'-' && (i + 1 == n || isSpace(line[i + 1]))) {
        addToken(out, i, i + 1, GrammarScope::bullet);
        i = skipSpaces(line, i + 1);
    }
    // The key search runs from after the bullets, so "- a: 1" still finds the key a.
    if (i >= n)
        return;
    // A key: a quoted or plain word ending at ": " or ":" at the end.
    int keyEnd = -1;
    if (line[i] == u'"' || line[i] == u'\'') {
        const int end = scanQuoted(line, i, line[i], line[i] == u'"');
        const int colon = skipSpaces(line, end);
        if (colon < n && line[colon] == u':' && (colon + 1 == n || isSpace(line[colon + 1])))
            keyEnd = end;
    } else if (line[i] != u'{' && line[i] != u'[') {
        for (int j = i; j < n; ++j) {
            // Without this stop, "a # b: c" would make a key out of a comment.
            if (line[j] == u'#' && j > i && isSpace(line[j - 1]))
                break;
            // The colon must end the line or have a space after it, so "12:30" is no key; the
            // first that fits wins.
            if (line[j] == u':' && (j + 1 == n || isSpace(line[j + 1]))) {
                keyEnd = j;
                break;
            }
        }
    }
    if (keyEnd > i) {
        int end = keyEnd;
        while (end > i && isSpace(line[end - 1]))
            --end;
        addToken(out, i, end, GrammarScope::attr);
        // The search starts at keyEnd because a quoted key may hold a colon itself: for "a:b": 1,
        // counted with its quotes, keyEnd and colon are both 5. For a plain key keyEnd is already
        // the colon, and the loop above has cut the spaces before it from the token.
        const int colon = line.indexOf(u':', keyEnd);
        lexYamlValue(line, colon + 1, out);
        return;
    }
    lexYamlValue(line, i, out);
}

} // namespace grammar_detail
