/*
 * Drives a turn's streaming text through the display code, with a clock moved by hand and a runner
 * that holds each parse until the test finishes or fails it. A refresh reads the turn's newest
 * text and either starts a parse, seen in runner.pending(), or moves the shown display forward
 * without one. Results land in the turn's display state, and only the selected chat repaints. Most
 * tests must therefore finish a first parse before they can look at live updates. The later tests
 * seal the live display into the finished row and check which labels hide the reply.
 */
#include "stream_display_fixture.h"

#include "remote/cursor/cursor_stream_event.h"
#include "services/ai/turn/ai_stream_handler.h"
#include "support/qt_printers.h"
#include "support/assistant_pieces.h"

#include <QCoreApplication>

namespace {

using namespace std::chrono_literals;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class StreamDisplay : public StreamDisplayFixture {};

// The card is shared as a const object, so a display that holds it cannot change it. One added
// line is enough for a card that has a count.
AiActivityItem fileCard(const QString& path)
{
    AiFileDiffActivity card;
    card.path = path;
    card.additions = 1;
    return AiActivityItem::fromFileDiff(std::make_shared<const AiFileDiffActivity>(card));
}

TEST_F(StreamDisplay, TextEventsStartAtMostOneRefreshPer500MsPlusATrailingOne)
{
    stream("Hello");
    display.notifyStreamUiThrottled(chat);
    // The first event is not held back: its refresh is stamped at time 0.
    EXPECT_EQ(sinceStart(turn().display().lastStreamUiNotifyAt), 0);
    ASSERT_EQ(runner.pending(), 1) << "no display yet: a full parse";
    runner.finish();

    // Events come at 100, 200 and 300 ms. The first arms the timer for 100 + 500 = 600 ms and the
    // other two neither move it nor add one.
    for (int i = 1; i <= 3; ++i) {
        clock.advance(100ms);
        stream("Hello" + QString(" world").repeated(i));
        display.notifyStreamUiThrottled(chat);
    }
    EXPECT_EQ(sinceStart(turn().display().lastStreamUiNotifyAt), 0) << "inside the window: one timer is armed";
    // 300 + 299 = 599 ms, the last moment before the timer fires.
    clock.advance(299ms);
    EXPECT_EQ(sinceStart(turn().display().lastStreamUiNotifyAt), 0);
    clock.advance(1ms);
    EXPECT_EQ(sinceStart(turn().display().lastStreamUiNotifyAt), 600) << "500 ms after the first event of the window";
    EXPECT_EQ(turn().display().lastStreamDisplayParsedText, "Hello world world world") << "the trailing refresh read the newest text";
    EXPECT_EQ(runner.pending(), 0) << "a grown prose tail is a live tip, not a parse";
}

TEST_F(StreamDisplay, LongAnswersPatchTheWorkLogNowAndParseInFullOnlyAtTheirCadence)
{
    // The length decides how often the text is parsed in full: at 30000 characters the gap is 2000
    // ms.
    const QString longText = "```orvane-status\nactive: Build\n```\n" + QString(30000, 'p');
    stream(longText);
    display.refreshStreamDisplayCacheForChat(chat);
    ASSERT_EQ(runner.pending(), 1);
    runner.finish();
    // Later times are measured from this full parse, not from the last refresh.
    const qint64 parsedAt = sinceStart(turn().display().lastStreamDisplayFullParseAt);

    clock.advance(1000ms);
    // Two explore lines change the structure, which a short answer would parse at once. Here only
    // the work log is patched.
    stream(longText + "\nexplore: lib/main.dart\nexplore: lib/app.dart\n");
    display.refreshStreamDisplayCacheForChat(chat);
    EXPECT_EQ(runner.pending(), 0) << "within the 2000 ms cadence of a 30000-character text";
    // Had the patch stored the new text as parsed, the following refresh could take the text for
    // unchanged and the full parse would never come.
    EXPECT_EQ(turn().display().lastStreamDisplayParsedText, longText) << "the next decision still measures from the full parse";
    ASSERT_TRUE(turn().display().streamNotifyTimer && turn().display().streamNotifyTimer->isActive());
    // 1000 + 999 = 1999 ms since the parse, so nothing has started; the next millisecond completes
    // the 2000.
    clock.advance(999ms);
    EXPECT_EQ(runner.pending(), 0);
    clock.advance(1ms);
    EXPECT_EQ(runner.pending(), 1) << "the full parse follows when the cadence has passed";
    EXPECT_EQ(sinceStart(clock.nowUtc()) - parsedAt, 2000);

    // A short answer: a structural change is parsed in full at once, a tail
    // inside an open thinking block only moves the thinking tip.
    runner.finish();
    // The fence is left open on purpose: text added to it belongs to the thinking block and
    // changes no structure.
    const QString shortText = "```orvane-thinking\nweighing";
    stream(shortText);
    display.refreshStreamDisplayCacheForChat(chat);
    ASSERT_EQ(runner.pending(), 1);
    runner.finish();
    stream(shortText + " the options");
    display.refreshStreamDisplayCacheForChat(chat);
    EXPECT_EQ(runner.pending(), 0);
    // The display already has the longer thought although no second parse was started.
    EXPECT_EQ(turn().display().streamDisplayCache->liveThinking, "weighing the options");
}

TEST_F(StreamDisplay, AParseAskedForDuringAParseFollowsAndAStaleResultIsDropped)
{
    stream("```orvane-status\nactive: One\n```\n");
    display.refreshStreamDisplayCacheForChat(chat);
    stream("```orvane-status\nactive: Two\n```\n");
    // Starts no second parse; it only leaves a mark that one is wanted once the running one ends.
    display.refreshStreamDisplayCacheForChat(chat);
    ASSERT_EQ(runner.pending(), 1) << "a parse in flight only queues the request";
    EXPECT_TRUE(turn().display().streamDisplayRefreshQueued);
    runner.finish();
    ASSERT_EQ(runner.pending(), 1) << "the queued refresh of a short answer runs at once";
    // The queued parse takes the turn's text at the time it starts, which is the one with "Two".
    EXPECT_EQ(runner.request(0).content, turn().currentStreamText());

    // The user stops the turn before the second parse ends.
    display.clearStreamDisplayCache(turn());
    runner.finish();
    EXPECT_FALSE(turn().display().streamDisplayCache) << "the result of the cleared state is ignored";
    // The flag has to be down as well, or each later refresh would only queue behind a parse that
    // has already ended.
    EXPECT_FALSE(turn().display().streamDisplayParseInFlight);

    // A failing parse keeps the display it had.
    display.refreshStreamDisplayCacheForChat(chat);
    runner.finish();
    // Remembers the display before the failure, so that the comparison covers all of it and not
    // just one field.
    const std::optional<ParsedAiChatDisplay> shown = turn().display().streamDisplayCache;
    stream("```orvane-status\nactive: Three\n```\n");
    display.refreshStreamDisplayCacheForChat(chat);
    // The failed parse clears the in-flight flag but leaves the display alone, so the row does not
    // go blank and a later refresh can try again.
    runner.fail(0, "boom");
    EXPECT_EQ(turn().display().streamDisplayCache, shown);
    EXPECT_FALSE(turn().display().streamDisplayParseInFlight);
}

TEST_F(StreamDisplay, OnlyTheShownChatRepaintsAndOnlyWhenWhatIsSeenChanged)
{
    // "d" is not selected. Its display is still kept current, so that choosing the chat later
    // needs no parse.
    stream("```orvane-status\nactive: Build\n```\n", "d");
    display.refreshStreamDisplayCacheForChat("d");
    runner.finish();
    EXPECT_TRUE(turn("d").display().streamDisplayCache) << "the display of a chat not shown advances";
    EXPECT_EQ(repaints, 0);

    stream("```orvane-status\nactive: Build\n```\n");
    display.refreshStreamDisplayCacheForChat(chat);
    runner.finish();
    EXPECT_EQ(repaints, 1);
    display.refreshStreamDisplayCacheForChat(chat);
    EXPECT_EQ(runner.pending(), 0) << "unchanged text: no parse";
    // Commits the very display that is already shown. The comparison is by what can be seen, so a
    // commit alone is no reason to repaint.
    display.commitStreamDisplayIfChanged(turn(), *turn().display().streamDisplayCache);
    EXPECT_EQ(repaints, 1) << "the same fingerprint: no repaint";

    // Asks for "d" while another chat is selected, so the call must do nothing.
    display.catchUpVisibleStreamSurface(QString("d"));
    EXPECT_EQ(repaints, 1) << "only the selected chat is caught up";
    piecesOf(controller).chats().setSelectedChatId(QString("d"));
    display.catchUpVisibleStreamSurface();
    EXPECT_EQ(repaints, 2) << "selecting the chat catches it up with one repaint";
    // The display of "d" was ready from before; catching up only had to paint it.
    EXPECT_EQ(runner.pending(), 0);
}

TEST_F(StreamDisplay, WorkLogAndThinkingPatchesAreThrottledEachByItsOwnWindow)
{
    struct Case {
        const char* name;
        std::function<void()> schedule;
        std::function<QDateTime()> lastPatch;
        int windowMs;
    };
    // Both throttles follow the same rule with different windows, 500 ms for the work log and 120
    // ms for the thinking tip, so one loop checks them.
    const Case cases[] = {
        {"work log", [this] { display.scheduleLiveProcessLogPatch(chat); },
         [this] { return turn().display().lastLiveProcessLogPatchAt; }, 500},
        {"thinking tip", [this] { display.scheduleThinkingTipPatch(chat); },
         [this] { return turn().display().lastThinkingTipPatchAt; }, 120},
    };
    stream("```orvane-thinking\nconsidering");
    for (const Case& c : cases) {
        // Longer than either window, so each case begins with no earlier patch holding it back.
        clock.advance(1000ms);
        const QDateTime first = clock.nowUtc();
        const int chips = side.chipRefreshes;
        c.schedule();
        EXPECT_EQ(c.lastPatch(), first) << c.name;
        EXPECT_EQ(side.chipRefreshes, chips + 1) << c.name << ": patched at once";
        clock.advance(10ms);
        // Two requests inside the window share one trailing patch; the count below rises by one,
        // not by two.
        c.schedule();
        c.schedule();
        // For the 500 ms window: 10 + 489 = 499 ms, and 1 ms more ends it. For the 120 ms window:
        // 10 + 109 = 119 ms, then 120.
        clock.advance(std::chrono::milliseconds(c.windowMs - 11));
        EXPECT_EQ(side.chipRefreshes, chips + 1) << c.name;
        clock.advance(1ms);
        EXPECT_EQ(side.chipRefreshes, chips + 2) << c.name << ": one trailing patch at the end of the window";
        // The window runs from the first patch, not from the requests made 10 ms later.
        EXPECT_EQ(first.msecsTo(c.lastPatch()), c.windowMs) << c.name;
    }
    // The test finishes no parse, so the open thinking block seen here was put into the display by
    // the patches.
    EXPECT_TRUE(turn().display().streamDisplayCache->isThinkingBlockOpen);
}

TEST_F(StreamDisplay, ABurstOfToolCallsShownAtOncePatchesTheWorkLogOnceWhenTheEventLoopIsFree)
{
    stream("```orvane-status\nactive: Read\n```\n");
    const AiTurnContext context{chat};
    const int chips = side.chipRefreshes;
    // With true the patch is put off until the event loop runs, so five calls in a row leave a
    // single one waiting.
    for (int call = 0; call < 5; ++call)
        display.patchLiveProcessLog(context, true);
    EXPECT_EQ(side.chipRefreshes, chips) << "not once per event";
    QCoreApplication::processEvents();
    EXPECT_EQ(side.chipRefreshes, chips + 1) << "one patch for the burst";
    // A second pass over the event loop shows that no further patch was left behind.
    QCoreApplication::processEvents();
    EXPECT_EQ(side.chipRefreshes, chips + 1);

    // The stream's end: a patch still waiting lands before the rebuild, once.
    display.patchLiveProcessLog(context, true);
    // The rebuild does not wait for the event loop: it runs the waiting patch itself. The pass
    // that follows must then find nothing, or the work log would be patched twice.
    display.rebuildStreamDisplayCache(context);
    EXPECT_EQ(side.chipRefreshes, chips + 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(side.chipRefreshes, chips + 2);
}

TEST_F(StreamDisplay, TheStripLabelSkipsMetaLabelsForTheLatestWork)
{
    ParsedAiChatDisplay base = ParsedAiChatDisplay::empty(true);
    AiCommandActivity command;
    command.title = "flutter test";
    // An inactive row is passed over even though its text is an ordinary label.
    AiStatusActivity inactive{"Linting", false, false};
    // This one is active, but "Completed build" reports an end and not work in progress, so it is
    // skipped for its wording.
    AiStatusActivity activeMeta{"Completed build", true, false};
    AiExploreActivity read;
    read.label = "Read main.dart";
    struct Case {
        const char* name;
        QString label;
        QList<AiActivityItem> activities;
        QList<AiStatusStep> steps;
        QString thinking;
        QString expected;
    };
    // The order of choice: the display's own label unless it is empty or meta, then the latest
    // activity that offers one, then the last active step that is not meta, then thinking, then
    // "Working…". A file card gives only the file's name, so lib/src/app.dart becomes "Editing
    // app.dart".
    const Case cases[] = {
        {"own label", "Reading files…", {fileCard("lib/a.dart")}, {}, "", "Reading files…"},
        {"saved: the last card", "Saved", {AiActivityItem::fromCommand(command), fileCard("lib/src/app.dart")}, {}, "",
         "Editing app.dart"},
        {"done: the last command", "Done.", {fileCard("lib/a.dart"), AiActivityItem::fromCommand(command)}, {}, "",
         "flutter test"},
        {"inactive and meta status rows offer nothing", "",
         {AiActivityItem::fromExplore(read), AiActivityItem::fromStatus(inactive), AiActivityItem::fromStatus(activeMeta)},
         {}, "", "Read main.dart"},
        {"the last active step that is not meta", "", {}, {{"Build app", true}, {"finished setup", true}}, "", "Build app"},
        {"thinking", "", {}, {}, "hmm", "Thinking…"},
        {"nothing", "", {}, {}, "", "Working…"},
    };
    stream("x");
    for (const Case& c : cases) {
        // Starts from a fresh copy, so nothing set for one case is left over in the next.
        ParsedAiChatDisplay shown = base;
        shown.streamingStatusLabel = c.label;
        shown.activities = c.activities;
        shown.statusSteps = c.steps;
        shown.liveThinking = c.thinking;
        EXPECT_EQ(display.statusLabelForDisplay(turn(), shown), c.expected) << c.name;
    }
    turn().setStreaming(false);
    // A turn that is not streaming has no strip label at all, not even the "Working…" fallback.
    EXPECT_EQ(display.statusLabelForDisplay(turn(), base), std::nullopt);
    // Outer spaces and letter case do not matter, and words may follow the meta word. "Savings
    // report" merely starts like "Saved" and stays an ordinary label.
    EXPECT_TRUE(AiAssistantStreamDisplay::isTurnStripMetaStatusLabel("  OPTIMIZED the bundle"));
    EXPECT_FALSE(AiAssistantStreamDisplay::isTurnStripMetaStatusLabel("Savings report"));
}

TEST_F(StreamDisplay, PlaceholdersStayUntilTextArrivesAndABusyTurnShowsWorking)
{
    stream("");
    // The label is shown with its outer spaces removed.
    display.patchOutgoingPrepDisplay(chat, "  Preparing turn…  ");
    EXPECT_EQ(repaints, 1);
    // A refresh with no text yet must neither start a parse nor wipe the placeholder.
    display.refreshStreamDisplayCacheForChat(chat);
    EXPECT_EQ(runner.pending(), 0);
    EXPECT_EQ(turn().display().streamDisplayCache->streamingStatusLabel, "Preparing turn…");
    EXPECT_EQ(display.streamingStatusLabel(), "Preparing turn…");

    // Another chat's turn is busy with nothing to show when it is selected.
    AiActiveTurnSession& other = turn("d");
    // Busy without streaming and without any text: only the active turn and its run show that
    // something is going on.
    other.setActiveTurn(true);
    other.followRun("run-1");
    piecesOf(controller).chats().setSelectedChatId(QString("d"));
    display.catchUpVisibleStreamSurface();
    EXPECT_EQ(display.streamingStatusLabel(), "Working…");
    EXPECT_EQ(other.display().streamDisplayCache->streamingStatusLabel, "Working…");
    EXPECT_EQ(side.catchUps, QStringList{"d"}) << "the run's logged events are caught up";

    // A label hidden from the phase strip reads as working.
    AiActiveTurnSession::Testing(other).display().cachedStreamingStatusLabel = "Executing…";
    EXPECT_EQ(display.streamingStatusLabel(), std::nullopt);
    display.catchUpVisibleStreamSurface();
    EXPECT_EQ(other.display().streamDisplayCache->streamingStatusLabel, "Working…");
}

TEST_F(StreamDisplay, TheFinishedRowIsTheLiveDisplaySealed)
{
    ParsedAiChatDisplay live = ParsedAiChatDisplay::empty(true);
    // One closed thought and one still open. Sealing has to close the second and add it to the
    // list, trimmed, after the first.
    live.thinkingBlocks = {"first"};
    live.liveThinking = "  second  ";
    live.isThinkingBlockOpen = true;
    live.streamingStatusLabel = "Editing a.dart";
    live.visibleSummary = "All done.";
    AiFileDiffActivity card;
    card.path = "lib/a.dart";
    // No counts are set on the card. They come from comparing the two texts: "b" is the one added
    // line, so additions becomes 1.
    card.oldContent = "a\n";
    card.newContent = "a\nb\n";
    live.activities << AiActivityItem::fromFileDiff(std::make_shared<const AiFileDiffActivity>(card));

    // Takes the live display and the final text. All that marks a row as running is removed: the
    // open block, the live thought, the label and the streaming flag.
    const ParsedAiChatDisplay row = display.finishedRowDisplayFromLiveStream("m", live, {}, "All done.");
    EXPECT_EQ(row.thinkingBlocks, (QStringList{"first", "second"}));
    EXPECT_FALSE(row.isThinkingBlockOpen);
    EXPECT_TRUE(row.liveThinking.isEmpty());
    EXPECT_TRUE(row.streamingStatusLabel.isEmpty());
    EXPECT_FALSE(row.isStreaming);
    EXPECT_EQ(row.activities.at(0).fileDiff()->additions, 1) << "missing counts are filled in";
}

// A read of a file as the stream writes it.
const QString readStep = "```orvane-activity\n<!-- orvane-cursor-explore -->\nexplore: lib/a.dart\n```\n\n";

TEST_F(StreamDisplay, APlainAnswerShowsAsItStreamsAndIsTheFinishedAnswer)
{
    // The explore step is structure, so a first parse is needed before the prose can be followed
    // live.
    stream(readStep + "The header is dark now because");
    display.refreshStreamDisplayCacheForChat(chat);
    ASSERT_EQ(runner.pending(), 1);
    runner.finish();
    EXPECT_EQ(display.streamDisplay()->visibleSummary, "The header is dark now because");
    // Keeps the repaint count so far, since the next check needs only to see that it rises.
    const int shown = repaints;

    // More prose is a live tip, not a parse: the summary grows with it and
    // the row repaints; an unfinished emphasis keeps what was shown.
    clock.advance(1000ms);
    stream(readStep + "The header is dark now because the theme changed.\n\nReload to see **it");
    display.refreshStreamDisplayCacheForChat(chat);
    EXPECT_EQ(runner.pending(), 0);
    EXPECT_EQ(display.streamDisplay()->visibleSummary,
              "The header is dark now because the theme changed.\n\nReload to see **it");
    EXPECT_GT(repaints, shown);
    clock.advance(1000ms);
    // The closing marks have arrived, but this refresh starts no parse either and the live summary
    // still ends in "**it".
    stream(readStep + "The header is dark now because the theme changed.\n\nReload to see **it**");
    display.refreshStreamDisplayCacheForChat(chat);
    EXPECT_EQ(runner.pending(), 0);
    EXPECT_EQ(display.streamDisplay()->visibleSummary,
              "The header is dark now because the theme changed.\n\nReload to see **it");

    // The finished row reads the final text, whatever the live one last held.
    const QString finished = readStep + "The header is dark now because the theme changed.\n\nReload to see **it**.";
    // The live display passed in still ends in "**it", while the final text has the closed
    // emphasis and the full stop. The row must show the latter and keep the one explore step.
    const ParsedAiChatDisplay row = display.finishedRowDisplayFromLiveStream("m", *turn().display().streamDisplayCache, {}, finished);
    EXPECT_EQ(row.visibleSummary, "The header is dark now because the theme changed.\n\nReload to see **it**.");
    EXPECT_EQ(row.activities.size(), 1);
}

TEST_F(StreamDisplay, TheSummaryHeadingStillChoosesTheAnswerAndATurnThatWroteNothingGetsTheNotice)
{
    // Prose stands before the heading as well. Only what follows the heading is the answer, so
    // "Looking at the theme first." must not show up in the summary.
    const QString heading = readStep + "Looking at the theme first.\n\n### User-facing summary\n\n";
    stream(heading + "The header is dark now.");
    display.refreshStreamDisplayCacheForChat(chat);
    runner.finish();
    EXPECT_EQ(display.streamDisplay()->visibleSummary, "The header is dark now.");
    clock.advance(1000ms);
    // Text added after the heading goes on growing the same summary; the choice made by the
    // heading holds while the answer streams.
    stream(heading + "The header is dark now.\n\nReload to see it.");
    display.refreshStreamDisplayCacheForChat(chat);
    EXPECT_EQ(display.streamDisplay()->visibleSummary, "The header is dark now.\n\nReload to see it.");
    EXPECT_EQ(display.finishedRowDisplayFromLiveStream("m", *turn().display().streamDisplayCache, {},
                                                       heading + "The header is dark now.\n\nReload to see it.")
                  .visibleSummary,
              "The header is dark now.\n\nReload to see it.");

    // Only a work step, no prose: nothing shows while it streams, the
    // finished row says the turn ended without a written answer.
    stream(readStep, "d");
    display.refreshStreamDisplayCacheForChat("d");
    runner.finish();
    // A copy of the live display without any prose. Its summary is empty, and the notice appears
    // only when the finished row is built. "Explored 1 file" counts the single explore step.
    const ParsedAiChatDisplay live = *turn("d").display().streamDisplayCache;
    EXPECT_TRUE(live.visibleSummary.isEmpty());
    EXPECT_EQ(display.finishedRowDisplayFromLiveStream("n", live, {}, readStep).visibleSummary,
              "Explored 1 file, but the turn ended before a written summary or fix was delivered. Retry if the "
              "issue persists.");
}

// An internal phase hides the summary from the streaming row; the agent's
// own run is the reply being written.
TEST_F(StreamDisplay, TheAgentsRunIsNotAnInternalPhaseItsOrchestrationAroundItIs)
{
    stream(readStep + "The header is dark now because the theme changed.");
    AiActiveTurnSession::Testing(turn()).display().cursorOrchestrationDisplayActive = true;
    // Each row pairs a label with whether it counts as internal while orchestration is shown.
    // Labels of the agent's own work do not, planning and checking labels do, and so does having
    // no label.
    const std::pair<std::optional<QString>, bool> rows[] = {
        {QString("Executing…"), false},     {QString("Thinking…"), false},
        {QString("Running agent…"), false}, {QString("Done: edit · path: app/page.tsx"), false},
        {QString("Planning turn…"), true},  {QString("LLM critic review…"), true},
        {QString("Post-verify…"), true},    {std::nullopt, true},
    };
    for (const auto& [label, internal] : rows) {
        AiActiveTurnSession::Testing(turn()).display().cachedStreamingStatusLabel = label;
        EXPECT_EQ(controller.isInternalTurnPhase(), internal) << label.value_or("none").toStdString();
    }
    // With the flag off the label alone decides, and "Finishing reply…" is still an internal
    // phase.
    AiActiveTurnSession::Testing(turn()).display().cursorOrchestrationDisplayActive = false;
    AiActiveTurnSession::Testing(turn()).display().cachedStreamingStatusLabel = QString("Finishing reply…");
    EXPECT_TRUE(controller.isInternalTurnPhase());
}

// The agent announces its tools first ("Tools: 8"); a reply that calls none
// keeps that label to its end, and its prose is the answer as it arrives.
TEST_F(StreamDisplay, AReplyWithoutToolCallsShowsItsProseUnderTheAgentsToolsLabel)
{
    stream("");
    AiActiveTurnSession::Testing(turn()).display().cursorOrchestrationDisplayActive = true;
    AiActiveTurnSession::Testing(turn()).display().cachedStreamingStatusLabel = QString("Executing…");
    // Builds one stream event. The text is set only when there is some, so an event without text
    // stays different from one that carries an empty string.
    const auto message = [](const QString& type, const QString& text = {}, const QStringList& tools = {}) {
        CursorStreamEvent event;
        event.type = type;
        if (!text.isEmpty())
            event.text = text;
        event.tools = tools;
        return event;
    };
    // Eight tools are announced, and the handler replaces "Executing…" with their count.
    AiStreamHandler::applyEvent(
        message("system", {}, {"read", "write", "edit", "shell", "grep", "glob", "fetch", "ask"}), turn());
    ASSERT_EQ(turn().display().cachedStreamingStatusLabel, "Tools: 8");
    AiStreamHandler::applyEvent(message("assistant", "The header is dark because it uses "), turn());
    display.refreshStreamDisplayCacheForChat(chat);
    runner.finish();
    EXPECT_FALSE(controller.isInternalTurnPhase()) << "the agent's own run writes the reply";
    // The message ends in a space, which the summary leaves out.
    EXPECT_EQ(display.streamDisplay()->visibleSummary, "The header is dark because it uses");

    clock.advance(600ms);
    AiStreamHandler::applyEvent(message("assistant", "the dark theme."), turn());
    display.refreshStreamDisplayCacheForChat(chat);
    EXPECT_FALSE(controller.isInternalTurnPhase());
    // The space returns between "uses" and "the": trimming touches the shown summary only, while
    // the turn's text keeps each piece as it came.
    EXPECT_EQ(display.streamDisplay()->visibleSummary, "The header is dark because it uses the dark theme.");
}

} // namespace
