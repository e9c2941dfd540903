/*
 * Checks the structure of a style sheet in two passes and returns the faults sorted by position.
 * Tokenizer turns the whole text into tokens and reports unclosed strings, comments and url()
 * bodies; Parser then walks the tokens by recursive descent and reports brackets, colons and
 * semicolons that are missing or misplaced. Both append to one message list, so the message limit
 * counts for the two together, and both place messages through one line index. Whether a property
 * or value exists is not checked. After a fault, parsing resumes at a nearby token unless a limit
 * has stopped it.
 */
#include "kernels/source_scan/css_syntax_checker.h"

#include "kernels/source_scan/source_line_index.h"

#include <QSet>
#include <QString>

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A url token includes its closing ")", while a function token ends at its "(" and leaves the ")"
// as a separate token. The parser therefore opens a bracket for function and none for url. A
// number covers its unit or percent sign as well.
enum class Tok {
    ident,
    function,
    atKeyword,
    hash,
    string,
    url,
    delim,
    number,
    whitespace,
    cdo,
    cdc,
    colon,
    semicolon,
    comma,
    leftBracket,
    rightBracket,
    leftParen,
    rightParen,
    leftBrace,
    rightBrace,
    end,
};

struct Token {
    Tok type = Tok::end;
    // Offset in UTF-16 units of the token's first character, counting the "@", "#" or quote;
    // messages are placed by it.
    qsizetype start = 0;
    QString name; // ident, function, at-keyword (without "@"), delim character
};

bool isNewline(char16_t c) { return c == u'\n' || c == u'\r' || c == u'\f'; }
bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || isNewline(c); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isHexDigit(char16_t c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
// Every unit from 0x80 up counts, so both halves of a surrogate pair pass and a name with an emoji
// stays one token.
bool isNameStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80; }
bool isNameChar(char16_t c) { return isNameStart(c) || isDigit(c) || c == u'-'; }
// Tab, line feed, form feed and carriage return are left out: they are spaces, which consumeUrl
// handles before it tests for these.
bool isNonPrintable(char16_t c) { return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F; }

// The tokenizer of the CSS syntax rules, reporting the faults a browser
// recovers from silently.
class Tokenizer {
public:
    Tokenizer(QStringView text, QList<SourceSyntaxMessage>& messages, const SourceLineIndex& lines)
        : m_text(text), m_messages(messages), m_lines(lines)
    {
    }

    // The list ends with one Tok::end, even for empty text, and Parser relies on that token to
    // stop. The loop terminates because next() moves m_pos forward for every other kind of token.
    std::vector<Token> run()
    {
        std::vector<Token> tokens;
        while (true) {
            Token token = next();
            tokens.push_back(token);
            if (token.type == Tok::end)
                break;
        }
        return tokens;
    }

private:
    // Reads 0 past the end, so looking two or three units ahead needs no bounds check. A NUL in
    // the text reads the same, so code that must tell the two apart asks atEnd.
    char16_t at(qsizetype i) const { return i < m_text.size() ? m_text[i].unicode() : char16_t(0); }
    bool atEnd(qsizetype i) const { return i >= m_text.size(); }

    void report(qsizetype offset, const QString& message)
    {
        // Past the limit messages are dropped but scanning goes on, as the parser still needs the
        // full token list.
        if (m_messages.size() >= sourceSyntaxMessageLimit)
            return;
        auto [line, column] = m_lines.at(offset);
        m_messages.append({SourceSyntaxSeverity::error, line, column, message});
    }

    // A backslash before a line break or at the very end starts no escape, so it ends a name and
    // makes an unquoted url() invalid. Strings handle these two cases themselves.
    bool validEscape(qsizetype i) const { return at(i) == u'\\' && !atEnd(i + 1) && !isNewline(at(i + 1)); }
    // A leading hyphen needs a name start, a second hyphen or an escape behind it: "-a" and "--"
    // pass, "-5" and a lone "-" do not.
    bool startsIdent(qsizetype i) const
    {
        if (at(i) == u'-') {
            return (!atEnd(i + 1) && (isNameStart(at(i + 1)) || at(i + 1) == u'-')) || validEscape(i + 1);
        }
        return (!atEnd(i) && isNameStart(at(i))) || validEscape(i);
    }
    // Up to three units decide: "+.5" starts a number, while "+a" and ".a" do not and leave the
    // sign or dot to become a delim.
    bool startsNumber(qsizetype i) const
    {
        char16_t c = at(i);
        if (c == u'+' || c == u'-') {
            return isDigit(at(i + 1)) || (at(i + 1) == u'.' && isDigit(at(i + 2)));
        }
        if (c == u'.')
            return isDigit(at(i + 1));
        return isDigit(c);
    }

