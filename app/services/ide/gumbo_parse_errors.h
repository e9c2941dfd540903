#pragma once
// The parse errors of the HTML5 parser library, read into plain values with
// a message each. The library keeps its error record out of its public
// header; gumbo_parse_errors.cpp reads the record's leading fields (type,
// position and, for tree-construction errors, the offending token), whose
// layout the library's 0.10 series keeps.

#include <QList>
#include <QString>

struct GumboParseError {
    int line = 1;   // 1-based
    int column = 1; // 1-based, in characters
    QString message;
};

// The parser's tree building costs up to the square of the nesting depth
// (100,000 nested elements take close to a minute): a text with more start
// tags than this is not parsed at all.
inline constexpr int maxHtmlStartTags = 10000;

// The errors of parsing the text as an HTML document with the parser's
// default settings (errors collected, never thrown), at most
// sourceSyntaxMessageLimit of them, in text order; none for a text with more
// than maxHtmlStartTags start tags.
QList<GumboParseError> gumboParseErrors(const QString& text);
