// Turn billing against fake neighbours: the refusals before a turn starts,
// the begin and its intent, the estimate hold, the usage debits (increments
// under keys of their own, each run once), the settlement of ended and
// stopped turns, and the recovery of intents left open.

#include "controller/ai_assistant_controller/billing/ai_assistant_billing.h"
#include "services/ai/core/ai_token_estimator.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_delivery.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/billing/ai_assistant_run_billing_queue.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_stream_events.h"
#include "support/ai/recording_stream_turn_context.h"
#include "support/ai/notifying_stream_display_refresh.h"
#include "model/ai/ai_cursor_usage.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "infra/locale/key_value_container.h"
#include "model/ai/ai_vertex_usage.h"
#include "orvane/platform/ai_usage_billing.h"
#include "services/ai/context/conversation_context_helper.h"
#include "support/ai_billing_fakes.h"
#include "support/console_capture.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace billing_test;

namespace {

const QString chat = QStringLiteral("c");
const QString project = QStringLiteral("p");
constexpr qint64 inputRate = 10;
constexpr qint64 outputRate = 40;

class TestHost final : public AiAssistantHost {
public:
    std::optional<ProjectModel> selectedProject() const override
    {
        ProjectModel open{project, "Project"};
        open.localDiskPath = root;
        return open;
    }
    std::optional<UserRole> userRole() const override { return std::nullopt; }
    void notifyUi() override { ++notified; }
    int notified = 0;
    std::optional<QString> root = QStringLiteral("/projects/p");
};

class TurnBilling : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        container.open(folder.path());
    }
    void TearDown() override { container.flush(); }

    // A long message, so the estimate is well above the rounding.
    static QList<QStringList> contents() { return {{QString(40000, QLatin1Char('a'))}}; }
    // The estimate of contents() at the test's rates, worked out here.
    qint64 estimate() const
    {
        const qint64 input = billing.estimateContentsTokens(contents());
        const qint64 output = (input * 125 + 99) / 100 - input;
        return (input * inputRate + 99) / 100 + (output * outputRate + 99) / 100;
    }
    AiActiveTurnSession& session() { return *turns.turnOrNull(chat); }
    void bindRates()
    {
        AiActiveTurnSession& turn = turns.ensureTurn(chat);
        AiActiveTurnSession::Testing(turn).billing().pendingTurnInputTokenPerCent = inputRate;
        AiActiveTurnSession::Testing(turn).billing().pendingTurnOutputTokenPerCent = outputRate;
        AiActiveTurnSession::Testing(turn).billing().pendingTurnCacheReadTokenPerCent = 1;
        AiActiveTurnSession::Testing(turn).billing().pendingTurnTokenPerCent = 16;
        turn.billAtModelTier(QStringLiteral("model-x"));
        turn.answerUserMessage(QStringLiteral("m1"));
    }
    bool start()
    {
        bindRates();
        return runTask(billing.ensureSufficientBalanceForCursorTurn(chat, contents(), project));
    }
    // What the stop path does: the snapshot goes into the intent (now
    // settling) and the settlement is scheduled; `settled` turns true at its end.
    QCoro::Task<void> stop(bool& settled)
    {
        session().setBillingSettlementPending(true);
        AiActiveTurnSession::Testing(session()).billing().billingWorkSnapshot = billing.captureTurnBillingWorkSnapshot(session());
        billing.persistBillingWorkSnapshotToIntent(*session().billing().billingWorkSnapshot, session());
        auto scheduled = billing.scheduleTurnBillingSettlement(chat, std::nullopt);
        co_await scheduled;
        settled = true;
    }
    AiTurnBillingIntent onlyIntent()
    {
        const QList<AiTurnBillingIntent> all = billing.intentStore().listForUid(account->uid);
        EXPECT_EQ(all.size(), 1);
        return all.value(0);
    }

    FakeClock clock;
    FakeClockScope clockScope{clock};
    QTemporaryDir folder;
    KeyValueContainer container{QStringLiteral("localStorage")};
    TestHost host;
    AiAssistantChats chats{host};
    AiTokenEstimator estimator;
    AiAssistantComposer composer{host, estimator};
    AiAssistantTurns turns{chats};
    AiAssistantDelivery delivery{host, chats, turns};
    std::shared_ptr<FakeBillingAccount> account = std::make_shared<FakeBillingAccount>();
    std::shared_ptr<FakeBillingClient> client = std::make_shared<FakeBillingClient>();
    std::shared_ptr<FakeBillingEnvironment> environment = std::make_shared<FakeBillingEnvironment>();
    std::shared_ptr<FakeStreamStopper> stopper = std::make_shared<FakeStreamStopper>();
    std::shared_ptr<FakeMetaGenerator> generator = std::make_shared<FakeMetaGenerator>();
    AiAssistantBilling billing{host,
                               chats,
                               turns,
                               composer,
                               delivery,
                               {account, client, environment, stopper, generator},
                               std::make_unique<AiTurnBillingIntentStore>(container)};
};

} // namespace

