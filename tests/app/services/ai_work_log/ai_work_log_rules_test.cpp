// The rules of the work log's layout and wording: slot cutting and keys, the
// streaming-group rule, the timeline's legacy form and de-duplication, the
// explore header and verbs, the path a line may open, task colours and
// details, and a command card's outcome, marks and automatic opening.

#include "services/ai/turn/ai_activity_feed_slots.h"
#include "services/ai/tools/ai_command_block_state.h"
#include "services/ai/display/ai_explore_group_display.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using ExploreKind = AiExploreKind;

// Builds the bare activity shared by the tests below. Without a target the line names no path;
// task status, detail, description and model are set by the tests that need them.
AiExploreActivity member(ExploreKind kind, const QString& label, std::optional<QString> target = std::nullopt)
{
    AiExploreActivity explore;
    explore.kind = kind;
    explore.label = label;
    explore.target = std::move(target);
    return explore;
}

// Uses the label as the target too, so a test can tell from a slot's target which item landed in
// it.
AiActivityItem exploreRuleItem(ExploreKind kind, const QString& label)
{
    return AiActivityItem::fromExplore(member(kind, label, label));
}

AiActivityItem commandItem(const QString& id, bool running = false)
{
    AiCommandActivity command;
    command.blockId = id;
    command.commands = {"dart analyze"};
    command.isRunning = running;
    return AiActivityItem::fromCommand(command);
}

// The additions count is what tells two cards for the same path apart: the de-duplication test
// gives one card 1 and the other 9, then checks which survived.
AiActivityItem fileItem(const QString& path, bool streaming = false, int additions = 1)
{
    auto card = std::make_shared<AiFileDiffActivity>();
    card->path = path;
    card->additions = additions;
    card->hunkCount = 1;
    card->newContent = "x";
    card->isStreaming = streaming;
    return AiActivityItem::fromFileDiff(card);
}

// The two flags are opposites, so an inactive status item counts as done.
AiActivityItem statusItem(bool active)
{
    return AiActivityItem::fromStatus({"Build", active, !active});
}

TEST(AiActivityFeedSlots, RunsOfExploreItemsBecomeKeyedGroupsAndTheRestTiles)
{
    // Seven items give six slots: the first two explores share a group, the task splits off, the
    // next read starts a third group, and the command and both files get a tile each.
    const QList<AiActivityItem> items = {
        exploreRuleItem(ExploreKind::fileRead, "lib/a.dart"), exploreRuleItem(ExploreKind::search, "lib"), exploreRuleItem(ExploreKind::task, "t"),
        exploreRuleItem(ExploreKind::fileRead, "lib/b.dart"), commandItem("c1"),                  fileItem("lib/a/main.dart"),
        fileItem("lib/b/main.dart"),
    };
    const QList<AiActivityFeedSlot> slots = AiActivityFeedSlots::cut(items, false, false, std::nullopt);
    ASSERT_EQ(slots.size(), 6);
    const QString base = "explore-group:0:" + items[0].sealId();
    // The groups share a base made from the first item of the unbroken explore run. The number at
    // the end is the position just past each group: items 0 to 1 end at 2, the task at 3, the last
    // read at 4.
    EXPECT_EQ(slots[0].key, base + ":explore:2");
    EXPECT_EQ(slots[1].key, base + ":task:3");
    EXPECT_EQ(slots[2].key, base + ":explore:4");
    EXPECT_EQ(slots[0].exploreItems.size(), 2);
    EXPECT_FALSE(slots[0].isTaskGroup);
    EXPECT_TRUE(slots[1].isTaskGroup);
    EXPECT_EQ(slots[2].exploreItems.value(0).target, "lib/b.dart");
    // A tile's key adds its index in the full item list, not its slot number: the command is slot
    // 3 but item 4.
    EXPECT_EQ(slots[3].key, items[4].sealId() + "#4");
    EXPECT_EQ(slots[4].key, items[5].sealId() + "#5");
    // Extents are height estimates per slot type: 28 for this group, 88 for a command, 188 for a
    // file change.
    EXPECT_EQ(slots[0].estimatedExtent, 28);
    EXPECT_EQ(slots[3].estimatedExtent, 88);
    EXPECT_EQ(slots[4].estimatedExtent, 188);
    // File changes are labelled by the shortest tail no other path shares.
    EXPECT_EQ(slots[4].displayLabel, "a/main.dart");
    // Both paths end in main.dart, so the file name alone is ambiguous and one parent folder is
    // added.
    EXPECT_EQ(slots[5].displayLabel, "b/main.dart");
    EXPECT_FALSE(slots[3].displayLabel.has_value());

    // Keys hold while the message grows behind them.
    QList<AiActivityItem> grown = items;
    // The new explore item comes after the file tiles, so it starts a group of its own instead of
    // extending an earlier one. The six existing keys must stay equal, or the cards already shown
    // would lose their identity.
    grown.append(exploreRuleItem(ExploreKind::glob, "*.dart"));
    const QList<AiActivityFeedSlot> later = AiActivityFeedSlots::cut(grown, false, false, std::nullopt);
    for (int i = 0; i < slots.size(); ++i)
        EXPECT_EQ(later[i].key, slots[i].key) << i;
    // No items means no slots, even while the message streams.
    EXPECT_TRUE(AiActivityFeedSlots::cut({}, true, false, std::nullopt).isEmpty());
}

