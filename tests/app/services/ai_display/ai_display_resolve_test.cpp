// The display cache's background parses: sharing, the priority queue and its
// bounds, live seeds during a parse, and removed messages.

#include "services/ai/display/ai_message_display_cache.h"

#include "support/ai/manual_display_parse_runner.h"
#include "support/coro_test.h"
#include "support/console_capture.h"
#include "support/fake_clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Cache = AiMessageDisplayCache;
using Future = SharedFuture<ParsedAiChatDisplay>;

// After the wait has ended, either the display is set or the error text is; done is set in both
// cases, so a test can tell "still waiting" from "failed".
struct Outcome {
    bool done = false;
    std::optional<ParsedAiChatDisplay> display;
    QString error;
};

// Waits on the result from a task of its own and records how it ended.
std::shared_ptr<Outcome> watch(const Future& future)
{
    // The coroutine below captures nothing and takes both objects as parameters, because
    // parameters are copied into its frame while captures would die with the temporary lambda. The
    // shared pointer keeps the outcome alive for both sides, even if the test drops it first.
    auto outcome = std::make_shared<Outcome>();
    (void)[](Future pending, std::shared_ptr<Outcome> out) -> QCoro::Task<void> {
        try {
            auto wait = pending.wait();
            out->display = co_await wait;
        } catch (const std::exception& error) {
            // Failures are recorded instead of thrown on, so a dropped or cancelled request shows
            // up as text the test can compare.
            out->error = QString::fromUtf8(error.what());
        }
        out->done = true;
    }(future, outcome);
    return outcome;
}

// The summary serves as a label: it tells which of several models, such as a shell, a seed or a
// parse result, a caller was given.
ParsedAiChatDisplay displayWithSummary(const QString& summary)
{
    ParsedAiChatDisplay display;
    display.visibleSummary = summary;
    return display;
}

// Replaces the real parse runner by a manual one, so that a parse ends exactly when the test says
// so. That makes the states in between, running, queued or dropped, visible without any timing.
class DisplayResolve : public ::testing::Test {
protected:
    DisplayResolve() { cache.setParseRunner(&parses); }

    // Empty content stands for a text made from the id, so the same id names the same request
    // again. A test that needs really blank text must call the cache directly.
    Future resolve(const QString& id, bool high = false, const QString& content = {})
    {
        const QString text = content.isEmpty() ? "text of " + id : content;
        return cache.resolve(baselines, baselines, high, id, QStringLiteral("flutter"), text);
    }
    // Three requests parsing, so the next ones wait in the queue.
    void occupyWorkers()
    {
        for (int i = 0; i < Cache::maxRunningParses; ++i)
            (void)resolve(QStringLiteral("busy%1").arg(i));
        // This assertion leaves just this helper when it fails, not the test that called it.
        ASSERT_EQ(parses.pending(), Cache::maxRunningParses);
    }

    // Declared before the cache and so destroyed after it; the pointer handed over in the
    // constructor stays valid for the cache's whole life.
    ManualDisplayParseRunner parses;
    Cache cache;
    FileBaselines baselines{{"lib/a.dart", "old\n"}};
};

TEST_F(DisplayResolve, SharesOneParsePerRequestAndStoresItsResult)
{
    QSignalSpy changed(&cache, &Cache::changed);
    const Future first = resolve("m1", false, "Hello there.");
    const Future second = resolve("m1", true, "Hello there.");
    // The second call asks for high priority but still joins the parse already running: priority
    // is not part of what makes a request the same.
    EXPECT_TRUE(first == second);
    ASSERT_EQ(parses.pending(), 1);
    const AiStreamDisplayParseRequest& request = parses.request(0);
    EXPECT_EQ(request.content, "Hello there.");
    EXPECT_EQ(request.fileBaselines, baselines);
    EXPECT_EQ(request.projectTypeId, std::optional<QString>("flutter"));
    EXPECT_TRUE(request.slimForHistory);
    EXPECT_FALSE(request.isStreaming);
    EXPECT_TRUE(request.fileDiffCache.isEmpty());
    // Other baselines are another request.
    EXPECT_FALSE(cache.resolve({}, {}, false, "m1", std::nullopt, "Hello there.") == first);

    const auto outcome = watch(first);
    // Index 0 is the shared request; the one with other baselines stays pending behind it. The
    // waiting task has ended by the time this call returns, which the next line relies on.
    parses.finish(0);
    ASSERT_TRUE(outcome->done);
    ASSERT_TRUE(outcome->display);
    EXPECT_EQ(outcome->display->visibleSummary, "Hello there.");
    EXPECT_EQ(cache.peek(baselines, "m1", "Hello there.")->visibleSummary, "Hello there.");
    // Lets queued events run before counting, so a late signal is seen and a second one would be
    // caught.
    drainEvents();
    EXPECT_EQ(changed.count(), 1);

    // A final model is answered at once; prefetch has nothing to do.
    const Future again = resolve("m1", false, "Hello there.");
    // Blank text is not worth a parse either, so neither prefetch below adds one.
    EXPECT_TRUE(again.isSettled());
    cache.prefetch(baselines, baselines, "m1", std::nullopt, "Hello there.");
    cache.prefetch(baselines, baselines, "blank", std::nullopt, "  \n");
    EXPECT_EQ(parses.pending(), 1); // only the other-baselines request
}

