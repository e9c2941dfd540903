// Dart, TypeScript and JavaScript: one scanner with per-language word lists.

#include "services/scrivel/grammar/lexer_support.h"

namespace grammar_detail {

namespace {

// The word lists of one language. lexCLike asks keywords first, then literals, languageVariables
// and builtIns, so a word in two of them takes the earlier scope. The introducer lists are
// consulted for words already found in keywords, so a word added to them must stand in keywords
// too or it has no effect.
struct Words {
    WordSet keywords;
    WordSet literals;
    WordSet builtIns;
    WordSet languageVariables;
    WordSet classIntroducers; // the next name is a type being declared
    WordSet functionIntroducers;
};

const Words& dartWords()
{
    static const Words words{
        makeWords({u"abstract", u"as", u"assert", u"async", u"await", u"base", u"break", u"case", u"catch",
                   u"class", u"const", u"continue", u"covariant", u"default", u"deferred", u"do", u"dynamic",
                   u"else", u"enum", u"export", u"extends", u"extension", u"external", u"factory", u"final",
                   u"finally", u"for", u"Function", u"get", u"hide", u"if", u"implements", u"import", u"in",
                   u"interface", u"is", u"late", u"library", u"mixin", u"new", u"on", u"operator", u"part",
                   u"required", u"rethrow", u"return", u"sealed", u"set", u"show", u"static", u"switch",
                   u"sync", u"throw", u"try", u"typedef", u"var", u"when", u"while", u"with", u"yield"}),
        makeWords({u"true", u"false", u"null"}),
        makeWords({u"void", u"int", u"double", u"num", u"bool", u"String", u"List", u"Map", u"Set", u"Iterable",
                   u"Future", u"Stream", u"Object", u"Never", u"Null", u"print"}),
        makeWords({u"this", u"super"}),
        makeWords({u"class", u"enum", u"mixin", u"extends", u"implements", u"with", u"typedef", u"extension"}),
        makeWords({}),
    };
    return words;
}

const Words& scriptWords(bool typed)
{
    static const Words js{
        makeWords({u"as", u"async", u"await", u"break", u"case", u"catch", u"class", u"const", u"continue",
                   u"debugger", u"default", u"delete", u"do", u"else", u"export", u"extends", u"finally", u"for",
                   u"from", u"function", u"get", u"if", u"import", u"in", u"instanceof", u"let", u"new", u"of",
                   u"return", u"set", u"static", u"switch", u"throw", u"try", u"typeof", u"var", u"void",
                   u"while", u"with", u"yield"}),
        makeWords({u"true", u"false", u"null", u"undefined", u"NaN", u"Infinity"}),
        makeWords({u"console", u"window", u"document", u"require", u"module", u"exports", u"Promise", u"Array",
                   u"Object", u"String", u"Number", u"Boolean", u"Map", u"Set", u"JSON", u"Math", u"Date",
                   u"Error", u"RegExp", u"Symbol", u"parseInt", u"parseFloat", u"setTimeout", u"clearTimeout"}),
        makeWords({u"this", u"super", u"arguments"}),
        makeWords({u"class", u"extends", u"new"}),
        makeWords({u"function"}),
    };
    // Copied from js once, so a word added to js counts here as well. "module" ends up in both
    // keywords and builtIns: TypeScript colours it as a keyword since that list is asked first,
    // JavaScript as a built-in.
    static const Words ts = [] {
        Words words = js;
        for (const char16_t* word :
             {u"abstract", u"declare", u"enum", u"implements", u"interface", u"keyof", u"namespace", u"private",
              u"protected", u"public", u"readonly", u"type", u"satisfies", u"is", u"infer", u"override",
              u"unique", u"asserts", u"module"})
            words.keywords.insert(std::u16string_view(word));
        for (const char16_t* word : {u"any", u"unknown", u"never", u"string", u"number", u"boolean", u"bigint",
                                     u"object", u"symbol", u"Record", u"Partial", u"Readonly", u"Pick", u"Omit"})
            words.builtIns.insert(std::u16string_view(word));
        for (const char16_t* word : {u"interface", u"implements", u"enum", u"type", u"namespace"})
            words.classIntroducers.insert(std::u16string_view(word));
        return words;
    }();
    return typed ? ts : js;
}

// Whether a "/" at this point starts a regular expression rather than a
// division: after an operator, an opening bracket or at the start.
bool regexAllowedAfter(QStringView line, int index)
{
    int i = index - 1;
    while (i >= 0 && isSpace(line[i]))
        --i;
    if (i < 0)
        return true;
    const QChar c = line[i];
    if (isIdentPart(c))
        return false; // an identifier or number ends before it (keywords aside)
    // The character before the slash decides. In "x = /a/" it is "=", so a regular expression may
    // start; after ")" or "]", which are not listed, the slash divides. "}" is listed, so a slash
    // after a block may start one.
    return QStringView(u"(,=:[!&|?{};+-*%<>~^").contains(c);
}

// The end of a template literal from `i` (inside it): the position after
// its closing backtick, or -1 when it runs past the line.
int scanTemplateRest(QStringView line, int i)
{
    const int n = int(line.size());
    while (i < n) {
        const QChar c = line[i];
        // A backslash takes the next character with it, so an escaped backtick does not close. As
        // the last character it moves i to n + 1, which ends the loop with -1.
        if (c == u'\\') {
            i += 2;
            continue;
        }
        ++i;
        if (c == u'`')
            return i;
    }
    return -1;
}

// The end of a triple-quoted string from `i` (inside it): the position after
// its three closing quotes, or -1 when it runs past the line.
int scanTripleRest(QStringView line, int i, QChar quote)
{
    const QChar triple[3] = {quote, quote, quote};
    // The search may match at i itself, which is how an empty string closes: for six quotes in a
    // row i is 3, close is 3 and the result is 6.
    const qsizetype close = line.indexOf(QStringView(triple, 3), i);
    return close < 0 ? -1 : int(close) + 3;
}

// Where a line that starts inside a comment or string left open goes on:
// the position after that construct closes, or -1 when it covers the line.
int resumeOpenConstruct(QStringView line, GrammarLineState start, QList<GrammarToken>* out)
{
    int end = -1;
    GrammarScope scope = GrammarScope::string;
    switch (start) {
    case cLikeInBlockComment: {
        const qsizetype close = line.indexOf(u"*/");
        end = close < 0 ? -1 : int(close) + 2;
        scope = GrammarScope::comment;
        break;
    }
    case cLikeInTemplate: end = scanTemplateRest(line, 0); break;
    case cLikeInTripleSingle: end = scanTripleRest(line, 0, u'\''); break;
    case cLikeInTripleDouble: end = scanTripleRest(line, 0, u'"'); break;
    default: return 0;
    }
    addToken(out, 0, end < 0 ? int(line.size()) : end, scope);
    return end;
}

} // namespace

GrammarLineState lexCLike(GrammarLanguage language, QStringView line, GrammarLineState start,
                          QList<GrammarToken>* out)
{
    const bool dart = language == GrammarLanguage::dart;
    const Words& words = dart ? dartWords() : scriptWords(language == GrammarLanguage::typescript);
    const int n = int(line.size());
    // What the next plain name stands for. In "class A extends B", class sets className, A takes
    // titleClass and clears it, then extends sets it again for B.
    enum class Pending { none, className, functionName } pending = Pending::none;
    int i = resumeOpenConstruct(line, start, out);
    // The whole line lies inside the open construct, so the next line starts in the same state.
    if (i < 0)
        return start;
    while (i < n) {
        const QChar c = line[i];
        const char16_t u = c.unicode();
        if (isSpace(c)) {
            ++i;
            continue;
        }
        if (u == '/' && i + 1 < n && line[i + 1] == u'/') {
            addToken(out, i, n, GrammarScope::comment);
            return grammarLineOpen;
        }
        if (u == '/' && i + 1 < n && line[i + 1] == u'*') {
            const qsizetype close = line.indexOf(u"*/", i + 2);
            if (close < 0) {
                addToken(out, i, n, GrammarScope::comment);
                return cLikeInBlockComment;
            }
            const int end = int(close) + 2;
            addToken(out, i, end, GrammarScope::comment);
            i = end;
            continue;
        }
        if (u == '"' || u == '\'' || u == '`') {
            // Inside this branch start hides the parameter, which is done with by now. It marks
            // where the token begins, while i stays on the opening quote for the scans below.
            int start = i;
            bool raw = false;
            // The r is a prefix when it is a word of its own: in "r'a'" the token runs from 0 to
            // 4, but in "bar'a'" the letter before r makes it the end of a name, and the token
            // starts at the quote.
            if (dart && start > 0 && line[start - 1] == u'r' && (start < 2 || !isIdentPart(line[start - 2]))) {
                // r'...' is a raw string: the prefix belongs to it. The "r"
                // was not taken as a word (see below).
                raw = true;
                --start;
            }
            int end;
            if (i + 2 < n && line[i + 1] == c && line[i + 2] == c) {
                end = scanTripleRest(line, i + 3, c);
                if (end < 0 && dart && u != '`') {
                    // A Dart multi-line string runs on to the next line.
                    addToken(out, start, n, GrammarScope::string);
                    return u == '"' ? cLikeInTripleDouble : cLikeInTripleSingle;
                }
                if (end < 0)
                    end = n;
            } else if (u == '`' && !dart) {
                end = scanTemplateRest(line, i + 1);
                if (end < 0) {
                    // A template literal runs on to the next line.
                    addToken(out, start, n, GrammarScope::string);
                    return cLikeInTemplate;
                }
            } else {
                end = scanQuoted(line, i, c, !raw);
            }
            addToken(out, start, end, GrammarScope::string);
            i = end;
            pending = Pending::none;
            continue;
        }
        if (isDigit(c) || (u == '.' && i + 1 < n && isDigit(line[i + 1]))) {
            const int end = scanNumber(line, i);
            addToken(out, i, end, GrammarScope::number);
            i = end;
            continue;
        }
        if (u == '@' && i + 1 < n && isIdentStart(line[i + 1])) {
            int end = scanIdent(line, i + 1);
            // A dotted annotation is one token: "@a.b(c)" gives "@a.b". A dot with no name after
            // it is left out.
            while (end + 1 < n && line[end] == u'.' && isIdentStart(line[end + 1]))
                end = scanIdent(line, end + 1);
            addToken(out, i, end, GrammarScope::meta);
            i = end;
            continue;
        }
        // A slash that is not closed on this line is no regular expression: i has not moved, no
        // branch below takes it and the final ++i passes it as an operator.
        if (!dart && u == '/' && regexAllowedAfter(line, i)) {
            int j = i + 1;
            bool inClass = false;
            bool closed = false;
            while (j < n) {
                const QChar d = line[j];
                if (d == u'\\') {
                    j += 2;
                    continue;
                }
                // Inside a character class a slash is plain, so "/[/]/" closes at its last slash,
                // not at the one in the brackets.
                if (d == u'[')
                    inClass = true;
                else if (d == u']')
                    inClass = false;
                else if (d == u'/' && !inClass) {
                    closed = true;
                    ++j;
                    break;
                }
                ++j;
            }
            if (closed && j > i + 2) {
                while (j < n && line[j].isLetter())
                    ++j;
                addToken(out, i, j, GrammarScope::regexp);
                i = j;
                continue;
            }
        }
        if (isIdentStart(c)) {
            const int end = scanIdent(line, i);
            // A raw-string prefix is left to the string branch.
            if (dart && end == i + 1 && u == 'r' && end < n && (line[end] == u'\'' || line[end] == u'"')) {
                i = end;
                continue;
            }
            if (!out) { // only the state: words colour nothing that spans lines
                i = end;
                continue;
            }
            const std::u16string_view word = u16(line.mid(i, end - i));
            const bool memberAccess = i > 0 && line[i - 1] == u'.';
            if (!memberAccess && words.keywords.count(word)) {
                addToken(out, i, end, GrammarScope::keyword);
                // A keyword replaces whatever was pending: in "class extends B" the class has no
                // name, extends sets className again and B gets it.
                if (words.classIntroducers.count(word))
                    pending = Pending::className;
                else if (words.functionIntroducers.count(word))
                    pending = Pending::functionName;
                else
                    pending = Pending::none;
            } else if (!memberAccess && words.literals.count(word)) {
                addToken(out, i, end, GrammarScope::literal);
                pending = Pending::none;
            } else if (!memberAccess && words.languageVariables.count(word)) {
                addToken(out, i, end, GrammarScope::variableLanguage);
                pending = Pending::none;
            } else if (pending == Pending::className) {
                addToken(out, i, end, GrammarScope::titleClass);
                pending = Pending::none;
            } else if (pending == Pending::functionName) {
                addToken(out, i, end, GrammarScope::titleFunction);
                pending = Pending::none;
            } else if (!memberAccess && words.builtIns.count(word)) {
                addToken(out, i, end, GrammarScope::builtIn);
            }
            i = end;
            continue;
        }
        // These end the place where a name was expected. In "function (a)" the parenthesis clears
        // functionName, so a is not taken for the function's name; "*" is not among them, so
        // "function* f" still titles f.
        if (u == '{' || u == ';' || u == '(' || u == '=')
            pending = Pending::none;
        ++i;
    }
    // Whatever runs on to the next line has returned above, so nothing is open here.
    return grammarLineOpen;
}

} // namespace grammar_detail
