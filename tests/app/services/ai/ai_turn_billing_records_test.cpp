// The billing intent's stored form, the intent store, the settlement rules
// (what a settlement still charges, the debit retries) and the turn's
// billable-work test.

#include "infra/locale/key_value_container.h"
#include "services/ai/turn/ai_active_turn_session.h"
#include "services/ai/billing/ai_turn_billing_intent.h"
#include "services/ai/billing/ai_turn_billing_intent_store.h"
#include "services/ai/billing/ai_turn_billing_settlement_helper.h"
#include "services/ai/turn/ai_turn_progressive_billing_helper.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

AiTurnBillingIntent intent(const QString& id, const QString& uid = QStringLiteral("u"))
{
    AiTurnBillingIntent made;
    made.id = id;
    made.uid = uid;
    made.projectId = QStringLiteral("p");
    made.chatId = QStringLiteral("c");
    made.estimateBillableFloor = 800;
    made.createdAt = QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::LocalTime);
    made.updatedAt = made.createdAt;
    return made;
}

QStringList intentIds(const QList<AiTurnBillingIntent>& intents)
{
    QStringList ids;
    for (const AiTurnBillingIntent& one : intents)
        ids << one.id;
    return ids;
}

class IntentStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        container.open(folder.path());
    }
    void TearDown() override { container.flush(); }

    QTemporaryDir folder;
    KeyValueContainer container{QStringLiteral("localStorage")};
    AiTurnBillingIntentStore store{container};
};

} // namespace

TEST(AiTurnBillingIntent, RoundTripsAndReadsDamagedMapsLeniently)
{
    AiTurnBillingIntent full = intent(QStringLiteral("i1"));
    full.messageId = QStringLiteral("m");
    full.modelTier = QStringLiteral("model-x");
    full.aiTurnSessionId = QStringLiteral("turn-1");
    full.alreadyBilled = 300;
    full.hadBillableWork = true;
    full.status = AiTurnBillingIntentStatus::settling;
    full.settleAttempts = 2;
    EXPECT_EQ(AiTurnBillingIntent::fromJson(full.toJson()), full);
    const QVariantMap bare = intent(QStringLiteral("i2")).toJson();
    EXPECT_FALSE(bare.contains("messageId") || bare.contains("modelTier") || bare.contains("aiTurnSessionId"))
        << "absent optional texts are not written";

    struct Row {
        const char* key;
        QVariant value;
        std::function<bool(const AiTurnBillingIntent&)> holds;
    };
    const QList<Row> rows = {
        {"status", "closed", [](const auto& read) { return read.status == AiTurnBillingIntentStatus::open; }},
        {"status", "settled", [](const auto& read) { return read.status == AiTurnBillingIntentStatus::settled; }},
        {"alreadyBilled", "42", [](const auto& read) { return read.alreadyBilled == 42; }},
        {"alreadyBilled", 42.9, [](const auto& read) { return read.alreadyBilled == 42; }},
        {"alreadyBilled", "4x2", [](const auto& read) { return read.alreadyBilled == 0; }},
        {"hadBillableWork", "true", [](const auto& read) { return !read.hadBillableWork; }},
        {"hadBillableWork", true, [](const auto& read) { return read.hadBillableWork; }},
        {"createdAt", "yesterday",
         [](const auto& read) { return read.createdAt == QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime); }},
        {"chatId", QVariant(), [](const auto& read) { return read.chatId.isEmpty(); }},
    };
    for (const Row& row : rows) {
        QVariantMap map = bare;
        map.insert(row.key, row.value);
        EXPECT_TRUE(row.holds(AiTurnBillingIntent::fromJson(map))) << row.key << " = " << row.value.toString().toStdString();
    }
}