TEST(AiActivityFeedSlots, AGroupStreamsWhileNothingButExploresAndFileChangesFollowIt)
{
    const AiActivityItem read = exploreRuleItem(ExploreKind::fileRead, "lib/a.dart");
    struct Row {
        const char* name;
        QList<AiActivityItem> items;
        bool streaming;
        bool thinking;
        bool groupStreams;
    };
    // The first two rows stream; each later row changes one condition that ends it. A following
    // command or status line closes the group even though the message still streams, while file
    // changes leave it open, whether finished or streaming themselves.
    const Row rows[] = {
        {"trailing group", {read}, true, false, true},
        {"only file changes follow", {read, fileItem("lib/a.dart"), fileItem("lib/b.dart", true)}, true, false, true},
        {"a command follows", {read, fileItem("lib/a.dart"), commandItem("c")}, true, false, false},
        {"a status line follows", {read, statusItem(true)}, true, false, false},
        {"thinking reopened", {read}, true, true, false},
        {"the message stopped", {read}, false, false, false},
    };
    for (const Row& row : rows) {
        const QList<AiActivityFeedSlot> slots = AiActivityFeedSlots::cut(row.items, row.streaming, row.thinking, {});
        // value(0) yields a default slot when the list is empty, so a missing group fails the
        // assertion instead of indexing out of range.
        ASSERT_TRUE(slots.value(0).isGroup()) << row.name;
        EXPECT_EQ(slots[0].isStreaming, row.groupStreams) << row.name;
        // For these groups liveness must agree with the streaming flag set by cut(), and the
        // header wording below follows that same flag.
        EXPECT_EQ(AiActivityFeedSlots::groupIsLive(slots[0], row.streaming), row.groupStreams) << row.name;
        EXPECT_EQ(AiExploreGroupDisplay::headerLabel(slots[0].exploreItems, slots[0].isStreaming),
                  row.groupStreams ? "Exploring 1 file" : "Explored 1 file")
            << row.name;
    }
    // A tile is live only while the feed streams and its item is in progress.
    for (const bool streaming : {false, true}) {
        // The items here are in progress, so the expected result is simply the feed's own flag.
        EXPECT_EQ(AiActivityFeedSlots::tileIsLive(commandItem("c", true), streaming), streaming);
        EXPECT_EQ(AiActivityFeedSlots::tileIsLive(fileItem("a", true), streaming), streaming);
        EXPECT_EQ(AiActivityFeedSlots::tileIsLive(statusItem(true), streaming), streaming);
        // Finished items stay false in both passes, and so does an explore item asked about as a
        // tile.
        EXPECT_FALSE(AiActivityFeedSlots::tileIsLive(commandItem("c"), streaming));
        EXPECT_FALSE(AiActivityFeedSlots::tileIsLive(fileItem("a"), streaming));
        EXPECT_FALSE(AiActivityFeedSlots::tileIsLive(exploreRuleItem(ExploreKind::fileRead, "a"), streaming));
    }
}

