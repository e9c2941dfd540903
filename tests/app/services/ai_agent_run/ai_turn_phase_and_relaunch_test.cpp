/*
 * Checks the labels shown while a turn runs, the decisions made when the app returns to the
 * foreground, and the handling of the AI runtime at app start, project open and wake. The label
 * and lifecycle tests are plain calls, values in and values out. The launch tests run coroutines
 * through runTask against FakeSidecar and a store in a temporary folder, then read the outcome
 * from the fake's call log, the captured console and the store.
 */
#include "infra/locale/get_storage_helper.h"
#include "model/ai/ai_cursor_durable_checkpoint_helper.h"
#include "model/ai/parsed_ai_chat_display.h"
#include "services/ai/turn/ai_app_lifecycle_turn_helper.h"
#include "services/ai/turn/ai_cursor_turn_phase_helper.h"
#include "services/ai/tools/ai_runtime_launch_helper.h"
#include "support/console_capture.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

using Phase = AiCursorTurnPhaseHelper;

AiActivityItem readExploreItem()
{
    return AiActivityItem::fromExplore({QStringLiteral("Read a.dart")});
}

AiActivityItem flutterTestCommand(bool running)
{
    AiCommandActivity c;
    c.title = "flutter test";
    c.isRunning = running;
    return AiActivityItem::fromCommand(c);
}

TEST(AiTurnPhaseLabelsTest, HiddenTransportDisplayAndHeaderLabels)
{
    // Hidden labels are recognised whatever their case, outer blanks or form of ellipsis. The
    // display then falls back to a neutral text, while the header gets no label at all.
    for (const QString& label : {QString::fromUtf8("  Executing…  "), QString("EXECUTING..."),
                                QString::fromUtf8("Syncing context…")}) {
        EXPECT_TRUE(Phase::isHiddenFromTurnPhaseUi(label)) << label.toStdString();
        EXPECT_EQ(Phase::displayPhaseLabel(label), QString::fromUtf8("Working…"));
        EXPECT_EQ(Phase::headerPhaseLabel(label), std::nullopt);
    }
    EXPECT_EQ(Phase::displayPhaseLabel(" "), QString::fromUtf8("Working…"));
    EXPECT_EQ(Phase::displayPhaseLabel(QString::fromUtf8(" Planning turn… ")), QString::fromUtf8("Planning turn…"));
    EXPECT_EQ(Phase::headerPhaseLabel(QString::fromUtf8("Resuming…")), QString::fromUtf8("Resuming…"));
    EXPECT_TRUE(Phase::isTransportLiveLabel(QString::fromUtf8(" Waiting for agent… ")));
    EXPECT_FALSE(Phase::isTransportLiveLabel(std::nullopt));
    EXPECT_FALSE(Phase::isTransportLiveLabel(QString::fromUtf8("Planning turn…")));
}

TEST(AiTurnPhaseLabelsTest, ScanPlaceholderReplacesExploreEntries)
{
    const QString scan = QString::fromUtf8("Scanning workspace…");
    const QList<AiActivityItem> prep = Phase::prepActivitiesFor(scan);
    // A fatal check, because prep[0] is read right after it and again in the merge below.
    ASSERT_EQ(prep.size(), 1);
    EXPECT_EQ(prep[0].explore()->kind, AiExploreKind::glob);
    EXPECT_EQ(prep[0].explore()->label, "Scanning workspace for relevant files");
    EXPECT_TRUE(Phase::prepActivitiesFor(QString::fromUtf8("Planning turn…")).isEmpty());

    const QList<AiActivityItem> current = {readExploreItem(), flutterTestCommand(false)};
    EXPECT_EQ(Phase::mergePrepActivities(current, QString::fromUtf8("Planning turn…")), current);
    // The explore entry is dropped and the placeholder goes to the end, behind the command: two
    // entries in, two out. A phase without a placeholder leaves the list untouched, explore entry
    // included.
    const QList<AiActivityItem> merged = Phase::mergePrepActivities(current, scan);
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[0].kind(), AiActivityKind::command);
    EXPECT_EQ(merged[1], prep[0]);
}

