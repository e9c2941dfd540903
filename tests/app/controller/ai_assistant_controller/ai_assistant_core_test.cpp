/*
 * Exercises the assistant's in-memory state: which chat a piece of work belongs to, when a session
 * is busy, how notifications and settlements queue, and how stored settings load. A chat's session
 * starts with ensureTurn or with bound work, and completeAgentTurn removes it unless its bill is
 * still open. Binding and selection are separate: bound work keeps its chat while the user selects
 * another. The settings test makes a new controller for each load and shares one key-value store
 * between them, so it clears its keys between groups of checks.
 */
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "infra/locale/get_storage_helper.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "services/ai/conversations/ai_chat_timestamp_helper.h"
#include "services/ai/models/ai_model_catalog.h"
#include "support/assistant_pieces.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A controller without a project, acting for a member unless told otherwise.
class AssistantCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller.setSelectedProjectSource([] { return std::optional<ProjectModel>(); });
        controller.setUserRoleSource([] { return std::optional(UserRole::dev); });
    }
    // Writes the selected id directly into the chats' state, so no other work of a real selection
    // runs.
    void select(const QString& chatId) { AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId() = chatId; }

    ControllerAiAssistant controller;
    // Taken from the controller, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    AiAssistantTurns& turns = piecesOf(controller).turns();
};

} // namespace

TEST_F(AssistantCore, BoundWorkKeepsItsChatAcrossAwaitsAndSelectionChanges)
{
    // Holds A's work at its await until the test settles it, which leaves room to select B and run
    // B's work in between.
    SharedFuture<bool> gate;
    QStringList seen;
    // The work runs at once up to its first real wait, so "A" is recorded and A is streaming
    // before B is selected.
    auto workA = turns.runWithTurn("A", [&](AiTurnContext context) -> QCoro::Task<void> {
        seen << turns.turn().chatId(); // synchronous path: the binding names A
        turns.turnFor(context).setStreaming(true);
        auto waiting = gate.wait();
        co_await waiting;
        // After the await the session is looked up through the context and not through the current
        // selection, which is B by now. That lookup keeps the text in A's session.
        turns.turnFor(context).rewriteStreamingText("from A");
        seen << turns.turnFor(context).chatId();
    });
    // Meanwhile the user selects B and B's own work runs.
    select("B");
    // B is bound while A is suspended. On return the binding goes back to A, as A's work has not
    // ended.
    turns.runWithTurnSync("B", [&](AiTurnContext context) {
        turns.turnFor(context).rewriteStreamingText("from B");
        seen << turns.turn().chatId();
    });
    EXPECT_EQ(turns.boundTurnId(), "A") << "B's exit restores the still-running binding";
    gate.settle(true);
    runTask(std::move(workA));
    // The first "A" comes from before the wait, "B" from the work in between, and the last "A"
    // from after the gate opened.
    EXPECT_EQ(seen, (QStringList{"A", "B", "A"}));
    EXPECT_EQ(turns.turnOrNull(QString("A"))->currentStreamText(), "from A");
    EXPECT_EQ(turns.turnOrNull(QString("B"))->currentStreamText(), "from B");
    // A's session was set streaming and never stopped, so it is still the streaming chat although
    // B is selected and A's work has returned.
    EXPECT_EQ(turns.streamingChatId(), "A");
    EXPECT_FALSE(turns.boundTurnId());
}

