/*
 * Pins down when a cached chat display may be replaced, merged or dropped, and when a streaming
 * one counts as changed. Displays enter the cache by message id and source text, through store for
 * parses and seed for finished turns' richer results, and are read back with peek. A seed seals
 * its entry, and from then on a stored parse fills gaps instead of overwriting. The last test
 * leaves the cache aside and compares fingerprint strings of displays that differ in one respect
 * at a time.
 */
#include "services/ai/display/ai_message_display_cache.h"
#include "services/ai/display/ai_stream_display_fast_path.h"

#include "support/fake_clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Cache = AiMessageDisplayCache;

// Prose without activities, the counterpart of withActivities; the tests play the two against each
// other to see which part survives.
ParsedAiChatDisplay withSummary(const QString& summary)
{
    ParsedAiChatDisplay display;
    display.visibleSummary = summary;
    return display;
}

AiActivityItem exploreItem(const QString& target)
{
    AiExploreActivity explore;
    explore.label = "Read " + target;
    explore.target = target;
    return AiActivityItem::fromExplore(explore);
}

// The targets differ (f0.dart, f1.dart and so on), so no two rows can merge into one and the count
// alone tells which display is richer.
ParsedAiChatDisplay withActivities(int count)
{
    ParsedAiChatDisplay display;
    for (int i = 0; i < count; ++i)
        display.activities.append(exploreItem(QStringLiteral("f%1.dart").arg(i)));
    return display;
}

TEST(AiMessageDisplayCacheTest, SeedReplacesOnlyAPoorerEntry)
{
    Cache cache;
    // An ordinary store leaves the entry unsealed, so the seed with three activities may replace
    // this one with a single activity.
    cache.store(withActivities(1), {}, "m", "text");
    cache.seed(withActivities(3), "m", "text");
    EXPECT_EQ(cache.peek("m")->activities.size(), 3);
    EXPECT_EQ(cache.seedGeneration("m"), 1);

    // A poorer seed keeps the display but still seals the entry, so a later
    // history parse is merged instead of replacing it.
    cache.seed(withActivities(1), "m", "text", {{"lib/a.dart", "old"}});
    EXPECT_EQ(cache.peek("m")->activities.size(), 3);
    // This parse has prose and a thought but no activities, the reverse of the sealed entry, so
    // the merge must take something from each side.
    ParsedAiChatDisplay history = withSummary("From history");
    history.thinkingBlocks = {"history thought"};
    cache.store(history, {}, "m", "text");
    const auto merged = *cache.peek("m");
    EXPECT_EQ(merged.visibleSummary, "From history");
    EXPECT_EQ(merged.activities.size(), 3);
    EXPECT_EQ(merged.thinkingBlocks, QStringList{"history thought"});

    // The display has prose, so it is the blank message text alone that keeps the entry out.
    cache.seed(withSummary("x"), "other", "   ");
    EXPECT_FALSE(cache.contains("other"));
}

// The history parse is the first argument and the sealed display the second. What the sealed side
// holds wins, and history supplies what it lacks.
TEST(AiMessageDisplayCacheTest, MergeKeepsSealedPartsAndMergesActivities)
{
    ParsedAiChatDisplay sealed = withSummary("Sealed summary");
    sealed.statusSteps = {{"Step", false, true, false}};
    sealed.thinkingBlocks = {"sealed"};
    sealed.activities = {exploreItem("a.dart")};
    // Live state must not outlast the turn: a merged display that kept these two fields would look
    // as if it were still streaming.
    sealed.isStreaming = true;
    sealed.liveThinking = "tail";
    ParsedAiChatDisplay history = withSummary("History summary");
    history.statusSteps = {{"Other", false, false, false}};
    // a.dart is on both sides and must appear once, b.dart is new, so the merge ends with two
    // rows.
    history.activities = {exploreItem("a.dart"), exploreItem("b.dart")};
    // The sealed display has no file changes of its own, so the count and the flag must come over
    // from history.
    history.fileChangeCount = 2;
    history.hasFileChanges = true;

    const auto merged = Cache::mergeHistoryParseIntoSealed(history, sealed);
    EXPECT_EQ(merged.visibleSummary, "Sealed summary");
    EXPECT_EQ(merged.statusSteps, sealed.statusSteps);
    EXPECT_EQ(merged.thinkingBlocks, sealed.thinkingBlocks);
    EXPECT_EQ(merged.activities.size(), 2);
    EXPECT_EQ(merged.activities.first().explore(), sealed.activities.first().explore());
    EXPECT_TRUE(merged.hasFileChanges);
    EXPECT_EQ(merged.fileChangeCount, 2);
    EXPECT_TRUE(merged.liveThinking.isEmpty());
    EXPECT_FALSE(merged.isStreaming);
}

