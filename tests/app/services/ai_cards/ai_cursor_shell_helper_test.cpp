/*
 * Checks how a shell tool call becomes an activity and how an activity becomes a fenced text
 * block. Fixture rows run the whole path from arguments and result to activity, exit code and
 * fence. The other tests feed single steps by hand, such as block replacement, outcome flags and
 * exit-code parsing. The closing test covers the payload helper that reads tool names and turns
 * loose values into maps.
 */
#include "tool_payload_fixtures.h"

#include "services/ai/tools/ai_cursor_shell_helper.h"
#include "model/ai/ai_cursor_tool_payload_helper.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(AiCursorShellHelperTest, RecognisesShellToolsAndStatuses)
{
    // Case and outer spaces do not matter, and a name such as my_shell_x passes on an inner part.
    // The refused names below set the limit: bash2 rules out a prefix match on bash, and
    // semantic_terminal rules out accepting whatever contains terminal.
    for (const char16_t* name : {u"Run_Terminal_Cmd ", u"shell", u"BASH", u"execute_command", u"run_command",
                                 u"my_shell_x", u"terminal_run"})
        EXPECT_TRUE(AiCursorShellHelper::isShellTool(name)) << QString::fromUtf16(name).toStdString();
    for (const char16_t* name : {u"", u"  ", u"semantic_terminal", u"read", u"bash2"})
        EXPECT_FALSE(AiCursorShellHelper::isShellTool(name)) << QString::fromUtf16(name).toStdString();
    EXPECT_TRUE(AiCursorShellHelper::shouldRecordStatus(u" In_Progress "));
    EXPECT_TRUE(AiCursorShellHelper::shouldRecordStatus(u"failed"));
    EXPECT_FALSE(AiCursorShellHelper::shouldRecordStatus(u"cancelled"));
}

// Each fixture row is one shell call with the entry and block it must give.
TEST(AiCursorShellHelperTest, ActivitiesFromToolCallFixtures)
{
    const QVariantList rows = toolPayloadFixture("shell_calls.json");
    // A fixed count keeps the loop honest, since an empty list would pass without checking a
    // single row.
    ASSERT_EQ(rows.size(), 7);
    for (const QVariant& value : rows) {
        const QVariantMap row = value.toMap();
        SCOPED_TRACE(row.value("name").toString().toStdString());
        // The id, tool name and status are three neighbouring strings, so a swapped pair would
        // still compile and show up only in the expectations below.
        const auto activity = AiCursorShellHelper::activityFromToolCall(
            row.value("args"), row.value("summary").toString(), row.value("result"), row.value("id").toString(),
            row.value("tool").toString(), row.value("status").toString());
        ASSERT_TRUE(activity.has_value());
        EXPECT_EQ(activity->outputLines, row.value("lines").toStringList());
        EXPECT_EQ(activity->isError, row.value("failed").toBool());
        EXPECT_EQ(activity->isRunning, row.value("running").toBool());
        EXPECT_EQ(activity->isSuccess, row.value("completed").toBool());
        EXPECT_EQ(activity->title, row.value("title").toString());
        // The trimmed call id behind "cursor:" is the key by which a later upsert finds this block
        // again.
        EXPECT_EQ(activity->blockId, "cursor:" + row.value("id").toString().trimmed());

        // Missing output text becomes an empty list, so the exit code then has to come from the
        // result alone.
        const QStringList outputLines = AiCursorShellHelper::outputTextFromResult(row.value("result"))
                                            .value_or(QString())
                                            .split(u'\n', Qt::SkipEmptyParts);
        const auto exitCode = AiCursorShellHelper::resolveExitCode(outputLines, row.value("result"));
        // A row without an exitCode key gives an invalid QVariant, while a stored 0 is valid and
        // gets compared. Absent and zero therefore stay distinct.
        if (row.value("exitCode").isValid())
            EXPECT_EQ(exitCode, row.value("exitCode").toInt());
        else
            EXPECT_FALSE(exitCode.has_value());

        const auto fence = AiCursorShellHelper::commandFenceFromActivity(*activity);
        ASSERT_TRUE(fence.has_value());
        // The newlines on both sides pin the status as a whole line, so a longer word that starts
        // the same way would not pass.
        EXPECT_TRUE(fence->contains("\nstatus: " + row.value("fenceStatus").toString() + "\n")) << fence->toStdString();
    }
}