TEST(AiActivityFeedSlots, TheTimelineGetsItsActivitiesAndOneCardPerFile)
{
    // This flat list is passed next to the timeline. It is used when the timeline holds no
    // activities of its own; the last case, which has its own groups, does not get it added again.
    const QList<AiActivityItem> all = {commandItem("c"), fileItem("lib/a.dart")};
    const AiChatTimelineThinking thought{"Idea", 1200, false};
    const AiChatTimelineMermaid diagram{"graph TD\nA-->B"};
    using T = QList<AiChatTimelineItem>;
    // The legacy form: the combined thinking, then every activity.
    EXPECT_EQ(AiActivityFeedSlots::displayTimeline({}, all, "Both ideas", true, {}),
              (T{AiChatTimelineThinking{"Both ideas", std::nullopt, true}, AiChatTimelineActivities{all}}));
    // Combined thinking made of blanks counts as absent, so no empty thinking entry is produced.
    EXPECT_EQ(AiActivityFeedSlots::displayTimeline({}, all, "  ", false, {}), (T{AiChatTimelineActivities{all}}));
    EXPECT_TRUE(AiActivityFeedSlots::displayTimeline({}, {}, "", false, {}).isEmpty());
    // A timeline without activities gets them after its first thinking item,
    // or at its end.
    EXPECT_EQ(AiActivityFeedSlots::displayTimeline({diagram, thought, thought}, all, "", false, {}),
              (T{diagram, thought, AiChatTimelineActivities{all}, thought}));
    // With no thinking item to follow, the activities go to the end.
    EXPECT_EQ(AiActivityFeedSlots::displayTimeline({diagram}, all, "", false, {}),
              (T{diagram, AiChatTimelineActivities{all}}));
    // One card per file across the groups (the richest); a group left empty goes.
    const T twice = {AiChatTimelineActivities{{fileItem("lib/a.dart")}}, thought,
                     AiChatTimelineActivities{{commandItem("c"), fileItem("lib/a.dart", false, 9)}}};
    // lib/a.dart appears with 1 addition in the first group and 9 in the second. The richer card
    // stays where it is, the first group is emptied and dropped, and three entries become two: the
    // thought, then the second group.
    const T once = AiActivityFeedSlots::displayTimeline(twice, all, "", false, std::nullopt);
    ASSERT_EQ(once.size(), 2);
    EXPECT_EQ(once[0], AiChatTimelineItem(thought));
    const auto& rest = std::get<AiChatTimelineActivities>(once[1]).items;
    ASSERT_EQ(rest.size(), 2);
    // The command beside the duplicate is untouched and keeps its place before the file card.
    EXPECT_EQ(rest[0].kind(), AiActivityKind::command);
    EXPECT_EQ(rest[1].fileDiff()->additions, 9);
}

TEST(AiExploreGroupDisplay, HeadersCountByKindAndLabelsSplitAtTheirVerb)
{
    struct Row {
        QList<ExploreKind> kinds;
        bool streaming;
        const char* header;
    };
    // Several kinds share a counter: glob, search and semantic search count as searches, web
    // search and browse as web. Image generation has no counter, so a group of nothing else shows
    // the bare verb. The last row shows that the order of the counts is fixed: submit comes first
    // in the input but last in the header. "web" has no plural form.
    const Row rows[] = {
        {{ExploreKind::fileRead, ExploreKind::glob}, false, "Explored 1 file, 1 search"},
        {{ExploreKind::fileRead, ExploreKind::fileRead, ExploreKind::search, ExploreKind::webSearch}, false, "Explored 2 files, 1 search, 1 web"},
        {{ExploreKind::webSearch, ExploreKind::webSearch, ExploreKind::browse}, true, "Exploring 3 web"},
        {{ExploreKind::generateImage}, true, "Exploring\u2026"},
        {{ExploreKind::generateImage}, false, "Explored"},
        {{ExploreKind::submit, ExploreKind::task, ExploreKind::task, ExploreKind::fetch, ExploreKind::fetch, ExploreKind::structureMap, ExploreKind::semanticSearch},
         false, "Explored 1 search, 1 map, 2 fetches, 2 tasks, 1 submit"},
    };
    for (const Row& row : rows) {
        QList<AiExploreActivity> members;
        // The label is a dummy, since the header depends on kinds alone.
        for (const ExploreKind kind : row.kinds)
            members.append(member(kind, "x"));
        EXPECT_EQ(AiExploreGroupDisplay::headerLabel(members, row.streaming), QString::fromUtf8(row.header));
    }

    struct Split {
        const char* label;
        const char* verb;
        const char* rest;
    };
    // The longest known verb must win: "Searched web" is tried as a whole, not cut to "Searched".
    // A label without a known verb goes entirely into the rest, and "Reading ahead" must not match
    // "Read" in the middle of a word. The dash stays with the rest.
    const Split splits[] = {
        {"Searched web \u2014 flutter forms", "Searched web", "\u2014 flutter forms"},
        {"Searched lib for x", "Searched", "lib for x"},
        {"Semantic search where is the router", "Semantic search", "where is the router"},
        {"Read main.dart L1-9", "Read", "main.dart L1-9"},
        {"Fetched page \u2014 docs.example", "Fetched page", "\u2014 docs.example"},
        {"Project map", "", "Project map"},
        {"Reading ahead", "", "Reading ahead"},
    };
    for (const Split& split : splits) {
        const auto parts = AiExploreGroupDisplay::splitLabel(QString::fromUtf8(split.label));
        EXPECT_EQ(parts.verb, QString::fromUtf8(split.verb)) << split.label;
        EXPECT_EQ(parts.rest, QString::fromUtf8(split.rest)) << split.label;
    }
}