TEST_F(DisplayResolve, AProvisionalShellIsShownUntilTheRealParseReplacesIt)
{
    // A provisional entry is good enough for display and for prefetch, which starts nothing, but
    // not for resolve, which still asks for the real parse.
    cache.store(displayWithSummary("shell"), baselines, "m", "text of m", /*provisional=*/true);
    cache.prefetch(baselines, baselines, "m", std::nullopt, "text of m");
    EXPECT_EQ(parses.pending(), 0);
    const auto outcome = watch(resolve("m"));
    ASSERT_EQ(parses.pending(), 1);
    EXPECT_FALSE(outcome->done);
    EXPECT_EQ(cache.peek(baselines, "m", "text of m")->visibleSummary, "shell");
    parses.finishWith(0, displayWithSummary("real"));
    ASSERT_TRUE(outcome->display);
    EXPECT_EQ(outcome->display->visibleSummary, "real");
    // The parsed model was stored as final, so this resolve is settled at once, unlike the one
    // that met the shell.
    EXPECT_TRUE(resolve("m").isSettled());
}

TEST_F(DisplayResolve, HighPriorityGoesToTheFrontAndAtMostThreeRun)
{
    occupyWorkers();
    (void)resolve("low1");
    (void)resolve("low2");
    (void)resolve("high", true);
    // Three run and three wait. The high request came last but must start first; the two low ones
    // keep their order of arrival.
    EXPECT_EQ(cache.queuedCount(), 3);
    EXPECT_EQ(parses.pending(), 3);
    const QStringList expectedOrder{"text of high", "text of low1", "text of low2"};
    for (const QString& next : expectedOrder) {
        // Ending the oldest parse frees one place, which the queue's head takes at once. That is
        // why the pending count stays at 3 and the last entry is the one just started.
        parses.finish(0);
        EXPECT_EQ(parses.pending(), 3);
        EXPECT_EQ(parses.contents().last(), next);
    }
    EXPECT_EQ(cache.queuedCount(), 0);
    while (parses.pending() > 0)
        parses.finish(0);
    EXPECT_EQ(cache.runningCount(), 0);
}

TEST_F(DisplayResolve, AFullQueueDropsItsTailWithTheStateError)
{
    occupyWorkers();
    QList<std::shared_ptr<Outcome>> queued;
    for (int i = 0; i < Cache::maxQueuedResolves; ++i)
        queued.append(watch(resolve(QStringLiteral("q%1").arg(i))));
    // The workers were already taken, so all 64 requests wait and the queue is exactly full, with
    // q63 at its end.
    EXPECT_EQ(cache.queuedCount(), 64);
    EXPECT_FALSE(queued.last()->done);

    // The 65th: a high-priority request pushes the last one out...
    const auto high = watch(resolve("high", true));
    EXPECT_EQ(cache.queuedCount(), 64);
    EXPECT_FALSE(high->done);
    EXPECT_TRUE(queued.last()->done);
    EXPECT_EQ(queued.last()->error, "AiMessageDisplayCache: resolve dropped (queue full)");
    // The dropped request must also be forgotten; if it stayed on record, a later resolve would
    // join a future that has already failed.
    EXPECT_FALSE(cache.hasPendingResolve("q63"));
    // ...and a low-priority one is itself the tail.
    const auto low = watch(resolve("low"));
    EXPECT_EQ(low->error, "AiMessageDisplayCache: resolve dropped (queue full)");

    // Once there is room, the dropped message queues a fresh request.
    parses.finish(0);
    // The finished parse let "high" start, which leaves 63 waiting, so q63 fits in again as the
    // 64th and gets a new future.
    const auto retry = watch(resolve("q63"));
    EXPECT_FALSE(retry->done);
    EXPECT_TRUE(cache.hasPendingResolve("q63"));
}

TEST_F(DisplayResolve, DeprioritizingKeepsTheFirstTwoAndAnswersTheRestFromTheCache)
{
    occupyWorkers();
    // It has to be provisional: a final entry would answer the resolve at once and q3 would never
    // wait in the queue.
    cache.store(displayWithSummary("cached shell"), baselines, "q3", "text of q3", /*provisional=*/true);
    QList<std::shared_ptr<Outcome>> queued;
    for (int i = 0; i < 5; ++i)
        queued.append(watch(resolve(QStringLiteral("q%1").arg(i))));
    // Of q0 to q4 the first two stay. The other three leave the queue: q3 gets the stored shell,
    // while q2 and q4 have nothing stored and end with the error.
    cache.deprioritizeQueuedParses();
    EXPECT_EQ(cache.queuedCount(), 2);
    EXPECT_FALSE(queued[0]->done);
    EXPECT_FALSE(queued[1]->done);
    EXPECT_EQ(queued[2]->error, "AiMessageDisplayCache: resolve dropped (queue full)");
    ASSERT_TRUE(queued[3]->display);
    EXPECT_EQ(queued[3]->display->visibleSummary, "cached shell");
    EXPECT_EQ(queued[4]->error, "AiMessageDisplayCache: resolve dropped (queue full)");
    EXPECT_FALSE(cache.hasPendingResolve("q2"));
    EXPECT_TRUE(cache.hasPendingResolve("q1"));

    // Calling it again must not shrink the queue further, so repeated calls are harmless to the
    // two requests kept.
    cache.deprioritizeQueuedParses(); // two or fewer: nothing happens
    EXPECT_EQ(cache.queuedCount(), 2);
}

