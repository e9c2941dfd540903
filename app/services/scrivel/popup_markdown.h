#pragma once
// The Markdown of the hover card, the signature card and the completion
// detail panel as rich text for a text document: GitHub-flavoured Markdown
// without raw HTML (a server's text never becomes markup of its own), code
// blocks in a bordered box on the editor's background.

#include "services/scrivel/grammar/highlight_grammar.h"
#include "services/scrivel/highlight_span.h"

#include <QString>

#include <functional>
#include <optional>

struct PopupMarkdownColors {
    QString text;            // "#AARRGGBB" or "#RRGGBB"
    QString codeBackground;
    QString codeBorder;
};

// Highlights one line of a code block; none leaves it plain.
using PopupCodeLineHighlighter = std::function<std::optional<HighlightSpan>(const QString& line)>;

QString popupMarkdownHtml(const QString& markdown, const PopupMarkdownColors& colors,
                          const PopupCodeLineHighlighter& highlightLine = {});
// A span tree as rich text: escaped, each styled node in its colour and weight.
QString highlightSpanHtml(const HighlightSpan& span);
// The grammar for a language id (lower case); Dart for none or an unknown id.
HighlightGrammar popupCodeGrammar(const std::optional<QString>& languageId);
