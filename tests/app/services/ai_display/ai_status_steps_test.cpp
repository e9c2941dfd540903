#include "services/ai/turn/ai_activity_helper.h"
#include "services/ai/turn/ai_agent_work_block_helper.h"
#include "services/ai/core/ai_block_parse_cache.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/core/ai_message_blocks.h"
#include "services/ai/display/ai_todo_verify_label_helper.h"
#include "kernels/js/js_text.h"

#include "display_blocks.h"
#include "support/ai/display_references.h"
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

// The steps of a status block body, each line read by the work-block reader.
QList<AiStatusStep> statusLines(const QString& body)
{
    QList<AiStatusStep> steps;
    for (const QString& line : body.split(u'\n')) {
        const auto status = AiAgentWorkBlockHelper::readStatusLine(line);
        if (!status)
            continue;
        const QString label = jsTrim(AiTodoVerifyLabelHelper::normalize(status->label, std::nullopt));
        if (label.isEmpty())
            continue;
        using State = AiAgentWorkBlockHelper::StatusState;
        steps.append({label, status->state == State::active, status->state == State::done,
                      status->state == State::skipped});
    }
    return steps;
}

// The checklist as the public steps give it, one after the other: the status
// blocks read line by line, the work log's status rows, merged by label,
// reconciled with the work, closed, and the card duplicates hidden.
QList<AiStatusStep> stepsOneByOne(const QString& text, const QList<AiActivityItem>& activities, bool streaming)
{
    QList<AiStatusStep> steps;
    const QStringList closed = AiAgentWorkBlockHelper::statusBodies(text, false);
    for (const QString& body : closed)
        steps += statusLines(body);
    if (streaming) {
        const QStringList open = AiAgentWorkBlockHelper::statusBodies(text, true);
        if (open.size() > closed.size()
            && (closed.isEmpty() || jsTrimmedView(closed.constFirst()) != jsTrimmedView(open.constLast())))
            steps += statusLines(open.constLast());
    }
    for (const AiActivityItem& item : activities) {
        if (item.kind() != AiActivityKind::status)
            continue;
        const QString label = jsTrim(AiTodoVerifyLabelHelper::normalize(jsTrim(item.status()->label), std::nullopt));
        if (!label.isEmpty())
            steps.append({label, item.status()->isActive, item.status()->isDone, false});
    }
    steps = AiChatDisplayHelper::dedupeStatusSteps(steps);
    steps = AiChatDisplayHelper::reconcileStatusWithActivities(steps, activities, streaming,
                                                               AiAgentWorkBlockHelper::editedPaths(text));
    steps = AiChatDisplayHelper::finalizeStatusSteps(steps, streaming);
    return AiChatDisplayHelper::hideFileDiffDuplicateStatusSteps(steps, activities);
}

// Random replies of status blocks and work whose labels repeat often (so
// steps merge, in and across blocks and with the work log's rows), against
// the steps taken one by one; the block reader, with and without its cache,
// against the text reader.
TEST(AiStatusStepsTest, ResolvedStepsMatchTheStepsTakenOneByOne)
{
    const QStringList labels = {"Read lib/a.dart", "Update lib/a.dart", "Update lib/b.dart colours", "Verify the build",
                                "Explore — a.dart, c.dart", "Update: lib/b.dart", "Write docs", "Read config.json",
                                " Update  lib/a.dart ", "Tidy (  ) up", "Other",
                                // A character past ASCII or a line break well into a long label.
                                "Update lib/a.dart and the r\u00e9sum\u00e9 page", "Update lib/a.dart\rand more",
                                "Read the long configuration \u2014 b.dart", "Update lib/a.dart\u00a0 twice over"};
    // State words in every form, near-misses and the other line forms.
    const QStringList states = {"pending: ", "active: ", "done: ", "skipped: ", "- [x] ", "- ", "[working] ",
                                "DONE:", "Active | ", "pending\t:\t", "done :  ", "Skipped|", "donee: ", "don: ",
                                "active", "done: \r", "\u00a0done: ", "done: \u00e9", "\tpending:", " ", "1. ",
                                "s: ", "done - ", "\u212a"};
    const QStringList work = {explore({"explore: lib/a.dart:1-9"}), explore({"explore: assets/config.json"}),
                              file("lib/b.dart", 2, 1), file("lib/c.dart", 1, 0, true), command("c1", false),
                              command("c2", false, false),
                              "\n```orvane-write path=\"/lib/a.dart\"\nx\n```\n",
                              "\n```orvane-activity\n<!-- orvane-cursor-explore -->\npending: Read lib/a.dart\n"
                              "done: Write docs\nactive: Other\n```\n"};
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(11));
    const auto any = [&](const QStringList& list) { return list.at(int(rng() % list.size())); };
    for (int round = 0; round < 1500; ++round) {
        QString text;
        for (int part = int(rng() % 6); part >= 0; --part) {
            if (rng() % 2 == 0) {
                text += any(work);
                continue;
            }
            QStringList lines;
            for (int i = int(rng() % 5); i >= 0; --i)
                lines.append(any(states) + any(labels) + (rng() % 6 == 0 ? any(states) : QString()));
            text += status(lines);
        }
        // Now and then a status block left open at the end.
        if (rng() % 4 == 0)
            text += "\n```orvane-status\n" + any(states) + any(labels) + "\n" + any(states) + any(labels);
        SCOPED_TRACE(text.toStdString());
        for (const bool streaming : {false, true}) {
            AiFileDiffCache files;
            const auto activities = AiActivityHelper::parse(text, {}, {}, &files, streaming);
            const QList<AiStatusStep> expected = stepsOneByOne(text, activities, streaming);
            ASSERT_EQ(AiChatDisplayHelper::resolveStatusSteps(activities, streaming, std::nullopt, text), expected);
            ASSERT_EQ(AiChatDisplayHelper::resolveStatusSteps(activities, streaming, std::nullopt,
                                                              AiMessageBlocks(text)),
                      expected);
            AiBlockParseCache cache;
            for (int pass = 0; pass < 2; ++pass) {
                ASSERT_EQ(AiChatDisplayHelper::resolveStatusSteps(activities, streaming, std::nullopt,
                                                                  AiMessageBlocks(text, &cache)),
                          expected);
            }
        }
    }
}

