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

QList<ImportMapScriptInfo> WebNpmPreviewHelper::findImportMapScripts(const QString& html)
{
    static const JsRegex importMapScript(u"<script\\s+[^>]*type\\s*=\\s*[\"']importmap[\"'][^>]*>[\\s\\S]*?</script>",
                                         JsRegex::CaseInsensitive);
    static const JsRegex managedAttribute(u"data-orvane-preview\\s*=\\s*[\"']true[\"']", JsRegex::CaseInsensitive);
    QList<ImportMapScriptInfo> scripts;
    for (const JsRegexMatch& match : importMapScript.allMatches(html)) {
        const QStringView element = match.capturedView();
        const qsizetype open = element.indexOf(u'>');
        const qsizetype close = element.lastIndexOf(u"</script>", -1, Qt::CaseInsensitive);
        QStringView body;
        if (open >= 0 && close > open)
            body = element.sliced(open + 1, close - open - 1);
        scripts.append(ImportMapScriptInfo{match.start(), managedAttribute.hasMatch(match.captured()),
                                           isValidImportMapJson(body)});
    }
    return scripts;
}