    // Expects m_pos on the backslash. Up to six hex digits form the escape, and one space after
    // them belongs to it, so `\41 b` is one name and not two. Any other character is taken alone.
    void consumeEscape()
    {
        ++m_pos; // the backslash
        if (atEnd(m_pos))
            return;
        if (isHexDigit(at(m_pos))) {
            for (int n = 0; n < 6 && isHexDigit(at(m_pos)); ++n)
                ++m_pos;
            if (isSpace(at(m_pos)) && !atEnd(m_pos))
                ++m_pos;
        } else {
            ++m_pos;
        }
    }

    // Returns the name as written, with escapes undecoded: `a\:b` comes back as those four
    // characters. It does not check that the first character may begin a name; callers test that
    // beforehand.
    QString consumeName()
    {
        const qsizetype start = m_pos;
        while (!atEnd(m_pos)) {
            if (isNameChar(at(m_pos)))
                ++m_pos;
            else if (validEscape(m_pos))
                consumeEscape();
            else
                break;
        }
        return m_text.sliced(start, m_pos - start).toString();
    }

    // For "12.5e3px" the steps take 12, .5, e3 and px in turn. A dot without a digit behind it is
    // left for the next token. An "e" is an exponent only when digits follow, so in "2em" the
    // whole "em" is read as the unit.
    void consumeNumberTail()
    {
        if (at(m_pos) == u'+' || at(m_pos) == u'-')
            ++m_pos;
        while (isDigit(at(m_pos)))
            ++m_pos;
        if (at(m_pos) == u'.' && isDigit(at(m_pos + 1))) {
            ++m_pos;
            while (isDigit(at(m_pos)))
                ++m_pos;
        }
        if ((at(m_pos) == u'e' || at(m_pos) == u'E')
            && (isDigit(at(m_pos + 1)) || ((at(m_pos + 1) == u'+' || at(m_pos + 1) == u'-') && isDigit(at(m_pos + 2))))) {
            m_pos += 2;
            while (isDigit(at(m_pos)))
                ++m_pos;
        }
        if (startsIdent(m_pos))
            consumeName();
        else if (at(m_pos) == u'%')
            ++m_pos;
    }

    // `start` is the offset of the opening quote, so an unclosed string is reported where it
    // opens. The caller makes a string token on every exit, so a broken string still counts as a
    // value and the parser adds no warning about a missing one.
    void consumeString(char16_t quote, qsizetype start)
    {
        ++m_pos;
        while (true) {
            if (atEnd(m_pos)) {
                report(start, QStringLiteral("Unclosed string: missing %1 before the end of the file").arg(QChar(quote)));
                return;
            }
            char16_t c = at(m_pos);
            if (c == quote) {
                ++m_pos;
                return;
            }
            if (isNewline(c)) {
                report(start, QStringLiteral("Unclosed string: missing %1 before the line break").arg(QChar(quote)));
                return; // the line break is not part of the bad string
            }
            if (c == u'\\') {
                if (atEnd(m_pos + 1)) {
                    ++m_pos;
                } else if (isNewline(at(m_pos + 1))) {
                    m_pos += 2; // an escaped line break continues the string
                } else {
                    consumeEscape();
                }
                continue;
            }
            ++m_pos;
        }
    }