TEST(AiExploreGroupDisplay, ALineOpensOnlyPathsInsideTheProject)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QTemporaryDir outside;
    ASSERT_TRUE(QDir(root.path()).mkpath("lib"));
    // A link that sits inside the project but leads out of it. Comparing path text alone would
    // accept it.
    ASSERT_TRUE(QFile::link(outside.path(), root.filePath("escape")));
    const std::optional<QString> folder = root.path();
    struct Row {
        std::optional<QString> target;
        std::optional<QString> opened;
    };
    // Backslashes are turned into slashes, and a file that does not exist yet may still be opened.
    // Absolute paths, ".." steps that leave the root, and the linked folder give no path. For
    // "escape/key.pem" the link must be followed although key.pem itself was never created.
    const Row rows[] = {
        {"lib/main.dart", "lib/main.dart"},
        {"lib\\view\\home.dart", "lib/view/home.dart"},
        {"not/there/yet.dart", "not/there/yet.dart"},
        {"../secrets.txt", std::nullopt},
        {"lib/../../secrets.txt", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"C:\\Windows\\win.ini", std::nullopt},
        {"escape/key.pem", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AiExploreGroupDisplay::openTarget(folder, row.target), row.opened) << row.target.value_or("none").toStdString();
    // Without a project folder there is nothing to resolve against, so even a plain relative path
    // does not open.
    EXPECT_EQ(AiExploreGroupDisplay::openTarget(std::nullopt, QString("lib/main.dart")), std::nullopt);
}