TEST(AiTurnPhaseLabelsTest, StripLabelPrecedence)
{
    ParsedAiChatDisplay thinkingOpen = ParsedAiChatDisplay::empty(true);
    thinkingOpen.isThinkingBlockOpen = true;
    thinkingOpen.liveThinking = "hmm";
    ParsedAiChatDisplay thoughtOnly;
    thoughtOnly.thinkingBlocks = {"thought"};
    ParsedAiChatDisplay exploring;
    // The explore item has to come last, since it is the last activity that decides whether the
    // strip says it is exploring.
    exploring.activities = {flutterTestCommand(false), readExploreItem()};
    ParsedAiChatDisplay running;
    running.activities = {flutterTestCommand(true)};
    ParsedAiChatDisplay status;
    status.streamingStatusLabel = QString::fromUtf8(" Running tests… ");
    ParsedAiChatDisplay hiddenStatus;
    hiddenStatus.streamingStatusLabel = QString::fromUtf8("Executing…");
    // Holds a thought and a finished command. With no phase and no streaming the thought still
    // wins, which sets this display apart from the one with the command alone.
    ParsedAiChatDisplay thoughtWithWork = thoughtOnly;
    thoughtWithWork.activities = {flutterTestCommand(false)};
    ParsedAiChatDisplay work;
    work.activities = {flutterTestCommand(false)};
    const ParsedAiChatDisplay nothing;

    // The number in a name is the rank of the rule that decides the row. Rows 1 and 2 share a
    // display and differ only in phase: a transport phase beats an open thinking block, a planning
    // phase does not. Rows refer to the displays above without copying them, so those locals must
    // outlive the loop.
    const struct {
        const char* name;
        const ParsedAiChatDisplay& display;
        bool streamed;
        std::optional<QString> phase;
        const char* label;
    } rows[] = {
        {"1 transport wins over open thinking", thinkingOpen, true, QString::fromUtf8("Resuming…"), "Resuming…"},
        {"2 open thinking", thinkingOpen, true, QString::fromUtf8("Planning turn…"), "Thinking"},
        {"3 thinking of the streamed message", thoughtOnly, true, std::nullopt, "Thinking"},
        {"4 last activity explores", exploring, true, QString::fromUtf8("Planning turn…"), "Exploring…"},
        {"4 only while streamed", exploring, false, std::nullopt, "Working…"},
        {"5 running command", running, false, QString::fromUtf8("Planning turn…"), "Running command…"},
        {"6 the phase", work, false, QString::fromUtf8(" Verifying… "), "Verifying…"},
        {"6 a hidden phase falls through", status, false, QString::fromUtf8("Executing…"), "Running tests…"},
        {"7 the display's status", status, false, std::nullopt, "Running tests…"},
        {"8 thinking after the work", thoughtWithWork, false, std::nullopt, "Thinking"},
        {"9 activities", work, false, std::nullopt, "Working…"},
        {"9 hidden status, streamed", hiddenStatus, true, std::nullopt, "Working…"},
        {"9 nothing at all", nothing, false, std::nullopt, "Planning turn…"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Phase::resolveStreamingStripLabel(row.display, row.streamed, row.phase), QString::fromUtf8(row.label))
            << row.name;
}

TEST(AiAppLifecycleTurnHelperTest, ResyncGateAndEmptyChrome)
{
    // Without an earlier time the resync runs at once. Otherwise the gap must reach 300, the bound
    // included: 1299 - 1000 = 299 is refused, 1300 - 1000 = 300 passes.
    EXPECT_TRUE(AiAppLifecycleTurnHelper::shouldRunForegroundUiResync(std::nullopt, 5));
    EXPECT_FALSE(AiAppLifecycleTurnHelper::shouldRunForegroundUiResync(1000, 1299));
    EXPECT_TRUE(AiAppLifecycleTurnHelper::shouldRunForegroundUiResync(1000, 1300));

    ParsedAiChatDisplay steps;
    steps.statusSteps = {AiStatusStep{}};
    ParsedAiChatDisplay thinking;
    thinking.liveThinking = "x";
    const ParsedAiChatDisplay empty;
    EXPECT_TRUE(AiAppLifecycleTurnHelper::isStreamChromeVisuallyEmpty(nullptr));
    EXPECT_TRUE(AiAppLifecycleTurnHelper::isStreamChromeVisuallyEmpty(&empty));
    EXPECT_FALSE(AiAppLifecycleTurnHelper::isStreamChromeVisuallyEmpty(&steps));
    EXPECT_FALSE(AiAppLifecycleTurnHelper::isStreamChromeVisuallyEmpty(&thinking));

    // The accepted case. The three refusals below change one argument each: blank text, the last
    // flag off, and a display that already has a status step.
    EXPECT_TRUE(AiAppLifecycleTurnHelper::shouldRebuildEmptyStreamChrome("text", &empty, true, true));
    EXPECT_FALSE(AiAppLifecycleTurnHelper::shouldRebuildEmptyStreamChrome("  ", &empty, true, true));
    EXPECT_FALSE(AiAppLifecycleTurnHelper::shouldRebuildEmptyStreamChrome("text", &empty, true, false));
    EXPECT_FALSE(AiAppLifecycleTurnHelper::shouldRebuildEmptyStreamChrome("text", &steps, true, true));

    MessageModel first;
    first.uid = "a";
    MessageModel last;
    last.uid = "b";
    last.content = "hello";
    // The parts are the first flag, the message count, the uids of the first and last message, the
    // length of the last content (hello is 5) and the second flag. An empty list puts dashes for
    // the uids and 0 for the length.
    EXPECT_EQ(AiAppLifecycleTurnHelper::chatListChildFingerprint({first, last}, true, false), "h1|2|a|b|5|s0");
    EXPECT_EQ(AiAppLifecycleTurnHelper::chatListChildFingerprint({}, false, true), "h0|0|-|-|0|s1");
}

// The sidecar as a test tells it to answer.
class FakeSidecar final : public AiRuntimeSidecar {
public:
    std::optional<QString> launchVersion = QString("2.0.17");
    std::optional<QString> liveVersion = QString("2.0.17");
    bool healthy = true;
    int protectedCount = 0;
    bool failReset = false;
    // Names in call order, the reload entry with its cause. protectedSessions leaves no entry, so
    // an empty list shows that the sidecar was asked nothing else.
    QStringList calls;

    QCoro::Task<std::optional<QString>> reconcileOnLaunch() override
    {
        calls.append("reconcile");
        co_return launchVersion;
    }
    QCoro::Task<void> resetForProjectOpen() override
    {
        calls.append("reset");
        // The call is logged before the throw, so a failed reset still shows in the list. The
        // exception travels in the task and comes out where the task is awaited.
        if (failReset)
            throw std::runtime_error("socket busy");
        // A body without co_return or co_await would be a plain function that has no Task to
        // return.
        co_return;
    }
    QCoro::Task<std::optional<QString>> probeLiveVersion() override
    {
        calls.append("probe");
        co_return liveVersion;
    }
    QCoro::Task<bool> isHealthy() override
    {
        calls.append("healthy?");
        co_return healthy;
    }
    QCoro::Task<void> reloadIfUnhealthy(QString cause) override
    {
        // Reloading doesn't turn healthy back on. How a wake ends after the reload is therefore
        // set by liveVersion, which the probe returns next.
        calls.append("reload:" + cause);
        co_return;
    }
    int protectedSessions() const override { return protectedCount; }
};

class AiRuntimeLaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        runTask(storage.init());
        // A fatal failure in SetUp makes gtest skip the test body, so no test works on a store
        // that failed to open.
        ASSERT_TRUE(storage.isReady());
    }
    void TearDown() override { clearCheckpoints(); }
    void clearCheckpoints()
    {
        KeyValueContainer& store = storage.getStorage();
        for (const QString& key : store.keys())
            if (key.startsWith(AiCursorDurableCheckpointHelper::storageKeyPrefix))
                store.remove(key);
    }
    void storeCheckpoint(const QString& chatId, std::chrono::milliseconds age)
    {
        AiCursorDurableCheckpoint checkpoint;
        checkpoint.chatId = chatId;
        checkpoint.runId = "run-" + chatId;
        // The age is counted back from the fake clock and not from the machine's time, so the
        // stale and live cases don't depend on when the test runs.
        checkpoint.updatedAtMs = clock.nowUtc().toMSecsSinceEpoch() - age.count();
        storage.getStorage().write(AiCursorDurableCheckpointHelper::storageKeyPrefix + chatId, checkpoint.toJson());
    }

    // The store of the checkpoints, in a folder of its own.
    QTemporaryDir storeFolder;
    // Members are built from top to bottom and destroyed in reverse: the storage needs the
    // folder's path, and the scope needs the clock to exist before it and to outlast it.
    GetStorageHelper storage{storeFolder.path()};
    FakeClock clock;
    FakeClockScope scope{clock};
    FakeSidecar sidecar;
};

