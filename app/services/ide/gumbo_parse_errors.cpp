#include "services/ide/gumbo_parse_errors.h"

#include "kernels/source_scan/source_syntax_message.h"

#include <gumbo.h>

#include <QByteArray>

#include <cstdint>

using namespace Qt::Literals::StringLiterals;

namespace {

// The library's error kinds, in the order of its enumeration.
enum ErrorKind {
    utf8Invalid,
    utf8Truncated,
    utf8Null,
    numericCharRefNoDigits,
    numericCharRefWithoutSemicolon,
    numericCharRefInvalid,
    namedCharRefWithoutSemicolon,
    namedCharRefInvalid,
    tagStartsWithQuestion,
    tagEof,
    tagInvalid,
    closeTagEmpty,
    closeTagEof,
    closeTagInvalid,
    scriptEof,
    attrNameEof,
    attrNameInvalid,
    attrDoubleQuoteEof,
    attrSingleQuoteEof,
    attrUnquotedEof,
    attrUnquotedRightBracket,
    attrUnquotedEquals,
    attrAfterEof,
    attrAfterInvalid,
    duplicateAttr,
    solidusEof,
    solidusInvalid,
    dashesOrDoctype,
    commentEof,
    commentInvalid,
    commentBangAfterDoubleDash,
    commentDashAfterDoubleDash,
    commentSpaceAfterDoubleDash,
    commentEndBangEof,
    doctypeEof,
    doctypeInvalid,
    doctypeSpace,
    doctypeRightBracket,
    doctypeSpaceOrRightBracket,
    doctypeEnd,
    parser,
    unacknowledgedSelfClosingTag,
};

// The token kinds of a tree-construction error, in the library's order.
enum TokenKind { doctypeToken, startTagToken, endTagToken, commentToken, whitespaceToken, characterToken, nullToken, eofToken };

// The leading fields of the library's error record.
struct ErrorHead {
    int type;
    GumboSourcePosition position;
    const char* originalText;
    union {
        std::uint64_t codepoint;
        struct {
            int inputType;
            int inputTag;
            int parserState;
        } parser;
    } v;
};

QString tagName(int tag)
{
    if (tag < 0 || tag >= int(GUMBO_TAG_UNKNOWN))
        return QString();
    return QString::fromUtf8(gumbo_normalized_tagname(GumboTag(tag)));
}

QString treeMessage(const ErrorHead& error)
{
    const QString tag = tagName(error.v.parser.inputTag);
    switch (error.v.parser.inputType) {
    case doctypeToken:
        return u"Unexpected DOCTYPE"_s;
    case startTagToken:
        if (error.v.parser.parserState == 0)
            return u"Expected <!DOCTYPE html> before the first tag"_s;
        return tag.isEmpty() ? u"Unexpected start tag"_s : u"Unexpected start tag <"_s + tag + u">"_s;
    case endTagToken:
        return tag.isEmpty() ? u"Unexpected end tag"_s : u"Unexpected end tag </"_s + tag + u">"_s;
    case commentToken:
        return u"Unexpected comment"_s;
    case characterToken:
    case whitespaceToken:
        if (error.v.parser.parserState == 0)
            return u"Expected <!DOCTYPE html> before the document's text"_s;
        return u"Unexpected text here"_s;
    case nullToken:
        return u"Unexpected NUL character"_s;
    case eofToken:
        if (error.v.parser.parserState == 0)
            return u"Expected <!DOCTYPE html>: the document is empty"_s;
        return u"Unexpected end of file: an element is still open"_s;
    default:
        return u"HTML parse error"_s;
    }
}

QString messageOf(const ErrorHead& error)
{
    switch (error.type) {
    case utf8Invalid:
    case utf8Truncated:
        return u"Invalid UTF-8 character"_s;
    case utf8Null:
        return u"Unexpected NUL character"_s;
    case numericCharRefNoDigits:
        return u"Numeric character reference without digits"_s;
    case numericCharRefWithoutSemicolon:
        return u"Numeric character reference without a closing ';'"_s;
    case numericCharRefInvalid:
        return u"Invalid numeric character reference"_s;
    case namedCharRefWithoutSemicolon:
        return u"Named character reference without a closing ';'"_s;
    case namedCharRefInvalid:
        return u"Unknown named character reference"_s;
    case tagStartsWithQuestion:
        return u"Tag starts with '?'"_s;
    case tagEof:
    case closeTagEof:
        return u"Unexpected end of file inside a tag"_s;
    case tagInvalid:
        return u"Invalid character after '<'"_s;
    case closeTagEmpty:
        return u"Empty end tag '</>'"_s;
    case closeTagInvalid:
        return u"Invalid end tag"_s;
    case scriptEof:
        return u"Unexpected end of file inside a script: missing </script>"_s;
    case attrNameEof:
    case attrDoubleQuoteEof:
    case attrSingleQuoteEof:
    case attrUnquotedEof:
    case attrAfterEof:
        return u"Unexpected end of file inside an attribute"_s;
    case attrNameInvalid:
        return u"Invalid character in an attribute name"_s;
    case attrUnquotedRightBracket:
        return u"Attribute value missing after '='"_s;
    case attrUnquotedEquals:
        return u"Invalid character in an unquoted attribute value"_s;
    case attrAfterInvalid:
        return u"Expected white space between attributes"_s;
    case duplicateAttr:
        return u"Duplicate attribute"_s;
    case solidusEof:
    case solidusInvalid:
        return u"Unexpected character after '/' in a tag"_s;
    case dashesOrDoctype:
        return u"Expected '--' or DOCTYPE after '<!'"_s;
    case commentEof:
    case commentEndBangEof:
        return u"Unexpected end of file inside a comment: missing -->"_s;
    case commentInvalid:
    case commentBangAfterDoubleDash:
    case commentDashAfterDoubleDash:
    case commentSpaceAfterDoubleDash:
        return u"Invalid comment"_s;
    case doctypeEof:
        return u"Unexpected end of file inside the DOCTYPE"_s;
    case doctypeInvalid:
    case doctypeSpace:
    case doctypeRightBracket:
    case doctypeSpaceOrRightBracket:
    case doctypeEnd:
        return u"Invalid DOCTYPE"_s;
    case parser:
        return treeMessage(error);
    case unacknowledgedSelfClosingTag:
        return u"Self-closing syntax on an element that is not void"_s;
    default:
        return u"HTML parse error"_s;
    }
}

// "<" followed by a letter: an upper bound of the start tags.
bool hasMoreStartTagsThan(const QString& text, int limit)
{
    int count = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'<' && text[i + 1].isLetter() && ++count > limit)
            return true;
    }
    return false;
}

} // namespace

QList<GumboParseError> gumboParseErrors(const QString& text)
{
    if (hasMoreStartTagsThan(text, maxHtmlStartTags))
        return {};
    const QByteArray utf8 = text.toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    options.tab_stop = 1; // columns count characters
    options.max_errors = sourceSyntaxMessageLimit;
    GumboOutput* output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    QList<GumboParseError> errors;
    if (!output)
        return errors;
    for (unsigned int i = 0; i < output->errors.length && errors.size() < sourceSyntaxMessageLimit; ++i) {
        const auto* error = static_cast<const ErrorHead*>(output->errors.data[i]);
        if (!error)
            continue;
        const int line = error->position.line > 0 ? int(error->position.line) : 1;
        const int column = error->position.column > 0 ? int(error->position.column) : 1;
        errors.append(GumboParseError{line, column, messageOf(*error)});
    }
    gumbo_destroy_output(&options, output);
    return errors;
}
