// XML/HTML and CSS.

#include "services/scrivel/grammar/lexer_support.h"

namespace grammar_detail {

namespace {

// The end of a CSS name (letters, digits, "_", "$" and "-") from `i`.
int scanCssName(QStringView line, int i)
{
    // Digits and "-" are taken in first place too, so callers test the first character where it
    // matters. With no name at `i` the result is `i` itself, which lexCss detects by comparing end
    // and start.
    while (i < int(line.size()) && (isIdentPart(line[i]) || line[i] == u'-'))
        ++i;
    return i;
}

bool isNameChar(QChar c)
{
    // ":" and "." keep prefixed and dotted names such as "xlink:href" in one token.
    return isIdentPart(c) || c == u'-' || c == u':' || c == u'.';
}

// Inside a tag from `i` (after its name): attributes, values, up to ">".
int lexTagBody(QStringView line, int i, QList<GrammarToken>* out)
{
    const int n = int(line.size());
    while (i < n) {
        const QChar c = line[i];
        // The position after ">" tells lexXml where plain text resumes; a tag still open at the
        // end of the line gives n, which ends its loop.
        if (c == u'>')
            return i + 1;
        if (c == u'"' || c == u'\'') {
            // Markup values have no backslash escapes, so the value "C:\" closes at its second
            // quote. Taking the value whole also keeps a ">" inside it from ending the tag.
            const int end = scanQuoted(line, i, c, false);
            addToken(out, i, end, GrammarScope::string);
            i = end;
            continue;
        }
        if (isIdentStart(c) || c == u'@' || c == u':') {
            int end = i + 1;
            while (end < n && isNameChar(line[end]))
                ++end;
            addToken(out, i, end, GrammarScope::attr);
            i = end;
            continue;
        }
        ++i;
    }
    return n;
}

} // namespace

// Walks the text between tags and leaves everything after a tag's name to lexTagBody, which gives
// back where to go on. Only an open comment is handed to the next line; an open tag is not part of
// the state and is recognised again from the look of the line.
GrammarLineState lexXml(QStringView line, GrammarLineState start, QList<GrammarToken>* out)
{
    const int n = int(line.size());
    int i = 0;
    if (start == xmlInComment) {
        const qsizetype close = line.indexOf(u"-->");
        if (close < 0) {
            addToken(out, 0, n, GrammarScope::comment);
            return xmlInComment;
        }
        // The three characters of "-->" still belong to the comment; the rest of the line is read
        // as usual.
        i = int(close) + 3;
        addToken(out, 0, i, GrammarScope::comment);
    } else {
        // A line that opens inside a tag begun on an earlier line ("  attr="x">")
        // is read as the rest of that tag when it starts with an attribute.
        const int first = skipSpaces(line, 0);
        // For `  href="x">`, first is 2 and end is 6, where "=" and a quote follow, so the tag
        // body is read from 2. The quote is required so that text like "a=b" is not taken for an
        // attribute.
        int end = first;
        while (end < n && isNameChar(line[end]))
            ++end;
        if (end > first && end < n && line[end] == u'=' && end + 1 < n && (line[end + 1] == u'"' || line[end + 1] == u'\''))
            i = lexTagBody(line, first, out);
    }
    while (i < n) {
        const QChar c = line[i];
        if (c == u'<') {
            // Tested before the "<!" case below, which would also match and end the comment at its
            // first ">". The search starts behind the opening four characters, so their dashes
            // cannot count as part of the close.
            if (line.mid(i).startsWith(u"<!--")) {
                const qsizetype close = line.indexOf(u"-->", i + 4);
                if (close < 0) {
                    addToken(out, i, n, GrammarScope::comment);
                    return xmlInComment;
                }
                const int end = int(close) + 3;
                addToken(out, i, end, GrammarScope::comment);
                i = end;
                continue;
            }
            if (i + 1 < n && (line[i + 1] == u'?' || line[i + 1] == u'!')) {
                // Declarations and processing instructions are coloured up to the first ">", or to
                // the end of the line without one; they leave no state behind.
                const qsizetype close = line.indexOf(u'>', i + 2);
                const int end = close < 0 ? n : int(close) + 1;
                addToken(out, i, end, GrammarScope::meta);
                i = end;
                continue;
            }
            // Stepping over "/" lets closing tags share this path: in "</div>" the name token
            // covers 2 to 5, and the brackets stay plain. A "<" with no name after it, as in "a <
            // b", is ordinary text.
            int j = i + 1;
            if (j < n && line[j] == u'/')
                ++j;
            if (j < n && isIdentStart(line[j])) {
                int end = j + 1;
                while (end < n && isNameChar(line[end]))
                    ++end;
                addToken(out, j, end, GrammarScope::name);
                i = lexTagBody(line, end, out);
                continue;
            }
            ++i;
            continue;
        }
        if (c == u'&') {
            int end = i + 1;
            while (end < n && (line[end].isLetterOrNumber() || line[end] == u'#'))
                ++end;
            // An entity needs at least one character between "&" and ";": "&amp;" gives one token
            // of length 5, while "&;" or a bare "&" falls through and is stepped over as text.
            if (end < n && line[end] == u';' && end > i + 1) {
                addToken(out, i, end + 1, GrammarScope::symbol);
                i = end + 1;
                continue;
            }
        }
        ++i;
    }
    return grammarLineOpen;
}

// Two flags steer the reading: outside a block words are selectors, inside one they are
// properties, and after a ":" there they are values. Neither flag outlives the line, so each line
// guesses its block anew; just the open comment is carried on. Comments, strings, braces, ";" and
// "@" words are tested first because they mean the same in each mode.
GrammarLineState lexCss(QStringView line, GrammarLineState start, QList<GrammarToken>* out)
{
    const int n = int(line.size());
    int i = 0;
    if (start == cssInComment) {
        const qsizetype close = line.indexOf(u"*/");
        if (close < 0) {
            addToken(out, 0, n, GrammarScope::comment);
            return cssInComment;
        }
        i = int(close) + 2;
        addToken(out, 0, i, GrammarScope::comment);
    }
    // Declarations ("color: red;") sit inside a block; a line is read as one
    // when its first word (after a comment that ends on it) is followed by
    // ":" and it does not open a block.
    bool inBlock = false;
    {
        // "color: red;" gives end 5 and a ":" there, so it starts in a block. "a:hover {" is ruled
        // out by its brace and "a::before" by the second colon.
        const int first = skipSpaces(line, i);
        int end = first;
        end = scanCssName(line, end);
        const int colon = skipSpaces(line, end);
        inBlock = end > first && colon < n && line[colon] == u':' && !line.contains(u'{')
                  && (colon + 1 >= n || line[colon + 1] != u':');
    }
    bool inValue = false;
    while (i < n) {
        const QChar c = line[i];
        if (c == u'/' && i + 1 < n && line[i + 1] == u'*') {
            const qsizetype close = line.indexOf(u"*/", i + 2);
            if (close < 0) {
                addToken(out, i, n, GrammarScope::comment);
                return cssInComment;
            }
            const int end = int(close) + 2;
            addToken(out, i, end, GrammarScope::comment);
            i = end;
            continue;
        }
        if (c == u'/' && i + 1 < n && line[i + 1] == u'/') { // scss and less
            addToken(out, i, n, GrammarScope::comment);
            return grammarLineOpen;
        }
        if (c == u'"' || c == u'\'') {
            // The string is consumed whole, so braces, semicolons or comment marks inside it do
            // not touch the flags.
            const int end = scanQuoted(line, i, c);
            addToken(out, i, end, GrammarScope::string);
            i = end;
            continue;
        }
        if (c == u'{') {
            inBlock = true;
            inValue = false;
            ++i;
            continue;
        }
        if (c == u'}') {
            inBlock = false;
            inValue = false;
            ++i;
            continue;
        }
        if (c == u';') {
            inValue = false;
            ++i;
            continue;
        }
        if (c == u'@') {
            int end = i + 1;
            end = scanCssName(line, end);
            addToken(out, i, end, GrammarScope::keyword);
            i = end;
            continue;
        }
        if (inBlock && inValue) {
            if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(line[i + 1]))
                || ((c == u'-' || c == u'+') && i + 1 < n && isDigit(line[i + 1]))) {
                // scanNumber expects a digit or dot, so a sign is stepped over but kept in the
                // token. It also takes the unit: "-1.5em" is one token of length 6. "%" is no
                // identifier character and is added by hand.
                int end = scanNumber(line, c == u'-' || c == u'+' ? i + 1 : i);
                if (end < n && line[end] == u'%')
                    ++end;
                addToken(out, i, end, GrammarScope::number);
                i = end;
                continue;
            }
            if (c == u'#') {
                // A hex colour counts as a number: "#1a2b3c" is one token of length 7.
                int end = i + 1;
                while (end < n && isIdentPart(line[end]))
                    ++end;
                addToken(out, i, end, GrammarScope::number);
                i = end;
                continue;
            }
            if (c == u'!') {
                int end = i + 1;
                while (end < n && line[end].isLetter())
                    ++end;
                addToken(out, i, end, GrammarScope::meta);
                i = end;
                continue;
            }
            if (isIdentStart(c) || c == u'-') {
                // Only a name directly followed by "(" is coloured, as in "calc(". Other words get
                // no token but are still skipped whole, so the digit in "span2" is not read as a
                // number. A "-" before a digit was already taken as a sign above.
                int end = i + 1;
                end = scanCssName(line, end);
                if (end < n && line[end] == u'(')
                    addToken(out, i, end, GrammarScope::builtIn);
                i = end;
                continue;
            }
            ++i;
            continue;
        }
        if (inBlock) {
            if (isIdentStart(c) || c == u'-') {
                int end = i + 1;
                end = scanCssName(line, end);
                // A nested rule ("a {" inside @media) names a selector.
                const int next = skipSpaces(line, end);
                const bool selector = next < n && line[next] == u'{';
                addToken(out, i, end, selector ? GrammarScope::selectorTag : GrammarScope::attribute);
                i = end;
                continue;
            }
            // The colon ends the property name; the value mode it starts lasts until ";" or a
            // brace.
            if (c == u':')
                inValue = true;
            ++i;
            continue;
        }
        // Selectors, and the numbers of at-rule conditions.
        if (isDigit(c)) {
            // In "@media (max-width: 600px)" this takes "600px" as one token, unit included.
            const int end = scanNumber(line, i);
            addToken(out, i, end, GrammarScope::number);
            i = end;
            continue;
        }
        if (c == u'.' || c == u'#' || c == u':') {
            int start = i;
            int end = i + 1;
            // A second colon joins the first, so "::before" is one token with both colons in it. A
            // mark with no name after it, like the colon in "(max-width: 600px)", gets no token.
            if (c == u':' && end < n && line[end] == u':')
                ++end;
            const int nameStart = end;
            end = scanCssName(line, end);
            if (end > nameStart) {
                const GrammarScope scope = c == u'.' ? GrammarScope::selectorClass
                                           : c == u'#' ? GrammarScope::selectorId
                                                       : GrammarScope::selectorPseudo;
                addToken(out, start, end, scope);
                i = end;
                continue;
            }
            ++i;
            continue;
        }
        if (isIdentStart(c) || c == u'*') {
            int end = i + 1;
            end = scanCssName(line, end);
            addToken(out, i, end, GrammarScope::selectorTag);
            i = end;
            continue;
        }
        if (c == u'[') {
            int end = i + 1;
            end = scanCssName(line, end);
            // The token leaves out the bracket. An operator and a quoted value after the name are
            // read by the next rounds of the loop; with no name the range is empty and addToken
            // drops it.
            addToken(out, i + 1, end, GrammarScope::attr);
            i = end;
            continue;
        }
        ++i;
    }
    return grammarLineOpen;
}

} // namespace grammar_detail
