#pragma once
// The Markdown of the hover card, the signature card and the completion
// detail panel as rich text for a text document: GitHub-flavoured Markdown
// without raw HTML (a server's text never becomes markup of its own), code
// blocks in a bordered box on the editor's background.

#include <QString>

struct PopupMarkdownColors {
    QString text;            // "#AARRGGBB" or "#RRGGBB"
    QString codeBackground;
    QString codeBorder;
};

QString popupMarkdownHtml(const QString& markdown, const PopupMarkdownColors& colors);