TEST(AiMessageDisplayCacheTest, StoreNeverLosesProseAndProvisionalEntriesGiveWay)
{
    Cache cache;
    cache.store(withSummary("Real"), {}, "m", "text");
    cache.store(withActivities(2), {}, "m", "text"); // no prose over prose, same text
    EXPECT_EQ(cache.peek("m")->visibleSummary, "Real");
    // A provisional parse is held to the same rule: it may not blank out real prose.
    cache.store(ParsedAiChatDisplay(), {}, "m", "text", /*provisional=*/true);
    EXPECT_EQ(cache.peek("m")->visibleSummary, "Real");

    // Same rule for a grown text: a poorer parse without prose keeps the display.
    cache.store(ParsedAiChatDisplay(), {}, "m", "text grown");
    EXPECT_EQ(cache.peek("m")->visibleSummary, "Real");

    // The other way round, prose from a provisional entry has no protection, and the first real
    // parse replaces it even without any prose.
    cache.store(withSummary("Placeholder"), {}, "p", "text", /*provisional=*/true);
    cache.store(withActivities(1), {}, "p", "text");
    EXPECT_TRUE(cache.peek("p")->visibleSummary.isEmpty());
    EXPECT_EQ(cache.peek("p")->activities.size(), 1);
}

TEST(AiMessageDisplayCacheTest, EvictsTheLeastRecentlyUsed)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    Cache cache;
    for (int i = 0; i < Cache::maxEntries; ++i) {
        cache.store(withSummary("s"), {}, QStringLiteral("m%1").arg(i), "t");
        // Gives each entry its own time of use; with equal times the least recently used one would
        // not be determined.
        clock.advance(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(cache.peek("m0")); // read: now the most recent
    // The loop has filled m0 up to maxEntries - 1, so m96 is a new id only while the limit is at
    // most 96. With a higher limit this would refresh an existing entry, nothing would be evicted
    // and the check on m1 would fail.
    cache.store(withSummary("s"), {}, "m96", "t");
    EXPECT_EQ(cache.size(), Cache::maxEntries);
    EXPECT_TRUE(cache.contains("m0"));
    EXPECT_FALSE(cache.contains("m1"));
    EXPECT_TRUE(cache.contains("m96"));
}

TEST(AiMessageDisplayCacheTest, NotifiesOncePerTurnOfTheLoop)
{
    Cache cache;
    QSignalSpy spy(&cache, &Cache::changed);
    // Clearing an empty cache changes nothing and so must not notify.
    cache.clear();
    EXPECT_EQ(spy.count(), 0);
    // Ten changes within one turn of the event loop are gathered into a single signal, which
    // arrives when the events are drained.
    for (int i = 0; i < 10; ++i)
        cache.seed(withSummary(QStringLiteral("s%1").arg(i)), QStringLiteral("m%1").arg(i), "text");
    EXPECT_EQ(spy.count(), 0);
    drainEvents();
    EXPECT_EQ(spy.count(), 1);
    // Unlike a seed, clearing a filled cache signals before it returns, so the count is already 2
    // without draining; the seed generations start again from 0.
    cache.clear(); // at once
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(cache.size(), 0);
    EXPECT_EQ(cache.seedGeneration("m1"), 0);
}

TEST(AiMessageDisplayCacheTest, BaselinesSignatureIgnoresOrder)
{
    FileBaselines a;
    a.insert("b", "2");
    a.insert("a", "1");
    FileBaselines b;
    b.insert("a", "1");
    b.insert("b", "2");
    EXPECT_EQ(Cache::baselinesSignature(a), Cache::baselinesSignature(b));
    EXPECT_EQ(Cache::baselinesSignature({}), 0);
    EXPECT_NE(Cache::baselinesSignature({{"a", "1"}}), Cache::baselinesSignature({{"a", "2"}}));
    // Path and content run together give "ab" in both cases, so the signature has to keep the
    // border between them.
    EXPECT_NE(Cache::baselinesSignature({{"ab", ""}}), Cache::baselinesSignature({{"a", "b"}}));
}

TEST(AiStreamDisplayFastPathTest, FingerprintThresholds)
{
    using FastPath = AiStreamDisplayFastPath;
    // What the streaming body compares: the status chrome and the work log.
    const auto fingerprint = [](const ParsedAiChatDisplay& d) {
        return FastPath::statusChromeFingerprint(d, d.statusSteps, std::nullopt) + "#" +
               FastPath::activityLogFingerprint(d, {});
    };
    ParsedAiChatDisplay display;
    display.statusSteps = {{"Read", false, false, false}};
    display.liveThinking = QString(10, 'x');
    const QString base = fingerprint(display);

    ParsedAiChatDisplay closedGrowth = display;
    // Growth of a closed block counts in whole steps: 47 / 48 is 0, as for the 10 characters of
    // the base, and the next character makes it 1.
    closedGrowth.liveThinking += QString(37, 'y'); // 47 characters: still below one step of 48
    EXPECT_EQ(fingerprint(closedGrowth), base);
    closedGrowth.liveThinking += QStringLiteral("z");
    EXPECT_NE(fingerprint(closedGrowth), base);

    ParsedAiChatDisplay open = display;
    // With the block open there is no such step: going from 10 to 11 characters already changes
    // the fingerprint.
    open.isThinkingBlockOpen = true;
    const QString openBase = fingerprint(open);
    open.liveThinking += QStringLiteral("a");
    EXPECT_NE(fingerprint(open), openBase);

    ParsedAiChatDisplay done = display;
    done.statusSteps.first().done = true;
    EXPECT_NE(fingerprint(done), base);

    ParsedAiChatDisplay added = display;
    added.activities.append(exploreItem("a.dart"));
    EXPECT_NE(fingerprint(added), base);

    // A settled row changes the fingerprint only as a different object; a
    // running command with the length of its output.
    AiCommandActivity command;
    command.blockId = "c1";
    command.title = "Run";
    command.isSuccess = true;
    ParsedAiChatDisplay settled = display;
    settled.activities.append(AiActivityItem::fromCommand(command));
    // Copying the display shares the activity object, so the settled row still counts as the same
    // one; the row built below from an equal command does not.
    ParsedAiChatDisplay sameObject = settled;
    sameObject.visibleSummary = "prose is not part of it";
    EXPECT_EQ(fingerprint(sameObject), fingerprint(settled));
    ParsedAiChatDisplay newObject = display;
    newObject.activities.append(AiActivityItem::fromCommand(command));
    EXPECT_NE(fingerprint(newObject), fingerprint(settled));

    command.isSuccess = false;
    command.isRunning = true;
    command.outputLines = QStringList(39, "line");
    ParsedAiChatDisplay running = display;
    running.activities.append(AiActivityItem::fromCommand(command));
    ParsedAiChatDisplay runningMore = display;
    // A different object with different text, but again 39 lines of four characters, 156 in all,
    // so a running row compares equal. Five characters a line make 195, enough to count as a
    // change.
    command.outputLines = QStringList(39, "abcd");
    runningMore.activities.append(AiActivityItem::fromCommand(command));
    EXPECT_EQ(fingerprint(running), fingerprint(runningMore));
    command.outputLines = QStringList(39, "lines");
    ParsedAiChatDisplay runningStep = display;
    runningStep.activities.append(AiActivityItem::fromCommand(command));
    EXPECT_NE(fingerprint(runningStep), fingerprint(running));
}

} // namespace