TEST_F(AiRuntimeLaunchTest, StartReconcilesAndReportsLiveCheckpointsClearingStaleOnes)
{
    storeCheckpoint("stale", 6h + 1s);
    storeCheckpoint("live", 5h);
    // A key that is the bare prefix, with no chat id and a number for a value. It must not be
    // counted as a checkpoint; the report of exactly 1 below depends on that.
    storage.getStorage().write(QString(AiCursorDurableCheckpointHelper::storageKeyPrefix), 1);
    ConsoleCapture console;
    runTask(AiRuntimeLaunchHelper::reconcileAfterAppStart(sidecar, storage));
    EXPECT_TRUE(console.contains("AiRuntimeLaunchHelper: AI runtime ready (2.0.17)"));
    EXPECT_TRUE(console.contains("AiRuntimeLaunchHelper: 1 durable checkpoint(s) pending resume"));
    EXPECT_FALSE(AiCursorDurableCheckpointHelper::load(storage, "stale").has_value());
    EXPECT_TRUE(AiCursorDurableCheckpointHelper::load(storage, "live").has_value());
    storage.getStorage().remove(QString(AiCursorDurableCheckpointHelper::storageKeyPrefix));
}

TEST_F(AiRuntimeLaunchTest, ProjectOpenResetsAndReportsTheVersionOrTheFailure)
{
    ConsoleCapture console;
    // With no version to show, the message says unknown in its place and the project open still
    // counts as done.
    sidecar.liveVersion.reset();
    runTask(AiRuntimeLaunchHelper::resetForProjectOpen("p1", sidecar));
    EXPECT_EQ(sidecar.calls, (QStringList{"reset", "probe"}));
    EXPECT_TRUE(console.contains("AiRuntimeLaunchHelper: project open AI runtime ready (unknown project=p1)"));
    sidecar.failReset = true;
    // A failed reset ends in a console line and not in an exception, so opening the project goes
    // on.
    EXPECT_NO_THROW(runTask(AiRuntimeLaunchHelper::resetForProjectOpen("p1", sidecar)));
    EXPECT_TRUE(console.contains(QString::fromUtf8("AiRuntimeLaunchHelper: project open reset failed — socket busy")));
}