    // After "url(" with an unquoted body.
    void consumeUrl(qsizetype start)
    {
        while (isSpace(at(m_pos)) && !atEnd(m_pos))
            ++m_pos;
        while (true) {
            if (atEnd(m_pos)) {
                report(start, QStringLiteral("Unclosed url(: missing ) before the end of the file"));
                return;
            }
            char16_t c = at(m_pos);
            if (c == u')') {
                ++m_pos;
                return;
            }
            // Space inside the body is accepted only before the ")" or the end of the text, which
            // the loop head then handles. In `url(a b)` the "b" after the space leads to the error
            // path.
            if (isSpace(c)) {
                while (isSpace(at(m_pos)) && !atEnd(m_pos))
                    ++m_pos;
                if (at(m_pos) == u')' || atEnd(m_pos))
                    continue;
                break;
            }
            if (c == u'"' || c == u'\'' || c == u'(' || isNonPrintable(c))
                break;
            if (c == u'\\') {
                if (!validEscape(m_pos))
                    break;
                consumeEscape();
                continue;
            }
            ++m_pos;
        }
        report(start, QStringLiteral("Invalid url(): quote the address or escape its spaces and brackets"));
        // Skips the rest of the bad body so that its characters do not become tokens and cause
        // further messages. An escaped ")" does not end the skip.
        while (!atEnd(m_pos) && at(m_pos) != u')') {
            if (validEscape(m_pos))
                consumeEscape();
            else
                ++m_pos;
        }
        if (!atEnd(m_pos))
            ++m_pos;
    }

    Token identLike(qsizetype start)
    {
        QString name = consumeName();
        if (at(m_pos) == u'(') {
            ++m_pos;
            if (name.compare(u"url", Qt::CaseInsensitive) == 0) {
                // Looks past the spaces without consuming them. A quoted address, as in `url(
                // "a.png" )`, is an ordinary function with a string token inside. An unquoted one
                // needs consumeUrl, since a ":" or ";" in it would otherwise become a token of its
                // own.
                qsizetype look = m_pos;
                while (isSpace(at(look)) && !atEnd(look))
                    ++look;
                if (at(look) != u'"' && at(look) != u'\'') {
                    consumeUrl(start);
                    return {Tok::url, start, name};
                }
            }
            return {Tok::function, start, name};
        }
        return {Tok::ident, start, name};
    }

    Token next()
    {
        // Comments are dropped.
        while (at(m_pos) == u'/' && at(m_pos + 1) == u'*') {
            const qsizetype start = m_pos;
            qsizetype close = m_text.indexOf(u"*/", m_pos + 2);
            if (close < 0) {
                report(start, QStringLiteral("Unclosed comment: missing */ before the end of the file"));
                // Ends the comment loop, so the next token is Tok::end.
                m_pos = m_text.size();
            } else {
                m_pos = close + 2;
            }
        }
        const qsizetype start = m_pos;
        if (atEnd(m_pos))
            return {Tok::end, start, {}};
        const char16_t c = at(m_pos);
        if (isSpace(c)) {
            while (!atEnd(m_pos) && isSpace(at(m_pos)))
                ++m_pos;
            return {Tok::whitespace, start, {}};
        }
        if (c == u'"' || c == u'\'') {
            consumeString(c, start);
            return {Tok::string, start, {}};
        }
        if (isDigit(c) || ((c == u'+' || c == u'.') && startsNumber(m_pos))) {
            consumeNumberTail();
            return {Tok::number, start, {}};
        }
        // "-" can begin three things, tried in this order: a number, "-->" and a name. "-->" has
        // to come before the name test, because "--" passes startsIdent and would be read as a
        // name followed by ">".
        if (c == u'-') {
            if (startsNumber(m_pos)) {
                consumeNumberTail();
                return {Tok::number, start, {}};
            }
            if (at(m_pos + 1) == u'-' && at(m_pos + 2) == u'>') {
                m_pos += 3;
                return {Tok::cdc, start, {}};
            }
            if (startsIdent(m_pos))
                return identLike(start);
        }
        if (startsIdent(m_pos))
            return identLike(start);
        if (c == u'@' && startsIdent(m_pos + 1)) {
            ++m_pos;
            return {Tok::atKeyword, start, consumeName()};
        }
        // A hash may begin with a digit, as in `#123`, so the test is for name characters and not
        // startsIdent. A "#" without such a follower becomes a delim.
        if (c == u'#' && (isNameChar(at(m_pos + 1)) || validEscape(m_pos + 1)) && !atEnd(m_pos + 1)) {
            ++m_pos;
            consumeName();
            return {Tok::hash, start, {}};
        }
        if (c == u'<' && m_text.sliced(m_pos).startsWith(u"<!--")) {
            m_pos += 4;
            return {Tok::cdo, start, {}};
        }
        // What remains is a single character. Only a delim keeps it in `name`, from where
        // describe() quotes it.
        ++m_pos;
        switch (c) {
        case u'(':
            return {Tok::leftParen, start, {}};
        case u')':
            return {Tok::rightParen, start, {}};
        case u'[':
            return {Tok::leftBracket, start, {}};
        case u']':
            return {Tok::rightBracket, start, {}};
        case u'{':
            return {Tok::leftBrace, start, {}};
        case u'}':
            return {Tok::rightBrace, start, {}};
        case u',':
            return {Tok::comma, start, {}};
        case u':':
            return {Tok::colon, start, {}};
        case u';':
            return {Tok::semicolon, start, {}};
        default:
            return {Tok::delim, start, QString(QChar(c))};
        }
    }

