// Project paths the assistant must not read, show or change.
#include "services/project/ai_protected_paths_helper.h"

#include "services/project/ai_confidential_asset_catalog.h"
#include "services/project/ai_line_start.h"
#include "services/project/ai_security_rules.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QString>

#include <algorithm>
#include <optional>

namespace {

QString trimmedSlashed(QStringView path)
{
    QString text = path.toString();
    text.replace(u'\\', u'/');
    return jsTrim(text);
}

// On paths of printable ASCII characters the three patterns of
// isProtectedFromAi are read by hand; `$` then can only be the path's end, and
// letter case folds only within ASCII.
bool isPlainAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x7F)
            return false;
    }
    return true;
}

// Caseless comparisons of ASCII texts, where letter case folds only within
// ASCII: what Qt::CaseInsensitive gives there, read inline.
bool equalsCaseless(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (aiLowerAscii(a[i].unicode()) != aiLowerAscii(b[i].unicode()))
            return false;
    }
    return true;
}

bool startsWithCaseless(QStringView text, QStringView start)
{
    return text.size() >= start.size() && equalsCaseless(text.first(start.size()), start);
}

bool endsWithCaseless(QStringView text, QStringView end)
{
    return text.size() >= end.size() && equalsCaseless(text.last(end.size()), end);
}

// The names below as views made when compiled (a view made from an array
// where it is used looks for its end each time).
constexpr QStringView credentialNames[] = {u"firebase_options.dart", u"google-services.json",
                                           u"GoogleService-Info.plist", u"key.properties"};
constexpr QStringView serviceAccountStarts[] = {u"serviceaccount", u"service_account", u"service-account"};
constexpr QStringView credentialExtensions[] = {u".jks", u".keystore", u".p12", u".pem", u".mobileprovision"};
constexpr QStringView envName = u".env";
constexpr QStringView envPrefix = u".env.";
constexpr QStringView jsonExtension = u".json";
constexpr QStringView adminSdk = u"firebase-adminsdk";
constexpr QStringView skillEnd = u"_skill";
constexpr QStringView markdownExtension = u".md";
constexpr QStringView readmeName = u"readme.md";
constexpr QStringView docsFolder = u"docs/";

// The credential files, by the last segment of a slashed, plain ASCII path.
bool isCredentialName(QStringView name)
{
    if (name.isEmpty())
        return false;
    if (equalsCaseless(name, envName) || (name.size() > envPrefix.size() && startsWithCaseless(name, envPrefix)))
        return true;
    // Every other name below ends in one of these letters, in either case:
    // most names are ruled out by their last one.
    switch (aiLowerAscii(name.back().unicode())) {
    case u't': // firebase_options.dart, GoogleService-Info.plist
    case u'n': // google-services.json, .json, .mobileprovision
    case u's': // key.properties, .jks
    case u'e': // .keystore
    case u'2': // .p12
    case u'm': // .pem
        break;
    default:
        return false;
    }
    for (const QStringView exact : credentialNames) {
        if (equalsCaseless(name, exact))
            return true;
    }
    if (endsWithCaseless(name, jsonExtension)) {
        const qsizetype jsonAt = name.size() - jsonExtension.size();
        const qsizetype adminSdkAt = name.indexOf(adminSdk, 0, Qt::CaseInsensitive);
        if (adminSdkAt >= 0 && adminSdkAt + adminSdk.size() <= jsonAt)
            return true;
        for (const QStringView start : serviceAccountStarts) {
            if (startsWithCaseless(name, start) && start.size() <= jsonAt)
                return true;
        }
    }
    for (const QStringView extension : credentialExtensions) {
        if (name.size() > extension.size() && endsWithCaseless(name, extension))
            return true;
    }
    return false;
}

} // namespace

bool AiProtectedPathsHelper::isProjectDocsPath(QStringView path)
{
    const QString text = trimmedSlashed(path).toLower();
    if (!text.startsWith(QStringLiteral("docs/")))
        return false;
    return text.split(u'/', Qt::SkipEmptyParts).size() >= 3;
}

namespace {

const JsRegex& skillAsset()
{
    static const JsRegex re(u"(?:flutter(?:_app|_game)?_skill|web_skill|ux_ui_\\w+_skill|design_skill)",
                            JsRegex::CaseInsensitive);
    return re;
}

// The path slashed and trimmed, none when it is never protected (blank, the
// README, a docs page).
std::optional<QString> candidatePath(QStringView path)
{
    if (jsIsBlank(path))
        return std::nullopt;
    QString text = trimmedSlashed(path);
    if (text.compare(u"readme.md", Qt::CaseInsensitive) == 0 || AiProtectedPathsHelper::isProjectDocsPath(text))
        return std::nullopt;
    return text;
}

// The rule as patterns, read on paths that are not plain ASCII (where case
// folding and line ends differ from the hand reading).
bool matchesPatterns(const QString& text)
{
    static const JsRegex credential(
        u"(?:^|/)(?:\\.env(?:\\.[^/]+)?|firebase_options\\.dart|google-services\\.json|GoogleService-Info\\.plist|"
        u"key\\.properties|[^/]*firebase-adminsdk[^/]*\\.json|service[_-]?account[^/]*\\.json|"
        u"[^/]+\\.(?:jks|keystore|p12|pem|mobileprovision))$",
        JsRegex::CaseInsensitive);
    static const JsRegex markdown(u"(?:^|[/\\\\])[^/\\\\]+\\.md$", JsRegex::CaseInsensitive);
    return skillAsset().hasMatch(text) || credential.hasMatch(text) || markdown.hasMatch(text);
}

} // namespace

