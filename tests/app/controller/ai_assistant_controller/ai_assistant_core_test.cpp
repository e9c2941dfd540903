#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "infra/locale/get_storage_helper.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "services/ai/ai_chat_timestamp_helper.h"
#include "services/ai/ai_model_catalog.h"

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
    ControllerAiAssistant controller;
};

} // namespace

TEST_F(AssistantCore, BoundWorkKeepsItsChatAcrossAwaitsAndSelectionChanges)
{
    SharedFuture<bool> gate;
    QStringList seen;
    auto workA = controller._runWithTurn("A", [&](AiTurnContext context) -> QCoro::Task<void> {
        seen << controller._turn().chatId; // synchronous path: the binding names A
        controller._turnFor(context).isStreaming = true;
        auto waiting = gate.wait();
        co_await waiting;
        controller._turnFor(context).currentStreamText = "from A";
        seen << controller._turnFor(context).chatId;
    });
    // Meanwhile the user selects B and B's own work runs.
    controller.m_selectedChatId = "B";
    controller._runWithTurnSync("B", [&](AiTurnContext context) {
        controller._turnFor(context).currentStreamText = "from B";
        seen << controller._turn().chatId;
    });
    EXPECT_EQ(controller.m_boundTurnId, "A") << "B's exit restores the still-running binding";
    gate.settle(true);
    runTask(std::move(workA));
    EXPECT_EQ(seen, (QStringList{"A", "B", "A"}));
    EXPECT_EQ(controller._turnOrNull(QString("A"))->currentStreamText, "from A");
    EXPECT_EQ(controller._turnOrNull(QString("B"))->currentStreamText, "from B");
    EXPECT_EQ(controller._streamingChatId(), "A");
    EXPECT_FALSE(controller.m_boundTurnId);
}