TEST_F(IntentStoreTest, KeepsOneIntentPerIdPerUserAndDropsEmptyUsers)
{
    store.upsert(intent("a"));
    store.upsert(intent("b"));
    store.upsert(intent("x", "other"));
    AiTurnBillingIntent updated = intent("a");
    updated.alreadyBilled = 5;
    store.upsert(updated);
    EXPECT_EQ(intentIds(store.listForUid("u")), (QStringList{"b", "a"})) << "an upsert moves the intent last";
    EXPECT_EQ(store.read("a", "u")->alreadyBilled, 5);
    EXPECT_EQ(intentIds(store.listForUid("other")), QStringList{"x"}) << "users do not see each other's intents";

    store.upsert(intent("", "u"));
    store.upsert(intent("nouid", ""));
    EXPECT_EQ(store.listForUid("u").size(), 2) << "no id or no uid is ignored";

    AiTurnBillingIntent settled = intent("s");
    settled.status = AiTurnBillingIntentStatus::settled;
    store.upsert(settled);
    EXPECT_EQ(intentIds(store.listOpenForUid("u")), (QStringList{"b", "a"}));

    store.remove("x", "other");
    EXPECT_FALSE(container.read(AiTurnBillingIntentStore::storageKey).toMap().contains("other"))
        << "a user without intents loses the entry";
}

TEST_F(IntentStoreTest, DamagedStoredValuesReadAsEmptyOrAreSkipped)
{
    container.write(AiTurnBillingIntentStore::storageKey,
                    QVariantMap{{"u", QVariantList{QVariant(7), intent("").toJson(), intent("ok").toJson()}},
                                {"v", QStringLiteral("not a list")}});
    EXPECT_EQ(intentIds(store.listForUid("u")), QStringList{"ok"});
    EXPECT_TRUE(store.listForUid("v").isEmpty());
    EXPECT_TRUE(store.listForUid("").isEmpty());
    container.write(AiTurnBillingIntentStore::storageKey, QStringLiteral("garbage"));
    EXPECT_TRUE(store.listForUid("u").isEmpty());

    KeyValueContainer closed(QStringLiteral("closed"));
    AiTurnBillingIntentStore unopened(closed);
    unopened.upsert(intent("a"));
    EXPECT_TRUE(unopened.listForUid("u").isEmpty()) << "a closed store reads empty and skips writes";
}

TEST(AiTurnBillingSettlementHelper, SettleDeltaChargesTheRestOfTheFloorOnlyForBillableWork)
{
    struct Row {
        const char* name;
        qint64 floor;
        qint64 billed;
        bool work;
        AiTurnBillingIntentStatus status;
        std::optional<qint64> live;
        qint64 delta;
    };
    using S = AiTurnBillingIntentStatus;
    const Row rows[] = {
        {"work done, part billed", 800, 300, true, S::settling, std::nullopt, 500},
        {"the live amount counts over the stored one", 800, 300, true, S::open, 600, 200},
        {"live amount beyond the floor", 800, 300, true, S::open, 900, 0},
        {"billed reaches the floor", 800, 800, true, S::open, std::nullopt, 0},
        {"no floor", 0, 0, true, S::open, std::nullopt, 0},
        // An open intent without billable work is not charged its floor.
        {"open, no work", 800, 0, false, S::open, std::nullopt, 0},
        {"settling, no work", 800, 0, false, S::settling, std::nullopt, 0},
    };
    for (const Row& row : rows) {
        AiTurnBillingIntent one = intent("i");
        one.estimateBillableFloor = row.floor;
        one.alreadyBilled = row.billed;
        one.hadBillableWork = row.work;
        one.status = row.status;
        EXPECT_EQ(AiTurnBillingSettlementHelper::settleDeltaForIntent(one, row.live), row.delta) << row.name;
    }
}