// Labels are cleaned by hand when the patterns would leave them as they are;
// the patterns are the reference, on random labels of every white space,
// brackets, the punctuation a blank is dropped before, and control and
// non-ASCII characters.
TEST(AiStatusStepsTest, LabelsNormaliseAsThePatternsDo)
{
    const QStringList pieces = {"Read", "lib/a.dart", "x", " ", "  ", "\t", "\n", "\r", "\v", "\f", "\u00a0",
                                "\u2028", "\u3000", "\u1680", "(", ")", "()", "( )", ",", ".", "\u0001", "\u00e9",
                                "\u2014", "-", ""};
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(13));
    for (int round = 0; round < 8000; ++round) {
        QString label;
        for (int i = int(rng() % 7); i >= 0; --i)
            label += pieces.at(int(rng() % pieces.size()));
        ASSERT_EQ(AiTodoVerifyLabelHelper::normalize(label, std::nullopt),
                  DisplayReference::normalizeTodoLabel(label))
            << label.toStdString();
    }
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
        ASSERT_EQ(AiChatDisplayHelper::pathsInLabel(label), DisplayReference::pathsInLabel(label))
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
        ASSERT_EQ(AiChatDisplayHelper::inferStepKind(label), DisplayReference::inferStepKind(label))
            << label.toStdString();
        ASSERT_EQ(AiChatDisplayHelper::listStepItems(label), DisplayReference::listStepItems(label))
            << label.toStdString();
    }
}

// The checklist's merge, reconcile and close read plainly in the references,
// on random steps and work where the rules could part: labels that name a
// path, a bare file name or none, explore targets, settled and streaming file
// cards, edited paths, commands that pass or fail.
TEST(AiStatusStepsTest, MergeReconcileAndCloseAgreeWithPlainReadings)
{
    const QStringList verbs = {"Read", "Explore", "Update", "Edit", "Verify", "Check", "Plan", "Add", "Write", ""};
    const QStringList paths = {"lib/main.dart", "lib/a.dart", "a.dart", "/lib/a.dart", "lib\\b.dart", "web/index.html",
                               "styles.css", "B.DART", "lib/", ""};
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(17));
    const auto any = [&](const QStringList& list) { return list.at(int(rng() % list.size())); };
    for (int round = 0; round < 3000; ++round) {
        QList<AiStatusStep> steps;
        for (int i = int(rng() % 6); i >= 0; --i) {
            AiStatusStep step;
            step.label = (any(verbs) + " " + any(paths)).trimmed();
            const int state = int(rng() % 4);
            step.active = state == 1;
            step.done = state == 2;
            step.skipped = state == 3;
            steps.append(step);
        }
        QList<AiActivityItem> work;
        for (int i = int(rng() % 5) - 1; i >= 0; --i) {
            switch (rng() % 3) {
            case 0: {
                AiExploreActivity explore;
                explore.target = any(paths);
                work.append(AiActivityItem::fromExplore(explore));
                break;
            }
            case 1: {
                auto card = std::make_shared<AiFileDiffActivity>();
                card->path = any(paths);
                card->isStreaming = rng() % 2 == 0;
                work.append(AiActivityItem::fromFileDiff(card));
                break;
            }
            default: {
                AiCommandActivity command;
                command.isSuccess = rng() % 2 == 0;
                work.append(AiActivityItem::fromCommand(command));
            }
            }
        }
        QStringList edited;
        for (int i = int(rng() % 3) - 1; i >= 0; --i)
            edited.append(any(paths));
        const bool streaming = rng() % 2 == 0;
        QString shown;
        for (const AiStatusStep& step : steps)
            shown += step.label + " | ";
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << shown.toStdString());
        ASSERT_EQ(AiChatDisplayHelper::dedupeStatusSteps(steps), DisplayReference::dedupeStatusSteps(steps));
        ASSERT_EQ(AiChatDisplayHelper::reconcileStatusWithActivities(steps, work, streaming, edited),
                  DisplayReference::reconcileStatusWithActivities(steps, work, streaming, edited));
        ASSERT_EQ(AiChatDisplayHelper::finalizeStatusSteps(steps, streaming),
                  DisplayReference::finalizeStatusSteps(steps, streaming));
    }
}

} // namespace