TEST_F(TurnBilling, TheBalanceCheckRefusesBelowTheEstimateAndBeginsAtIt)
{
    const qint64 needed = estimate();
    struct Row {
        const char* name;
        std::function<void()> arrange;
        bool starts;
        bool halted;
        QString error; // a fragment of the composer error; empty: none
        int begins;
    };
    const QList<Row> rows = {
        {"a balance equal to the estimate", [&, this]() { account->balance = needed; }, true, false, "", 1},
        {"one token less", [&, this]() { account->balance = needed - 1; }, false, true,
         "Insufficient tokens to start this AI request. Need ", 0},
        {"no AI access", [this]() { account->aiAccess = false; }, false, false,
         "Subscribe to an AI plan to unlock chat", 0},
        {"a model without prices",
         [this]() { AiActiveTurnSession::Testing(turns.ensureTurn(chat)).billing().pendingTurnOutputTokenPerCent = 0; }, false, true,
         "Billing rates are not configured for this model. Stopping.", 0},
        {"a personal agent key", [this]() { account->personalKey = true; }, true, false, "", 0},
        {"the backend refuses",
         [this]() { client->beginReply = UserTokenBillingResult::failure("Too many AI requests."); }, false,
         true, "Too many AI requests.", 1},
        {"the backend refuses without a text",
         [this]() { client->beginReply = UserTokenBillingResult(); }, false, true,
         "Could not start this AI request. Check your token balance.", 1},
    };
    for (const Row& row : rows) {
        turns.dispose();
        client->begins.clear();
        *account = FakeBillingAccount();
        client->beginReply = FakeBillingClient::begun(0);
        bindRates();
        row.arrange();
        const bool started = runTask(billing.ensureSufficientBalanceForCursorTurn(chat, contents(), project));
        EXPECT_EQ(started, row.starts) << row.name;
        EXPECT_EQ(session().billing().streamBillingHalted, row.halted) << row.name;
        EXPECT_EQ(client->begins.size(), row.begins) << row.name;
        if (row.error.isEmpty()) {
            EXPECT_FALSE(session().composerError()) << row.name;
        } else {
            EXPECT_TRUE(session().composerError().value_or("").startsWith(row.error)) << row.name;
        }
    }

    // The refusal names both numbers, grouped.
    turns.dispose();
    *account = FakeBillingAccount();
    account->balance = 1;
    ASSERT_FALSE(start());
    EXPECT_TRUE(session().composerError()->contains(QStringLiteral("but you have 1.")));
    EXPECT_TRUE(session().composerError()->contains(QStringLiteral("Need %1 tokens").arg(formatGroupedNumber(needed))));
    EXPECT_FALSE(runTask(billing.ensureSufficientBalanceForCursorTurn(chat, contents(), project)))
        << "a halted turn stays refused";
}

