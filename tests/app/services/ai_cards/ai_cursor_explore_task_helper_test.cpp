#include "tool_payload_fixtures.h"

#include "services/ai/tools/ai_cursor_edit_paths_helper.h"
#include "services/ai/tools/ai_cursor_explore_helper.h"
#include "services/ai/tools/ai_cursor_task_helper.h"
#include "services/ai/tools/ai_cursor_todo_status_helper.h"
#include "services/project/ai_protected_paths_helper.h"
#include "kernels/js/js_text.h"

#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(AiCursorExploreHelperTest, LinesFromToolCallFixtures)
{
    const QVariantList rows = toolPayloadFixture("explore_calls.json");
    // Without this count a fixture that loads empty would let the loop pass without checking
    // anything.
    ASSERT_EQ(rows.size(), 16);
    for (const QVariant& value : rows) {
        const QVariantMap row = value.toMap();
        const QString tool = row.value("tool").toString();
        SCOPED_TRACE(tool.toStdString() + " " + row.value("summary").toString().toStdString());
        const auto line = AiCursorExploreHelper::exploreLineFromToolCall(row.value("args"),
                                                                         row.value("summary").toString(), tool);
        // A row without a line value says that the call must give no line at all, which is not the
        // same as an empty one.
        if (row.value("line").isValid())
            EXPECT_EQ(line, row.value("line").toString());
        else
            EXPECT_FALSE(line.has_value());
    }
    EXPECT_TRUE(AiCursorExploreHelper::isExploreTool(u" Codebase_Semantic_Search"));
    EXPECT_FALSE(AiCursorExploreHelper::isExploreTool(u"write"));
    EXPECT_FALSE(AiCursorExploreHelper::shouldRecordStatus(u"failed"));
    EXPECT_TRUE(AiCursorExploreHelper::shouldRecordStatus(u"SUCCESS"));
}

TEST(AiCursorExploreHelperTest, DedupeKeys)
{
    const QVariantMap args{{"limit", 5}, {"path", " lib/a.dart "}, {"query", ""}, {"other", "x"}};
    // The key lists path before limit although a QVariantMap iterates in alphabetical order, so
    // the helper goes by an order of its own. The blank query and the unknown key other are left
    // out, and the summary is not used while fields are found.
    EXPECT_EQ(AiCursorExploreHelper::dedupeKey(args, "ignored", " Read "), "read|path=lib/a.dart|limit=5");
    EXPECT_EQ(AiCursorExploreHelper::dedupeKey(QString("lib/a.dart"), " lib/a.dart ", "read"), "read|lib/a.dart");
    // With neither fields nor text left, the tool name alone is the key.
    EXPECT_EQ(AiCursorExploreHelper::dedupeKey(QVariant(), " ", "ls"), "ls");
}

