#pragma once
// Sorts the commands of one shell call into a command class and tells, from
// the per-turn counts of each class, when repeating it has become thrashing.

#include <QHash>
#include <QStringList>

class AiAgentThrashHelper {
public:
    // "web_check", "dart_analyze", "npm_install", "npm_build", "npm_dev",
    // "env_repair", "build_tool", "npx", "npm_script", "explore" or "other".
    static QString classifyShellCommands(const QStringList& commands);
    static bool isNpmInstallCommand(const QStringList& commands);
    static bool isThrashingShellClass(const QHash<QString, int>& counts, bool isWebProject,
                                      const QString& commandClass);

private:
    static bool isEnvRepair(const QString& text);
    static bool isBuildTool(const QString& text);
    static bool isExploreOnly(const QString& text);
};