TEST_F(TurnBilling, TheBeginReservesBindsTheCredentialsAndOpensTheIntent)
{
    client->beginReply = FakeBillingClient::begun(estimate());
    client->beginReply.balanceAfter = 500;
    ASSERT_TRUE(start());
    ASSERT_EQ(client->begins.size(), 1);
    const FakeBillingClient::Begin& begin = client->begins.first();
    EXPECT_EQ(begin.floor, estimate());
    EXPECT_EQ(begin.tokenPerCent, 16);
    EXPECT_EQ(begin.modelTier, QString("model-x"));
    EXPECT_EQ(begin.messageId, QString("m1"));
    EXPECT_EQ(session().billing().billingTurnId, QString("turn-1"));
    EXPECT_TRUE(session().billing().floorDebitApplied) << "the backend reserved the estimate";
    EXPECT_EQ(account->balance, 500);

    const AiTurnBillingIntent intent = onlyIntent();
    EXPECT_EQ(session().billing().billingIntentId, intent.id);
    EXPECT_EQ(intent.status, AiTurnBillingIntentStatus::open);
    EXPECT_EQ(intent.aiTurnSessionId, QString("turn-1"));
    EXPECT_EQ(intent.estimateBillableFloor, estimate());
    EXPECT_EQ(intent.tokenPerCent, 16);
    EXPECT_FALSE(intent.hadBillableWork);
    EXPECT_TRUE(runTask(billing.ensureSufficientBalanceForCursorTurn(chat, contents(), project)))
        << "a further leg of a begun turn passes without a second begin";
    EXPECT_EQ(client->begins.size(), 1);
}

TEST_F(TurnBilling, TheEstimateHoldWaitsForBillableWorkAndIsSkippedWhenTheBackendReserved)
{
    ASSERT_TRUE(start()); // the backend reserved nothing
    AiActiveTurnSession::Testing(session()).streamedTokenCount() = 499;
    billing.enqueueBillableWorkFloorDebit(chat);
    drainEvents();
    EXPECT_TRUE(client->debits.isEmpty()) << "499 streamed tokens are no billable work";
    AiActiveTurnSession::Testing(session()).streamedTokenCount() = 500;
    billing.enqueueBillableWorkFloorDebit(chat);
    billing.enqueueBillableWorkFloorDebit(chat);
    drainEvents();
    ASSERT_EQ(client->debits.size(), 1) << "the hold is debited once";
    EXPECT_EQ(client->debits.first().amount, estimate());
    EXPECT_EQ(client->debits.first().note, AiAssistantBilling::estimateHoldNote);
    EXPECT_EQ(session().billing().turnBillingAccumulator.billed(TurnBillingCategory::input), estimate());
    EXPECT_TRUE(onlyIntent().hadBillableWork);
    EXPECT_EQ(onlyIntent().alreadyBilled, estimate());

    turns.dispose();
    billing.intentStore().remove(onlyIntent().id, account->uid);
    client->debits.clear();
    client->beginReply = FakeBillingClient::begun(estimate());
    ASSERT_TRUE(start());
    AiActiveTurnSession::Testing(session()).streamedTokenCount() = 5000;
    billing.enqueueBillableWorkFloorDebit(chat);
    drainEvents();
    EXPECT_TRUE(client->debits.isEmpty()) << "a backend reserve skips the hold";
    EXPECT_TRUE(session().billing().floorDebitApplied);
}

TEST_F(TurnBilling, UsageIsDebitedAsIncrementsOncePerRunBeyondWhatWasPaid)
{
    ASSERT_TRUE(start());
    // 1000 input and 250 output tokens cost 100 + 100 at the test's rates.
    const AiVertexUsage usage{1000, 250, 0};
    billing.enqueueCursorRunBilling(chat, "run-1", usage);
    billing.enqueueCursorRunBilling(chat, "run-1", usage);
    billing.enqueueCursorRunBilling(chat, " ", AiVertexUsage{500, 0, 0});
    billing.enqueueCursorRunBilling(chat, "", AiVertexUsage{500, 0, 0});
    drainEvents();
    ASSERT_EQ(client->debits.size(), 2) << "each run once, usage without a run id once";
    EXPECT_EQ(client->debits.at(0).amount, 200);
    EXPECT_EQ(client->debits.at(0).note, QString("Orvane AI turn · run-1"));
    EXPECT_EQ(client->debits.at(0).contextTokens, 1250);
    EXPECT_EQ(client->debits.at(1).amount, 50) << "an increment, not the running total 250";
    EXPECT_EQ(client->debits.at(0).key, orvane::platform::AiUsageBilling::runUsageKey("run-1"))
        << "a run's usage goes under the run's key, which the agent's own report of the run carries";
    EXPECT_NE(client->debits.at(0).key, client->debits.at(1).key) << "every debit has a key of its own";
    EXPECT_EQ(session().billing().turnBillingAccumulator.billedSum(), 250);
    EXPECT_EQ(onlyIntent().alreadyBilled, 250);

    // A hold that already paid more than a run's usage covers it without a call.
    turns.dispose();
    client->debits.clear();
    ASSERT_TRUE(start());
    AiActiveTurnSession::Testing(session()).streamedTokenCount() = 500;
    billing.enqueueBillableWorkFloorDebit(chat);
    billing.enqueueCursorRunBilling(chat, "run-2", AiVertexUsage{100, 0, 0});
    drainEvents();
    ASSERT_EQ(client->debits.size(), 1);
    EXPECT_TRUE(session().billing().billedVertexUsageKeys.contains("run-2"));
}

