/*
 * Exercises the preview log parser, the filter over a Unix process listing, and the controller
 * that turns log lines, debug states and process readings into a phase, samples and notifications.
 * The parser and filter tests feed in text and compare results, while the controller tests put a
 * fake clock in place and move it by hand, so ticks, elapsed time and the coalescing pause come
 * only when a test asks for them. Process readings come from a gated source that stays blocked
 * until its gate is settled, which makes it visible whether a second reading starts while the
 * first still runs.
 */
#include "controller/preview_performance_controller/controller_preview_performance.h"
#include "services/preview/preview_performance_log_parser.h"

#include "infra/async/shared_future.h"

#include "support/fake_clock.h"
#include "support/process_wait.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using PerformancePhase = PreviewPerformancePhase;

namespace {

// Counts the readings; each waits until the test lets it go.
class GatedBuildStats final : public PreviewBuildStatsSource {
public:
    int readings = 0;
    SharedFuture<bool> gate;
    std::optional<PreviewBuildProcessStats> answer = PreviewBuildProcessStats{512, 12.5};

    QCoro::Task<std::optional<PreviewBuildProcessStats>> readTree(std::optional<QString>, qint64) override
    {
        // Counted before the wait, so a reading that is still blocked already shows in the count.
        ++readings;
        auto waiting = gate.wait();
        co_await waiting;
        std::optional<PreviewBuildProcessStats> read = answer; // a copy: the member stays
        co_return read;
    }
};

DebugSessionModel sessionIn(DebugSessionState state, std::optional<QString> error = std::nullopt)
{
    DebugSessionModel model;
    model.state = state;
    model.errorMessage = std::move(error);
    return model;
}

} // namespace

TEST(PreviewPerformanceLog, CompileLatencyAndReadyLines)
{
    // An empty optional means the parser must find nothing. Each line goes through all three
    // parsers, so a row also checks that the other two leave it alone.
    struct Row {
        QString line;
        std::optional<double> compile;
        std::optional<double> latency;
        bool ready;
    };
    // Seconds become milliseconds (2.5s gives 2500) and a thousands comma is dropped (1,020ms
    // gives 1020). A line that reports a failure gives no compile time, even when a duration
    // follows.
    const QList<Row> rows{
        {"Reloaded 3 of 500 libraries in 312ms.", 312, {}, false},
        {"Restarted application in 1,020ms.", 1020, {}, false},
        {"Compiled successfully in 2.5s", 2500, {}, false},
        {"Compiling lib/main.dart for the Web... 12.3s", 12300, {}, false},
        {"✓ Ready in 3.1s", {}, {}, true},
        {"Failed to compile. Compiled in 2s", {}, {}, false},
        {"GET /api/items 200 in 45ms", {}, 45, false},
        {"post /x 201 in 7.5 ms", {}, 7.5, false},
        {"Debug ready at http://127.0.0.1:3850/", {}, {}, true},
        {"Built build/web in 4 seconds", 4000, {}, false},
        {"Rebuilt in 40ms", {}, {}, false}, // no compile hint ("built" is not a word here)
        {"   ", {}, {}, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(PreviewPerformanceLogParser::compileTimeMs(row.line), row.compile) << row.line.toStdString();
        EXPECT_EQ(PreviewPerformanceLogParser::requestLatencyMs(row.line), row.latency) << row.line.toStdString();
        EXPECT_EQ(PreviewPerformanceLogParser::indicatesReady(row.line), row.ready) << row.line.toStdString();
    }
}

TEST(PreviewPerformanceStats, TheTreeWalkStopsAtBrowsersAndTheProjectPathCounts)
{
    // The columns are process id, parent id, resident memory in KiB, CPU percent and command. The
    // parent id is what links a row to the tree: 104 hangs below 103, which hangs below 100.
    const QString listing = uR"(  100     1   1000  1.0 /usr/bin/node next dev
  101   100   2048  2.5 /usr/bin/node /p/site/node_modules/next/dist/server/worker.js
  102   100   4096  1.2.3 node .bin/tsc --watch
  103   100    512  9.0 /opt/google/chrome/chrome --remote-debugging-port=9223
  104   103   8192  3.0 esbuild --service helper of the browser
  200     1  16384  4.0 node C:\P\Site\node_modules\esbuild\bin\esbuild --service
  201     1  16384  4.0 esbuild --service of another project
  202     1  32768  1.0 /usr/lib/chromium/chromium webpack something
garbage line
)"_s;
    // The path is given with outer spaces, a lower-case drive and forward slashes, yet must match
    // the C:\P\Site of row 200. That row has parent 1, so it is outside the tree of 100 and counts
    // by its path alone.
    const std::optional<PreviewBuildProcessStats> stats =
        PreviewBuildProcessStatsHelper::parseUnixPs(u" c:/p/site "_s, 100, listing);
    ASSERT_TRUE(stats);
    // 101 (next/dist) + 102 (tsc, unreadable CPU as 0) in the tree; 104 is
    // below the browser; 200 names the project folder; 201 and 202 do not count.
    EXPECT_DOUBLE_EQ(stats->memoryMb, (2048.0 + 4096.0 + 16384.0) * 1024 / 1048576);
    EXPECT_DOUBLE_EQ(*stats->cpuPercent, 2.5 + 0 + 4.0);

    EXPECT_FALSE(PreviewBuildProcessStatsHelper::parseUnixPs(std::nullopt, 999, listing)); // root absent
    EXPECT_FALSE(PreviewBuildProcessStatsHelper::parseUnixPs(std::nullopt, 103, listing)); // only a browser
    EXPECT_FALSE(PreviewBuildProcessStatsHelper::parseUnixPs(std::nullopt, 100, u""_s));
    EXPECT_TRUE(PreviewBuildProcessStatsHelper::isIdeOrPreviewProcess(u"/opt/Orvane_Builder --x"_s));
    // With no project path and a process id of 0 there is nothing to look for, so the result is
    // empty.
    EXPECT_FALSE(awaitReal(PreviewBuildProcessStatsHelper::readTree(std::nullopt, 0)));
}