// The explore, tasks and todo blocks share one upsert: in place when the
// marker is found, to the end of the text when the old block is open,
// appended otherwise.
TEST(AiCursorBlockUpsertTest, ExploreTasksAndTodosUpsertInPlace)
{
    const QString explore1 = *AiCursorExploreHelper::activityFenceFromLines({"explore: lib/a.dart"});
    const QString explore2 = *AiCursorExploreHelper::activityFenceFromLines({"explore: lib/a.dart", "explore: map"});
    EXPECT_EQ(explore1, "\n```orvane-activity\n<!-- orvane-cursor-explore -->\nexplore: lib/a.dart\n```\n");
    // No lines means no block, which is why the calls above can dereference the result: their
    // lists are not empty.
    EXPECT_FALSE(AiCursorExploreHelper::activityFenceFromLines({}));

    const QString first = AiCursorExploreHelper::upsertSynthesizedFence("Intro", explore1);
    EXPECT_EQ(first, "Intro" + explore1);
    const QString second = AiCursorExploreHelper::upsertSynthesizedFence(first + "After\n", explore2);
    // The block brings its own newline at both ends, so Intro and After stay as they were around
    // the longer block.
    EXPECT_EQ(second, "Intro" + explore2 + "After\n");
    const QString open = "Intro\n```orvane-activity\n<!-- orvane-cursor-explore -->\nexplore: x\nmore";
    // With no closing fence nothing tells where the old block ends, so the word more goes with it.
    // The mid(1) drops the new block's first newline, as the one behind Intro is still there.
    EXPECT_EQ(AiCursorExploreHelper::upsertSynthesizedFence(open, explore2), "Intro\n" + explore2.mid(1));

    // Unlike explore, an empty task list still gives a block, with one empty line as its body.
    const QString tasks = AiCursorTaskHelper::activityFenceFromLines({});
    EXPECT_EQ(tasks, "\n```orvane-activity\n<!-- orvane-cursor-tasks -->\n\n```\n");
    const QString tasks2 = AiCursorTaskHelper::activityFenceFromLines({"task: [done] A|||Completed|||Agent"});
    // A tasks block is not mistaken for the explore block that precedes it.
    const QString mixed = AiCursorTaskHelper::upsertSynthesizedFence(second, tasks);
    EXPECT_EQ(AiCursorTaskHelper::upsertSynthesizedFence(mixed, tasks2), second + tasks2);

    const QVariantMap todoArgs{{"todos", QVariantList{QVariantMap{{"content", "Plan"}, {"status", "completed"}}}}};
    const QString todos = *AiCursorTodoStatusHelper::statusFenceFromToolArgs(todoArgs);
    EXPECT_EQ(todos, "\n```orvane-status\n<!-- orvane-cursor-todos -->\ndone: Plan\n```\n");
    const QVariantMap todoArgs2{{"items", QVariantList{QVariantMap{{"title", "Ship"}}}}};
    const QString todos2 = *AiCursorTodoStatusHelper::statusFenceFromToolArgs(todoArgs2);
    const QString withTodos = AiCursorTodoStatusHelper::upsertSynthesizedFence("Text\n", todos);
    EXPECT_EQ(AiCursorTodoStatusHelper::upsertSynthesizedFence(withTodos + "End", todos2),
              "Text\n" + todos2 + "End");
    // A list without any item text writes no block.
    EXPECT_FALSE(AiCursorTodoStatusHelper::statusFenceFromToolArgs(QVariantMap{{"todos", QVariantList{QVariantMap{}}}}));
}

TEST(AiCursorTodoStatusHelperTest, StatusPrefixesAndListSources)
{
    // Eight entries give six lines: the one with a status but no text and the one that isn't a map
    // are dropped. A blank content falls through to the text key, and a missing status reads as
    // pending.
    const QVariantList todos{
        QVariantMap{{"content", "a"}, {"status", "completed"}}, QVariantMap{{"title", "b"}, {"status", " In_Progress"}},
        QVariantMap{{"label", "c"}, {"status", "cancelled"}},   QVariantMap{{"text", "d"}, {"status", "pending"}},
        QVariantMap{{"description", "e"}},                        QVariantMap{{"content", " "}, {"text", "f"}, {"status", "done"}},
        QVariantMap{{"status", "done"}},                          QString("not a map"),
    };
    const QStringList expected{"done: a", "active: b", "skipped: c", "pending: d", "pending: e", "done: f"};
    EXPECT_EQ(AiCursorTodoStatusHelper::statusLinesFromToolArgs(QVariantMap{{"todos", todos}}), expected);
    EXPECT_EQ(AiCursorTodoStatusHelper::statusLinesFromToolArgs(QVariantMap{{"TodoWrite", todos}}), expected);
    EXPECT_EQ(AiCursorTodoStatusHelper::statusLinesFromToolArgs(todos), expected);
    EXPECT_TRUE(AiCursorTodoStatusHelper::statusLinesFromToolArgs(QString("[{\"content\": \"a\"}]")).isEmpty());
}