// The stream events hand a run's merged usage to this billing: each run is
// charged once, however often its usage arrives.
TEST_F(TurnBilling, UsageMergedFromTheStreamIsChargedOncePerRun)
{
    AiAssistantRunBillingQueue queue{billing};
    NotifyingStreamDisplayRefresh display{host};
    RecordingStreamTurnContext context;
    AiAssistantStreamEvents events{host, chats, turns, queue, display, context};
    ASSERT_TRUE(start());
    const AiCursorUsage usage{1000, 0, 0, 0, 0};
    events.mergeCursorUsage(usage, chat, QStringLiteral("run-1"));
    events.mergeCursorUsage(usage, chat, QStringLiteral("run-1"));
    events.mergeCursorUsage(usage, chat, QStringLiteral("run-2"));
    drainEvents();
    ASSERT_EQ(client->debits.size(), 2);
    EXPECT_EQ(client->debits.at(0).note, QString("Orvane AI turn · run-1"));
    EXPECT_EQ(client->debits.at(1).note, QString("Orvane AI turn · run-2"));
    EXPECT_EQ(client->debits.at(0).amount, 100);
    EXPECT_TRUE(session().billing().billedVertexUsageKeys.contains("run-2"));
    EXPECT_EQ(context.mergedUsage.size(), 2) << "the context budget hears each run's usage once";
}

TEST_F(TurnBilling, AFailedDebitIsRetriedUnderItsKeyThenHaltsAndStopsTheStream)
{
    ASSERT_TRUE(start());
    client->debitReplies = {UserTokenBillingResult::failure("network"), UserTokenBillingResult::success()};
    billing.enqueueCursorRunBilling(chat, "run-1", AiVertexUsage{1000, 0, 0});
    drainEvents();
    clock.advance(std::chrono::milliseconds(250));
    ASSERT_EQ(client->debits.size(), 2);
    EXPECT_EQ(client->debits.at(0).key, client->debits.at(1).key) << "a retry is the same debit";
    EXPECT_EQ(session().billing().turnBillingAccumulator.billedSum(), 100);

    client->debitReplies = {UserTokenBillingResult::failure(UserTokenBillingHelper::insufficientTokensText)};
    billing.enqueueCursorRunBilling(chat, "run-2", AiVertexUsage{1000, 0, 0});
    billing.enqueueCursorRunBilling(chat, "run-3", AiVertexUsage{1000, 0, 0});
    drainEvents();
    EXPECT_EQ(client->debits.size(), 3) << "no retry after insufficient tokens, no debit after a halt";
    EXPECT_TRUE(session().billing().streamBillingHalted);
    EXPECT_EQ(session().composerError(), UserTokenBillingHelper::insufficientTokensText);
    EXPECT_EQ(stopper->stops, QStringList{"c: " + UserTokenBillingHelper::insufficientTokensText});
    EXPECT_FALSE(session().billing().billedVertexUsageKeys.contains("run-2"));
}