TEST(PreviewPerformance, PhasesFollowTheLogAndTheDebugSession)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    ControllerPreviewPerformance performance(std::make_shared<GatedBuildStats>());
    // The path is trimmed, and a device label of nothing but spaces counts as no label, so the
    // platform's own name is shown below.
    performance.beginSession(PreviewTargetPlatform::chrome, u" /p/site "_s, u"  "_s);
    EXPECT_EQ(performance.phase(), PerformancePhase::preparing);
    EXPECT_EQ(performance.projectPath(), u"/p/site"_s);
    EXPECT_EQ(performance.platformLabel(), "Chrome");
    EXPECT_EQ(performance.revealCount(), 1);

    struct Step {
        std::optional<QString> line;
        std::optional<DebugSessionState> debug;
        PerformancePhase phase;
    };
    // The steps run in order on one controller, so each expected phase depends on the one before.
    // A request line lifts building to running, starting takes a running session back to
    // preparing, and paused and idle leave the phase as it was.
    const QList<Step> steps{
        {u"Compiling lib/main.dart... 1.5s"_s, {}, PerformancePhase::building},
        {{}, DebugSessionState::paused, PerformancePhase::building},
        {u"GET / 200 in 12ms"_s, {}, PerformancePhase::running},
        {u"Reloaded 1 of 9 libraries in 80ms."_s, {}, PerformancePhase::running}, // a compile keeps running
        {{}, DebugSessionState::starting, PerformancePhase::preparing},
        {u"Debug ready at http://127.0.0.1:3850/ now"_s, {}, PerformancePhase::running},
        {{}, DebugSessionState::idle, PerformancePhase::running},
        {{}, DebugSessionState::stopped, PerformancePhase::stopped},
        {u"GET / 200 in 5ms"_s, {}, PerformancePhase::stopped}, // latency moves no stopped session
    };
    for (const Step& step : steps) {
        if (step.line)
            performance.appendLog(*step.line);
        if (step.debug)
            performance.syncDebugSession(sessionIn(*step.debug));
        EXPECT_EQ(performance.phase(), step.phase) << (step.line ? step.line->toStdString() : "debug state");
    }
    // The latest compile line wins: 80 replaces the 1500 of the first step.
    EXPECT_EQ(performance.compileTimeMs(), 80);
    // The address ends at the space, so the word after it is not taken in.
    EXPECT_EQ(performance.previewUrl(), u"http://127.0.0.1:3850/"_s);
    EXPECT_EQ(performance.samples().size(), 2); // one per compile line, at once

    // A failure is kept through a later stop, with the first end time.
    performance.beginSession(PreviewTargetPlatform::safari, u"/p"_s, u"iPhone 15"_s);
    clock.advance(std::chrono::milliseconds(500));
    // Ending with a message makes the phase failed instead of stopped.
    performance.endSession(u"boom"_s);
    const auto ended = performance.endedAt();
    const auto elapsed = performance.elapsed();
    clock.advance(std::chrono::seconds(3));
    performance.syncDebugSession(sessionIn(DebugSessionState::stopped));
    EXPECT_EQ(performance.phase(), PerformancePhase::failed);
    EXPECT_EQ(performance.errorMessage(), u"boom"_s);
    EXPECT_EQ(performance.endedAt(), ended);
    EXPECT_EQ(performance.elapsed(), elapsed);
    EXPECT_EQ(elapsed, std::chrono::milliseconds(500));
    EXPECT_TRUE(performance.showsPreviewBuildChrome());
    EXPECT_EQ(performance.platformLabel(), "iPhone 15");

    performance.reset();
    EXPECT_EQ(performance.phase(), PerformancePhase::idle);
    EXPECT_EQ(performance.platformLabel(), "Safari"); // the label goes, the platform stays
    EXPECT_FALSE(performance.showsPreviewBuildChrome());
}

