// What a project's stack allows and looks like.
#include "services/ai/context/ai_project_stack_helper.h"

#include "kernels/js/js_regex.h"
#include "model/project/project_type.h"

#include <QStringList>

#include <algorithm>

namespace {

// Decides which project paths fit a Flutter or a web stack, and whether a line of text reads as
// source code. The stack comes from the project type's Flutter flag, so a type without it is
// handled as web. A path is normalised once and then handed to the rule set of its stack; the rule
// sets and the small matchers compare case-sensitively and rely on that normalisation.
bool startsWithOneOf(const QString& text, std::initializer_list<const char*> starts)
{
    return std::any_of(starts.begin(), starts.end(), [&](const char* s) { return text.startsWith(QLatin1String(s)); });
}

bool endsWithAny(const QString& text, std::initializer_list<const char*> ends)
{
    return std::any_of(ends.begin(), ends.end(), [&](const char* s) { return text.endsWith(QLatin1String(s)); });
}

bool equalsAny(const QString& text, std::initializer_list<const char*> values)
{
    return std::any_of(values.begin(), values.end(), [&](const char* s) { return text == QLatin1String(s); });
}

bool isFlutterPathAllowed(const QString& path)
{
    if (path == u"index.html" || (path.startsWith(u"src/") && endsWithAny(path, {".js", ".mjs", ".css"})))
        return false;
    // Dart files pass in any folder, other files only by exact name or top folder:
    // "web/index.html" passes through "web/", while "docs/notes.md" is refused.
    return path.endsWith(u".dart") || equalsAny(path, {"pubspec.yaml", "analysis_options.yaml"})
           || startsWithOneOf(path, {"lib/", "test/", "android/", "ios/", "web/", "macos/", "linux/", "windows/",
                                   "assets/", "functions/"});
}

// The refusals must run before the list of endings, which would otherwise let "ios/data.json"
// through as ".json".
bool isWebPathAllowed(const QString& path)
{
    // "lib/" stays open: web projects keep their motion pack in lib/motion.ts.
    if (path.endsWith(u".dart") || equalsAny(path, {"pubspec.yaml", "analysis_options.yaml"})
        || startsWithOneOf(path, {"android/", "ios/", "macos/", "linux/", "windows/"}))
        return false;
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole path. Matching the bare name
    // refuses "apps/site/vite.config.ts" as well as a top-level one.
    const QString fileName = path.mid(path.lastIndexOf(u'/') + 1);
    if (endsWithAny(path, {".vue", ".svelte"})
        || startsWithOneOf(fileName, {"nuxt.config", "vite.config", "svelte.config", "webpack.config", "rollup.config"}))
        return false;
    if (equalsAny(path, {"index.html", "package.json", "package-lock.json", "tsconfig.json", "next-env.d.ts"}))
        return true;
    return endsWithAny(path, {".css",  ".js",  ".mjs",  ".ts",   ".tsx",  ".jsx",  ".json", ".svg",
                              ".webp", ".png", ".jpg",  ".jpeg", ".gif",  ".woff", ".woff2", ".html",
                              ".htm",  ".txt", ".ico",  ".webmanifest", ".xml", ".robots"});
}

} // namespace

bool AiProjectStackHelper::isFlutterStack(const QString& projectTypeId)
{
    return ProjectType::fromId(projectTypeId).isFlutter;
}

bool AiProjectStackHelper::isWebStack(const QString& projectTypeId)
{
    return !isFlutterStack(projectTypeId);
}

bool AiProjectStackHelper::isPathAllowedForStack(const QString& path, const QString& projectTypeId)
{
    // Lower case and forward slashes let "Lib\Main.dart" match as "lib/main.dart". Trimming comes
    // before the empty check, so a blank path is refused for both stacks.
    const QString normal = QString(path).replace(u'\\', u'/').trimmed().toLower();
    if (normal.isEmpty())
        return false;
    return isFlutterStack(projectTypeId) ? isFlutterPathAllowed(normal) : isWebPathAllowed(normal);
}

bool AiProjectStackHelper::looksLikeCodeLine(const QString& line, const QString& projectTypeId)
{
    if (line.isEmpty())
        return false;
    const auto startsWithAny = [&](const QStringList& starts) {
        return std::any_of(starts.cbegin(), starts.cend(), [&](const QString& s) { return line.startsWith(s); });
    };
    if (isWebStack(projectTypeId)) {
        static const QStringList starts = {
            QStringLiteral("import "), QStringLiteral("export "),    QStringLiteral("function "),
            QStringLiteral("const "),  QStringLiteral("let "),       QStringLiteral("var "),
            QStringLiteral("class "),  QStringLiteral("@media"),     QStringLiteral(":root"),
            QStringLiteral("<!DOCTYPE"), QStringLiteral("<html"),    QStringLiteral("<body"),
            QStringLiteral("<div"),
        };
        // A brace anywhere is enough here, so "} else {" counts, but a bare declaration such as
        // "color: red;" does not.
        return startsWithAny(starts) || line.contains(u'{') || line.contains(u'}');
    }
    static const QStringList starts = {QStringLiteral("import "), QStringLiteral("export "), QStringLiteral("part "),
                                       QStringLiteral("@")};
    // The required whitespace keeps a longer word such as "classes" from matching "class".
    static const JsRegex declaration(u"^(class|enum|mixin|extension|typedef)\\s");
    static const JsRegex statement(u"^(final|const|var|void|Future|Widget|late|return)\\s");
    // Braces count only alone or at the end of the line. "Future<void> load() async {" fails the
    // statement pattern, because "<" follows "Future", but passes through its closing "{".
    return startsWithAny(starts) || declaration.hasMatch(line) || statement.hasMatch(line) || line == u"{"
           || line == u"}" || line.endsWith(u'{') || line.endsWith(QStringLiteral("};"));
}