    QStringView m_text;
    QList<SourceSyntaxMessage>& m_messages;
    const SourceLineIndex& m_lines;
    qsizetype m_pos = 0;
};

// At-rules whose block holds rules, and those whose block holds declarations;
// any other at-rule's block is only checked for balanced brackets.
bool holdsRules(const QString& name)
{
    // Looked up with the result of bareAtName, so entries must be lower case and without a vendor
    // prefix.
    static const QSet<QString> names{u"media"_s,     u"supports"_s, u"layer"_s,          u"container"_s,
                                     u"document"_s,  u"scope"_s,    u"starting-style"_s, u"keyframes"_s};
    return names.contains(name);
}

bool holdsDeclarations(const QString& name)
{
    static const QSet<QString> names{u"font-face"_s,     u"page"_s,           u"property"_s,
                                     u"counter-style"_s, u"font-palette-values"_s, u"viewport"_s};
    return names.contains(name);
}

// Lower-cases the name and cuts a vendor prefix: in "-webkit-keyframes" the second hyphen is at
// index 7, so mid(8) gives "keyframes". A name without a leading hyphen, such as "font-face", is
// kept whole.
QString bareAtName(const QString& name)
{
    QString lower = name.toLower();
    if (lower.startsWith(u'-')) {
        qsizetype dash = lower.indexOf(u'-', 1);
        if (dash > 0)
            return lower.mid(dash + 1);
    }
    return lower;
}

QString describe(const Token& token)
{
    switch (token.type) {
    case Tok::rightBrace:
        return QStringLiteral("'}'");
    case Tok::rightParen:
        return QStringLiteral("')'");
    case Tok::rightBracket:
        return QStringLiteral("']'");
    case Tok::semicolon:
        return QStringLiteral("';'");
    case Tok::delim:
        return u"'"_s + token.name + u"'"_s;
    default:
        return QStringLiteral("this token");
    }
}

// The structure pass over the tokens.
class Parser {
public:
    Parser(std::vector<Token> tokens, QList<SourceSyntaxMessage>& messages, const SourceLineIndex& lines)
        : m_tokens(std::move(tokens)), m_messages(messages), m_lines(lines)
    {
    }

    // Stray closers are skipped one at a time, so the rule after them is still checked. Whatever
    // is not listed here starts a style rule, even a lone ";", which qualifiedRule then reports.
    void stylesheet()
    {
        while (!m_stopped) {
            const Token& token = current();
            switch (token.type) {
            case Tok::end:
                return;
            case Tok::whitespace:
            case Tok::cdo:
            case Tok::cdc:
                ++m_index;
                break;
            case Tok::atKeyword:
                atRule(false, 0);
                break;
            case Tok::rightBrace:
            case Tok::rightParen:
            case Tok::rightBracket:
                report(token.start, u"Unexpected "_s + describe(token));
                ++m_index;
                break;
            default:
                qualifiedRule(false, 0);
                break;
            }
        }
    }

private:
    // There is no bounds check: m_index never passes the final Tok::end, because it is advanced
    // only once the current token is known to be of another kind. New code that advances it must
    // keep to this.
    const Token& current() const { return m_tokens[m_index]; }