TEST(AiTurnBillingSettlementHelper, DebitRetriesPassingFailuresTwiceAfter250And500Ms)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    struct Row {
        const char* name;
        QList<UserTokenBillingResult> replies;
        int calls;
        bool ok;
    };
    using R = UserTokenBillingResult;
    const QList<Row> rows = {
        {"insufficient tokens is final", {R::failure("Insufficient TOKENS. Add tokens.")}, 1, false},
        {"sign in is final", {R::failure("Please Sign In again")}, 1, false},
        {"success on the second call", {R::failure("network"), R::success(7)}, 2, true},
        {"three passing failures", {R::failure("a"), R::failure("b"), R::failure("c"), R::success()}, 3, false},
    };
    for (const Row& row : rows) {
        int calls = 0;
        std::optional<UserTokenBillingResult> result;
        const auto body = [&]() -> QCoro::Task<void> {
            auto debit = AiTurnBillingSettlementHelper::debitWithRetry([&]() -> QCoro::Task<UserTokenBillingResult> {
                co_return row.replies.at(calls++);
            });
            result = co_await debit;
        };
        auto running = body();
        drainEvents();
        if (row.calls == 3) {
            clock.advance(std::chrono::milliseconds(249));
            EXPECT_EQ(calls, 1) << row.name;
            clock.advance(std::chrono::milliseconds(1));
            EXPECT_EQ(calls, 2) << row.name;
            clock.advance(std::chrono::milliseconds(499));
            EXPECT_EQ(calls, 2) << row.name;
            clock.advance(std::chrono::milliseconds(1));
        } else {
            clock.advance(std::chrono::milliseconds(1000));
        }
        ASSERT_TRUE(result) << row.name;
        EXPECT_EQ(calls, row.calls) << row.name;
        EXPECT_EQ(result->ok, row.ok) << row.name;
        if (row.calls == 3) {
            EXPECT_EQ(result->error, QString("c")) << "the last failure is answered";
        }
        if (row.ok) {
            EXPECT_EQ(result->balanceAfter, 7);
        }
    }
}

TEST(AiTurnProgressiveBillingHelper, BillableWorkAndTheRestOfTheFloor)
{
    struct Row {
        const char* name;
        std::function<void(AiActiveTurnSession&)> change;
        bool billable;
    };
    const QList<Row> rows = {
        {"nothing yet", [](auto&) {}, false},
        {"499 streamed tokens", [](auto& s) { AiActiveTurnSession::Testing(s).streamedTokenCount() = 499; }, false},
        {"500 streamed tokens", [](auto& s) { AiActiveTurnSession::Testing(s).streamedTokenCount() = 500; }, true},
        {"blank text", [](auto& s) { s.appendStreamingChunk(" \n\t"); }, false},
        {"visible text", [](auto& s) { s.appendStreamingChunk(" ok "); }, true},
        {"a tool call", [](auto& s) { s.noteToolCallSeen(); }, true},
        {"merged run usage", [](auto& s) { AiActiveTurnSession::Testing(s).billing().mergedRunUsageKeys.insert("r"); }, true},
        {"merged usage without run id", [](auto& s) { AiActiveTurnSession::Testing(s).billing().runUsageMerged = true; }, true},
        {"an applied file", [](auto& s) { s.recordAppliedFile("a"); }, true},
        {"a counted shell command", [](auto& s) { s.countShellCommand(QStringLiteral("build"), true); }, true},
        {"a debit", [](auto& s) { AiActiveTurnSession::Testing(s).billing().turnBillingAccumulator.record(1, TurnBillingCategory::meta, 0); }, true},
    };
    for (const Row& row : rows) {
        AiActiveTurnSession session(QStringLiteral("c"));
        row.change(session);
        EXPECT_EQ(AiTurnProgressiveBillingHelper::sessionShowsBillableWork(session), row.billable) << row.name;
    }

    AiActiveTurnSession session(QStringLiteral("c"));
    AiActiveTurnSession::Testing(session).billing().estimateBillableFloor = 1200;
    AiActiveTurnSession::Testing(session).billing().turnBillingAccumulator.record(500, TurnBillingCategory::input, 10);
    AiActiveTurnSession::Testing(session).billing().turnBillingAccumulator.record(300, TurnBillingCategory::output, 10);
    EXPECT_EQ(AiTurnProgressiveBillingHelper::estimateFloorDebitDelta(session), 400);
    AiActiveTurnSession::Testing(session).billing().turnBillingAccumulator.record(700, TurnBillingCategory::output, 10);
    EXPECT_EQ(AiTurnProgressiveBillingHelper::estimateFloorDebitDelta(session), 0);
    AiActiveTurnSession::Testing(session).billing().turnBillingAccumulator.clear();
    AiActiveTurnSession::Testing(session).billing().usesPersonalAgentKey = true;
    EXPECT_EQ(AiTurnProgressiveBillingHelper::estimateFloorDebitDelta(session), 0);
}