TEST_F(DisplayResolve, ALiveSeedDuringTheParseWinsOverTheHistoryParse)
{
    const auto outcome = watch(resolve("m"));
    ASSERT_EQ(parses.pending(), 1);
    // The seed arrives while the parse is still running. That parse is not stopped, but its late
    // result must neither reach the caller nor overwrite the seeded model.
    cache.seed(displayWithSummary("sealed from the stream"), "m", "text of m");
    parses.finishWith(0, displayWithSummary("late history parse"));
    ASSERT_TRUE(outcome->display);
    EXPECT_EQ(outcome->display->visibleSummary, "sealed from the stream");
    EXPECT_EQ(cache.peek(baselines, "m", "text of m")->visibleSummary, "sealed from the stream");
    // The sealed model also serves the stored text once it differs.
    EXPECT_EQ(cache.peek(baselines, "m", "text of m, stored")->visibleSummary, "sealed from the stream");

    // A seed while the request still waits answers it at once.
    occupyWorkers();
    const auto waiting = watch(resolve("w"));
    cache.seed(displayWithSummary("seeded"), "w", "text of w");
    ASSERT_TRUE(waiting->display);
    EXPECT_EQ(waiting->display->visibleSummary, "seeded");
    // The seed also takes the request out of the queue, so no worker is spent on it later.
    EXPECT_EQ(cache.queuedCount(), 0);
}

TEST_F(DisplayResolve, AFailedParseReachesTheCallerAndTheQueueGoesOn)
{
    // Catches the log line, so the test can check that the failure is reported there as well as to
    // the caller.
    ConsoleCapture console;
    const auto failing = watch(resolve("m"));
    parses.fail(0, "parser broke");
    EXPECT_EQ(failing->error, "parser broke");
    EXPECT_TRUE(console.contains("AiMessageDisplayCache.resolve: parser broke"));
    EXPECT_FALSE(cache.contains("m"));
    // A failed parse must give its place back; otherwise three failures would block the queue for
    // good.
    EXPECT_EQ(cache.runningCount(), 0);
    // Not remembered: the next resolve tries again.
    (void)resolve("m");
    EXPECT_EQ(parses.pending(), 1);
}

TEST_F(DisplayResolve, RemovingAMessageCancelsItsWaitingRequests)
{
    occupyWorkers();
    // Stored for another text, so the resolve below is not answered from it and has to wait. It
    // also gives removal both an entry and a request to clear away.
    cache.store(displayWithSummary("old"), baselines, "m", "older text");
    const auto queued = watch(resolve("m"));
    const auto other = watch(resolve("other"));
    // Created after the store, so the count covers what the removal emits.
    QSignalSpy changed(&cache, &Cache::changed);
    cache.removeMessage("m");
    EXPECT_EQ(changed.count(), 1); // at once, not on the next turn of the loop
    EXPECT_TRUE(queued->done);
    EXPECT_EQ(queued->error, "AiMessageDisplayCache: resolve cancelled");
    // Requests of other messages keep their place in the queue.
    EXPECT_FALSE(other->done);
    EXPECT_EQ(cache.queuedCount(), 1);
    EXPECT_FALSE(cache.hasPendingResolve("m"));
    EXPECT_FALSE(cache.contains("m"));

    // Clearing the cache cancels whatever still waits, too.
    cache.clear();
    EXPECT_EQ(other->error, "AiMessageDisplayCache: resolve cancelled");
    // The parses that were running are ended after the clear, so none is left pending when the
    // fixture is torn down.
    while (parses.pending() > 0)
        parses.finish(0);
}

// Runs without the fixture, so the cache uses its default runner and the result arrives while
// events are processed. The test therefore waits on the outcome instead of ending a parse by hand.
TEST(DisplayResolveOnWorkers, TheApplicationsRunnerParsesOffTheUiThread)
{
    Cache cache;
    const auto outcome = watch(cache.resolve({}, {}, true, "m", std::nullopt, "Hello there."));
    ASSERT_TRUE(processEventsUntil(outcome->done));
    ASSERT_TRUE(outcome->display) << outcome->error.toStdString();
    EXPECT_FALSE(outcome->display->visibleSummary.isEmpty());
    EXPECT_TRUE(cache.contains("m"));
    EXPECT_EQ(cache.runningCount(), 0);
}

} // namespace