TEST_F(AssistantCore, NestedBindingsRestoreOnlyLiveSessions)
{
    turns.runWithTurnSync("A", [&](AiTurnContext) {
        // B is bound inside A's binding, and A's session is alive when B leaves, so A is bound
        // again.
        turns.runWithTurnSync("B", [&](AiTurnContext) { EXPECT_EQ(turns.turn().chatId(), "B"); });
        EXPECT_EQ(turns.boundTurnId(), "A");
        // This time the inner work ends A's session. Restoring A would name a session that no
        // longer exists, so the binding becomes empty.
        turns.runWithTurnSync("B", [&](AiTurnContext) { turns.completeAgentTurn("A"); });
        EXPECT_FALSE(turns.boundTurnId()) << "A's session is gone";
    });
    // A failure passes through unchanged and still restores the binding.
    EXPECT_THROW(turns.runWithTurnSync("C", [](AiTurnContext) { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    EXPECT_FALSE(turns.boundTurnId());

    // Nothing bound, nothing selected: the idle session, which streaming cannot touch.
    turns.completeAgentTurn("B");
    turns.completeAgentTurn("C");
    // With no binding and no selection both getters still return a session, one with an empty chat
    // id, so callers need no null check.
    EXPECT_TRUE(turns.turn().chatId().isEmpty());
    EXPECT_TRUE(turns.uiTurn().chatId().isEmpty());
    turns.setIsStreaming(true);
    EXPECT_FALSE(turns.turn().isStreaming());

    // Naming Y as the active chat takes the mark from X even though Y has no session to receive
    // it.
    turns.ensureTurn("X").setActiveTurn(true);
    turns.setActiveTurnChatId(QString("Y"));
    EXPECT_FALSE(turns.turnOrNull(QString("Y"))) << "no session is created";
    EXPECT_FALSE(turns.turnOrNull(QString("X"))->isActiveTurn());
}

TEST_F(AssistantCore, BusyNotifyAndSurfaces)
{
    AiActiveTurnSession& session = turns.ensureTurn("c");
    // An open settlement is the only reason to be busy here. It counts for the session and for the
    // controller as a whole, but not for the selected chat's panel.
    session.setBillingSettlementPending(true);
    select("c");
    EXPECT_TRUE(session.isBusy());
    EXPECT_TRUE(controller.anyTurnBusy());
    EXPECT_TRUE(controller.hasPendingChatTurnWork());
    EXPECT_FALSE(controller.isSelectedChatTurnBusy()) << "a settlement alone does not hold the panel";

    // Three signals are watched apart, to show which call reaches which listeners.
    QSignalSpy changed(&controller, &ControllerAiAssistant::changed);
    QSignalSpy stream(&controller.streamSurface(), &AiSurfaceNotifier::changed);
    QSignalSpy chip(&controller.usageChipSurface(), &AiSurfaceNotifier::changed);
    // Three calls before the event loop runs queue a single signal: the count is 0 until the
    // events are drained and then 1.
    controller.notifyUi();
    controller.notifyUi();
    controller.notifyUi();
    EXPECT_EQ(changed.size(), 0);
    drainEvents();
    EXPECT_EQ(changed.size(), 1);
    controller.notifyUi();
    // The immediate call emits at once and does not cancel the one queued just before, so the
    // count goes from 1 to 2 here and to 3 after draining.
    controller.notifyUiImmediate();
    EXPECT_EQ(changed.size(), 2);
    drainEvents();
    EXPECT_EQ(changed.size(), 3) << "the queued notification still runs";
    // Each surface emits directly, without the event loop, and leaves the controller's own signal
    // at 3.
    controller.notifyUsageChip();
    controller.streamSurface().notify();
    EXPECT_EQ(chip.size(), 1);
    EXPECT_EQ(stream.size(), 1);
    EXPECT_EQ(changed.size(), 3);
}

TEST_F(AssistantCore, DiskEditsReachOnlyABusySelectedChat)
{
    QStringList cards;
    controller.setLiveFileDiffCardHandler(
        [&](const AiTurnContext& context, const QString& path) { cards << context.chatId + ":" + path; });
    // The selected id has spaces around it, while the recorded card names "c": the id is trimmed
    // before the session is looked up.
    select(" c ");
    // No turn is busy yet, so this edit is dropped and not kept for later; only "lib/b.dart" shows
    // up below.
    controller.noteDiskEditDuringActiveTurn("lib/a.dart");
    turns.ensureTurn("c").setStreaming(true);
    controller.noteDiskEditDuringActiveTurn("lib/b.dart");
    EXPECT_EQ(cards, QStringList{"c:lib/b.dart"});
    EXPECT_FALSE(turns.boundTurnId());
}

TEST_F(AssistantCore, SettlementsRunInOrderAndIsolateFailures)
{
    SharedFuture<bool> firstGate;
    QStringList order;
    controller.setTurnBillingSettlementRunner([&](QString chatId, QVariantMap) -> QCoro::Task<void> {
        order << chatId + " start";
        if (chatId == "first") {
            auto waiting = firstGate.wait();
            co_await waiting;
            order << "first fails";
            throw std::runtime_error("settlement failed");
        }
        order << chatId + " end";
    });
    // Both settlements are scheduled before either can end. The second waits for the first, so
    // only "first start" is recorded so far.
    auto first = piecesOf(controller).delivery().scheduleTurnBillingSettlement("first", {});
    auto second = piecesOf(controller).delivery().scheduleTurnBillingSettlement("second", {});
    EXPECT_EQ(order, QStringList{"first start"});
    firstGate.settle(true);
    // The failure reaches whoever awaits the first settlement. The second still runs to its end
    // and does not see the error.
    EXPECT_THROW(runTask(std::move(first)), std::runtime_error);
    runTask(std::move(second));
    EXPECT_EQ(order, (QStringList{"first start", "first fails", "second start", "second end"}));
}

TEST_F(AssistantCore, TurnEndKeepsASessionWhoseBillIsStillOpen)
{
    AiActiveTurnSession& session = turns.ensureTurn("c");
    session.setStreaming(true);
    session.openAgentTurn();
    // The completer is copied out before the turn ends, so it can still be asked afterwards
    // whether it was settled.
    SharedFuture<bool> completer = *session.agentTurnCompleter();
    session.setBillingSettlementPending(true);
    // The end of the turn settles the completer and stops streaming, but the open bill keeps the
    // session itself.
    turns.completeAgentTurn("c");
    EXPECT_TRUE(completer.isSettled());
    // The session is looked up anew from here on, because the earlier reference would dangle if
    // the session had been removed.
    ASSERT_TRUE(turns.turnOrNull(QString("c")));
    EXPECT_FALSE(turns.turnOrNull(QString("c"))->isStreaming());
    // With the bill closed, the same call now removes the session.
    turns.turnOrNull(QString("c"))->setBillingSettlementPending(false);
    turns.completeAgentTurn("c");
    EXPECT_FALSE(turns.turnOrNull(QString("c")));
}

TEST(AiChatTimestamp, LastMessageTimeReplaceRule)
{
    // t1 is 10:00 and t0 is one minute earlier, so "back" means from t1 to t0.
    const QDateTime t1(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC);
    const QDateTime t0 = t1.addSecs(-60);
    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    struct Row {
        const char* name;
        bool fromTranscript;
        QDateTime next;
        std::optional<QDateTime> current;
        bool replace;
    };
    // A live turn may only move the time forward, while a transcript may move it either way as
    // long as it differs. The epoch counts as no time and is refused even when nothing is set yet.
    const Row rows[] = {
        {"epoch never", true, epoch, std::nullopt, false},
        {"first time", false, t0, std::nullopt, true},
        {"turn moves forward", false, t1, t0, true},
        {"turn never moves back", false, t0, t1, false},
        {"transcript moves back", true, t0, t1, true},
        {"transcript same time", true, t1, t1, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AiChatTimestampHelper::shouldReplaceLastMessageAt(row.fromTranscript, row.next, row.current), row.replace)
            << row.name;
}

TEST_F(AssistantCore, TranscriptMovesTheChatTimeBackTurnsDoNot)
{
    const QDateTime later(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC);
    ChatSessionModel chat;
    chat.uid = "c";
    chat.lastMessageAt = later;
    // The list is replaced as a whole, so the first chat read below is this one.
    AiAssistantChats::Testing(piecesOf(controller).chats()).chatList() = {chat};
    MessageModel older;
    older.uid = "m";
    older.createdAt = later.addDays(-1);
    select("c");
    piecesOf(controller).chats().setMessages({older});
    turns.ensureTurn("c");
    // The only message is a day older than the chat's time. Ending a turn leaves the later time in
    // place; the transcript sync further down takes the older one.
    turns.completeAgentTurn("c");
    EXPECT_EQ(piecesOf(controller).chats().chatList().first().lastMessageAt, later);
    piecesOf(controller).chats().syncLastMessageAtFromMessages("c", {older});
    EXPECT_EQ(piecesOf(controller).chats().chatList().first().lastMessageAt, older.createdAt);
}

TEST(AssistantComposerSettings, LoadMigratesAndNormalises)
{
    GetStorageHelper& storage = appContainer().read(localKeyValueStore);
    runTask(storage.init());
    ASSERT_TRUE(storage.isReady());
    // The store is shared, so keys left by one group of settings would change the next. The last
    // call removes the keys again for the tests that follow.
    const auto reset = [&] {
        for (const char* key : {"ai_agent_mode", "ai_agent_mode_legacy_agent_default_v1", "ai_selected_model_id",
                                "ai_auto_model", "ai_max_mode", "ai_fast_mode", "ai_thinking_enabled",
                                "ai_model_effort", "ai_recent_model_ids", "ai_extra_model_ids",
                                "ai_recent_models_customized"})
            storage.getStorage().remove(key);
    };
    // Each load starts a new controller, so its values can only come from the store. The role is
    // supplied before the settings are loaded because it decides what may be kept. The caller must
    // hold the returned pointer for as long as it uses the composer.
    const auto load = [](std::optional<UserRole> role) {
        auto controller = std::make_unique<ControllerAiAssistant>();
        controller->setSelectedProjectSource([] { return std::optional<ProjectModel>(); });
        controller->setUserRoleSource([role] { return role; });
        piecesOf(*controller).composer().loadSettings();
        return controller;
    };

    // The legacy "agent" default becomes auto once; afterwards "agent" stays.
    reset();
    storage.setByKey("ai_agent_mode", "agent");
    EXPECT_EQ(piecesOf(*load(UserRole::dev)).composer().defaultAgentMode(), AiAgentMode::autoMode);
    EXPECT_EQ(storage.getByKey("ai_agent_mode").toString(), "auto");
    // This flag records that the change was made. With it set, the "agent" written next counts as
    // a choice and survives the load.
    EXPECT_EQ(storage.getByKey("ai_agent_mode_legacy_agent_default_v1"), QVariant(true));
    storage.setByKey("ai_agent_mode", "agent");
    EXPECT_EQ(piecesOf(*load(UserRole::dev)).composer().defaultAgentMode(), AiAgentMode::agent);

    // An unknown model falls back to the default and is written back; "xhigh" is extraHigh.
    reset();
    storage.setByKey("ai_selected_model_id", "retired-model");
    storage.setByKey("ai_model_effort", "xhigh");
    storage.setByKey("ai_auto_model", false);
    auto dev = load(UserRole::admin);
    EXPECT_EQ(piecesOf(*dev).composer().selectedModelId(), AiModelCatalog::defaultModel().id);
    EXPECT_EQ(storage.getByKey("ai_selected_model_id").toString(), AiModelCatalog::defaultModel().id);
    EXPECT_EQ(AiAssistantComposer::Testing(piecesOf(*dev).composer()).modelEffort(), AiModelEffort::extraHigh);
    // No stored recent list, automatic model and MAX off: the selected model starts it.
    EXPECT_EQ(piecesOf(*dev).composer().recentModelIds(), QStringList{AiModelCatalog::defaultModel().id});
    EXPECT_TRUE(piecesOf(*dev).composer().recentModelsCustomized());

    // A model of the catalog that offers both the thinking switch and efforts,
    // and another known one.
    QString reasoning;
    QString standard;
    // Models are picked by what they support and not by fixed ids, so the test survives catalog
    // changes. The default is skipped to keep all three ids distinct.
    for (const AiModelOption& option : AiModelCatalog::models()) {
        if (option.id == AiModelCatalog::defaultModel().id)
            continue;
        if (reasoning.isEmpty() && AiModelCatalog::supportsThinkingToggleFor(false, option.id)
            && AiModelCatalog::supportsEffortFor(false, option.id))
            reasoning = option.id;
        else if (standard.isEmpty())
            standard = option.id;
    }
    ASSERT_FALSE(reasoning.isEmpty());
    ASSERT_FALSE(standard.isEmpty());

    // Recent models: known, distinct, at most five.
    reset();
    // The unknown "gone", the second mention of the standard model and the number 7 fall out, so
    // six entries become three in their stored order.
    storage.setByKey("ai_recent_model_ids", QVariantList{standard, "gone", standard, reasoning, 7,
                                                         AiModelCatalog::defaultModel().id});
    EXPECT_EQ(piecesOf(*load(UserRole::dev)).composer().recentModelIds(), (QStringList{standard, reasoning, AiModelCatalog::defaultModel().id}));

    // A member loses MAX and the automatic model for the tier's model; the store keeps its values.
    reset();
    storage.setByKey("ai_max_mode", true);
    storage.setByKey("ai_auto_model", true);
    storage.setByKey("ai_selected_model_id", reasoning);
    // Without a role, the stored MAX, automatic model and model choice are all set aside for this
    // controller.
    auto member = load(std::nullopt);
    EXPECT_FALSE(piecesOf(*member).composer().maxMode());
    EXPECT_FALSE(piecesOf(*member).composer().autoModel());
    EXPECT_EQ(piecesOf(*member).composer().selectedModelId(), AiModelCatalog::defaultModel().id);
    // The restriction is not written back, so the stored choice is still there for a load with
    // another role.
    EXPECT_EQ(storage.getByKey("ai_max_mode"), QVariant(true));

    // MAX forces thinking and effort from the model, not the user's switches.
    auto staff = load(UserRole::superAdmin);
    AiAssistantComposer::Testing staffChoices(piecesOf(*staff).composer());
    // The fields are set directly, past any checks of the normal setters, to get MAX on with
    // thinking switched off.
    staffChoices.maxMode() = true;
    staffChoices.autoModel() = false;
    staffChoices.selectedModelId() = reasoning;
    staffChoices.thinkingEnabled() = false;
    EXPECT_TRUE(staff->thinkingEnabled());
    EXPECT_EQ(staff->modelEffort(), AiModelEffort::max);
    // MAX is still on, but with the automatic model it no longer forces the effort, so the user's
    // low setting is returned.
    staffChoices.autoModel() = true;
    staffChoices.modelEffort() = AiModelEffort::low;
    EXPECT_EQ(staff->modelEffort(), AiModelEffort::low);
    reset();
}

TEST(AiActiveTurnSessionTest, StartValuesAndLegMaterialisation)
{
    AiActiveTurnSession session("c");
    EXPECT_FALSE(session.isBusy());
    // The chain starts out settled, so the first settlement has nothing to wait for.
    EXPECT_TRUE(session.billing().billingChain.isSettled());
    EXPECT_EQ(session.display().lastStreamUiNotifyAt, QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime));
    // There is no list at all before the first message, which differs from an empty one. The
    // append below creates it with one entry.
    EXPECT_FALSE(session.agentContextMessages());

    // Every read sees every append before it, with no step in between.
    session.rewriteStreamingText("set elsewhere");
    EXPECT_EQ(session.currentStreamText(), "set elsewhere");
    session.appendStreamingChunk(" Hel");
    EXPECT_EQ(session.currentStreamText(), "set elsewhere Hel");
    session.appendStreamingChunk("lo");
    session.appendStreamingChunk("!");
    EXPECT_EQ(session.streamingLegText(), "set elsewhere Hello!");
    EXPECT_EQ(session.currentStreamText(), "set elsewhere Hello!");

    MessageModel message;
    message.uid = "m1";
    session.appendContextMessage(message);
    ASSERT_TRUE(session.agentContextMessages());
    EXPECT_EQ(session.agentContextMessages()->size(), 1);

    session.cancelTimers();
    EXPECT_FALSE(session.display().streamNotifyTimer);
    // A counted command and an open tool call give the reset below something to clear.
    session.countShellCommand("build", true);
    session.noteToolCall("t", true);
    session.resetToolState();
    EXPECT_EQ(session.shellThrashCount(), 0);
    EXPECT_TRUE(session.activeToolCallIds().isEmpty());

    ControllerAiAssistant controller;
    // The empty id is put into the set by force, and the query still answers no: an empty id never
    // counts as an aborted chat.
    AiAssistantTurns::Testing(piecesOf(controller).turns()).userAbortedChatIds().insert(QString());
    EXPECT_FALSE(piecesOf(controller).turns().isUserAbortedTurn(QString()));
}