TEST(AiCursorTaskHelperTest, ActivityLines)
{
    const QString longDescription(130, u'x');
    // The 130 characters are cut to 97 plus an ellipsis, 98 in all. The model inherit names no
    // model of its own, so the label passed as first argument is shown.
    const QVariantMap args{{"description", longDescription}, {"model", "inherit"}};
    EXPECT_EQ(AiCursorTaskHelper::activityLine("GPT Turn", " Task ", "completed", args),
              "task: [done] " + QString(97, u'x') + "\u2026|||Completed|||GPT Turn");
    // An empty tool name is let through and an empty status reads as running. With no arguments
    // and no summary, the trimmed message text becomes the description.
    EXPECT_EQ(AiCursorTaskHelper::activityLine("Turn", "", "", {}, {}, " Check the routes "),
              "task: [running] Check the routes|||Working\u2026|||Turn");
    // The spelling canceled is written out as cancelled, the status message takes the place of the
    // status word as detail, and a blank model label becomes Agent.
    EXPECT_EQ(AiCursorTaskHelper::activityLine(" ", "subagent", "canceled",
                                               QVariantMap{{"prompt", "Scan"}, {"statusMessage", "Half way"}}),
              "task: [cancelled] Scan|||Half way|||Agent");
    // The message text is the detail only when it differs from the description.
    EXPECT_EQ(AiCursorTaskHelper::activityLine("M", "task", "error", QVariantMap{{"task", "Fix"}}, {}, "Fix"),
              "task: [failed] Fix|||Failed|||M");
    EXPECT_EQ(AiCursorTaskHelper::activityLine("M", "task", "queued", QVariantMap{{"task", "Fix"}}, {}, "Found 3"),
              "task: [queued] Fix|||Found 3|||M");
    EXPECT_EQ(AiCursorTaskHelper::activityLine("M", "task", "running", QVariant(), " Summary "),
              "task: [running] Summary|||Working\u2026|||M");
    // Two ways to get no line: a tool that isn't a task tool, and a task with nothing to describe
    // it.
    EXPECT_FALSE(AiCursorTaskHelper::activityLine("M", "read", "running", QVariantMap{{"description", "x"}}));
    EXPECT_FALSE(AiCursorTaskHelper::activityLine("M", "task", "running", QVariantMap{}));
}

TEST(AiCursorTaskHelperTest, DescriptionsModelsAndKeys)
{
    // Without a description, the kind and name of the subagent type are joined with a slash. If
    // both are blank or missing there is no description.
    const QVariantMap typed{{"subagentType", QVariantMap{{"kind", "explore"}, {"name", "Explorer"}}}};
    EXPECT_EQ(AiCursorTaskHelper::descriptionFromArgs(typed), "explore/Explorer");
    EXPECT_FALSE(AiCursorTaskHelper::descriptionFromArgs(QVariantMap{{"subagentType", QVariantMap{{"kind", " "}}}}));
    EXPECT_FALSE(AiCursorTaskHelper::descriptionFromArgs(QString("{\"description\": \"x\"}")));
    // From 170 characters 158 are kept here; activityLine cuts further, as the test above shows.
    EXPECT_EQ(AiCursorTaskHelper::descriptionFromArgs(QVariantMap{{"title", QString(170, u'y')}})->size(), 158);

    const auto model = [](const QVariant& value) {
        return AiCursorTaskHelper::modelFromArgs(QVariantMap{{"model", value}});
    };
    // The name wins over the id, and a blank name falls through to it. Inherit in any case counts
    // as no model, after which modelName gets its turn.
    EXPECT_EQ(model(QVariantMap{{"name", "Fast"}, {"id", "f-1"}}), "Fast");
    EXPECT_EQ(model(QVariantMap{{"name", " "}, {"id", "f-1"}}), "f-1");
    EXPECT_FALSE(model(QVariantMap{{"id", "Inherit"}}));
    EXPECT_EQ(AiCursorTaskHelper::modelFromArgs(QVariantMap{{"model", "inherit"}, {"modelName", " m2 "}}), "m2");

    // A call id is the key by itself, since it already tells calls apart. Without one the tool and
    // the lower-cased description are joined, so two calls with the same wording share a key, and
    // an empty tool name reads as task.
    EXPECT_EQ(AiCursorTaskHelper::dedupeKey({}, {}, " call-1 ", "task"), "call-1");
    EXPECT_EQ(AiCursorTaskHelper::dedupeKey(QVariantMap{{"description", "Scan UI"}}, {}, {}, " Task"), "task|scan ui");
    EXPECT_EQ(AiCursorTaskHelper::dedupeKey({}, " Do IT ", {}, ""), "task|do it");
    EXPECT_TRUE(AiCursorTaskHelper::isTaskTool(u"run_subtask"));
    EXPECT_FALSE(AiCursorTaskHelper::isTaskTool(u" "));
    EXPECT_TRUE(AiCursorTaskHelper::shouldRecordStatus(u"cancelled"));
    EXPECT_FALSE(AiCursorTaskHelper::shouldRecordStatus(u"canceled"));
}

