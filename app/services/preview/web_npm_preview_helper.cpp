#include "services/preview/web_npm_preview_helper.h"

#include "kernels/js/js_json.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

namespace {

// True when the trimmed text decodes to a JSON object.
bool isValidImportMapJson(QStringView body)
{
    const nlohmann::ordered_json value = JsJson::parse(jsTrimmedView(body));
    return !value.is_discarded() && value.is_object();
}

} // namespace

// The elements that <script\s+[^>]*type\s*=\s*["']importmap["'][^>]*>[\s\S]*?</script>
// (case-insensitive) matches, found in one forward scan: an opening tag
// with white space after "script" and an importmap type before its ">", up to
// the first closing tag after it. The pattern itself rescans the rest of the
// text from every opening tag that is never closed.
QList<ImportMapScriptInfo> WebNpmPreviewHelper::findImportMapScripts(const QString& html)
{
    static const JsRegex importMapType(u"type\\s*=\\s*[\"']importmap[\"']", JsRegex::CaseInsensitive | JsRegex::Bounded);
    static const JsRegex managedAttribute(u"data-orvane-preview\\s*=\\s*[\"']true[\"']",
                                          JsRegex::CaseInsensitive | JsRegex::Bounded);
    static const QString openTag = QStringLiteral("<script");
    static const QString closeTag = QStringLiteral("</script>");
    QList<ImportMapScriptInfo> scripts;
    qsizetype from = 0;
    qsizetype close = -1;
    while (true) {
        const qsizetype start = html.indexOf(openTag, from, Qt::CaseInsensitive);
        if (start < 0)
            break;
        from = start + 1;
        const qsizetype attributes = start + openTag.size();
        if (attributes >= html.size() || !jsIsWhiteSpace(html[attributes].unicode()))
            continue;
        const qsizetype tagEnd = html.indexOf(u'>', attributes);
        if (tagEnd < 0)
            break;
        if (!importMapType.hasMatch(html.mid(attributes, tagEnd - attributes)))
            continue;
        if (close <= tagEnd)
            close = html.indexOf(closeTag, tagEnd + 1, Qt::CaseInsensitive);
        if (close < 0)
            break;
        const QString element = html.mid(start, close + closeTag.size() - start);
        const QStringView body = QStringView(html).sliced(tagEnd + 1, close - tagEnd - 1);
        scripts.append(ImportMapScriptInfo{start, managedAttribute.hasMatch(element), isValidImportMapJson(body)});
        from = close + closeTag.size();
    }
    return scripts;
}
