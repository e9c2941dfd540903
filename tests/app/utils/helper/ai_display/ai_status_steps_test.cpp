#include "utils/helper/ai/ai_activity_helper.h"
#include "utils/helper/ai/ai_chat_display_helper.h"

#include "display_blocks.h"
#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace displayblocks;

QString flags(const QList<AiStatusStep>& steps)
{
    QString out;
    for (const AiStatusStep& step : steps)
        out += step.done ? 'd' : step.active ? 'a' : step.skipped ? 's' : 'p';
    return out;
}

QList<AiStatusStep> resolve(const QString& text, bool streaming)
{
    AiFileDiffCache cache;
    const auto activities = AiActivityHelper::parse(text, {}, {}, &cache, streaming);
    return AiChatDisplayHelper::resolveStatusSteps(activities, streaming, std::nullopt, text);
}

TEST(AiStatusStepsTest, ReconcilesByKindWhileStreamingAndAfterTheTurn)
{
    struct Row {
        const char* name;
        QString text;
        const char* streaming;
        const char* finished;
    };
    const Row rows[] = {
        {"same label twice: first place, last flags",
         status({"pending: Read lib/a.dart", "pending: Other"}) + status({"done: Read lib/a.dart"}), "dp", "dd"},
        {"active moves to the first unfinished step", status({"done: A", "pending: B", "pending: C"}) + explore({"explore: lib/x.dart"}),
         "dap", "ddd"},
        {"a finished reply with no progress stays pending", status({"pending: A", "pending: B"}), "pp", "pp"},
        {"no work, no edits: steps as parsed even while streaming", status({"pending: A", "active: B"}), "pa", "dd"},
        {"verify is done by a successful command", status({"pending: Verify the build"}) + command("c1", false), "d", "d"},
        {"a failed command does not verify", status({"pending: Run tests"}) + command("c1", false, false), "a", "p"},
        {"'checks' is not the word check", status({"pending: Run checks"}) + command("c1", false), "a", "p"},
        {"update done by a settled file card",
         status({"pending: Update lib/theme.dart colours"}) + file("lib/theme.dart", 2, 1), "d", "d"},
        // A label without a recognised path is matched by the card's file name.
        {"a streaming card does not finish an update",
         status({"pending: Update lib/theme.scss styles"}) + file("lib/theme.scss", 2, 1, true), "a", "p"},
        {"a settled card of the named file does",
         status({"pending: Update lib/theme.scss styles"}) + file("lib/theme.scss", 2, 1), "d", "d"},
        {"update done by a write block with a leading slash",
         status({"pending: Update lib/theme.dart"}) + "\n```orvane-write path=\"/lib/theme.dart\"\nx\n```\n", "d", "d"},
        {"explore of a bare name matches a folder path",
         status({"pending: Read config.json"}) + explore({"explore: assets/config.json"}), "d", "d"},
        {"explore elsewhere does not", status({"pending: Read config.json"}) + explore({"explore: lib/a.dart"}), "a", "p"},
        {"skipped stays skipped", status({"skipped: A", "done: B"}) + explore({"explore: lib/x.dart"}), "sd", "sd"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(flags(resolve(row.text, true)), row.streaming) << row.name;
        EXPECT_EQ(flags(resolve(row.text, false)), row.finished) << row.name;
    }
}

TEST(AiStatusStepsTest, OpenBlocksLabelsAndFileCardDuplicates)
{
    // An unclosed status block counts only while streaming.
    const QString open = "Working\n```orvane-status\npending: A\nactive: B";
    EXPECT_EQ(resolve(open, true).size(), 2);
    EXPECT_TRUE(resolve(open, false).isEmpty());

    // "Update — a.dart, b.dart" only repeats a file card: hidden.
    const QString text = status({"pending: Update — lib/a.dart, lib/b.dart", "pending: Explore: c.dart",
                                 "pending: Update the readme"}) +
                         file("lib/b.dart", 1, 0);
    const auto steps = resolve(text, false);
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0].label, "Explore: c.dart");

    EXPECT_EQ(AiChatDisplayHelper::streamingStatusLabel({{"A", true, false, false}, {"B", true, false, false}}, true),
              "B");
    EXPECT_EQ(AiChatDisplayHelper::streamingStatusLabel({{"A", true, false, false}}, false), "");
    EXPECT_EQ(AiChatDisplayHelper::pathsInLabel("Update (lib/a.dart) and —web/index.HTML"),
              (QStringList{"lib/a.dart", "web/index.HTML"}));
    EXPECT_TRUE(AiChatDisplayHelper::activityPathMatches("/lib/a.dart", "a.dart"));
    EXPECT_FALSE(AiChatDisplayHelper::activityPathMatches("lib/a.dart", "lib/b.dart"));
}

