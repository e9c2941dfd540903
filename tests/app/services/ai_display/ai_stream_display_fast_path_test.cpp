// The streaming refresh decision, the live thinking tip, the work-log merge
// and the model's derived getters.

#include "services/ai/display/ai_stream_display_fast_path.h"

#include "display_blocks.h"

#include <gtest/gtest.h>

namespace {

using RefreshKind = AiStreamDisplayRefreshKind;
using Decision = AiStreamDisplayRefreshDecision;
using FastPath = AiStreamDisplayFastPath;

// The table is indexed by the enum's integer value, so its names must stand in the order of the
// enumerators and grow along with them. An enumerator without a name here would index past the
// end.
const char* kindName(RefreshKind kind)
{
    static const char* const names[] = {"noop", "liveTip", "processLogPatch", "deferFullParse", "fullParse"};
    return names[int(kind)];
}

// Label and target come from one argument, so "lib/a.dart" gives the label "Read lib/a.dart". The
// other fields of the activity keep their defaults.
AiActivityItem exploreRow(const QString& target)
{
    AiExploreActivity explore;
    explore.label = "Read " + target;
    explore.target = target;
    return AiActivityItem::fromExplore(explore);
}

// Two calls with the same id give items that are equal in content but are separate objects. The
// display fingerprint test relies on that difference.
AiActivityItem commandRow(const QString& id)
{
    AiCommandActivity command;
    command.blockId = id;
    command.title = "Run " + id;
    command.isSuccess = true;
    return AiActivityItem::fromCommand(command);
}

// The defaults describe a settled thought with no known duration. A live one has to pass open as
// true.
AiChatTimelineThinking thought(const QString& text, std::optional<qint64> durationMs = std::nullopt, bool open = false)
{
    AiChatTimelineThinking item;
    item.text = text;
    item.durationMs = durationMs;
    item.isOpen = open;
    return item;
}

TEST(AiStreamDisplayRefreshDecisionTest, DecideTable)
{
    const QString last = "Looking at the project.";
    struct Row {
        const char* name;
        QString text;
        qint64 window;
        bool cached;
        // No value means that nothing has been parsed yet, while an empty string is a parse that
        // did happen. The first and last uses of this column keep the two apart.
        std::optional<QString> lastParsed;
        // Held against window, with the limit itself counting as over: 800 elapsed in a window of
        // 800 already gives a full parse, while 100 gives a patch or a deferral.
        qint64 elapsed;
        RefreshKind expected;
    };
    // Without a cached model the answer is a full parse even when the text is unchanged. Inside
    // the window a new explore line or fence asks for a patch, and plain words are deferred. A
    // window of 0 splits the cases: plain words move the live tip, a fence gets a full parse.
    // Words added in an open thinking block stay a live tip even at 5000 elapsed, far past the
    // window of 800.
    const Row rows[] = {
        {"no model, same text", last, 800, false, last, 0, RefreshKind::fullParse},
        {"no model, nothing parsed", last, 800, false, std::nullopt, 0, RefreshKind::fullParse},
        {"unchanged", last, 800, true, last, 0, RefreshKind::noop},
        {"plain words, no window", last + " More words", 0, true, last, 0, RefreshKind::liveTip},
        {"plain words", last + " More words", 800, true, last, 0, RefreshKind::deferFullParse},
        {"plain words after the window", last + " More words", 800, true, last, 5000, RefreshKind::fullParse},
        {"thinking words", "```thinking\nHmm, more", 800, true, "```thinking\nHmm", 5000, RefreshKind::liveTip},
        {"explore line", last + "\nexplore: lib/a.dart", 800, true, last, 100, RefreshKind::processLogPatch},
        {"fence close", last + "\n```", 800, true, last, 100, RefreshKind::processLogPatch},
        {"explore line after the window", last + "\nexplore: lib/a.dart", 800, true, last, 800, RefreshKind::fullParse},
        {"fence close after the window", last + "\n```", 800, true, last, 900, RefreshKind::fullParse},
        {"no window", last + "\n```", 0, true, last, 0, RefreshKind::fullParse},
        {"rewritten, work fence", "Now ```orvane-activity\nx", 800, true, last, 100, RefreshKind::processLogPatch},
        {"rewritten, prose", "Something else entirely.", 800, true, last, 100, RefreshKind::deferFullParse},
        {"empty last parse", "Prose only.", 800, true, QString(), 100, RefreshKind::deferFullParse},
    };
    for (const Row& row : rows) {
        const RefreshKind got = Decision::decide(row.text, row.window, row.cached, row.lastParsed, row.elapsed);
        // The row name and the readable kind go into the message because a bare enum would print
        // as a number or as bytes.
        EXPECT_EQ(got, row.expected) << row.name << ": " << kindName(got);
    }
}

TEST(AiStreamDisplayRefreshDecisionTest, PreservesTheCachedDisplayOnlyForWorkOrPreparation)
{
    const ParsedAiChatDisplay bare;
    // The live text here is two spaces, so blank text counts as no text. The preparation label is
    // then enough to keep a display that has no rows.
    EXPECT_TRUE(Decision::shouldPreserveCachedDisplay(bare, QString("Preparing turn\u2026"), "  ", false));
    EXPECT_FALSE(Decision::shouldPreserveCachedDisplay(bare, QString("Thinking\u2026"), "", false));
    // With no label at all, the last argument alone keeps the display.
    EXPECT_TRUE(Decision::shouldPreserveCachedDisplay(bare, std::nullopt, "", true));
    // Nothing is kept when there is no cached display, even with both the label and the flag set.
    EXPECT_FALSE(Decision::shouldPreserveCachedDisplay(std::nullopt, QString("Preparing turn\u2026"), "", true));
    ParsedAiChatDisplay working;
    working.activities = {exploreRow("lib/a.dart")};
    EXPECT_TRUE(Decision::shouldPreserveCachedDisplay(working, std::nullopt, "", false));
    // Live text outweighs the cached rows: the same display was kept one call earlier with empty
    // text.
    EXPECT_FALSE(Decision::shouldPreserveCachedDisplay(working, std::nullopt, "live text", false));
}

TEST(AiStreamDisplayFastPathTest, ForcesAMergeForToolWorkTheModelHasNoRowOf)
{
    ParsedAiChatDisplay exploring;
    exploring.activities = {exploreRow("lib/a.dart")};
    struct Row {
        const char* name;
        std::optional<ParsedAiChatDisplay> model;
        QString text;
        bool expected;
    };
    // A known row is matched by its kind, not by its target. The model holds an explore row for
    // lib/a.dart, so a line about lib/b.dart forces nothing, while a command or file fence does,
    // since the model has no row of that kind.
    const Row rows[] = {
        {"empty text", std::nullopt, "", false},
        {"prose only", std::nullopt, "Just prose", false},
        {"no model", std::nullopt, "explore: lib/a.dart", true},
        {"explore known", exploring, "x\nexplore: lib/b.dart", false},
        {"shell unknown", exploring, "```orvane-command\nrun: ls", true},
        {"file unknown", exploring, "```orvane-file\n{}", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FastPath::shouldForceProcessLogMerge(row.model, row.text), row.expected) << row.name;
}

TEST(AiStreamDisplayFastPathTest, LiveThinkingTip)
{
    using Tip = FastPath::LiveThinkingTip;
    struct Row {
        QString text;
        Tip expected;
    };
    // The second member tells an open block from a closed one, which the text alone can't: a bare
    // opening fence and a finished block both give an empty tip. The text is trimmed, and with two
    // blocks the open later one supplies it, so "old" gives way to "newer".
    const Row rows[] = {
        {"Intro\n```thinking   ", {"", true}},
        {"Intro\n```orvane-thinking\nPlanning the fix  \n", {"Planning the fix", true}},
        {"```thinking\nPlanning\n```\nDone.", {"", false}},
        {"No fence here", {"", false}},
        {"```thinking\nold\n```\n```orvane-thinking\nnewer", {"newer", true}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FastPath::liveThinkingTip(row.text), row.expected) << row.text.toStdString();
}

TEST(AiStreamDisplayFastPathTest, ApplyLiveTipMovesTheTimelinesThinkingItem)
{
    ParsedAiChatDisplay cached;
    cached.visibleSummary = "kept";
    // The thinking item stands last, behind a group of activities, and is open with a duration of
    // 1200. Both calls below start from this same cached display, so applyLiveTip must leave its
    // argument unchanged.
    cached.timeline = {AiChatTimelineActivities{{exploreRow("lib/a.dart")}}, thought("Reading", 1200, true)};

    // A closed tip settles the live item, keeping its text and duration.
    const ParsedAiChatDisplay settled = FastPath::applyLiveTip(cached, "```thinking\nReading\n```\n");
    // A fatal check, because last() on an empty list is undefined and the lines below read the
    // last entry.
    ASSERT_EQ(settled.timeline.size(), 2);
    // std::get throws if the last entry is not a thinking item, so this also checks the kind. The
    // expected thought differs from the cached one just in being closed.
    EXPECT_EQ(std::get<AiChatTimelineThinking>(settled.timeline.last()), thought("Reading", 1200));
    EXPECT_TRUE(settled.isStreaming);
    EXPECT_FALSE(settled.isThinkingBlockOpen);
    EXPECT_EQ(settled.visibleSummary, "kept");

    // An open tip replaces the last thinking item with a live one.
    const ParsedAiChatDisplay live = FastPath::applyLiveTip(cached, "```thinking\nReading more");
    // The cached duration of 1200 is dropped, since the replaced item is live again and has no
    // final time.
    EXPECT_EQ(std::get<AiChatTimelineThinking>(live.timeline.last()), thought("Reading more", std::nullopt, true));
    EXPECT_EQ(live.liveThinking, "Reading more");

    // After a group, an open tip appends; with nothing at all nothing changes.
    ParsedAiChatDisplay grouped;
    grouped.timeline = {AiChatTimelineActivities{{exploreRow("lib/a.dart")}}};
    // One group plus the appended thinking item makes 2 entries. The group is not replaced,
    // because the last entry is no thinking item.
    EXPECT_EQ(FastPath::applyLiveTip(grouped, "```thinking\nNext").timeline.size(), 2);
    EXPECT_TRUE(FastPath::applyLiveTip(ParsedAiChatDisplay(), "plain").timeline.isEmpty());
}

TEST(AiStreamDisplayFastPathTest, MergeProcessLogUpdateTakesTheWorkLogFreshAndTheRestCached)
{
    ParsedAiChatDisplay cached;
    // The cached fields get values that the text below does not contain, so finding them in the
    // merged display shows that they came from the cache.
    cached.visibleSummary = "The summary so far";
    cached.questions = {AiQuestionPrompt{}};
    cached.mermaidDiagrams = {"graph TD; A-->B"};
    cached.statusSteps = {{"Read the code", true, false, false}};
    cached.streamingStatusLabel = "Reading";
    cached.hasFileChanges = true;
    cached.fileChangeCount = 2;

    // The closing prose would be a different summary if it were read as one. The merge must still
    // keep the cached "The summary so far".
    const QString text = displayblocks::thinking("Checking the widget tree") +
                         displayblocks::explore({"explore: lib/main.dart"}) + "\nSome prose at the end.";
    // One diff cache serves both merges. The first text has no file card, so the entry expected at
    // the end comes from the second merge.
    AiFileDiffCache diffs;
    const ParsedAiChatDisplay merged = FastPath::mergeProcessLogUpdate({}, {}, diffs, cached, std::nullopt, text);
    EXPECT_EQ(merged.thinkingBlocks, QStringList{"Checking the widget tree"});
    // Fatal for the same reason as a size check before any first(): the next line reads an element
    // that has to exist.
    ASSERT_EQ(merged.activities.size(), 1);
    EXPECT_EQ(merged.activities.first().kind(), AiActivityKind::explore);
    EXPECT_FALSE(merged.timeline.isEmpty());
    EXPECT_EQ(merged.visibleSummary, "The summary so far");
    EXPECT_EQ(merged.questions.size(), 1);
    EXPECT_EQ(merged.mermaidDiagrams, cached.mermaidDiagrams);
    EXPECT_EQ(merged.statusSteps, cached.statusSteps);
    EXPECT_EQ(merged.streamingStatusLabel, "Reading");
    EXPECT_TRUE(merged.hasFileChanges);
    // The text has no file card, so the cached count of 2 stands.
    EXPECT_EQ(merged.fileChangeCount, 2);
    EXPECT_TRUE(merged.isStreaming);

    // A fresh file change counts over the cached number.
    const QString withFile = text + "\n" + displayblocks::file("lib/a.dart", 3, 1);
    const ParsedAiChatDisplay counted = FastPath::mergeProcessLogUpdate({}, {}, diffs, cached, std::nullopt, withFile);
    // The single card gives 1 although the cache says 2, so the fresh count replaces the old one.
    // It is neither added to it nor compared for the larger value.
    EXPECT_EQ(counted.fileChangeCount, 1);
    EXPECT_FALSE(diffs.isEmpty());
}

TEST(ParsedAiChatDisplayTest, DerivedGetters)
{
    ParsedAiChatDisplay empty;
    EXPECT_EQ(empty.processLogCollapseSummary(), "Show work log");
    // An empty list does not count as finished, although no step in it is open. A plain all-of
    // test would answer true here.
    EXPECT_FALSE(empty.allStatusStepsFinished());
    EXPECT_FALSE(empty.hasStatus());
    EXPECT_EQ(empty.processLogStepCount(), 0);

    ParsedAiChatDisplay display;
    display.activities = {exploreRow("lib/a.dart"), commandRow("c1"), commandRow("c2"), commandRow("c3")};
    // The activities are in the display twice, as its own list and as a group in the timeline, and
    // must not be counted twice. The thoughts stand in the timeline alone, as thinkingBlocks is
    // still empty.
    display.timeline = {thought("one"), AiChatTimelineActivities{display.activities}, thought("two")};
    EXPECT_EQ(display.processLogCollapseSummary(), "2 thoughts \u00b7 explored files \u00b7 3 commands");
    // Two thoughts, one explore row and three commands make 6.
    EXPECT_EQ(display.processLogStepCount(), 6);
    display.fileChangeCount = 1;
    // The file change comes from fileChangeCount, with no file row among the activities. It takes
    // its place between exploring and commands, in the singular for 1.
    EXPECT_EQ(display.processLogCollapseSummary(),
              "2 thoughts \u00b7 explored files \u00b7 1 file change \u00b7 3 commands");

    display.thinkingBlocks = {"First"};
    display.liveThinking = "  Second  ";
    EXPECT_TRUE(display.hasThinking());
    // The live thought is trimmed and joined to the finished block by an empty line.
    EXPECT_EQ(display.combinedThinking(), "First\n\nSecond");
    // Either of the last two flags finishes a step. The first flag, set on step C below, leaves
    // its step unfinished and turns the answer to false.
    display.statusSteps = {{"A", false, true, false}, {"B", false, false, true}};
    EXPECT_TRUE(display.allStatusStepsFinished());
    display.statusSteps.append({"C", true, false, false});
    EXPECT_FALSE(display.allStatusStepsFinished());
    // The count of steps leads, then one entry per step in list order. The letter follows the flag
    // that is set: d for the second, s for the third, a for the first.
    EXPECT_EQ(FastPath::statusStepsFingerprint(display.statusSteps), "3:d1|s1|a1|");
    EXPECT_EQ(FastPath::statusStepsFingerprint({}), "0");
}

TEST(AiStreamDisplayFastPathTest, StructuralFingerprintFollowsTheArtifactsNotTheirCopies)
{
    ParsedAiChatDisplay display;
    const QString none = FastPath::structuralArtifactsFingerprint(display);
    EXPECT_EQ(none, "0\u00a70\u00a70");
    AiReport report;
    report.title = "Audit";
    display.report = report;
    display.mermaidDiagrams = {"graph TD; A-->B"};
    const QString withReport = FastPath::structuralArtifactsFingerprint(display);
    EXPECT_NE(withReport, none);
    // A copy with the same artifacts must give the same fingerprint, so copying a display does not
    // look like a change.
    EXPECT_EQ(FastPath::structuralArtifactsFingerprint(ParsedAiChatDisplay(display)), withReport);
    // Changing a field inside the report is enough; the report need not be replaced or its title
    // touched.
    display.report->summary = "Two findings";
    EXPECT_NE(FastPath::structuralArtifactsFingerprint(display), withReport);
    // The summary just set belongs to the report and does not enter this fingerprint, which still
    // reads as empty.
    EXPECT_EQ(FastPath::summaryFingerprint(display), "0");
    EXPECT_EQ(FastPath::liveCommandSessionsFingerprint({}), "");
    EXPECT_EQ(FastPath::debugText(AiActivityKind::fileDiff), "AiActivityKind.fileDiff");
    EXPECT_EQ(FastPath::debugText(AiExploreKind::webSearch), "AiExploreKind.webSearch");
}

TEST(AiStreamDisplayRefreshDecisionTest, FullParseCadenceGrowsWithTheTextLength)
{
    // The pairs test both sides of each step, and the upper bound belongs to the lower step: 20000
    // still gives 0, 20001 gives 2000. Above 200000 the value is 8000.
    const std::pair<qsizetype, qint64> table[] = {{0, 0},         {20000, 0},       {20001, 2000}, {40000, 2000},
                                                  {40001, 3000},  {80000, 3000},    {80001, 4500}, {120000, 4500},
                                                  {120001, 6000}, {200000, 6000},   {200001, 8000}};
    for (const auto& [length, cadence] : table)
        EXPECT_EQ(Decision::fullParseCadenceMs(length), cadence) << length;
}

TEST(AiStreamDisplayFastPathTest, TheDisplayFingerprintChangesWithWhatIsSeenOnly)
{
    ParsedAiChatDisplay display = ParsedAiChatDisplay::empty(true);
    display.activities = {exploreRow("lib/a.dart"), commandRow("c1")};
    const QString base = FastPath::fingerprint(display);
    // A missing previous fingerprint equals nothing, so the first display counts as changed.
    EXPECT_FALSE(FastPath::fingerprintsEqual(std::nullopt, base)) << "nothing announced yet";
    EXPECT_TRUE(FastPath::fingerprintsEqual(base, FastPath::fingerprint(ParsedAiChatDisplay(display))))
        << "a copy shares its rows";

    ParsedAiChatDisplay relabelled = display;
    relabelled.streamingStatusLabel = "Reading files…";
    ParsedAiChatDisplay rebuiltRow = display;
    // The fingerprint goes by the row object, not by its content. A rebuilt row therefore counts
    // as a change, while the copied display above, which shares its rows, does not.
    rebuiltRow.activities[1] = commandRow("c1"); // equal, but another object
    ParsedAiChatDisplay answered = display;
    answered.visibleSummary = "The header is dark now.";
    ParsedAiChatDisplay closedThinking = display;
    // Closed thinking enters the fingerprint in steps of 48 characters, so 47 falls into the same
    // step as none.
    closedThinking.liveThinking = QString(47, 'x'); // below one step of 48 while no block is open
    ParsedAiChatDisplay running = display;
    AiCommandActivity command;
    command.blockId = "live";
    command.isRunning = true;
    command.outputLines = QStringList(39, "line");
    running.activities << AiActivityItem::fromCommand(command);
    // Taken while the command has 39 lines. It must come before the row is overwritten, because
    // the same display is used again for 40.
    const QString runningPrint = FastPath::fingerprint(running);
    command.outputLines = QStringList(40, "line");
    running.activities.last() = AiActivityItem::fromCommand(command);

    EXPECT_NE(FastPath::fingerprint(relabelled), base);
    EXPECT_NE(FastPath::fingerprint(rebuiltRow), base);
    EXPECT_NE(FastPath::fingerprint(answered), base) << "the answer grew";
    EXPECT_EQ(FastPath::fingerprint(closedThinking), base);
    EXPECT_NE(FastPath::fingerprint(running), runningPrint) << "output grew by a step of 40 lines";
}

} // namespace