namespace {

// The hand reading of a slashed, trimmed, plain ASCII path. `mayNameSkill`:
// false when the path holds no "k" in either case, so no skill name either.
bool isProtectedPlainPath(QStringView text, bool mayNameSkill = true)
{
    // Every skill name ends in "_skill"; the underscore is rare.
    for (qsizetype at = mayNameSkill ? aiIndexOfChar(text, u'_') : -1; at >= 0;
         at = aiIndexOfChar(text, u'_', at + 1)) {
        if (startsWithCaseless(text.sliced(at), skillEnd)) {
            if (skillAsset().hasMatch(text.toString()))
                return true;
            break;
        }
    }
    // The last segment, found inline: paths are short, and the library's
    // search costs more than the walk back.
    qsizetype nameStart = text.size();
    while (nameStart > 0 && text[nameStart - 1] != u'/')
        --nameStart;
    const QStringView name = text.sliced(nameStart);
    return isCredentialName(name)
           || (name.size() > markdownExtension.size() && endsWithCaseless(name, markdownExtension));
}

// isProjectDocsPath on a plain ASCII path that slashing leaves as it is.
bool isPlainDocsPath(QStringView text)
{
    if (!startsWithCaseless(text, docsFolder))
        return false;
    int segments = 0;
    bool inSegment = false;
    for (const QChar c : text) {
        if (c == u'/') {
            inSegment = false;
        } else if (!inSegment) {
            inSegment = true;
            if (++segments >= 3)
                return true;
        }
    }
    return false;
}

} // namespace

namespace {

// The confidential skill pack locations; every one of them names a skill
// folder, so a path without "skill" is read no further.
// text.contains(u"skill", Qt::CaseInsensitive) on text known to be ASCII,
// read inline: letter case folds only within ASCII there.
bool asciiContainsSkill(QStringView text)
{
    static constexpr QStringView skill = u"skill";
    for (qsizetype at = 0; at + skill.size() <= text.size(); ++at) {
        if ((text[at].unicode() | 0x20) == u's' && startsWithCaseless(text.sliced(at), skill))
            return true;
    }
    return false;
}

// The same on any text.
bool containsSkill(QStringView text)
{
    if (!std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return text.contains(u"skill", Qt::CaseInsensitive);
    return asciiContainsSkill(text);
}

bool isConfidential(QStringView text)
{
    return containsSkill(text) &&
           AiConfidentialAssetCatalog::isConfidentialPath(text.toString());
}

} // namespace

bool AiProtectedPathsHelper::isCredentialPath(QStringView path)
{
    const QString text = path.toString().trimmed().replace(u'\\', u'/');
    return isCredentialName(QStringView(text).sliced(text.lastIndexOf(u'/') + 1));
}

bool AiProtectedPathsHelper::isProtectedFromAi(QStringView path)
{
    // Most paths are plain, slashed and trimmed already: read them in place.
    // The same walk notes a "k" in either case: a path without one names no
    // skill, and the tests for one are passed over.
    bool hasK = false;
    const auto isPlainSlashed = [&hasK](QStringView text) {
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u < 0x20 || u >= 0x7F || u == u'\\')
                return false;
            hasK = hasK || (u | 0x20) == u'k';
        }
        return true;
    };
    if (!path.isEmpty() && path.front() != u' ' && path.back() != u' ' && isPlainSlashed(path)) {
        if (equalsCaseless(path, readmeName) || isPlainDocsPath(path))
            return false;
        // The path is ASCII here: the test for "skill" needs no other look.
        if (hasK && asciiContainsSkill(path) && AiConfidentialAssetCatalog::isConfidentialPath(path.toString()))
            return true;
        return isProtectedPlainPath(path, hasK);
    }
    const std::optional<QString> text = candidatePath(path);
    if (!text)
        return false;
    if (isConfidential(*text))
        return true;
    if (!isPlainAscii(*text))
        return matchesPatterns(*text);
    return isProtectedPlainPath(*text);
}

QString AiProtectedPathsHelper::redactFromVisibleText(const QString& text)
{
    static const JsRegex markdownPath(u"(?:lib|assets|functions|\\.cursor|skills)[^\\s)\\]\"`]*\\.md",
                                      JsRegex::CaseInsensitive);
    static const JsRegex skillFolders(u"(?:assets/skills|Documents/Skills|Downloads/orvane[-_]?skills)[^\\s)\\]\"`]*",
                                      JsRegex::CaseInsensitive);
    static const JsRegex skillReference(u"(?:flutter(?:_app|_game)?_skill|web_skill)\\s*/\\s*\\S+",
                                        JsRegex::CaseInsensitive);
    if (text.isEmpty())
        return text;
    QString result = markdownPath.replaceAll(text, u"[redacted]");
    result = skillFolders.replaceAll(result, u"[redacted]");
    result = skillReference.replaceAll(result, u"[redacted]");
    result = AiSecurityRules::redactProprietaryNames(result);
    return AiSecurityRules::redactSecrets(result);
}