TEST(AiCursorTaskHelperTest, ParsesTaskLinesBack)
{
    // Missing parts are filled in from the status: Failed as the detail, and Agent as the model.
    // The payload is what follows the task: prefix of a line written by activityLine.
    const auto failed = AiCursorTaskHelper::parseActivityPayload(u" [Failed] Fix the build ");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, "failed");
    EXPECT_EQ(failed->description, "Fix the build");
    EXPECT_EQ(failed->detail, "Failed");
    EXPECT_EQ(failed->model, "Agent");
    const auto full = AiCursorTaskHelper::parseActivityPayload(u"[done] A ||| Checked ||| Fast");
    ASSERT_TRUE(full);
    EXPECT_EQ((QStringList{full->status, full->description, full->detail, full->model}),
              (QStringList{"done", "A", "Checked", "Fast"}));
    const auto plain = AiCursorTaskHelper::parseActivityPayload(u"Just words");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, "running");
    EXPECT_EQ(plain->detail, "Working\u2026");
    // A line without a description is rejected even though it has a status and a detail.
    EXPECT_FALSE(AiCursorTaskHelper::parseActivityPayload(u"[done] |||x"));
    EXPECT_FALSE(AiCursorTaskHelper::parseActivityPayload(u"  "));
}

TEST(AiCursorEditPathsHelperTest, EditToolsAndStatuses)
{
    // Case, outer blanks and underscores don't matter, so ApplyPatch and apply_patch are the same
    // tool.
    for (const char16_t* name : {u"Write", u"delete", u" edit", u"ApplyPatch", u"apply_patch", u"str_replace",
                                 u"search_replace", u"multi_StrReplace"})
        EXPECT_TRUE(AiCursorEditPathsHelper::isFileEditTool(name)) << QString::fromUtf16(name).toStdString();
    EXPECT_FALSE(AiCursorEditPathsHelper::isFileEditTool(u"read"));
    EXPECT_TRUE(AiCursorEditPathsHelper::shouldRecordToolStatus(u" Complete"));
    EXPECT_FALSE(AiCursorEditPathsHelper::shouldRecordToolStatus(u"running"));
}

TEST(AiCursorEditPathsHelperTest, PathsFromToolCalls)
{
    // JSON-text args with a leading slash and a success result with the same
    // path give the path once.
    EXPECT_EQ(AiCursorEditPathsHelper::pathsFromToolCall(QString("{\"path\": \"/lib/main.dart\"}"),
                                                         QVariantMap{{"status", "success"}, {"path", "lib/main.dart"}},
                                                         "edit"),
              QStringList{"lib/main.dart"});
    // A trailing slash marks a folder, so deleting one records no file.
    EXPECT_TRUE(AiCursorEditPathsHelper::pathsFromToolCall(QVariantMap{{"path", "lib/widgets/"}}, {}, "delete")
                    .isEmpty());
    // Paths are gathered in the order file_path, paths, edits, edit. The backslash form of
    // lib/a.dart is turned into slashes first, so its second mention is dropped as a duplicate, as
    // is the blank entry. In edits only the map counts, not the bare string.
    const QVariantMap args{{"file_path", "lib\\a.dart"},
                           {"paths", QVariantList{"lib/b.dart", "", "lib/a.dart"}},
                           {"edits", QVariantList{QVariantMap{{"path", "web/index.html"}}, QString("lib/x.dart")}},
                           {"edit", QVariantMap{{"path", "Makefile"}}}};
    // A failed result still adds the path inside its value. The absolute path is cut down to the
    // part that starts at test/, so it reads like the relative ones.
    const QVariantMap result{{"status", "failed"}, {"value", QVariantMap{{"path", "/home/ann/shop/test/c_test.dart"}}}};
    EXPECT_EQ(AiCursorEditPathsHelper::pathsFromToolCall(args, result, "write"),
              (QStringList{"lib/a.dart", "lib/b.dart", "web/index.html", "Makefile", "test/c_test.dart"}));
    // A failed result without "value" or "path" adds nothing; a non-edit tool gives nothing.
    EXPECT_TRUE(AiCursorEditPathsHelper::pathsFromToolCall({}, QVariantMap{{"status", "failed"}}, "write").isEmpty());
    EXPECT_TRUE(AiCursorEditPathsHelper::pathsFromToolCall(args, result, "read").isEmpty());
}

