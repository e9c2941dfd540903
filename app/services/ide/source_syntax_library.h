#pragma once
// The source checks that need the YAML reader and the HTML5 parser library,
// which live in an on-demand library of their own (liborvane_source_syntax.so)
// so that neither loads at start, only with the first YAML or HTML text
// checked. Its entry `orvane_source_syntax_calls` answers this table;
// OrvaneSourceAnalyzer forwards to it.

#include "services/ide/gumbo_parse_errors.h"

#include <QList>
#include <QString>

#include <optional>

struct YamlSyntaxError {
    int line = 1;   // 1-based
    int column = 1; // 1-based
    QString message;
};

struct SourceSyntaxLibraryCalls {
    // The first error of reading the text as a stream of YAML documents.
    std::optional<YamlSyntaxError> (*yamlError)(const QString& text);
    // gumboParseErrors(text).
    QList<GumboParseError> (*htmlErrors)(const QString& text);
};

inline constexpr const char* sourceSyntaxLibraryName = "orvane_source_syntax";
inline constexpr const char* sourceSyntaxLibraryEntry = "orvane_source_syntax_calls";