TEST_F(TurnBilling, AnEndedTurnIsToppedUpToItsEstimateOnlyAfterBillableWork)
{
    struct Row {
        const char* name;
        bool work;
        QList<qint64> topUps;
        bool settledWithWork;
    };
    const QList<Row> rows = {
        {"work done below the estimate", true, {estimate() - 100}, true},
        {"no work", false, {}, false},
    };
    for (const Row& row : rows) {
        turns.dispose();
        client->debits.clear();
        client->settles.clear();
        ASSERT_TRUE(start());
        billing.intentStore().remove(*session().billing().billingIntentId, account->uid);
        AiActiveTurnSession::Testing(session()).billing().billingIntentId.reset(); // the road without an intent
        if (row.work) {
            session().noteToolCallSeen();
            runTask(billing.applyTurnDebit({chat}, 100, TurnBillingCategory::meta, 10, "side call"));
        }
        runTask(billing.maybeFlushStreamBilling(chat));
        QList<qint64> topUps;
        for (const FakeBillingClient::Debit& debit : client->debits)
            if (debit.note == AiAssistantBilling::reconcileNote)
                topUps << debit.amount;
        EXPECT_EQ(topUps, row.topUps) << row.name;
        ASSERT_EQ(client->settles.size(), 1) << row.name;
        EXPECT_EQ(client->settles.first().target, estimate()) << row.name;
        EXPECT_EQ(client->settles.first().hadBillableWork, row.settledWithWork) << row.name;
        EXPECT_TRUE(session().billing().billingSettled) << row.name;
        EXPECT_FALSE(session().billing().billingTurnId || session().billing().runToken || session().billing().turnAgentKey)
            << "the credentials are cleared";
    }
}

TEST_F(TurnBilling, AStoppedTurnWaitsForItsChainTheGraceAndTheChainAgain)
{
    ASSERT_TRUE(start());
    const qint64 floor = estimate();
    client->debitGate = SharedFuture<bool>();
    billing.enqueueCursorRunBilling(chat, "run-1", AiVertexUsage{1000, 0, 0});
    drainEvents();
    ASSERT_EQ(client->debits.size(), 1);

    bool settled = false;
    auto running = stop(settled);
    EXPECT_EQ(onlyIntent().status, AiTurnBillingIntentStatus::settling);

    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(client->debits.size(), 1) << "the settlement waits for the chain";
    SharedFuture<bool> firstGate = *client->debitGate;
    client->debitGate = SharedFuture<bool>();
    firstGate.settle(true);
    drainEvents();
    // A late event's debit joins the chain during the grace.
    clock.advance(std::chrono::milliseconds(1999));
    billing.enqueueCursorRunBilling(chat, "run-2", AiVertexUsage{1000, 0, 0});
    drainEvents();
    EXPECT_EQ(client->debits.size(), 2);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(settled) << "after the grace the chain is awaited again";
    EXPECT_EQ(client->debits.size(), 2);
    client->debitGate->settle(true);
    drainEvents();
    ASSERT_TRUE(settled);
    ASSERT_EQ(client->debits.size(), 3);
    EXPECT_EQ(client->debits.last().amount, floor - 200) << "topped up to the estimate";
    EXPECT_EQ(client->debits.last().note, AiAssistantBilling::reconcileNote);
    EXPECT_TRUE(client->settles.isEmpty()) << "a turn with an intent settles through it";
    EXPECT_TRUE(billing.intentStore().listForUid(account->uid).isEmpty()) << "the settled intent is removed";
    EXPECT_FALSE(turns.turnOrNull(chat)) << "the idle session is retired";
}

TEST_F(TurnBilling, AStoppedTurnWithoutBillableWorkRemovesItsIntentWithoutACall)
{
    ASSERT_TRUE(start());
    session().setStreaming(true); // a new leg keeps the session
    bool settled = false;
    auto running = stop(settled);
    clock.advance(std::chrono::seconds(2));
    ASSERT_TRUE(settled);
    EXPECT_TRUE(client->debits.isEmpty());
    EXPECT_TRUE(billing.intentStore().listForUid(account->uid).isEmpty());
    ASSERT_TRUE(turns.turnOrNull(chat));
    EXPECT_FALSE(session().billingSettlementPending());
    EXPECT_FALSE(session().billing().billingIntentId);
}

