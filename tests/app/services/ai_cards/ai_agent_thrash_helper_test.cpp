/*
 * Checks how shell commands are sorted into classes and when repeats of one class count as
 * thrashing. The class name links the two steps: the first test fixes which name a command list
 * yields, the second uses those names as keys of a count table. They are plain strings, so a
 * renamed class has to change in both.
 */
#include "services/ai/turn/ai_agent_thrash_helper.h"

#include <gtest/gtest.h>

namespace {

TEST(AiAgentThrashHelperTest, ClassifiesCommands)
{
    struct Row {
        QStringList commands;
        const char* commandClass;
    };
    // Several rows hold only if the rules are tried in the right order: npx tsc is a build tool
    // although other npx calls are npx. A chain is explore only when its parts all are, so ls &&
    // npm test falls to other.
    const Row rows[] = {
        {{}, "other"},
        {{" ", ""}, "other"},
        {{"web check --fast"}, "web_check"},
        {{"flutter analyze"}, "dart_analyze"},
        {{"dart analyze lib", "npm ci"}, "dart_analyze"},
        {{"npm install -g pnpm"}, "npm_install"},
        {{"yarn   install"}, "npm_install"},
        {{"npm -g install x"}, "env_repair"},
        {{"cd web && npm run build"}, "npm_build"},
        {{"next build"}, "npm_build"},
        {{"NPM RUN DEV"}, "npm_dev"},
        {{"killall -9 node"}, "env_repair"},
        {{"lsof -ti :3000"}, "env_repair"},
        {{"brew install node"}, "env_repair"},
        {{"flutter test"}, "build_tool"},
        {{"npx tsc --noEmit"}, "build_tool"},
        {{"npx prisma generate"}, "npx"},
        {{"npm run lint"}, "npm_script"},
        {{"bun x thing"}, "npm_script"},
        {{"ls -la && git status | head"}, "explore"},
        {{"cat a ; rg foo"}, "explore"},
        {{"cat a", "sudo find . -name x"}, "explore"},
        {{"ls && npm test"}, "other"},
        {{"flutter pub get"}, "other"},
        {{"git push"}, "other"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AiAgentThrashHelper::classifyShellCommands(row.commands), QString::fromLatin1(row.commandClass))
            << row.commands.join(" / ").toStdString();
    EXPECT_TRUE(AiAgentThrashHelper::isNpmInstallCommand({"pnpm install"}));
    EXPECT_FALSE(AiAgentThrashHelper::isNpmInstallCommand({"npm i -g x"}));
}

TEST(AiAgentThrashHelperTest, Thresholds)
{
    struct Row {
        const char* commandClass;
        int count;
        bool web;
        bool thrashing;
    };
    // The bound differs by class: npx thrashes from 3, env_repair from 2, and npm_install from 2
    // but only for web, since 9 without web still passes.
    const Row rows[] = {
        {"npx", 2, false, false},         {"npx", 3, false, true},          {"env_repair", 1, true, false},
        {"env_repair", 2, false, true},   {"npm_install", 2, true, true},   {"npm_install", 1, true, false},
        {"npm_install", 9, false, false}, {"npm_build", 3, true, true},     {"npm_dev", 3, false, true},
        {"npm_script", 3, false, true},   {"build_tool", 2, false, false},  {"build_tool", 4, false, true},
        {"dart_analyze", 50, true, false}, {"web_check", 5, true, false},   {"explore", 9, false, false},
        {"other", 9, false, false},
    };
    for (const Row& row : rows) {
        const QString commandClass = QString::fromLatin1(row.commandClass);
        // The high unrelated count must not matter; only the class asked about is looked up.
        const QHash<QString, int> counts{{commandClass, row.count}, {"unrelated", 99}};
        EXPECT_EQ(AiAgentThrashHelper::isThrashingShellClass(counts, row.web, commandClass), row.thrashing)
            << row.commandClass << " x" << row.count << (row.web ? " web" : "");
    }
    // A class missing from the table counts as zero.
    EXPECT_FALSE(AiAgentThrashHelper::isThrashingShellClass({}, true, "env_repair"));
}

} // namespace
