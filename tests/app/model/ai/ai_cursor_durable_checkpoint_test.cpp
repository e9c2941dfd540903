/*
 * Exercises saving, loading and clearing of run checkpoints against a real key-value store in a
 * temporary folder, and the mapping of a probe's answer to a run state. A fake clock steps through
 * the one-second write interval and the six-hour age limit exactly. Tests read the stored map
 * directly as well as through load(), because a save may still be waiting in memory. Pending
 * writes and the clear reporter belong to the helper, not to one test, so the fixture resets them
 * around each test.
 */
#include "model/ai/ai_cursor_durable_checkpoint_helper.h"

#include "infra/locale/get_storage_helper.h"
#include "remote/cursor/ai_cursor_transport_metrics.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Helper = AiCursorDurableCheckpointHelper;

namespace {

// recordClear() is a free function with no fixture to write to, so the lines live in a static.
// They outlast a test, which is why SetUp() empties them.
QStringList& clearLines()
{
    static QStringList lines;
    return lines;
}

void recordClear(const QString& chatId, const QString& reason)
{
    clearLines() << chatId + ":" + reason;
}

class DurableCheckpoint : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        runTask(storage.init());
        ASSERT_TRUE(storage.isReady());
        clearLines().clear();
        Helper::setClearReporter(&recordClear);
    }
    void TearDown() override
    {
        // Pending writes go first, so that none is left to put an entry back after its key is
        // removed.
        Helper::Testing::discardPendingWrites();
        for (const char* chat : {"c", "d"})
            store().remove(key(chat));
        Helper::setClearReporter(&AiCursorTransportMetricsHelper::logCheckpointClear); // as the program installs it
    }
    KeyValueContainer& store() { return storage.getStorage(); }
    // Spells out the stored key independently of the helper. A change of prefix there makes these
    // tests fail, as entries already stored would no longer be found.
    static QString key(const QString& chatId) { return QStringLiteral("ai_cursor_durable_cp_v1_") + chatId; }
    QVariantMap stored(const QString& chatId) { return store().read(key(chatId)).toMap(); }

    // The test's own store, in a folder of its own.
    QTemporaryDir folder;
    // Declared after folder because it is built from the folder's path; members are destroyed in
    // reverse, so the store goes before its directory.
    GetStorageHelper storage{folder.path()};

    FakeClock clock;
    // Must come after clock, which it refers to when constructed.
    FakeClockScope scope{clock};
};

} // namespace

TEST_F(DurableCheckpoint, SavesOfOneRunAreCoalescedToOneWriteASecond)
{
    // Ten saves 30 ms apart leave the clock at 300 ms. The steps below bring it to 999 ms, where
    // the first write still stands, and then to 1000 ms, where sequence 10 is written.
    for (int seq = 1; seq <= 10; ++seq) {
        Helper::save(storage, seq, QString("agent-1"), " c ", " p ", " run-1 ");
        clock.advance(30ms);
    }
    EXPECT_EQ(stored("c").value("afterSeq").toInt(), 1) << "the first save writes at once, the rest wait";
    EXPECT_EQ(stored("c").value("projectId").toString(), "p");
    EXPECT_EQ(stored("c").value("agentId").toString(), "agent-1");
    clock.advance(1000ms - 300ms - 1ms);
    EXPECT_EQ(stored("c").value("afterSeq").toInt(), 1);
    clock.advance(1ms);
    EXPECT_EQ(stored("c").value("afterSeq").toInt(), 10) << "a second after the first write, the newest";

    // Another agent (or run) writes at once.
    Helper::save(storage, 11, QString("agent-2"), "c", "p", "run-1");
    EXPECT_EQ(stored("c").value("afterSeq").toInt(), 11);
    EXPECT_EQ(stored("c").value("agentId").toString(), "agent-2");
    // The run changes here and the agent is gone, so this too is written without waiting. The
    // agentId of the earlier entry must not linger.
    Helper::save(storage, 12, std::nullopt, "c", "p", "run-2");
    EXPECT_EQ(stored("c").value("afterSeq").toInt(), 12);
    EXPECT_FALSE(stored("c").contains("agentId")) << "no agent, no member";

    // No chat or no run: nothing. A negative sequence is clamped.
    Helper::save(storage, 5, std::nullopt, " ", "p", "run-3");
    Helper::save(storage, 5, std::nullopt, "d", "p", "");
    EXPECT_FALSE(store().read(key("d")).isValid());
    Helper::save(storage, -4, std::nullopt, "d", "p", "run-4");
    EXPECT_EQ(Helper::load(storage, "d")->afterSeq, 0);
}