TEST_F(TurnBilling, RecoverySettlesOpenIntentsDropsThoseWithoutATurnAndKeepsFailuresOpen)
{
    ConsoleCapture console;
    const auto stored = [&](const QString& id, std::optional<QString> turnId, bool work) {
        AiTurnBillingIntent intent;
        intent.id = id;
        intent.uid = account->uid;
        intent.chatId = "gone-" + id;
        intent.aiTurnSessionId = turnId;
        intent.estimateBillableFloor = 800;
        intent.alreadyBilled = 300;
        intent.hadBillableWork = work;
        intent.status = AiTurnBillingIntentStatus::settling;
        billing.intentStore().upsert(intent);
    };
    stored("crashed", QString("turn-9"), true);
    stored("unbegun", std::nullopt, true);
    stored("idle", QString("turn-8"), false);
    runTask(billing.scheduleOpenBillingIntentRecovery());
    EXPECT_EQ(client->recoveries, QList<bool>{false}) << "the backend's recovery runs first";
    ASSERT_EQ(client->debits.size(), 1);
    EXPECT_EQ(client->debits.first().turnId, "turn-9");
    EXPECT_EQ(client->debits.first().amount, 500) << "the outstanding delta";
    EXPECT_EQ(client->debits.first().note, AiAssistantBilling::reconcileNote);
    EXPECT_TRUE(billing.intentStore().listForUid(account->uid).isEmpty());
    EXPECT_TRUE(console.contains("dropping intent unbegun without aiTurnSessionId (server recover already ran)"));

    // A failing settlement stays open with one more attempt each time.
    stored("failing", QString("turn-7"), true);
    for (int recovery = 1; recovery <= 3; ++recovery) {
        client->debitReplies = {UserTokenBillingResult::failure("Insufficient tokens.")};
        runTask(billing.recoverOpenBillingIntents());
        const AiTurnBillingIntent kept = onlyIntent();
        EXPECT_EQ(kept.settleAttempts, recovery);
        EXPECT_EQ(kept.status, AiTurnBillingIntentStatus::open);
    }
    const QString firstKey = client->debits.at(1).key;
    EXPECT_EQ(client->debits.last().key, firstKey) << "the same settlement keeps its key across recoveries";

    environment->offline = true;
    const int before = client->debits.size();
    runTask(billing.recoverOpenBillingIntents());
    EXPECT_EQ(client->debits.size(), before) << "nothing is settled while offline";
    EXPECT_EQ(onlyIntent().settleAttempts, 3);
    environment->offline = false;
    runTask(billing.recoverOpenBillingIntents());
    EXPECT_TRUE(billing.intentStore().listForUid(account->uid).isEmpty());
}

TEST_F(TurnBilling, ARunningTurnIsMadeDurableBeforeAReload)
{
    ASSERT_TRUE(start());
    billing.intentStore().remove(*session().billing().billingIntentId, account->uid);
    AiActiveTurnSession::Testing(session()).billing().billingIntentId.reset();
    session().setStreaming(true);
    session().noteToolCallSeen();
    turns.ensureTurn("idle-chat");
    billing.persistOpenTurnBillingIntentsBeforeReload(project);
    const AiTurnBillingIntent intent = onlyIntent();
    EXPECT_EQ(intent.chatId, chat);
    EXPECT_EQ(intent.status, AiTurnBillingIntentStatus::settling);
    EXPECT_TRUE(intent.hadBillableWork);
    EXPECT_EQ(intent.aiTurnSessionId, QString("turn-1"));
    EXPECT_TRUE(session().billing().billingWorkSnapshot);
    EXPECT_FALSE(turns.boundTurnId()) << "the binding is restored";

    billing.onPersonalCursorApiKeyUpdated();
    EXPECT_FALSE(session().billing().billingTurnId || session().billing().runToken || session().billing().turnAgentKey);
}

TEST_F(TurnBilling, ASideCallBillsItsUsageToTheChatsTurn)
{
    AiAssistantChats::Testing(chats).selectedChatId() = chat;
    ASSERT_TRUE(start());
    const auto [error, response] = runTask(billing.billedPromptOptimizationCall("draft", "rewrite this"));
    EXPECT_FALSE(error);
    EXPECT_EQ(response, "Better prompt");
    ASSERT_EQ(generator->calls.size(), 1);
    EXPECT_TRUE(generator->calls.first().endsWith("| rewrite this | draft | agent-key-secret"))
        << "the turn's credentials carry the call";
    ASSERT_EQ(client->debits.size(), 1);
    EXPECT_EQ(client->debits.first().note, AiAssistantBilling::promptOptimizationNote);
    EXPECT_GT(session().billing().turnBillingAccumulator.billed(TurnBillingCategory::meta), 0);

    host.root.reset();
    const AiBilledMetaAnswer noFolder = runTask(billing.cursorMetaGenerateBilled("note", "a", "b"));
    EXPECT_EQ(noFolder.billingError, AiAssistantBilling::projectFolderNotReadyText);
    EXPECT_EQ(generator->calls.size(), 1) << "no model is asked without a project folder";
}