TEST(AiExploreGroupDisplay, TasksTakeTheirColourTitleAgentAndDetailFromTheirStatus)
{
    using Accent = AiExploreGroupDisplay::TaskAccent;
    struct Row {
        std::optional<QString> status;
        std::optional<QString> detail;
        bool running;
        Accent accent;
        const char* shown;
    };
    // Status words match in any letter case, and both spellings of cancelled are accepted. A
    // detail of its own, trimmed, replaces the default text. A missing status counts as running,
    // whereas "queued" does not run yet still shows the working text. Running and failed tasks
    // share the attention colour.
    const Row rows[] = {
        {"done", std::nullopt, false, Accent::completed, "Completed"},
        {"SUCCESS", std::nullopt, false, Accent::completed, "Completed"},
        {"cancelled", std::nullopt, false, Accent::cancelled, "Cancelled"},
        {"canceled", " Stopped by the user ", false, Accent::cancelled, "Stopped by the user"},
        {"failed", std::nullopt, false, Accent::attention, "Failed"},
        {"error", std::nullopt, false, Accent::attention, "Failed"},
        {"IN_PROGRESS", std::nullopt, true, Accent::attention, "Working\u2026"},
        {"running", "Reading lib", true, Accent::attention, "Reading lib"},
        {std::nullopt, std::nullopt, true, Accent::attention, "Working\u2026"},
        {"queued", std::nullopt, false, Accent::attention, "Working\u2026"},
    };
    for (const Row& row : rows) {
        // The label is the same in each row, so the differences in colour and text must come from
        // the status and detail fields.
        AiExploreActivity task = member(ExploreKind::task, "Task [x] \u2014 Audit");
        task.taskStatus = row.status;
        task.taskDetail = row.detail;
        SCOPED_TRACE(row.status.value_or("none").toStdString());
        EXPECT_EQ(AiExploreGroupDisplay::isTaskRunning(task), row.running);
        EXPECT_EQ(AiExploreGroupDisplay::taskAccent(task), row.accent);
        EXPECT_EQ(AiExploreGroupDisplay::taskDetail(task), QString::fromUtf8(row.shown));
    }
    // With no description or model set, the title falls back to the trimmed label and the agent to
    // a generic name. The bracketed word in the label stays part of the title.
    AiExploreActivity task = member(ExploreKind::task, "  Task [done] \u2014 Audit  ");
    EXPECT_EQ(AiExploreGroupDisplay::taskTitle(task), "Task [done] \u2014 Audit");
    EXPECT_EQ(AiExploreGroupDisplay::taskAgentLabel(task), "Agent");
    // Once set, both fields win over the fallbacks and lose their outer spaces.
    task.taskDescription = " Audit the routes ";
    task.taskModel = " Explorer ";
    EXPECT_EQ(AiExploreGroupDisplay::taskTitle(task), "Audit the routes");
    EXPECT_EQ(AiExploreGroupDisplay::taskAgentLabel(task), "Explorer");

    // "Waiting for subagent" while a growing group of a streaming message has
    // a task that runs.
    AiExploreActivity done = task;
    // Both copies differ from the task just in status, so the checks below turn on that field and
    // the two flags.
    done.taskStatus = "done";
    AiExploreActivity running = task;
    running.taskStatus = "running";
    // One running member is enough even when another is done; turning off either flag hides the
    // line.
    EXPECT_TRUE(AiExploreGroupDisplay::showsWaitingForSubagent({done, running}, true, true));
    EXPECT_FALSE(AiExploreGroupDisplay::showsWaitingForSubagent({done, done}, true, true));
    EXPECT_FALSE(AiExploreGroupDisplay::showsWaitingForSubagent({running}, false, true));
    EXPECT_FALSE(AiExploreGroupDisplay::showsWaitingForSubagent({running}, true, false));
}

TEST(AiCommandBlockState, TheExitCodeDecidesBeforeWordsAndFlags)
{
    using Mark = AiCommandBlockState::Mark;
    struct Row {
        const char* name;
        QStringList output;
        QStringList commands;
        bool running, success, error, live;
        Mark mark;
    };
    // Rows run from the strongest signal to the weakest: an exit code in the output, failure
    // words, the error flag, the success flag, then running. The first row has an error line and
    // the error flag set, yet exit code 0 makes it a success. In the third row "command not found"
    // beats a true success flag. The exit code line is found in either letter case.
    const Row rows[] = {
        {"exit 0 beats an error line", {"error: deprecated flag", "Exit Code: 0"}, {"make"}, false, false, true, false,
         Mark::success},
        {"exit 2 beats the success flag", {"done", "exit code: 2"}, {"make"}, false, true, false, false, Mark::failure},
        {"failure words without a code", {"bash: foo: command not found"}, {"foo"}, false, true, false, false,
         Mark::failure},
        {"the error flag without a code", {"ok"}, {"make"}, false, false, true, false, Mark::failure},
        {"the success flag", {"ok"}, {"make"}, false, true, false, false, Mark::success},
        {"running while live", {}, {"make"}, true, false, false, true, Mark::spinner},
        {"running but no longer live, no status", {}, {"make"}, true, false, false, false, Mark::chevron},
        {"nothing to unfold", {}, {}, true, false, false, false, Mark::none},
    };
    for (const Row& row : rows) {
        AiCommandActivity command;
        command.outputLines = row.output;
        command.commands = row.commands;
        command.isRunning = row.running;
        command.isSuccess = row.success;
        command.isError = row.error;
        const AiCommandBlockState state = AiCommandBlockState::of(command, row.live);
        EXPECT_EQ(state.mark, row.mark) << row.name;
        // Having either output or a command makes a card expandable, whatever its outcome.
        EXPECT_EQ(state.expandable, !row.output.isEmpty() || !row.commands.isEmpty()) << row.name;
    }
}