// Label paths are read by hand on ASCII labels; the pattern is the reference,
// on random labels of the pieces where the two could part (segments, empty
// segments, dots, dashes, brackets, every white space, extension case and
// near-miss extensions, non-ASCII letters caseless matching folds).
TEST(AiStatusStepsTest, LabelPathsReadAsThePatternReads)
{
    const QStringList pieces = {"lib", "/", "//", ".", "..", "-", "(", " ", "\t", "\n", "\v", "a", "_", "2",
                                "js", "json", "JSON", "Dart", "html", "htm", "htmlx", "tsx", "ts", "yml", ".yaml",
                                "x.dart", ".vue", "Read ", "\u2014", "\u00e9", "\u212a", "\u017f"};
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(5));
    for (int round = 0; round < 6000; ++round) {
        QString label;
        for (int i = int(rng() % 9); i >= 0; --i)
            label += pieces.at(int(rng() % pieces.size()));
        ASSERT_EQ(AiChatDisplayHelper::pathsInLabel(label), AiChatDisplayHelper::pathsInLabelByPattern(label))
            << label.toStdString();
    }
}

// Step kinds and list-step items are read by hand on ASCII labels (list steps
// also with em dashes); the word search and the pattern are the references,
// on random labels of the pieces where they could part: key words in any
// case and their near-misses, word characters glued on, every separator and
// white space, line ends, and non-ASCII letters that lowering or caseless
// matching turns into ASCII.
TEST(AiStatusStepsTest, StepKindsAndListStepsReadAsTheReferencesRead)
{
    const QStringList pieces = {
        "update", "Update", "UPDATE", "explore", "Explore", "read", "Reads", "edit", "fix", "fixes", "add", "write",
        "create", "modify", "replace", "implement", "inspect", "grep", "search", "verify", "validate", "lint",
        "analyze", "analyse", "check", "checks", "test", "tests", "upd", "explor", "_", "2", "a", "-", ":", "\u2014",
        ",", ".", "(", "/", " ", "  ", "\t", "\n", "\r", "\r\n", "\v", "\f", "\u00a0", "\u2028", "\u3000", "\u00e9",
        "\u212a", "\u017f", "\u0130", "lib/a.dart", ""};
    // Half the labels open as a list step would: a word, white space, a separator.
    const QStringList opening = {"update", "Explore", "UPDATE", "upd", "exploree", "update_", " update"};
    const QStringList spaces = {" ", "\t", "\n", "\r", "\v", "\f", "\u00a0", "\u2028", ""};
    const QStringList separators = {"-", ":", "\u2014", "\u2013", "|", ""};
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(7));
    const auto any = [&](const QStringList& list) { return list.at(int(rng() % list.size())); };
    for (int round = 0; round < 8000; ++round) {
        QString label;
        if (round % 2 == 0)
            label = any(opening) + any(spaces) + any(spaces) + any(separators) + any(spaces);
        for (int i = int(rng() % 7) - 1; i >= 0; --i)
            label += round % 4 == 0 ? any(spaces) : any(pieces);
        ASSERT_EQ(AiChatDisplayHelper::inferStepKind(label), AiChatDisplayHelper::inferStepKindBySearching(label))
            << label.toStdString();
        ASSERT_EQ(AiChatDisplayHelper::listStepItems(label), AiChatDisplayHelper::listStepItemsByPattern(label))
            << label.toStdString();
    }
}

} // namespace