    void report(qsizetype offset, const QString& message, SourceSyntaxSeverity severity = SourceSyntaxSeverity::error)
    {
        // The list already holds the tokenizer's messages. Once it is full, the new message is
        // dropped and m_stopped makes the rule and block loops return. componentValue and
        // skipDeclaration do not test the flag; they run on to their own stopping token.
        if (m_messages.size() >= sourceSyntaxMessageLimit) {
            m_stopped = true;
            return;
        }
        auto [line, column] = m_lines.at(offset);
        m_messages.append({severity, line, column, message});
    }

    // Rules and blocks call one another recursively, so this limit bounds the call stack. Reaching
    // it ends the whole parse and not just the current rule.
    bool tooDeep(qsizetype offset, int depth)
    {
        if (depth < CssSyntaxChecker::maxBlockDepth)
            return false;
        report(offset, QStringLiteral("Blocks nest too deeply (more than %1 levels)").arg(CssSyntaxChecker::maxBlockDepth));
        m_stopped = true;
        return true;
    }

    // One component value: a token, or a bracket block with everything up to
    // its closer. A closer of another kind inside the block is reported.
    void componentValue()
    {
        const Token& first = current();
        Tok closer;
        switch (first.type) {
        case Tok::leftParen:
        case Tok::function:
            closer = Tok::rightParen;
            break;
        case Tok::leftBracket:
            closer = Tok::rightBracket;
            break;
        case Tok::leftBrace:
            closer = Tok::rightBrace;
            break;
        default:
            ++m_index;
            return;
        }
        // Open brackets are kept in a vector instead of by recursion, so deeply nested parentheses
        // use no call stack. The last entry is the innermost bracket, and `start` is where it is
        // reported if it stays open.
        struct Open {
            Tok closer;
            qsizetype start;
        };
        std::vector<Open> open{{closer, first.start}};
        ++m_index;
        while (!open.empty()) {
            const Token& token = current();
            switch (token.type) {
            case Tok::end:
                for (auto it = open.rbegin(); it != open.rend(); ++it) {
                    const QChar missing = it->closer == Tok::rightParen ? u')' : it->closer == Tok::rightBracket ? u']' : u'}';
                    report(it->start, QStringLiteral("Unclosed bracket: missing %1 before the end of the file").arg(missing));
                }
                return;
            case Tok::leftParen:
            case Tok::function:
                open.push_back({Tok::rightParen, token.start});
                break;
            case Tok::leftBracket:
                open.push_back({Tok::rightBracket, token.start});
                break;
            case Tok::leftBrace:
                open.push_back({Tok::rightBrace, token.start});
                break;
            case Tok::semicolon:
            case Tok::rightBrace:
                // Inside brackets only, a ";" or "}" ends the declaration or
                // block around them: the brackets were never closed.
                if (std::none_of(open.cbegin(), open.cend(), [](const Open& o) { return o.closer == Tok::rightBrace; })) {
                    // For `width: calc(1px;` the stack holds one ")", so `calc(` is reported and
                    // the ";" stays current. The caller then ends the declaration there, and the
                    // next one is read normally.
                    for (auto it = open.rbegin(); it != open.rend(); ++it) {
                        const QChar missing = it->closer == Tok::rightParen ? u')' : u']';
                        report(it->start, QStringLiteral("Unclosed bracket: missing %1").arg(missing));
                    }
                    return;
                }
                // Some "{" is open at this point, so a ";" is plain content, as in `--x: { a: b;
                // }`, while a "}" goes on to the closer test.
                if (token.type == Tok::semicolon)
                    break;
                [[fallthrough]];
            case Tok::rightParen:
            case Tok::rightBracket:
                // In `(])` the "]" is reported and passed over, and the "(" stays open until the
                // ")" pops it.
                if (token.type == open.back().closer)
                    open.pop_back();
                else
                    report(token.start, u"Unexpected "_s + describe(token));
                break;
            default:
                break;
            }
            ++m_index;
        }
    }