TEST_F(AssistantCore, NestedBindingsRestoreOnlyLiveSessions)
{
    controller._runWithTurnSync("A", [&](AiTurnContext) {
        controller._runWithTurnSync("B", [&](AiTurnContext) { EXPECT_EQ(controller._turn().chatId, "B"); });
        EXPECT_EQ(controller.m_boundTurnId, "A");
        controller._runWithTurnSync("B", [&](AiTurnContext) { controller._completeAgentTurn("A"); });
        EXPECT_FALSE(controller.m_boundTurnId) << "A's session is gone";
    });
    // A failure passes through unchanged and still restores the binding.
    EXPECT_THROW(controller._runWithTurnSync("C", [](AiTurnContext) { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    EXPECT_FALSE(controller.m_boundTurnId);

    // Nothing bound, nothing selected: the idle session, which streaming cannot touch.
    controller._completeAgentTurn("B");
    controller._completeAgentTurn("C");
    EXPECT_TRUE(controller._turn().chatId.isEmpty());
    EXPECT_TRUE(controller._uiTurn().chatId.isEmpty());
    controller._setIsStreaming(true);
    EXPECT_FALSE(controller._turn().isStreaming);

    controller._ensureTurn("X").isActiveTurn = true;
    controller._setActiveTurnChatId(QString("Y"));
    EXPECT_FALSE(controller._turnOrNull(QString("Y"))) << "no session is created";
    EXPECT_FALSE(controller._turnOrNull(QString("X"))->isActiveTurn);
}

TEST_F(AssistantCore, BusyNotifyAndSurfaces)
{
    AiActiveTurnSession& session = controller._ensureTurn("c");
    session.billingSettlementPending = true;
    controller.m_selectedChatId = "c";
    EXPECT_TRUE(session.isBusy());
    EXPECT_TRUE(controller.anyTurnBusy());
    EXPECT_TRUE(controller.hasPendingChatTurnWork());
    EXPECT_FALSE(controller.isSelectedChatTurnBusy()) << "a settlement alone does not hold the panel";

    QSignalSpy changed(&controller, &ControllerAiAssistant::changed);
    QSignalSpy stream(&controller.streamSurface(), &AiSurfaceNotifier::changed);
    QSignalSpy chip(&controller.usageChipSurface(), &AiSurfaceNotifier::changed);
    controller._notifyUi();
    controller._notifyUi();
    controller._notifyUi();
    EXPECT_EQ(changed.size(), 0);
    drainEvents();
    EXPECT_EQ(changed.size(), 1);
    controller._notifyUi();
    controller._notifyUiImmediate();
    EXPECT_EQ(changed.size(), 2);
    drainEvents();
    EXPECT_EQ(changed.size(), 3) << "the queued notification still runs";
    controller._notifyUsageChip();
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
    controller.m_selectedChatId = " c ";
    controller.noteDiskEditDuringActiveTurn("lib/a.dart");
    controller._ensureTurn("c").isStreaming = true;
    controller.noteDiskEditDuringActiveTurn("lib/b.dart");
    EXPECT_EQ(cards, QStringList{"c:lib/b.dart"});
    EXPECT_FALSE(controller.m_boundTurnId);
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
    auto first = controller._scheduleTurnBillingSettlement("first", {});
    auto second = controller._scheduleTurnBillingSettlement("second", {});
    EXPECT_EQ(order, QStringList{"first start"});
    firstGate.settle(true);
    EXPECT_THROW(runTask(std::move(first)), std::runtime_error);
    runTask(std::move(second));
    EXPECT_EQ(order, (QStringList{"first start", "first fails", "second start", "second end"}));
}

TEST_F(AssistantCore, TurnEndKeepsASessionWhoseBillIsStillOpen)
{
    AiActiveTurnSession& session = controller._ensureTurn("c");
    session.isStreaming = true;
    session.agentTurnCompleter = SharedFuture<bool>();
    SharedFuture<bool> completer = *session.agentTurnCompleter;
    session.billingSettlementPending = true;
    controller._completeAgentTurn("c");
    EXPECT_TRUE(completer.isSettled());
    ASSERT_TRUE(controller._turnOrNull(QString("c")));
    EXPECT_FALSE(controller._turnOrNull(QString("c"))->isStreaming);
    controller._turnOrNull(QString("c"))->billingSettlementPending = false;
    controller._completeAgentTurn("c");
    EXPECT_FALSE(controller._turnOrNull(QString("c")));
}

TEST(AiChatTimestamp, LastMessageTimeReplaceRule)
{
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
    controller.m_chats = {chat};
    MessageModel older;
    older.uid = "m";
    older.createdAt = later.addDays(-1);
    controller.m_selectedChatId = "c";
    controller.m_messages = {older};
    controller._ensureTurn("c");
    controller._completeAgentTurn("c");
    EXPECT_EQ(controller.m_chats.first().lastMessageAt, later);
    controller._syncLastMessageAtFromMessages("c", {older});
    EXPECT_EQ(controller.m_chats.first().lastMessageAt, older.createdAt);
}

TEST(AssistantComposerSettings, LoadMigratesAndNormalises)
{
    GetStorageHelper& storage = GetStorageHelper::instance();
    runTask(storage.init());
    ASSERT_TRUE(storage.isReady());
    const auto reset = [&] {
        for (const char* key : {"ai_agent_mode", "ai_agent_mode_legacy_agent_default_v1", "ai_selected_model_id",
                                "ai_auto_model", "ai_max_mode", "ai_fast_mode", "ai_thinking_enabled",
                                "ai_model_effort", "ai_recent_model_ids", "ai_extra_model_ids",
                                "ai_recent_models_customized"})
            storage.getStorage().remove(key);
    };
    const auto load = [](std::optional<UserRole> role) {
        auto controller = std::make_unique<ControllerAiAssistant>();
        controller->setSelectedProjectSource([] { return std::optional<ProjectModel>(); });
        controller->setUserRoleSource([role] { return role; });
        controller->_loadComposerSettings();
        return controller;
    };

    // The legacy "agent" default becomes auto once; afterwards "agent" stays.
    reset();
    storage.setByKey("ai_agent_mode", "agent");
    EXPECT_EQ(load(UserRole::dev)->m_defaultAgentMode, AiAgentMode::autoMode);
    EXPECT_EQ(storage.getByKey("ai_agent_mode").toString(), "auto");
    EXPECT_EQ(storage.getByKey("ai_agent_mode_legacy_agent_default_v1"), QVariant(true));
    storage.setByKey("ai_agent_mode", "agent");
    EXPECT_EQ(load(UserRole::dev)->m_defaultAgentMode, AiAgentMode::agent);

    // An unknown model falls back to the default and is written back; "xhigh" is extraHigh.
    reset();
    storage.setByKey("ai_selected_model_id", "retired-model");
    storage.setByKey("ai_model_effort", "xhigh");
    storage.setByKey("ai_auto_model", false);
    auto dev = load(UserRole::admin);
    EXPECT_EQ(dev->m_selectedModelId, AiModelCatalog::defaultModel().id);
    EXPECT_EQ(storage.getByKey("ai_selected_model_id").toString(), AiModelCatalog::defaultModel().id);
    EXPECT_EQ(dev->m_modelEffort, AiModelEffort::extraHigh);
    // No stored recent list, automatic model and MAX off: the selected model starts it.
    EXPECT_EQ(dev->m_recentModelIds, QStringList{AiModelCatalog::defaultModel().id});
    EXPECT_TRUE(dev->m_recentModelsCustomized);

    // A model of the catalog that offers both the thinking switch and efforts,
    // and another known one.
    QString reasoning;
    QString standard;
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
    storage.setByKey("ai_recent_model_ids", QVariantList{standard, "gone", standard, reasoning, 7,
                                                         AiModelCatalog::defaultModel().id});
    EXPECT_EQ(load(UserRole::dev)->m_recentModelIds, (QStringList{standard, reasoning, AiModelCatalog::defaultModel().id}));

    // A member loses MAX and the automatic model for the tier's model; the store keeps its values.
    reset();
    storage.setByKey("ai_max_mode", true);
    storage.setByKey("ai_auto_model", true);
    storage.setByKey("ai_selected_model_id", reasoning);
    auto member = load(std::nullopt);
    EXPECT_FALSE(member->m_maxMode);
    EXPECT_FALSE(member->m_autoModel);
    EXPECT_EQ(member->m_selectedModelId, AiModelCatalog::defaultModel().id);
    EXPECT_EQ(storage.getByKey("ai_max_mode"), QVariant(true));

    // MAX forces thinking and effort from the model, not the user's switches.
    auto staff = load(UserRole::superAdmin);
    staff->m_maxMode = true;
    staff->m_autoModel = false;
    staff->m_selectedModelId = reasoning;
    staff->m_thinkingEnabled = false;
    EXPECT_TRUE(staff->thinkingEnabled());
    EXPECT_EQ(staff->modelEffort(), AiModelEffort::max);
    staff->m_autoModel = true;
    staff->m_modelEffort = AiModelEffort::low;
    EXPECT_EQ(staff->modelEffort(), AiModelEffort::low);
    reset();
}

TEST(AiActiveTurnSessionTest, StartValuesAndLegMaterialisation)
{
    AiActiveTurnSession session("c");
    EXPECT_FALSE(session.isBusy());
    EXPECT_TRUE(session.billingChain.isSettled());
    EXPECT_EQ(session.lastStreamUiNotifyAt, QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime));
    EXPECT_FALSE(session.agentContextMessages);

    session.currentStreamText = "set elsewhere";
    session.materializeStreamingLegText();
    EXPECT_EQ(session.currentStreamText, "set elsewhere") << "nothing appended, nothing materialised";
    session.appendStreamingChunk("Hel");
    session.appendStreamingChunk("lo");
    session.materializeStreamingLegText();
    EXPECT_EQ(session.currentStreamText, "Hello");
    EXPECT_EQ(session.streamingLegText, "Hello");
    EXPECT_FALSE(session.streamingLegTextDirty);

    MessageModel message;
    message.uid = "m1";
    session.appendContextMessage(message);
    ASSERT_TRUE(session.agentContextMessages);
    EXPECT_EQ(session.agentContextMessages->size(), 1);

    session.cancelTimers();
    EXPECT_FALSE(session.streamNotifyTimer);
    session.shellThrashCount = 3;
    session.activeToolCallIds.insert("t");
    session.resetToolState();
    EXPECT_EQ(session.shellThrashCount, 0);
    EXPECT_TRUE(session.activeToolCallIds.isEmpty());

    ControllerAiAssistant controller;
    controller.m_userAbortedChatIds.insert(QString());
    EXPECT_FALSE(controller._isUserAbortedTurn(QString()));
}