TEST(AiCommandBlockState, TitleSummaryAndOutputText)
{
    AiCommandActivity command;
    command.title = "Running command";
    // Three commands are summed up as a count; a single command further down leaves the summary
    // empty.
    command.commands = {"npm run build", "npm test", "npm run lint"};
    AiCommandBlockState state = AiCommandBlockState::of(command, true);
    EXPECT_EQ(state.summary, "3 commands");
    EXPECT_FALSE(state.title.isEmpty());
    // The stock title is replaced by something more telling. The exact wording is left open, so
    // just a non-empty, different title is required.
    EXPECT_NE(state.title, "Running command");
    EXPECT_EQ(state.outputText, "");
    // Being live is not enough: the command is not marked as running and has no output, so there
    // is no result to show.
    EXPECT_FALSE(state.showsResult);

    command.isRunning = true;
    command.commands = {"npm test"};
    command.title = "Checking the build";
    state = AiCommandBlockState::of(command, true);
    EXPECT_EQ(state.summary, "");
    EXPECT_EQ(state.title, "Checking the build");
    // A running command without output still gets a placeholder line, which is why the result area
    // appears.
    EXPECT_EQ(state.outputText, "Running\u2026");
    EXPECT_TRUE(state.showsResult);
    command.outputLines = {"line 1", "line 2  "};
    // While live, the lines keep their trailing spaces and the running marker is added below them.
    EXPECT_EQ(AiCommandBlockState::of(command, true).outputText, "line 1\nline 2  \nRunning\u2026");
    // Once no longer live, the marker goes and the end of the text is trimmed, though isRunning is
    // still true.
    EXPECT_EQ(AiCommandBlockState::of(command, false).outputText, "line 1\nline 2");
}

TEST(AiCommandBlockState, NewInputsOpenAFoldedCardOnFailureOrWhileActive)
{
    using Open = AiCommandBlockState::AutoExpand;
    struct Row {
        const char* name;
        int outputLines;
        bool running, error, live, expanded;
        Open open;
    };
    // A failure opens the card as such from two output lines on; with one line it is handled like
    // ordinary output. Running counts only together with live, and live alone, without running or
    // output, opens nothing. A card that is already open is left alone even if it failed with
    // three lines.
    const Row rows[] = {
        {"failed with output", 2, false, true, false, false, Open::onFailure},
        {"failed with one line: only while active", 1, false, true, false, false, Open::whileActive},
        {"running while live", 0, true, false, true, false, Open::whileActive},
        {"running but not live, no output", 0, true, false, false, false, Open::none},
        {"output", 1, false, false, false, false, Open::whileActive},
        {"nothing", 0, false, false, true, false, Open::none},
        {"already open", 3, true, true, true, true, Open::none},
    };
    for (const Row& row : rows) {
        AiCommandActivity command;
        // The generated text, "out 0", "out 1" and so on, carries no exit code or failure words,
        // so the flags and the line count decide.
        for (int i = 0; i < row.outputLines; ++i)
            command.outputLines.append(QString("out %1").arg(i));
        command.isRunning = row.running;
        command.isError = row.error;
        EXPECT_EQ(AiCommandBlockState::autoExpand(command, row.live, row.expanded), row.open) << row.name;
    }
}

TEST(AiCommandStatusLabel, ApprovalWaitsReadAsContinuing)
{
    // Outer spaces are ignored when matching, but the ellipsis is part of the phrase: the same
    // words without it pass through unchanged below.
    EXPECT_EQ(AiCommandStatusLabel::resolve(QString("  Waiting for command approval\u2026 ")), "Continuing\u2026");
    EXPECT_EQ(AiCommandStatusLabel::resolve(QString("Approve the command to continue\u2026")), "Continuing\u2026");
    EXPECT_EQ(AiCommandStatusLabel::resolve(QString("Working\u2026")), "Working\u2026");
    EXPECT_EQ(AiCommandStatusLabel::resolve(QString("Waiting for command approval")),
              "Waiting for command approval");
    // No label in gives no label out, rather than an empty string.
    EXPECT_EQ(AiCommandStatusLabel::resolve(std::nullopt), std::nullopt);
}

} // namespace
