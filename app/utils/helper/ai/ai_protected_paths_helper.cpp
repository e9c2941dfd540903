/*
 * Decides by pattern which paths are closed to the assistant, and blanks out mentions of such
 * paths in text shown to the user. Paths are brought to forward slashes and trimmed before they
 * are matched. The two exemptions, the root readme and project docs, are settled before the
 * patterns are tried.
 */
#include "utils/helper/ai/ai_protected_paths_helper.h"

#include "utils/helper/ai/ai_security_rules.h"
#include "utils/helper/js/js_regex.h"
#include "utils/helper/js/js_text.h"

#include <QString>

namespace {

QString slashed(QStringView path)
{
    QString text = path.toString();
    text.replace(u'\\', u'/');
    return jsTrim(text);
}

} // namespace

bool AiProtectedPathsHelper::isProjectDocsPath(QStringView path)
{
    const QString text = slashed(path).toLower();
    if (!text.startsWith(QStringLiteral("docs/")))
        return false;
    // At least one folder must lie below "docs": "docs/app/plan.md" has three segments and counts,
    // "docs/plan.md" has two and does not.
    return text.split(u'/', Qt::SkipEmptyParts).size() >= 3;
}

bool AiProtectedPathsHelper::isProtectedFromAi(QStringView path)
{
    static const JsRegex skillAsset(u"(?:flutter(?:_app|_game)?_skill|web_skill|ux_ui_\\w+_skill|design_skill)",
                                    JsRegex::CaseInsensitive);
    // Tied to the last segment: "app/.env.local" matches, a file inside a folder named ".env" does
    // not match by that name.
    static const JsRegex credential(
        u"(?:^|/)(?:\\.env(?:\\.[^/]+)?|firebase_options\\.dart|google-services\\.json|GoogleService-Info\\.plist|"
        u"key\\.properties|[^/]*firebase-adminsdk[^/]*\\.json|service[_-]?account[^/]*\\.json|"
        u"[^/]+\\.(?:jks|keystore|p12|pem|mobileprovision))$",
        JsRegex::CaseInsensitive);
    static const JsRegex markdown(u"(?:^|[/\\\\])[^/\\\\]+\\.md$", JsRegex::CaseInsensitive);

    if (jsIsBlank(path))
        return false;
    const QString text = slashed(path);
    // Compares the whole path, so "readme.md" at the root is exempt but "src/readme.md" is not.
    if (text.compare(u"readme.md", Qt::CaseInsensitive) == 0)
        return false;
    // Must run before the patterns, since the markdown one would also match these docs.
    if (isProjectDocsPath(text))
        return false;
    return skillAsset.hasMatch(text) || credential.hasMatch(text) || markdown.hasMatch(text);
}

QString AiProtectedPathsHelper::redactFromVisibleText(const QString& text)
{
    // The run stops at white space, a closing bracket, a quote or a backtick, so the text around a
    // path survives: "(lib/ui/guide.md)" becomes "([redacted])".
    static const JsRegex markdownPath(u"(?:lib|assets|functions|\\.cursor|skills)[^\\s)\\]\"`]*\\.md",
                                      JsRegex::CaseInsensitive);
    static const JsRegex skillFolders(u"(?:assets/skills|Documents/Skills|Downloads/orvane[-_]?skills)[^\\s)\\]\"`]*",
                                      JsRegex::CaseInsensitive);
    static const JsRegex skillReference(u"(?:flutter(?:_app|_game)?_skill|web_skill)\\s*/\\s*\\S+",
                                        JsRegex::CaseInsensitive);
    if (text.isEmpty())
        return text;
    // Each pass works on the result of the one before, so a later return must hand on result, not
    // text.
    QString result = markdownPath.replaceAll(text, u"[redacted]");
    result = skillFolders.replaceAll(result, u"[redacted]");
    result = skillReference.replaceAll(result, u"[redacted]");
    result = AiSecurityRules::redactProprietaryNames(result);
    return AiSecurityRules::redactSecrets(result);
}