TEST_F(AiRuntimeLaunchTest, WakeChecksTheSidecarUnlessATurnIsProtected)
{
    ConsoleCapture console;
    sidecar.protectedCount = 1;
    runTask(AiRuntimeLaunchHelper::ensureHealthyAfterForeground(60s, sidecar));
    // The protected turn is checked before anything else: even after 60 seconds away there is no
    // health question, as a reload could cut off the running turn.
    EXPECT_TRUE(sidecar.calls.isEmpty());
    EXPECT_TRUE(console.contains(QString::fromUtf8("wake reload skipped — protected turn in flight")));

    sidecar.protectedCount = 0;
    // The next check is about a line that must be absent, so it has to start from empty output.
    console.clear();
    runTask(AiRuntimeLaunchHelper::ensureHealthyAfterForeground(10s, sidecar));
    EXPECT_FALSE(console.contains("AiRuntimeLaunchHelper")) << "a short, healthy absence prints nothing";
    // Healthy wakes are reported only after a longer absence; the limit lies above 10 and at most
    // at 25 seconds.
    runTask(AiRuntimeLaunchHelper::ensureHealthyAfterForeground(25s, sidecar));
    EXPECT_TRUE(console.contains(QString::fromUtf8("AiRuntimeLaunchHelper: wake — sidecar healthy (away=25s)")));

    sidecar.healthy = false;
    sidecar.calls.clear();
    // An unhealthy sidecar is reloaded however short the absence, here 3 seconds. The probe after
    // the reload decides between the ready message and the still unhealthy one.
    runTask(AiRuntimeLaunchHelper::ensureHealthyAfterForeground(3s, sidecar));
    EXPECT_EQ(sidecar.calls, (QStringList{"healthy?", "reload:wake", "probe"}));
    EXPECT_TRUE(console.contains(QString::fromUtf8("wake — sidecar unhealthy (away=3s) — reloading")));
    EXPECT_TRUE(console.contains("AiRuntimeLaunchHelper: wake AI runtime ready (2.0.17)"));
    sidecar.liveVersion.reset();
    runTask(AiRuntimeLaunchHelper::ensureHealthyAfterForeground(3s, sidecar));
    EXPECT_TRUE(console.contains("AiRuntimeLaunchHelper: wake AI runtime still unhealthy after reload"));
}

} // namespace