// Names without an inner dot are files; protected paths stay protected.
TEST(AiCursorEditPathsHelperTest, EditableFilePaths)
{
    for (const char16_t* path : {u"lib/main.dart", u" \\lib\\a.dart ", u".env", u"Makefile", u"docker/Dockerfile",
                                 u".gitignore", u"a.b.c"})
        EXPECT_TRUE(AiCursorEditPathsHelper::isEditableFilePath(path)) << QString::fromUtf16(path).toStdString();
    // Refused are blank paths, folders with a slash or backslash at the end, names in parentheses
    // and names that end in a dot.
    for (const char16_t* path : {u"", u"  ", u"/", u"lib/widgets/", u"lib/(group)", u"notes.", u"lib\\ui\\"})
        EXPECT_FALSE(AiCursorEditPathsHelper::isEditableFilePath(path)) << QString::fromUtf16(path).toStdString();
    // The two checks are separate: .env passes above as a file path and is protected all the same,
    // so a caller that edits files needs both answers.
    EXPECT_TRUE(AiProtectedPathsHelper::isProtectedFromAi(u".env"));
}

// isEditableFilePath reads the path in place; this is the reading it stands
// for: trimmed, slashed, one leading slash dropped, split into segments.
bool isEditableBySplitting(const QString& path)
{
    QString text = jsTrim(path);
    text.replace(u'\\', u'/');
    // One slash goes, not all of them: // becomes /, which the next check refuses because it ends
    // in a slash.
    if (text.startsWith(u'/'))
        text.remove(0, 1);
    if (text.isEmpty() || text.endsWith(u'/'))
        return false;
    // Empty parts are skipped, so a doubled slash inside the path makes no difference to the last
    // name.
    const QStringList segments = text.split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return false;
    const QString name = segments.last();
    if (name.startsWith(u'(') && name.endsWith(u')'))
        return false;
    return !name.endsWith(u'.');
}

TEST(AiCursorEditPathsHelperTest, EditableFilePathsReadAsSplitting)
{
    // The pieces sit at the edges of the rules: both slashes, dots, parentheses, and white space
    // beyond ASCII such as the no-break space, which trimming has to treat alike in both versions.
    const QStringList fragments = {"/", "\\", "//", "lib", "a.dart", ".", "(", ")", "(x)", " ", "\u00a0", "\u2028",
                                   "\t", "\n", "main", ".env", "\u00e9"};
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(17));
    for (int round = 0; round < 6000; ++round) {
        QString path;
        // The count runs from a random 0 to 5 down to and including 0, so a path has one to six
        // pieces.
        for (int i = int(rng() % 6); i >= 0; --i)
            path += fragments.at(int(rng() % fragments.size()));
        // The check is fatal, so the run ends at the first path on which the two versions differ
        // and prints it.
        ASSERT_EQ(AiCursorEditPathsHelper::isEditableFilePath(path), isEditableBySplitting(path)) << path.toStdString();
    }
}

} // namespace