TEST(PreviewPerformance, TheSamplerIsSingleFlightAndBothListsKeep300)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    auto stats = std::make_shared<GatedBuildStats>();
    ControllerPreviewPerformance performance(stats);
    int notifications = 0;
    QObject::connect(&performance, &ControllerPreviewPerformance::changed, [&] { ++notifications; });
    performance.beginSession(PreviewTargetPlatform::chrome, u"/p"_s);

    // Only a positive process id starts the sampler; zero and negative ids cause no reading.
    performance.attachBuildProcess(0);
    performance.attachBuildProcess(-3);
    EXPECT_EQ(stats->readings, 0);
    // Cleared so that only the attach below is counted, not what beginning the session sent.
    notifications = 0;
    performance.attachBuildProcess(4242); // samples at once
    EXPECT_EQ(stats->readings, 1);
    EXPECT_EQ(notifications, 1);
    performance.attachBuildProcess(4242); // the same pid: nothing
    EXPECT_EQ(notifications, 1);
    // The first reading is still held at the gate, so the ticks of these three seconds must be
    // skipped and not queued.
    clock.advance(std::chrono::seconds(3)); // ticks while the listing still runs
    EXPECT_EQ(stats->readings, 1);
    stats->gate.settle(true);
    // Lets the released reading resume and store its sample before the list is looked at.
    drainEvents();
    ASSERT_EQ(performance.samples().size(), 1);
    EXPECT_EQ(performance.samples().first().memoryMb, 512);
    EXPECT_EQ(performance.memoryMb(), 512);
    // With the first reading finished, the next tick may start another.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(stats->readings, 2);

    // One line more than the limit: the first falls out and the log begins at 2. The samples pass
    // the limit too, with the process reading plus one for each compile line, so the oldest go and
    // the newest, 301, stays.
    for (int i = 1; i <= 301; ++i)
        performance.appendLog(u"Compiled in %1ms"_s.arg(i));
    EXPECT_EQ(performance.logLines().size(), 300);
    EXPECT_EQ(performance.logLines().first(), "Compiled in 2ms");
    EXPECT_EQ(performance.samples().size(), 300);
    EXPECT_EQ(performance.samples().last().compileTimeMs, 301);

    // The burst notified once, after the coalescing pause.
    notifications = 0;
    performance.appendLog(u"one"_s);
    performance.appendLog(u"two"_s);
    performance.appendLog(u"   "_s);
    EXPECT_EQ(notifications, 0);
    clock.advance(ControllerPreviewPerformance::notifyCoalescing);
    EXPECT_EQ(notifications, 1);

    performance.endSession();
    EXPECT_EQ(performance.buildPid(), std::nullopt);
    // Taken after the end, so the five seconds below are measured against a session that is
    // already over.
    const int readings = stats->readings;
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(stats->readings, readings); // no sampler after the end
}
