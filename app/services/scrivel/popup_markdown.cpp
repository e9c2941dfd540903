/*
 * Turns Markdown into HTML for a rich-text document. cmark renders the whole text first; a regular
 * expression then finds each rendered code block and swaps it for a bordered table. With a line
 * highlighter, a block's text is unescaped, coloured line by line through the span-to-HTML
 * conversion and escaped again on the way out. The choice of a grammar by language id is a plain
 * lookup that shares no state with the rendering.
 */
#include "services/scrivel/popup_markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QColor>
#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

QString unescaped(QString html)
{
    html.replace(u"&lt;"_s, u"<"_s);
    html.replace(u"&gt;"_s, u">"_s);
    html.replace(u"&quot;"_s, u"\""_s);
    html.replace(u"&#39;"_s, u"'"_s);
    // The ampersand must come last: code that reads &lt; literally arrives as &amp;lt; and would
    // turn into < if &amp; were undone first.
    html.replace(u"&amp;"_s, u"&"_s);
    return html;
}

QString styledHtml(const HighlightSpan& span, bool parentBold)
{
    QString out;
    QString open;
    bool bold = parentBold;
    if (span.style) {
        QString css;
        // Only red, green and blue are written; alpha is dropped, so 0x80FF0000 becomes #ff0000.
        if (span.style->color)
            css += u"color: %1;"_s.arg(QColor::fromRgba(*span.style->color).name(QColor::HexRgb));
        // Weights from 600 up all become 700; a weight of 500 writes nothing.
        if (span.style->weight && *span.style->weight >= 600) {
            css += u"font-weight: 700;"_s;
            bold = true;
        }
        if (span.style->italic && *span.style->italic)
            css += u"font-style: italic;"_s;
        // A style with nothing to write leaves `open` empty, which below also means that no
        // closing tag is due.
        if (!css.isEmpty())
            open = u"<span style=\"%1\">"_s.arg(css);
    }
    // The span's own text comes before its children, and these lie inside its tag, so they inherit
    // the CSS they don't set themselves.
    out += open + span.text.toHtmlEscaped();
    for (const HighlightSpan& child : span.children)
        out += styledHtml(child, bold);
    if (!open.isEmpty())
        out += u"</span>"_s;
    return out;
}

} // namespace

QString highlightSpanHtml(const HighlightSpan& span)
{
    return styledHtml(span, false);
}

HighlightGrammar popupCodeGrammar(const std::optional<QString>& languageId)
{
    const QString id = languageId.value_or(u"dart"_s).toLower();
    if (id == u"typescript"_s || id == u"typescriptreact"_s)
        return HighlightGrammar::typescript();
    if (id == u"javascript"_s || id == u"javascriptreact"_s)
        return HighlightGrammar::javascript();
    if (id == u"json"_s || id == u"jsonc"_s)
        return HighlightGrammar::json();
    if (id == u"yaml"_s)
        return HighlightGrammar::yaml();
    if (id == u"css"_s || id == u"scss"_s)
        return HighlightGrammar::css();
    if (id == u"xml"_s || id == u"html"_s)
        return HighlightGrammar::xml();
    return HighlightGrammar::dart();
}

QString popupMarkdownHtml(const QString& markdown, const PopupMarkdownColors& colors,
                          const PopupCodeLineHighlighter& highlightLine)
{
    // Must run before the lookups below: an unregistered extension is not found, and the loop
    // would skip it without a word.
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : {"table", "strikethrough", "autolink"}) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node* document = cmark_parser_finish(parser);
    // Without CMARK_OPT_UNSAFE raw HTML and dangerous link targets are left out.
    char* rendered = cmark_render_html(document, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
    // fromUtf8 copies the bytes, so the C buffer can be freed at once. The parser goes last
    // because it owns the extension list used for rendering.
    QString html = QString::fromUtf8(rendered);
    free(rendered);
    cmark_node_free(document);
    cmark_parser_free(parser);

    // A code block becomes a one-cell table: the only box with a border and
    // inner padding that a text document draws. Its lines wrap at the box's
    // edge, so a line longer than the card is never cut off.
    static const QRegularExpression codeBlock(u"<pre><code[^>]*>(.*?)</code></pre>"_s,
                                              QRegularExpression::DotMatchesEverythingOption);
    const QString box = u"<table width=\"100%\" cellspacing=\"0\" cellpadding=\"16\" border=\"0.2\" "
                        u"style=\"margin-top: 8px; margin-bottom: 8px; border-style: solid; border-color: %1;\" "
                        u"bgcolor=\"%2\"><tr><td><pre style=\"margin: 0; white-space: pre-wrap;\">%3</pre></td></tr></table>"_s;
    QString boxed;
    qsizetype at = 0;
    // `at` is the end of the last block replaced. A first match from 10 to 40 copies characters 0
    // to 9, adds the box and goes on at 40.
    for (auto it = codeBlock.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        boxed += html.mid(at, match.capturedStart() - at);
        QString code = match.captured(1);
        if (highlightLine) {
            // Rendered code ends in a line feed, so two lines split into "a", "b" and ""; the
            // empty tail is dropped or the box would show a blank last line.
            QStringList lines = unescaped(code).split(u'\n');
            if (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
            QStringList highlighted;
            for (const QString& line : lines) {
                const std::optional<HighlightSpan> span = highlightLine(line);
                highlighted.append(span ? highlightSpanHtml(*span) : line.toHtmlEscaped());
            }
            code = highlighted.join(u'\n');
        }
        // One arg() call with three strings fills the markers in a single pass, so a %1 within the
        // code itself is not replaced.
        boxed += box.arg(colors.codeBorder, colors.codeBackground, code);
        at = match.capturedEnd();
    }
    boxed += html.mid(at);
    html = boxed;
    if (html.endsWith(u'\n'))
        html.chop(1);
    // The colour is filled in before the body is appended, so percent signs in the body are left
    // alone.
    return u"<div style=\"color: %1;\">"_s.arg(colors.text) + html + u"</div>"_s;
}