TEST_F(TurnBilling, ASideCallWithNoTurnRunningIsCarriedAndBilledByATurnOfItsOwn)
{
    AiAssistantChats::Testing(chats).selectedChatId() = chat;
    const qint64 estimate = billing.estimatePromptOptimizationBillingTokens("rewrite this", "draft");
    ASSERT_GT(estimate, 0);
    client->beginReply = FakeBillingClient::begun(estimate, QStringLiteral("side-turn"));
    client->beginReply.balanceAfter = 90000;
    generator->answer.runId = QStringLiteral("side-run");

    const auto [error, response] = runTask(billing.billedPromptOptimizationCall("draft", "rewrite this"));
    EXPECT_FALSE(error);
    EXPECT_EQ(response, "Better prompt");
    ASSERT_EQ(client->begins.size(), 1);
    EXPECT_EQ(client->begins[0].floor, estimate);
    EXPECT_EQ(client->begins[0].chatId, chat);
    EXPECT_EQ(client->begins[0].projectId, project);
    EXPECT_EQ(generator->runTokens, QStringList{"run-token-secret"}) << "the begun turn's run token carries the call";
    EXPECT_TRUE(generator->calls.value(0).endsWith("| agent-key-secret"));
    ASSERT_EQ(client->debits.size(), 1);
    EXPECT_EQ(client->debits[0].turnId, "side-turn");
    EXPECT_EQ(client->debits[0].note, AiAssistantBilling::promptOptimizationNote);
    EXPECT_GT(client->debits[0].amount, 0);
    EXPECT_EQ(client->debits[0].key, orvane::platform::AiUsageBilling::runUsageKey("side-run"))
        << "the agent reports the call's run under the same key";
    ASSERT_EQ(client->settles.size(), 1);
    EXPECT_EQ(client->settles[0].turnId, "side-turn");
    EXPECT_EQ(client->settles[0].target, client->debits[0].amount) << "the settlement returns the rest of the hold";
    EXPECT_TRUE(client->settles[0].hadBillableWork);
    EXPECT_EQ(account->appliedBalances.value(0), 90000);
    const AiActiveTurnSession* chatsTurn = turns.turnOrNull(chat);
    EXPECT_FALSE(chatsTurn && (chatsTurn->billing().runToken || chatsTurn->billing().billingTurnId)) << "the chat's own turn is left alone";

    // What goes wrong on the way: nothing is charged unless the text was
    // billed, and a refusal is handed back without a text.
    struct Case {
        const char* name;
        std::optional<QString> beginRefusal;
        std::optional<QString> debitRefusal;
        bool answerEmpty;
        std::optional<QString> error;
        int generated; // model calls
        bool settledEmpty;
    };
    const QString noTokens = QStringLiteral("Insufficient tokens. Add tokens to your account to continue.");
    const QList<Case> cases{
        {"begin refused", noTokens, std::nullopt, false, noTokens, 0, false},
        {"debit refused", std::nullopt, noTokens, false, noTokens, 1, true},
        {"no answer", std::nullopt, std::nullopt, true, std::nullopt, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client->begins.clear();
        client->settles.clear();
        client->debitReplies.clear();
        generator->calls.clear();
        client->beginReply = c.beginRefusal ? UserTokenBillingResult::failure(*c.beginRefusal)
                                            : FakeBillingClient::begun(estimate, QStringLiteral("side-turn"));
        if (c.debitRefusal)
            client->debitReplies.push_back(UserTokenBillingResult::failure(*c.debitRefusal));
        generator->answer = c.answerEmpty ? CursorMetaGenerateResult{std::nullopt, AiVertexUsage{1000, 0, 0}}
                                          : CursorMetaGenerateResult{QStringLiteral("Better prompt"), AiVertexUsage{1000, 500, 0}};
        const auto [failed, text] = runTask(billing.billedPromptOptimizationCall("draft", "rewrite this"));
        EXPECT_EQ(failed, c.error);
        EXPECT_TRUE(text.isEmpty());
        EXPECT_EQ(generator->calls.size(), c.generated);
        if (c.settledEmpty) {
            ASSERT_EQ(client->settles.size(), 1) << "a begun turn is always settled";
            EXPECT_EQ(client->settles[0].target, 0);
            EXPECT_FALSE(client->settles[0].hadBillableWork);
        } else {
            EXPECT_TRUE(client->settles.isEmpty());
        }
    }

    // The user's personal agent key carries the call itself: no turn is begun.
    client->begins.clear();
    generator->runTokens.clear();
    generator->answer = CursorMetaGenerateResult{QStringLiteral("Better prompt"), AiVertexUsage{1000, 500, 0}};
    account->personalKey = true;
    const auto [none, rewritten] = runTask(billing.billedPromptOptimizationCall("draft", "rewrite this"));
    EXPECT_FALSE(none);
    EXPECT_EQ(rewritten, "Better prompt");
    EXPECT_TRUE(client->begins.isEmpty());
    EXPECT_EQ(generator->runTokens, QStringList{"no token"});
}

TEST_F(TurnBilling, ASideCallNamesTheModeTheAgentServiceRuns)
{
    // The agent service runs "agent", "plan" and "ask" turns and refuses
    // anything else, such as the composer's Auto.
    AiAssistantChats::Testing(chats).selectedChatId() = chat;
    const qint64 estimate = billing.estimatePromptOptimizationBillingTokens("rewrite this", "draft");
    const QList<std::pair<AiAgentMode, QString>> cases{{AiAgentMode::autoMode, QStringLiteral("agent")},
                                                       {AiAgentMode::agent, QStringLiteral("agent")},
                                                       {AiAgentMode::ask, QStringLiteral("agent")},
                                                       {AiAgentMode::plan, QStringLiteral("plan")}};
    for (const auto& [mode, named] : cases) {
        SCOPED_TRACE(AiAgentModeX::id(mode).toStdString());
        composer.setAgentMode(mode);
        generator->calls.clear();
        client->beginReply = FakeBillingClient::begun(estimate, QStringLiteral("side-turn"));
        const auto [error, response] = runTask(billing.billedPromptOptimizationCall("draft", "rewrite this"));
        EXPECT_FALSE(error);
        ASSERT_EQ(generator->calls.size(), 1);
        EXPECT_TRUE(generator->calls.first().startsWith(named + QLatin1Char(' '))) << generator->calls.first().toStdString();
    }
}

TEST_F(TurnBilling, TheComposerRefusesWhatTheBalanceCannotPay)
{
    AiAssistantChats::Testing(chats).selectedChatId() = chat;
    bindRates(); // the selected chat's turn has its rates bound
    environment->outgoingTokens = 1000; // 250 assumed output: 100 + 100 tokens
    EXPECT_EQ(billing.estimateRequiredBillingTokens("hi"), 200);
    account->balance = 200;
    EXPECT_FALSE(billing.insufficientTokensMessage("hi")) << "a balance equal to the estimate passes";
    account->balance = 199;
    EXPECT_EQ(billing.insufficientTokensMessage("hi"),
              QStringLiteral("Insufficient tokens. This message needs 200 tokens (~1 250 at %1), but you have 199.")
                  .arg(billing.billingCostBadge()));
    account->aiAccess = false;
    EXPECT_EQ(billing.insufficientTokensMessage("hi"), QString("Subscribe to an AI plan to unlock chat"));

    account->aiAccess = true;
    account->balance = 0;
    const std::optional<QString> optimisation = billing.insufficientTokensMessageForPromptOptimization("rewrite", "draft");
    ASSERT_TRUE(optimisation);
    EXPECT_TRUE(optimisation->startsWith("Insufficient tokens. Prompt optimization needs "));
    EXPECT_TRUE(optimisation->endsWith("but you have 0."));
}

TEST_F(TurnBilling, APersonalKeyTurnIsNeverBilledAndEndsSettled)
{
    account->personalKey = true;
    ASSERT_TRUE(start());
    AiActiveTurnSession::Testing(session()).streamedTokenCount() = 5000;
    billing.enqueueBillableWorkFloorDebit(chat);
    billing.enqueueCursorRunBilling(chat, "run-1", AiVertexUsage{1000, 1000, 0});
    runTask(billing.maybeFlushStreamBilling(chat));
    EXPECT_TRUE(client->begins.isEmpty() && client->debits.isEmpty() && client->settles.isEmpty());
    EXPECT_TRUE(billing.intentStore().listForUid(account->uid).isEmpty());
    EXPECT_TRUE(session().billing().billingSettled);
}