    void skipWhitespace()
    {
        while (current().type == Tok::whitespace)
            ++m_index;
    }

    // Skips to the end of a broken declaration: past the next ";" or up to the
    // "}" that closes the block.
    void skipDeclaration()
    {
        while (true) {
            Tok type = current().type;
            if (type == Tok::end || type == Tok::rightBrace)
                return;
            if (type == Tok::semicolon) {
                ++m_index;
                return;
            }
            // Takes a bracket block whole, so a ";" inside a {} value does not end the skip early.
            componentValue();
        }
    }

    // Whether a "{" comes before the next ";" or "}" at this level (the
    // tokens from here form a nested rule's selector).
    bool blockAhead() const
    {
        // Counts "(", "[" and function openings together, as only the level matters here and not
        // the kind. The scan leaves m_index alone. `a:hover {` gives true; `color: red;` gives
        // false at the ";".
        int parens = 0;
        for (size_t i = m_index; i < m_tokens.size(); ++i) {
            switch (m_tokens[i].type) {
            case Tok::leftParen:
            case Tok::function:
            case Tok::leftBracket:
                ++parens;
                break;
            case Tok::rightParen:
            case Tok::rightBracket:
                // A stray closer must not take the count below zero, or the later tests for level
                // 0 would miss the "{" or ";".
                if (parens > 0)
                    --parens;
                break;
            case Tok::leftBrace:
                return parens == 0;
            case Tok::semicolon:
            case Tok::rightBrace:
                if (parens == 0)
                    return false;
                break;
            case Tok::end:
                return false;
            default:
                break;
            }
        }
        return false;
    }

    // `nested` settles who owns a "}" met before the rule's ";" or "{". Inside a block it closes
    // that block, so it stays current for block() to read; at the top level it closes nothing, so
    // it is reported and skipped. `depth` is the level of the enclosing block, 0 at the top.
    void atRule(bool nested, int depth)
    {
        const Token at = current();
        // Used only to choose how the body is read; messages show the name as written.
        const QString name = bareAtName(at.name);
        ++m_index;
        while (!m_stopped) {
            const Token& token = current();
            switch (token.type) {
            case Tok::semicolon:
                ++m_index;
                return;
            case Tok::end:
                report(at.start, u"Expected ';' or '{' after @"_s + at.name);
                return;
            case Tok::rightBrace:
                if (nested) {
                    report(at.start, u"Expected ';' after @"_s + at.name);
                    return;
                }
                report(token.start, u"Unexpected "_s + describe(token));
                ++m_index;
                break;
            case Tok::leftBrace:
                if (tooDeep(token.start, depth + 1))
                    return;
                if (holdsRules(name)) {
                    block(depth + 1, false);
                } else if (holdsDeclarations(name)) {
                    block(depth + 1, true);
                } else {
                    componentValue();
                }
                return;
            default:
                componentValue();
                break;
            }
        }
    }

    // Passes over the selector value by value until its "{". A ";" ends the rule at once, so `a; b
    // { }` gives one message and "b" begins a new rule. In a block, a "}" is left current so that
    // the enclosing block still closes properly.
    void qualifiedRule(bool nested, int depth)
    {
        const qsizetype start = current().start;
        while (!m_stopped) {
            const Token& token = current();
            switch (token.type) {
            case Tok::end:
                report(start, QStringLiteral("Expected '{' after the selector"));
                return;
            case Tok::leftBrace:
                if (tooDeep(token.start, depth + 1))
                    return;
                block(depth + 1, true);
                return;
            case Tok::semicolon:
                report(token.start, QStringLiteral("Expected '{' but found ';'"));
                ++m_index;
                return;
            case Tok::rightBrace:
                if (nested) {
                    report(start, QStringLiteral("Expected '{' after the selector"));
                    return;
                }
                report(token.start, u"Unexpected "_s + describe(token));
                ++m_index;
                return;
            default:
                componentValue();
                break;
            }
        }
    }