TEST(AiCursorShellHelperTest, NoActivityWithoutShellToolIdOrCommand)
{
    // Each call below breaks one precondition: a tool that is not a shell, a blank id, a map with
    // no command, and argument text that does not parse.
    const QVariantMap args{{"command", "ls"}};
    EXPECT_FALSE(AiCursorShellHelper::activityFromToolCall(args, {}, {}, "c", "read", "running"));
    EXPECT_FALSE(AiCursorShellHelper::activityFromToolCall(args, {}, {}, "  ", "shell", "running"));
    EXPECT_FALSE(AiCursorShellHelper::activityFromToolCall(QVariantMap{}, "a, b", {}, "c", "shell", "running"));
    EXPECT_FALSE(AiCursorShellHelper::activityFromToolCall(QString("{broken"), {}, {}, "c", "shell", "running"));
}

TEST(AiCursorShellHelperTest, CommandBlockLayout)
{
    AiCommandActivity activity;
    activity.title = " Build ";
    activity.blockId = " cursor:b1 ";
    activity.commands = {"cd web", "npm run build"};
    activity.outputLines = {"  compiled", "exit code: 3"};
    // No outcome flag is set on this activity, so the status follows the output: "exit code: 3"
    // gives error. Title and id are trimmed, but output keeps its indentation.
    EXPECT_EQ(AiCursorShellHelper::commandFenceFromActivity(activity),
              "```orvane-command\n<!-- orvane-cursor-shell -->\nid: cursor:b1\ntitle: Build\nstatus: error\n"
              "run: cd web\nrun: npm run build\n  compiled\nexit code: 3\n```\n\n");
    // An empty title drops its whole line rather than leaving a bare label, and with no output
    // left the same activity reads as running.
    activity.title.clear();
    activity.outputLines.clear();
    EXPECT_EQ(AiCursorShellHelper::commandFenceFromActivity(activity),
              "```orvane-command\n<!-- orvane-cursor-shell -->\nid: cursor:b1\nstatus: running\n"
              "run: cd web\nrun: npm run build\n```\n\n");
    activity.blockId = "  ";
    EXPECT_FALSE(AiCursorShellHelper::commandFenceFromActivity(activity));
}

// Builds the fence of a successful single-command call. The id must not be blank, because a blank
// id yields no fence and the result is dereferenced directly.
QString commandBlock(const QString& id, const QString& run)
{
    AiCommandActivity activity;
    activity.blockId = id;
    activity.commands = {run};
    activity.isSuccess = true;
    return *AiCursorShellHelper::commandFenceFromActivity(activity);
}

// Rewriting the block of call a1 keeps the block of call a10 and moves a1's
// block to the end.
TEST(AiCursorShellHelperTest, UpsertReplacesOnlyTheSameIdAndAppends)
{
    // The first id is a prefix of the second, so ids have to be compared as whole lines; a prefix
    // match would remove both blocks.
    const QString a1 = commandBlock("cursor:a1", "ls");
    const QString a10 = commandBlock("cursor:a10", "pwd");
    const QString text = "Intro\n" + a1 + "Between\n" + a10 + "Tail\n";
    const QString updated = commandBlock("cursor:a1", "ls -la");
    // A fence ends in two newlines and one of them survives the removal, which is why a blank line
    // stands between Intro and Between.
    EXPECT_EQ(AiCursorShellHelper::upsertSynthesizedFence("cursor:a1", text, updated),
              "Intro\n\nBetween\n" + a10 + "Tail\n" + updated);

    // An unterminated earlier block is removed up to the end of the text.
    const QString open = "Intro\n```orvane-command\n<!-- orvane-cursor-shell -->\nid: cursor:a1\nrun: ls\nout";
    EXPECT_EQ(AiCursorShellHelper::upsertSynthesizedFence("cursor:a1", open, updated), "Intro\n" + updated);
    // A marker without an opening line is skipped, and an empty id only appends.
    const QString stray = "<!-- orvane-cursor-shell -->\nid: cursor:a1\n```\n";
    EXPECT_EQ(AiCursorShellHelper::upsertSynthesizedFence("cursor:a1", stray, updated), stray + updated);
    EXPECT_EQ(AiCursorShellHelper::upsertSynthesizedFence(" ", text, updated), text + updated);
}

