#include "services/scrivel/popup_markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

QString popupMarkdownHtml(const QString& markdown, const PopupMarkdownColors& colors)
{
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
    QString html = QString::fromUtf8(rendered);
    free(rendered);
    cmark_node_free(document);
    cmark_parser_free(parser);

    // A code block becomes a one-cell table: the only box with a border and
    // inner padding that a text document draws.
    static const QRegularExpression codeBlock(u"<pre><code[^>]*>(.*?)</code></pre>"_s,
                                              QRegularExpression::DotMatchesEverythingOption);
    const QString box = u"<table width=\"100%\" cellspacing=\"0\" cellpadding=\"16\" border=\"0.2\" "
                        u"style=\"margin-top: 8px; margin-bottom: 8px; border-style: solid; border-color: %1;\" "
                        u"bgcolor=\"%2\"><tr><td><pre style=\"margin: 0;\">\\1</pre></td></tr></table>"_s
                            .arg(colors.codeBorder, colors.codeBackground);
    html.replace(codeBlock, box);
    if (html.endsWith(u'\n'))
        html.chop(1);
    return u"<div style=\"color: %1;\">"_s.arg(colors.text) + html + u"</div>"_s;
}