    // Closes a block opened by the current "{"; false when the text ended first.
    bool closeBlock(qsizetype openStart)
    {
        if (current().type == Tok::rightBrace) {
            ++m_index;
            return true;
        }
        report(openStart, QStringLiteral("Unclosed block: missing } before the end of the file"));
        return false;
    }

    // A block of rules (an at-rule like @media), or of declarations and
    // nested rules (a style rule, @font-face): up to its "}".
    void block(int depth, bool declarations)
    {
        // Expects the "{" as the current token. `depth` is this block's own level; the rules
        // inside receive it and test depth + 1 before opening theirs.
        const qsizetype openStart = current().start;
        ++m_index;
        while (!m_stopped) {
            const Token& token = current();
            switch (token.type) {
            case Tok::end:
            case Tok::rightBrace:
                // Tok::end stays current, so when the text stops in `a { b {` the inner block
                // reports its "{" and the outer one then reports its own.
                closeBlock(openStart);
                return;
            case Tok::whitespace:
            case Tok::semicolon:
                ++m_index;
                break;
            case Tok::atKeyword:
                atRule(true, depth);
                break;
            default:
                // An identifier can begin a property or a selector, so declarationOrRule decides.
                // Other tokens, such as "." or "&", can only begin a nested rule. `*zoom: 1;` has
                // no "{" ahead, so the "*" is reported and reading resumes after the ";".
                if (!declarations)
                    qualifiedRule(true, depth);
                else if (token.type == Tok::ident)
                    declarationOrRule(depth);
                else if (blockAhead())
                    qualifiedRule(true, depth);
                else {
                    report(token.start, u"Expected a declaration but found "_s + describe(token));
                    skipDeclaration();
                }
                break;
            }
        }
    }

    void declarationOrRule(int depth)
    {
        const Token name = current();
        // The value of a custom property may itself be a {} block. For `--x: {a: b}` blockAhead
        // would return true and the declaration would be taken for a rule, so names with "--" skip
        // that test.
        const bool custom = name.name.startsWith(u"--");
        if (!custom && blockAhead()) {
            qualifiedRule(true, depth);
            return;
        }
        ++m_index;
        skipWhitespace();
        if (current().type != Tok::colon) {
            report(name.start, u"Expected ':' after the property name "_s + name.name);
            skipDeclaration();
            return;
        }
        ++m_index;
        bool hasValue = false;
        while (!m_stopped) {
            Tok type = current().type;
            // The "}" is left for block() to close on, which is why the last declaration needs no
            // ";".
            if (type == Tok::end || type == Tok::rightBrace)
                break;
            if (type == Tok::semicolon) {
                ++m_index;
                break;
            }
            // White space alone is no value: `color: ;` reaches the warning below, while `--x: ;`
            // is accepted because a custom property may be empty.
            if (type != Tok::whitespace)
                hasValue = true;
            componentValue();
        }
        if (!hasValue && !custom)
            report(name.start, u"Expected a value for the property "_s + name.name, SourceSyntaxSeverity::warning);
    }

    std::vector<Token> m_tokens;
    size_t m_index = 0;
    QList<SourceSyntaxMessage>& m_messages;
    const SourceLineIndex& m_lines;
    // Set by report() at the message limit and by tooDeep(). It is never cleared, so a Parser
    // serves a single run.
    bool m_stopped = false;
};

} // namespace

QList<SourceSyntaxMessage> CssSyntaxChecker::check(QStringView text)
{
    QList<SourceSyntaxMessage> messages;
    const SourceLineIndex lines(text);
    // The tokenizer has to finish before the parser is built, as Parser takes over the complete
    // token list. Both hold references to `messages` and `lines`, which must therefore outlive
    // them.
    Tokenizer tokenizer(text, messages, lines);
    std::vector<Token> tokens = tokenizer.run();
    Parser parser(std::move(tokens), messages, lines);
    parser.stylesheet();
    // The list is not in text order yet: the tokenizer's messages come first, and the parser
    // reports inner unclosed brackets before outer ones. The stable sort keeps a tokenizer message
    // ahead of a parser message at the same position.
    std::stable_sort(messages.begin(), messages.end(), [](const SourceSyntaxMessage& a, const SourceSyntaxMessage& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return messages;
}