TEST_F(DurableCheckpoint, LoadReadsLooselyAndDropsStaleOnes)
{
    const qint64 now = clock.nowUtc().toMSecsSinceEpoch();
    // Values are read loosely: the text "42" is a number, the fraction 0.7 of a millisecond is cut
    // off, the run id is trimmed, a blank agent is none and a missing project is empty text.
    store().write(key("c"), QVariantMap{{"runId", " run-1 "}, {"afterSeq", "42"}, {"updatedAtMs", double(now - 1000) + 0.7},
                                        {"agentId", " "}});
    const std::optional<AiCursorDurableCheckpoint> loaded = Helper::load(storage, "c");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->runId, "run-1");
    EXPECT_EQ(loaded->afterSeq, 42);
    EXPECT_EQ(loaded->updatedAtMs, now - 1000);
    EXPECT_EQ(loaded->projectId, "");
    EXPECT_FALSE(loaded->agentId);

    struct Row {
        QVariant value;
        bool loads;
        const char* why;
    };
    const qint64 sixHours = 6 * 3600 * 1000;
    const Row rows[] = {
        {QVariantMap{{"runId", "r"}, {"afterSeq", 3}}, false, "no updatedAtMs is stale"},
        {QVariantMap{{"runId", "r"}, {"updatedAtMs", now - sixHours - 1}}, false, "older than six hours"},
        {QVariantMap{{"runId", "r"}, {"updatedAtMs", now - sixHours}}, true, "exactly six hours is not stale"},
        {QVariantMap{{"afterSeq", 3}, {"updatedAtMs", now}}, false, "no run id"},
        {QVariantList{1, 2}, false, "not a map"},
        {QVariantMap{{"runId", "r"}, {"afterSeq", "x"}, {"updatedAtMs", now}}, true, "a bad number reads as 0"},
    };
    for (const Row& row : rows) {
        clearLines().clear();
        store().write(key("d"), row.value);
        EXPECT_EQ(Helper::load(storage, "d").has_value(), row.loads) << row.why;
        // Only an entry with a run id that fails to load counts as stale; load() removes and
        // reports it. The row without a run id and the list also fail to load, but stay stored and
        // unreported.
        const bool stale = row.value.toMap().contains("runId") && !row.loads;
        EXPECT_EQ(clearLines(), stale ? QStringList{"d:staleAge"} : QStringList{}) << row.why;
        EXPECT_EQ(store().read(key("d")).isValid(), !stale) << row.why;
    }
}

TEST_F(DurableCheckpoint, ClearNamesItsReasonOnlyWhenSomethingWasStored)
{
    Helper::save(storage, 1, std::nullopt, "c", "p", "run-1");
    Helper::save(storage, 2, std::nullopt, "c", "p", "run-1"); // pending
    Helper::clear(storage, " c ", AiCursorCheckpointClearReason::terminalSuccess);
    EXPECT_EQ(clearLines(), QStringList{"c:terminalSuccess"});
    EXPECT_FALSE(Helper::load(storage, "c"));
    // Two seconds is past the one-second interval, so a write still pending would have landed by
    // now.
    clock.advance(2s);
    EXPECT_FALSE(store().read(key("c")).isValid()) << "the pending write went with the clear";

    Helper::clear(storage, "c", AiCursorCheckpointClearReason::newOutgoingSend);
    Helper::clear(storage, "", AiCursorCheckpointClearReason::newOutgoingSend);
    EXPECT_EQ(clearLines().size(), 1) << "clearing nothing reports nothing";
}

TEST(DurableCheckpointProbe, LifecycleFromProbe)
{
    struct Row {
        bool finished;
        std::optional<QString> status;
        bool unfinishedLog;
        AiCursorRunLifecycle expected;
    };
    using L = AiCursorRunLifecycle;
    // The finished flag outranks the status, even "running". Status text is trimmed and
    // case-folded, and a known word outranks the log: "expired" is finished despite an unfinished
    // one. With no status the log decides, giving recoverable if unfinished and unknown otherwise.
    const Row rows[] = {
        {true, QString("running"), true, L::finished}, {false, QString("DONE "), false, L::finished},
        {false, QString("expired"), true, L::finished}, {false, QString(" Active"), true, L::running},
        {false, std::nullopt, true, L::recoverable},    {false, QString("recoverable"), false, L::recoverable},
        {false, QString("paused"), false, L::unknown},  {false, std::nullopt, false, L::unknown},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Helper::lifecycleFromProbe(row.finished, row.status, row.unfinishedLog), row.expected)
            << row.status.value_or("(none)").toStdString();
}