TEST(AiCursorShellHelperTest, OutcomeFlagsAndFailureLines)
{
    using Flags = AiCursorShellHelper::OutcomeFlags;
    // The tuple order is failed, running, completed. At most one is true in the rows below, and
    // cancelled sets none.
    const auto flags = [](std::optional<int> code, const char* status, const QStringList& lines = {}) {
        const Flags f = AiCursorShellHelper::shellOutcomeFlags(code, QString::fromLatin1(status), lines);
        return std::tuple(f.failed, f.running, f.completed);
    };
    // An exit code outranks the status in both directions: 0 completes a call marked failed, and
    // 127 fails one marked success.
    EXPECT_EQ(flags(0, "failed"), std::tuple(false, false, true));
    EXPECT_EQ(flags(127, "success"), std::tuple(true, false, false));
    // With no exit code, output that looks like a failure overrides even a running status.
    EXPECT_EQ(flags(std::nullopt, "running", {"Permission denied"}), std::tuple(true, false, false));
    EXPECT_EQ(flags(std::nullopt, " Running "), std::tuple(false, true, false));
    EXPECT_EQ(flags(std::nullopt, "error"), std::tuple(true, false, false));
    EXPECT_EQ(flags(std::nullopt, "complete"), std::tuple(false, false, true));
    EXPECT_EQ(flags(std::nullopt, "cancelled"), std::tuple(false, false, false));

    // The leading "ok" line shows that one bad line anywhere in the output is enough.
    for (const char* line : {"bash: x: No such file or directory", "Segmentation fault (core dumped)",
                             "Killed", "  Error: boom", "npm ERR! error: missing script", "export: not a valid identifier"})
        EXPECT_TRUE(AiCursorShellHelper::outputLooksLikeFailure({"ok", line})) << line;
    // Near misses: "skilled" contains "killed", and "errors:" or "error-free" come close to
    // "error:" without being it.
    for (const char* line : {"0 errors", "error-free", "skilled worker", "no errors: fine", ""})
        EXPECT_FALSE(AiCursorShellHelper::outputLooksLikeFailure({line})) << line;
}

TEST(AiCursorShellHelperTest, ExitCodeSources)
{
    EXPECT_EQ(AiCursorShellHelper::exitCodeFromOutputText("  done\nExit Code: -1 "), -1);
    EXPECT_FALSE(AiCursorShellHelper::exitCodeFromOutputText("exit code: x"));
    // The first line with a readable number wins, so the bare "exit code:" is passed over and 4 is
    // taken before 5.
    EXPECT_EQ(AiCursorShellHelper::exitCodeFromOutputLines({"exit code:", "exit code: 4", "exit code: 5"}), 4);
    EXPECT_EQ(AiCursorShellHelper::exitCodeFromResult(QString("{\"exitCode\": 7}")), std::nullopt)
        << "a text result is read as output text";
    // The exitCode key is preferred to exit_code when both are there. A fraction such as 1.5 is
    // rejected rather than cut to 1.
    EXPECT_EQ(AiCursorShellHelper::exitCodeFromResult(QVariantMap{{"exitCode", 7}, {"exit_code", 1}}), 7);
    EXPECT_FALSE(AiCursorShellHelper::exitCodeFromResult(QVariantMap{{"exitCode", 1.5}}));
    // The result's exit code wins over the output lines.
    EXPECT_EQ(AiCursorShellHelper::resolveExitCode({"exit code: 1"}, QVariantMap{{"exit_code", "0"}}), 0);
}

