/*
 * Exercises three groups of pure functions on values built in memory: merging a live streaming
 * display with its sealed counterpart, turning a phase label and a plan into status steps, and the
 * policy predicates on reply text and run results. The small builders at the top make the cards
 * and rows that the merge tests feed in, varying just the fields the merge rules look at. Several
 * tests are tables whose rows pair inputs with the expected outcome. No test keeps state for
 * another, so they can run in any order.
 */
#include "services/ai/core/ai_cursor_harness_policy.h"
#include "services/ai/turn/ai_cursor_turn_phase_helper.h"
#include "services/ai/turn/ai_stream_activity_seal_helper.h"
#include "services/ai/core/ai_turn_plan.h"

#include <gtest/gtest.h>

namespace {

using Seal = AiStreamActivitySealHelper;

// The defaults describe a settled edit with no baseline. An absent oldContent is what the replace
// rules treat as a missing baseline, so a test that needs one must pass it even when the text
// itself does not matter.
AiFileDiffActivity sealCard(const QString& path, int additions, int deletions, bool newFile = false,
                        std::optional<QString> oldContent = std::nullopt, bool streaming = false)
{
    AiFileDiffActivity c;
    c.path = path;
    c.additions = additions;
    c.deletions = deletions;
    c.isNewFile = newFile;
    c.oldContent = oldContent;
    c.isStreaming = streaming;
    return c;
}

// The card is copied into a new shared object, so two items built from equal cards do not share a
// pointer.
AiActivityItem sealFileItem(const AiFileDiffActivity& c)
{
    return AiActivityItem::fromFileDiff(std::make_shared<const AiFileDiffActivity>(c));
}

AiActivityItem sealExploreItem(const QString& target)
{
    AiExploreActivity e;
    e.label = "Read " + target;
    e.target = target;
    return AiActivityItem::fromExplore(e);
}

// A command is either running or finished with success; this builder cannot make a failed one.
// Rows for the same command are made by passing the same id, and the output can differ between
// them to show which one survived a merge.
AiActivityItem sealCommandItem(const QString& id, bool running, QStringList output = {})
{
    AiCommandActivity c;
    c.title = "Run";
    c.blockId = id;
    c.commands = {"ls"};
    c.isRunning = running;
    c.isSuccess = !running;
    c.outputLines = output;
    return AiActivityItem::fromCommand(c);
}

TEST(AiStreamActivitySealTest, SealedFileCardReplaceRules)
{
    // The live card comes first and the sealed one second, as in the call below. A true result
    // means the live card takes the sealed card's place.
    struct Row {
        const char* name;
        AiFileDiffActivity live;
        AiFileDiffActivity sealed;
        bool replace;
    };
    // The cards share the path "a", so the new-file flag, the baseline and the counts decide. In
    // the second row a live card with +3 -1 still loses, because the sealed card has the baseline
    // "old" even though its counts are zero. The last row shows that larger counts alone, 9 and 9
    // against 1 and 1, are no reason to replace.
    const Row rows[] = {
        {"live new file never replaces an edit card", sealCard("a", 5, 0, true), sealCard("a", 0, 0), false},
        {"sealed baseline beats a live card without one", sealCard("a", 3, 1), sealCard("a", 0, 0, false, "old"), false},
        {"live new file keeps sealed deletions", sealCard("a", 3, 0, true), sealCard("a", 1, 2, true), false},
        {"sealed new file gives way to an edit", sealCard("a", 1, 1), sealCard("a", 4, 0, true), true},
        {"live baseline replaces a sealed card without one", sealCard("a", 1, 0, false, "x"), sealCard("a", 1, 0), true},
        {"live deletions with a baseline", sealCard("a", 1, 2, false, "x"), sealCard("a", 3, 0, false, "x"), true},
        {"live changes over an empty sealed card", sealCard("a", 1, 0), sealCard("a", 0, 0), true},
        {"otherwise the sealed card stays", sealCard("a", 9, 9), sealCard("a", 1, 1), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Seal::shouldReplaceSealedFileDiff(row.live, row.sealed), row.replace) << row.name;
}

TEST(AiStreamActivitySealTest, MergeActivitiesKeepsSealedWorkAndLiveRows)
{
    // The two reads have the same target and the two commands the same id, so each pair should
    // merge into one row. The live command alone has output, which makes the winner visible
    // afterwards.
    const AiActivityItem sealedA = sealFileItem(sealCard("lib/a.dart", 2, 0, false, "old"));
    const AiActivityItem sealedRead = sealExploreItem("lib/x.dart");
    const AiActivityItem liveRead = sealExploreItem("lib/x.dart");
    const AiActivityItem liveCmd = sealCommandItem("c1", true, {"building"});
    const AiActivityItem sealedCmd = sealCommandItem("c1", true);
    const AiActivityItem liveB = sealFileItem(sealCard("lib/b.dart", 1, 0));

    // With one side empty, the other comes back unchanged.
    EXPECT_EQ(Seal::mergeActivities({liveB}, {}), QList<AiActivityItem>{liveB});
    EXPECT_EQ(Seal::mergeActivities({}, {sealedA}), QList<AiActivityItem>{sealedA});

    // The sealed a.dart card is carried along at the end; a running command
    // always shows its live form; a settled row is the sealed object itself.
    const QList<AiActivityItem> merged = Seal::mergeActivities({liveRead, liveCmd, liveB}, {sealedRead, sealedCmd, sealedA});
    // Three live rows plus the one sealed row without a live partner give 4; counting the paired
    // read or command twice would give more. The size is asserted because the lines below index
    // into the list.
    ASSERT_EQ(merged.size(), 4);
    EXPECT_EQ(merged[0].explore(), sealedRead.explore());
    // The sealed command has no output lines, so finding "building" here proves that the live form
    // was taken.
    EXPECT_EQ(merged[1].command()->outputLines, QStringList{"building"});
    EXPECT_EQ(merged[2].fileDiff()->path, "lib/b.dart");
    EXPECT_EQ(merged[3].fileDiff()->path, "lib/a.dart");

    // A live streaming card of the same id always wins.
    const AiActivityItem streaming = sealFileItem(sealCard("lib/a.dart", 2, 0, false, "old", true));
    const AiActivityItem sealedSame = sealFileItem(sealCard("lib/a.dart", 2, 0, false, "old", false));
    // The merge pairs rows by this id, so it must not depend on the streaming flag. If it did, the
    // next call would compare two unrelated rows and prove nothing.
    ASSERT_EQ(streaming.sealId(), sealedSame.sealId());
    const QList<AiActivityItem> live = Seal::mergeActivities({streaming}, {sealedSame});
    ASSERT_EQ(live.size(), 1);
    EXPECT_TRUE(live[0].fileDiff()->isStreaming);
}

TEST(AiStreamActivitySealTest, MergeDisplayOnlyWhileStreaming)
{
    // The sealed side fills the fields that the live side leaves empty, plus a thinking block that
    // competes with a live one.
    ParsedAiChatDisplay sealed;
    sealed.activities = {sealFileItem(sealCard("lib/a.dart", 2, 0, false, "x"))};
    sealed.statusSteps = {AiStatusStep{"Edit a", false, true, false}};
    sealed.streamingStatusLabel = "Edit a";
    sealed.hasFileChanges = true;
    sealed.fileChangeCount = 1;
    sealed.thinkingBlocks = {"sealed thought"};

    ParsedAiChatDisplay live;
    live.visibleSummary = "now";
    live.thinkingBlocks = {"live thought"};
    // The sealed display holds an activity, a step and a file count, yet none of it may leak into
    // a turn that has stopped streaming.
    EXPECT_EQ(Seal::mergeDisplay(live, sealed), live); // not streaming

    live.isStreaming = true;
    // Two entries of different kinds, so that the position of an inserted group can be told from
    // its index.
    live.timeline = {AiChatTimelineThinking{"t", 10, false}, AiChatTimelineMermaid{"graph TD"}};
    const ParsedAiChatDisplay merged = Seal::mergeDisplay(live, sealed);
    EXPECT_EQ(merged.visibleSummary, "now");
    // Fields the live display left empty are filled from the sealed one.
    EXPECT_EQ(merged.activities.size(), 1);
    EXPECT_EQ(merged.statusSteps, sealed.statusSteps);
    EXPECT_EQ(merged.streamingStatusLabel, "Edit a");
    EXPECT_TRUE(merged.hasFileChanges);
    EXPECT_EQ(merged.fileChangeCount, 1);
    // Thinking blocks are not joined: once the live side has one, the sealed thought is left out.
    EXPECT_EQ(merged.thinkingBlocks, QStringList{"live thought"});
    // The work-log group goes right after the first thinking entry.
    ASSERT_EQ(merged.timeline.size(), 3);
    // Two live entries plus the group make 3: thinking at 0, the group at 1, the diagram at 2.
    EXPECT_TRUE(std::holds_alternative<AiChatTimelineActivities>(merged.timeline[1]));

    // An empty live timeline takes the sealed one, or a single group.
    live.timeline.clear();
    // The sealed timeline has no activity group, and it is still returned as it stands, with none
    // added.
    sealed.timeline = {AiChatTimelineMermaid{"graph LR"}};
    EXPECT_EQ(Seal::mergeDisplay(live, sealed).timeline, sealed.timeline);
    sealed.timeline.clear();
    // With both timelines empty, the group is built from the merged activities, which hold the one
    // sealed card.
    const auto single = Seal::mergeDisplay(live, sealed).timeline;
    ASSERT_EQ(single.size(), 1);
    EXPECT_EQ(std::get<AiChatTimelineActivities>(single[0]).items.size(), 1);
}

// Writes one letter per step so that a whole list compares as a short string. The order of the
// tests matters: a step that is both done and skipped shows as 'd', so a test that cares about the
// skipped flag must read it separately.
QString stepFlags(const QList<AiStatusStep>& steps)
{
    QString out;
    for (const AiStatusStep& step : steps)
        out += step.done ? 'd' : step.active ? 'a' : step.skipped ? 's' : 'p';
    return out;
}

TEST(AiCursorTurnPhaseTest, StepsByPhase)
{
    AiTurnPlan plan;
    plan.todo = {"Read lib/main.dart", "Update lib/theme.dart", "Verify"};
    struct Row {
        std::optional<QString> phase;
        const char* expected;
    };
    // Phases before execution leave the three plan steps pending, execution makes the first one
    // active, and the phases after it mark them all done. The "2/3" shows that a label with a
    // progress counter is still recognised.
    const Row rows[] = {
        {std::nullopt, "ppp"},
        {QStringLiteral("Planning turn…"), "ppp"},
        {QStringLiteral("Choosing skills…"), "ppp"},
        {QStringLiteral("Pre-verify (web)…"), "ppp"},
        {QStringLiteral("Executing…"), "app"},
        {QStringLiteral("Finishing…"), "ddd"},
        {QStringLiteral("Post-verify 2/3"), "ddd"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(stepFlags(AiCursorTurnPhaseHelper::buildStatusSteps(row.phase, &plan)), row.expected)
            << row.phase.value_or("none").toStdString();
    // The steps come from the plan, so a phase without a plan yields none.
    EXPECT_TRUE(AiCursorTurnPhaseHelper::buildStatusSteps(QStringLiteral("Executing…"), nullptr).isEmpty());
}

TEST(AiCursorTurnPhaseTest, MergesReportedStepsWithThePlanAndTheWork)
{
    AiTurnPlan plan;
    plan.todo = {"Read config.json", "Other thing"};
    // The explored path has a folder in front, while the plan step says just "config.json". The
    // step must still match this work: it becomes done and the next one active, giving "da".
    const QList<AiActivityItem> work = {sealExploreItem("assets/config.json")};
    const QList<AiStatusStep> reported = {{"Update lib/a.dart", false, false, false},
                                          {"Verify", false, false, false}};

    // No reported steps: the plan's, reconciled while executing.
    EXPECT_EQ(stepFlags(AiCursorTurnPhaseHelper::mergeOrchestrationStatusSteps(work, true, {}, "Executing…", &plan)), "da");
    // Planning: the plan steps as they are.
    EXPECT_EQ(stepFlags(AiCursorTurnPhaseHelper::mergeOrchestrationStatusSteps(work, true, reported, "Planning turn…",
                                                                           &plan)),
              "pp");
    // Explicit progress is reconciled even before execution.
    QList<AiStatusStep> explicitSteps = reported;
    // One skipped flag is enough to count as explicit progress. The first reported step then
    // becomes active although the phase is still before execution, giving "as".
    explicitSteps[1].skipped = true;
    EXPECT_EQ(stepFlags(AiCursorTurnPhaseHelper::mergeOrchestrationStatusSteps(work, true, explicitSteps,
                                                                           "Choosing skills…", &plan)),
              "as");
    // After execute every step is done, skipped ones keep their flag.
    const auto after =
        AiCursorTurnPhaseHelper::mergeOrchestrationStatusSteps(work, true, explicitSteps, "Finishing…", &plan);
    EXPECT_EQ(stepFlags(after), "dd");
    // The letters alone cannot show this, since done hides skipped in the string above.
    EXPECT_TRUE(after[1].skipped);
    // Finished work does not create steps when there is neither a plan nor a reported step.
    EXPECT_TRUE(AiCursorTurnPhaseHelper::mergeOrchestrationStatusSteps(work, true, {}, "Executing…", nullptr).isEmpty());
}

TEST(AiCursorTurnPhaseTest, InternalLabels)
{
    // Outer spaces are ignored, but the ellipsis counts: " Executing… " is internal, while the
    // bare word "Executing" in the next list is not.
    for (const char* label : {"Pre-verify web", "Done: Read", " Executing… ", "Task: x", "Uploading files…"})
        EXPECT_TRUE(AiCursorTurnPhaseHelper::isInternalPhaseLabel(QString::fromUtf8(label))) << label;
    for (const char* label : {"Thinking…", "", "  ", "Executing"})
        EXPECT_FALSE(AiCursorTurnPhaseHelper::isInternalPhaseLabel(QString::fromUtf8(label))) << label;
    EXPECT_FALSE(AiCursorTurnPhaseHelper::isInternalPhaseLabel(std::nullopt));
    // Preparation labels are a separate, narrower check: "Executing…" passes the internal check
    // above but is no preparation label.
    EXPECT_TRUE(AiCursorTurnPhaseHelper::isOutgoingPrepLabel(QStringLiteral("Routing mode…")));
    EXPECT_FALSE(AiCursorTurnPhaseHelper::isOutgoingPrepLabel(QStringLiteral("Executing…")));
}

TEST(AiCursorHarnessPolicyTest, DetectsBriefsSummariesAndOpenTodos)
{
    // A brief is found by its fence or by a heading, whatever the heading's case. The heading must
    // begin a line, so the same words in the middle of a sentence do not count.
    EXPECT_TRUE(AiCursorHarnessPolicy::hasDesignBrief("x\n```Orvane-Design-Brief\nmood: calm\n```"));
    EXPECT_TRUE(AiCursorHarnessPolicy::hasDesignBrief("Intro\n## design brief\nmood"));
    EXPECT_FALSE(AiCursorHarnessPolicy::hasDesignBrief("Intro ## Design brief"));
    // A summary heading counts once text follows it; a heading at the very end, or with blank
    // lines after it, is still no summary.
    EXPECT_FALSE(AiCursorHarnessPolicy::hasUserFacingSummary("Done.\n### User-facing summary"));
    EXPECT_FALSE(AiCursorHarnessPolicy::hasUserFacingSummary("### User-facing summary\n\n"));
    EXPECT_TRUE(AiCursorHarnessPolicy::hasUserFacingSummary("### user-facing summary\n\nAll set."));

    // Titles are trimmed and repeated ones dropped, so " A " and the later "A" give one entry, and
    // the blank title gives none. B and D fall out through their second and third flags, while C
    // stays with its first flag set.
    const QList<AiStatusStep> steps = {{" A ", false, false, false}, {"B", false, true, false},
                                       {"C", true, false, false},    {"A", false, false, false},
                                       {"D", false, false, true},    {"  ", false, false, false}};
    EXPECT_EQ(AiCursorHarnessPolicy::openTodosFromStatusSteps(steps), (QStringList{"A", "C"}));
}

TEST(AiCursorHarnessPolicyTest, SoftExitAndFailedSend)
{
    using Policy = AiCursorHarnessPolicy;
    // The smallest set of inputs that allows the early exit; the remaining fields keep their
    // defaults.
    Policy::SoftExitInputs ready;
    ready.workDone = true;
    ready.userFacingSummaryPresent = true;
    EXPECT_TRUE(Policy::shouldSoftEarlyExit(ready));
    // Starts from a new copy of the ready inputs on each call, so a change made for one
    // expectation cannot carry over into the next.
    auto with = [&](auto change) {
        Policy::SoftExitInputs inputs = ready;
        change(inputs);
        return Policy::shouldSoftEarlyExit(inputs);
    };
    EXPECT_FALSE(with([](auto& i) { i.openTodosPresent = true; }));
    EXPECT_FALSE(with([](auto& i) { i.fallbackSummaryUsed = true; }));
    EXPECT_FALSE(with([](auto& i) { i.designBriefRequired = true; }));
    // A required brief does not block the exit once it is present.
    EXPECT_TRUE(with([](auto& i) { i.designBriefRequired = i.designBriefPresent = true; }));
    EXPECT_FALSE(with([](auto& i) { i.workDone = false; }));
    EXPECT_FALSE(with([](auto& i) { i.userFacingSummaryPresent = false; }));
    EXPECT_FALSE(with([](auto& i) { i.enabled = false; }));

    struct Row {
        bool error, edited, touches, tools;
        const char* visible;
        bool fail;
    };
    // Without an error the send never fails, even with an empty reply. With an error, a blank
    // reply fails although all three flags are set, and a visible reply is kept if at least one of
    // edited, touches or tools is true. The fourth row has text but none of the three, so it
    // fails.
    const Row rows[] = {
        {false, false, false, false, "", false},
        {true, true, true, true, "  ", true},
        {true, false, true, false, "reply", false}, // a recorded last touch keeps the reply
        {true, false, false, false, "reply", true},
        // An error after tool use with visible text counts as success.
        {true, false, false, true, "reply", false},
        {true, true, false, false, "reply", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Policy::shouldFailCursorSendAfterError(row.error, row.edited, row.touches, row.tools, row.visible),
                  row.fail);
}

} // namespace
