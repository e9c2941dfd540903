// Sorts an agent's shell commands into classes and tells when repeating one has become thrashing.
#include "services/ai/turn/ai_agent_thrash_helper.h"

#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <vector>

namespace {

// Reduces one shell call to a single class name: the commands are trimmed, lower-cased and joined
// into one text, and the first pattern group found anywhere in it decides. A table of counts per
// class, supplied by the caller, is then held against a limit that depends on the class and the
// project type. No counting happens here.
bool anyMatches(const std::vector<JsRegex>& patterns, const QString& text)
{
    for (const JsRegex& re : patterns)
        if (re.hasMatch(text))
            return true;
    return false;
}

std::vector<JsRegex> compile(std::initializer_list<const char16_t*> patterns)
{
    std::vector<JsRegex> out;
    for (const char16_t* p : patterns)
        out.emplace_back(p);
    return out;
}

} // namespace

bool AiAgentThrashHelper::isEnvRepair(const QString& text)
{
    static const JsRegex re(
        u"\\b(?:brew\\s+(?:install|upgrade|reinstall|link)|nvm\\s+(?:install|use|alias)|corepack\\s+(?:enable|prepare)|"
        u"apt(?:-get)?\\s+(?:install|update|upgrade)|xcode-select|softwareupdate|"
        u"npm\\s+(?:i(?:nstall)?\\s+)?(?:-g|--global)|kill(?:all)?\\s+(?:-9\\s+)?(?:node|next|flutter|dart)\\b|"
        u"lsof\\s+-t?i[: ])");
    return re.hasMatch(text);
}

bool AiAgentThrashHelper::isBuildTool(const QString& text)
{
    static const JsRegex re(
        u"\\b(?:flutter\\s+(?:build|test)|dart\\s+(?:compile|run\\s+build_runner)|tsc\\b|vite\\s+(?:build|dev)?|"
        u"webpack|esbuild|rollup|turbopack|eslint|prettier\\s+--check|stylelint|deno\\s+(?:check|lint|compile|task)|"
        u"bun\\s+(?:build|test))");
    return re.hasMatch(text);
}

bool AiAgentThrashHelper::isExploreOnly(const QString& text)
{
    static const JsRegex separator(u"\\s*(?:&&|\\|\\||;|\\n)\\s*");
    static const JsRegex exploreCommand(
        u"^(?:sudo\\s+)?(?:ls|ll|dir|tree|pwd|which|type|file|stat|du|df|find|fd|locate|rg|grep|egrep|fgrep|ag|ack|"
        u"cat|head|tail|less|more|wc|nl|echo|printenv|env|uname|whoami|"
        u"git\\s+(?:status|diff|log|show|ls-files|branch|remote)\\b)\\b");
    QStringList pieces;
    // A single pipe does not split, so "rg x | head" is one piece, judged by "rg".
    for (const QString& piece : separator.split(text)) {
        const QString trimmed = jsTrim(piece);
        if (!trimmed.isEmpty())
            pieces.append(trimmed);
    }
    // Without this test an empty list would pass the loop below and count as exploring.
    if (pieces.isEmpty())
        return false;
    for (const QString& piece : pieces)
        if (!exploreCommand.hasMatch(piece))
            return false;
    return true;
}

QString AiAgentThrashHelper::classifyShellCommands(const QStringList& commands)
{
    QStringList kept;
    for (const QString& command : commands) {
        // Lower-casing lets the lower-case patterns below match "NPM Install" too.
        const QString text = jsTrim(command).toLower();
        if (!text.isEmpty())
            kept.append(text);
    }
    // The ";" put between commands is one of the separators isExploreOnly splits at, so the
    // commands come apart again there.
    const QString joined = kept.join(QStringLiteral(" ; "));
    if (joined.isEmpty())
        return QStringLiteral("other");

    static const auto webCheck = compile({u"\\bweb check\\b"});
    static const auto dartAnalyze = compile({u"\\bdart analyze\\b", u"\\bflutter analyze\\b"});
    static const auto npmInstall = compile({u"\\bnpm\\s+(?:ci|install)\\b", u"\\bpnpm\\s+install\\b",
                                           u"\\bbun\\s+install\\b", u"\\byarn\\s+install\\b"});
    static const auto npmBuild = compile({u"\\bnpm run\\s+build\\b", u"\\bnext build\\b"});
    static const auto npmDev = compile({u"\\bnpm run\\s+dev\\b", u"\\bnext dev\\b"});
    static const auto npx = compile({u"\\bnpx\\b"});
    static const auto npmScript = compile({u"\\bnpm run\\b", u"\\byarn\\b", u"\\bbun\\s+(?:run|x)\\b", u"\\bpnpm\\b"});

    // From here on the order is the rule. "npm run build" also fits the broad script group and
    // "npx eslint" also fits npx, so the narrower npm_build and build_tool are asked first. One
    // hit settles the whole call: "ls" together with "npm ci" is npm_install.
    if (anyMatches(webCheck, joined))
        return QStringLiteral("web_check");
    if (anyMatches(dartAnalyze, joined))
        return QStringLiteral("dart_analyze");
    if (anyMatches(npmInstall, joined))
        return QStringLiteral("npm_install");
    if (anyMatches(npmBuild, joined))
        return QStringLiteral("npm_build");
    if (anyMatches(npmDev, joined))
        return QStringLiteral("npm_dev");
    if (isEnvRepair(joined))
        return QStringLiteral("env_repair");
    if (isBuildTool(joined))
        return QStringLiteral("build_tool");
    if (anyMatches(npx, joined))
        return QStringLiteral("npx");
    if (anyMatches(npmScript, joined))
        return QStringLiteral("npm_script");
    // Asked last, and it needs every command to be a reading one: "ls" together with "make" falls
    // through to "other".
    if (isExploreOnly(joined))
        return QStringLiteral("explore");
    return QStringLiteral("other");
}

bool AiAgentThrashHelper::isNpmInstallCommand(const QStringList& commands)
{
    // A call that also runs an analyzer, such as "flutter analyze" with "npm ci", is classed
    // dart_analyze and so answers false here.
    return classifyShellCommands(commands) == u"npm_install";
}

bool AiAgentThrashHelper::isThrashingShellClass(const QHash<QString, int>& counts, bool isWebProject,
                                                const QString& commandClass)
{
    // A class not yet counted reads as 0.
    const int count = counts.value(commandClass, 0);
    // Outside web projects npm_install passes on and is missing from the list below, so no count
    // makes it thrashing there.
    if (isWebProject && commandClass == u"npm_install")
        return count >= 2;
    if (commandClass == u"env_repair")
        return count >= 2;
    if (count < 3)
        return false;
    // Classes missing here, such as explore, web_check and dart_analyze, are not thrashing however
    // high their count.
    for (const char16_t* thrashing : {u"npm_build", u"npm_dev", u"npx", u"npm_script", u"build_tool"})
        if (commandClass == QStringView(thrashing))
            return true;
    return false;
}