// Output lines are first tested for the words of the exit-code pattern by
// hand; the pattern decides the rest. Random lines built from the words in
// both cases, broken up, and the characters a caseless match could fold.
TEST(AiCursorShellHelperTest, ExitCodeOfOutputLinesAsThePatternReads)
{
    const JsRegex pattern(u"exit code:\\s*(-?\\d+)", JsRegex::CaseInsensitive);
    // Ready-made pieces, some of them split like "e" and "xit code:", let the prefix form often;
    // single random letters would hardly ever spell it.
    const QStringList fragments = {"exit code:", "EXIT CODE:", "Exit Code: ", "exit", " code:", "e", "xit code:",
                                   "-", "0", "12", " ", "\t", "x", "\u212A", "\u00e9", "done "};
    const testsupport::RandomSeed seed;
    // Plain modulo on this generator gives the same picks with every standard library, which the
    // standard distributions do not promise.
    std::mt19937 rng(seed.derived(19));
    for (int round = 0; round < 6000; ++round) {
        QString line;
        // The counter starts at 0 to 4 and runs down to 0, so a line has one to five pieces and is
        // never built from none.
        for (int i = int(rng() % 5); i >= 0; --i)
            line += fragments.at(int(rng() % fragments.size()));
        const JsRegexMatch m = pattern.match(jsTrim(line));
        std::optional<int> expected;
        bool ok = false;
        // The conversion in the initialiser sets ok before the condition reads it; without a match
        // ok stays false and no code is expected. At most four two-digit pieces can follow the
        // prefix, so the number always fits an int.
        if (const int code = m.hasMatch() ? m.capturedView(1).toInt(&ok) : 0; ok)
            expected = code;
        ASSERT_EQ(AiCursorShellHelper::exitCodeFromOutputLines({line}), expected) << line.toStdString();
    }
}

TEST(AiCursorShellHelperTest, VerifyBridgeCurl)
{
    // The curl word and the URL may sit in different commands of the list. An upper-case path
    // passes too, while localhost is refused.
    EXPECT_TRUE(AiCursorShellHelper::isVerifyBridgeCurl({"curl -s", "http://127.0.0.1:4782/x"}));
    EXPECT_TRUE(AiCursorShellHelper::isVerifyBridgeCurl({"curl http://127.0.0.1:9/VERIFY"}));
    EXPECT_FALSE(AiCursorShellHelper::isVerifyBridgeCurl({"curl http://localhost:4782/verify"}));
}

TEST(AiCursorToolPayloadHelperTest, ToolNamesAndMaps)
{
    using P = AiCursorToolPayloadHelper;
    EXPECT_EQ(P::readToolName({{"name", " Shell "}}), "Shell");
    // A blank name falls through to the nested tool_call, where name is preferred to type. A
    // tool_call that is not a map is skipped in favour of tool_type.
    EXPECT_EQ(P::readToolName({{"name", " "}, {"tool_call", QVariantMap{{"type", "read"}}}}), "read");
    EXPECT_EQ(P::readToolName({{"tool_call", QVariantHash{{"name", "grep"}, {"type", "x"}}}}), "grep");
    EXPECT_EQ(P::readToolName({{"tool_call", "grep"}, {"tool_type", " edit "}}), "edit");
    EXPECT_FALSE(P::readToolName({}));

    EXPECT_EQ(P::asMap(QVariantHash{{"a", 1}}), (QVariantMap{{"a", 1}}));
    // Text is accepted when the whole of it, outer spaces aside, is one JSON object. An array,
    // broken text or trailing words give no map.
    EXPECT_EQ(P::asMap(QString(" {\"a\": [1]} "))->value("a").toList().size(), 1);
    EXPECT_FALSE(P::asMap(QString("[1]")));
    EXPECT_FALSE(P::asMap(QString("{bad")));
    EXPECT_FALSE(P::asMap(QString("{} trailing")));
    EXPECT_FALSE(P::asMap(QVariantList{1}));
    EXPECT_FALSE(P::asMap(QVariant()));
}

} // namespace
