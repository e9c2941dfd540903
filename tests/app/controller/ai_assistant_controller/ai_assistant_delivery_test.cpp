#include "app/remote/firebase/crud_firestore/crud_fixture.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "support/fake_agent_service.h"
#include "services/ai/ai_chat_display_helpers.h"
#include "services/ai/ai_cursor_delivery_helper.h"
#include "model/ai/ai_cursor_durable_checkpoint_helper.h"
#include "services/message/ai_chat_message_snapshot_cache.h"

#include <QSignalSpy>

#include <atomic>

namespace {

using namespace crud_test;
using Status = MessageAssistantDeliveryStatus;

const QString messagesPath = "Projects/p/Chats/c/Messages";

MessageModel msg(const QString& id, MessageRole role, const QString& content, Status status = Status::none)
{
    MessageModel m;
    m.uid = id;
    m.projectId = "p";
    m.chatId = "c";
    m.role = role;
    m.content = content;
    m.assistantDeliveryStatus = status;
    m.createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return m;
}

class AssistantDelivery : public CrudFixture {
protected:
    void SetUp() override
    {
        CrudFixture::SetUp();
        controller.setSelectedProjectSource([] { return std::optional(ProjectModel{"p", "Project", "flutter_app"}); });
        controller.m_selectedChatId = "c";
    }

    QString storedStatus(const QString& id)
    {
        return read(messagesPath + "/" + id).value("assistantDeliveryStatus").toString();
    }

    ControllerAiAssistant controller;
};

} // namespace

TEST_F(AssistantDelivery, StatusSetterSkipsEqualValuesAndReachesTheCloudWithoutTheMessage)
{
    put(messagesPath + "/u1", {{"assistantDeliveryStatus", "pending"}});
    put(messagesPath + "/u2", {{"content", "not loaded"}});
    controller.m_messages = {msg("u1", MessageRole::user, "q")};
    QSignalSpy changed(&controller, &ControllerAiAssistant::changed);

    // Equal in memory: nothing is written, even though the cloud differs.
    runTask(controller._setUserMessageAssistantDeliveryStatus(Status::none, "u1"));
    EXPECT_EQ(storedStatus("u1"), "pending");

    runTask(controller._setUserMessageAssistantDeliveryStatus(Status::failed, "u1"));
    runTask(controller._setUserMessageAssistantDeliveryStatus(Status::pending, "u1"));
    EXPECT_EQ(controller.m_messages.first().assistantDeliveryStatus, Status::pending);
    EXPECT_EQ(storedStatus("u1"), "pending");
    drainEvents();
    EXPECT_EQ(changed.size(), 1) << "notifications coalesce";

    runTask(controller._setUserMessageAssistantDeliveryStatus(Status::failed, "u2"));
    EXPECT_EQ(storedStatus("u2"), "failed");

    // A failed write is logged, never thrown; memory keeps the new status.
    controller.m_messages.append(msg("gone", MessageRole::user, "q"));
    EXPECT_NO_THROW(runTask(controller._setUserMessageAssistantDeliveryStatus(Status::failed, "gone")));
    EXPECT_EQ(controller.m_messages.last().assistantDeliveryStatus, Status::failed);
    EXPECT_FALSE(linesStartingWith("AiAssistantChat._setUserMessageAssistantDeliveryStatus: ").isEmpty());
}

TEST_F(AssistantDelivery, StoredErrorsAreSanitised)
{
    const QString support = AiCursorDeliveryHelper::userMessageFor({});
    const std::pair<QString, QString> rows[] = {
        {"Please Contact Orvane Support now", support},
        {"Failed with code 45651.", support},
        {"code 456512 is longer", "code 456512 is longer"},
        {"x45651", "x45651"},
        {"Network timed out", "Network timed out"},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(ControllerAiAssistant::_sanitizeStoredDeliveryError(text), expected) << text.toStdString();
}

TEST_F(AssistantDelivery, FailedTurnTakesItsErrorFromTheReply)
{
    controller.m_messages = {msg("u1", MessageRole::user, "q"), msg("a1", MessageRole::assistant, "Error:   quota\n exceeded"),
                            msg("u2", MessageRole::user, "again")};
    runTask(controller._markPendingUserTurnFailed(QString(), QString("u1")));
    EXPECT_EQ(controller.m_deliveryErrors.value("u1"), "Error: quota exceeded");
    EXPECT_EQ(controller.m_messages.first().assistantDeliveryStatus, Status::failed);

    // No error text anywhere: nothing remembered, feedback untouched, status failed.
    runTask(controller._markPendingUserTurnFailed(std::nullopt, QString("u2")));
    EXPECT_FALSE(controller.m_deliveryErrors.contains("u2"));
    EXPECT_EQ(controller.m_messages.last().assistantDeliveryStatus, Status::failed);

    // The bound turn's own error wins, and valid replies lose their feedback control.
    controller.m_messages = {msg("u3", MessageRole::user, "q"), msg("a3", MessageRole::assistant, "Done.")};
    AiActiveTurnSession& turn = controller._ensureTurn("c");
    turn.pendingTurnUserMessageId = "u3";
    turn.composerError = "Agent crashed";
    runTask(controller._markPendingUserTurnFailed(std::nullopt));
    EXPECT_EQ(controller.m_deliveryErrors.value("u3"), "Agent crashed");
    EXPECT_TRUE(controller.m_feedbackSuppressedMessageIds.contains("a3"));

    runTask(controller._markPendingUserTurnComplete());
    EXPECT_FALSE(controller.m_deliveryErrors.contains("u3"));
    EXPECT_EQ(controller.m_messages.first().assistantDeliveryStatus, Status::none);
}

TEST_F(AssistantDelivery, ResumeEligibilityFollowsTheProbe)
{
    AiCursorDurableCheckpointHelper::save({"c", "run-1"});
    FakeAgentService service;
    std::atomic<bool> finished{false};
    service.on("ProbeRun", [&finished](const QVariantMap& request) {
        EXPECT_EQ(request.value("runId").toString(), "run-1");
        return QVariantMap{{"status", finished ? "done" : "running"}};
    });
    runTask(controller._refreshDurableResumeEligibility("c"));
    EXPECT_TRUE(controller.m_durableResumeEligible.value("c"));

    finished = true;
    runTask(controller._refreshDurableResumeEligibility("c"));
    EXPECT_FALSE(controller.m_durableResumeEligible.value("c", true));
    EXPECT_FALSE(AiCursorDurableCheckpointHelper::load("c")) << "a finished run's checkpoint is cleared";

    controller.m_durableResumeEligible.insert("c", true);
    runTask(controller._refreshDurableResumeEligibility("c"));
    EXPECT_FALSE(controller.m_durableResumeEligible.value("c", true)) << "no checkpoint";
}

TEST_F(AssistantDelivery, ReconciliationTable)
{
    struct Row {
        const char* name;
        QList<MessageModel> messages;
        QString rememberedErrorFor;
        bool turnBusy;
        Status expected; // of the first message
    };
    const Row rows[] = {
        {"pending with a reply", {msg("u", MessageRole::user, "q", Status::pending), msg("a", MessageRole::assistant, "ok")},
         "", false, Status::none},
        {"failed with a reply", {msg("u", MessageRole::user, "q", Status::failed), msg("a", MessageRole::assistant, "ok")},
         "", false, Status::none},
        {"failed with a remembered error",
         {msg("u", MessageRole::user, "q", Status::failed), msg("a", MessageRole::assistant, "ok")}, "u", false,
         Status::failed},
        {"error reply", {msg("u", MessageRole::user, "q"), msg("a", MessageRole::assistant, "Error: boom")}, "", false,
         Status::failed},
        {"orphan last message", {msg("u", MessageRole::user, "q")}, "", false, Status::failed},
        {"own busy turn", {msg("u", MessageRole::user, "q", Status::pending)}, "", true, Status::pending},
        {"user then user", {msg("u", MessageRole::user, "q"), msg("u2", MessageRole::user, "q2")}, "", false,
         Status::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ControllerAiAssistant fresh;
        fresh.setSelectedProjectSource([] { return std::optional(ProjectModel{"p", "Project", "flutter_app"}); });
        fresh.m_selectedChatId = "c";
        fresh.m_messages = row.messages;
        if (!row.rememberedErrorFor.isEmpty())
            fresh.m_deliveryErrors.insert(row.rememberedErrorFor, "kept");
        if (row.turnBusy) {
            AiActiveTurnSession& turn = fresh._ensureTurn("c");
            turn.isStreaming = true;
            turn.pendingTurnUserMessageId = "u";
        }
        fresh._reconcileAssistantDeliveryStatuses();
        drainEvents();
        EXPECT_EQ(fresh.m_messages.first().assistantDeliveryStatus, row.expected);
    }
}

TEST_F(AssistantDelivery, PrefetchesTheTwoNewestReplies)
{
    AiMessageDisplayCache::instance().clear();
    controller.m_messages = {msg("a1", MessageRole::assistant, "first"), msg("u1", MessageRole::user, "q"),
                            msg("a2", MessageRole::assistant, "second"), msg("a3", MessageRole::assistant, "  "),
                            msg("a4", MessageRole::assistant, "fourth")};
    controller._prefetchRecentAssistantDisplayParses();
    EXPECT_FALSE(AiMessageDisplayCache::instance().wasRequested("a1"));
    EXPECT_TRUE(AiMessageDisplayCache::instance().wasRequested("a2"));
    EXPECT_FALSE(AiMessageDisplayCache::instance().wasRequested("a3"));
    EXPECT_TRUE(AiMessageDisplayCache::instance().wasRequested("a4"));
}

TEST_F(AssistantDelivery, QuestionAnswersMergeWithoutOverwriting)
{
    controller.m_questionAnswers.insert("m0:q0", "held");
    controller._mergeQuestionAnswers({{"m1:q", "first"}, {"m0:q0", "newer"}, {"plain", "kept"}, {":lead", "x"}, {"m3:e", ""}});
    controller._mergeQuestionAnswers({{"m2:q", "second"}});
    EXPECT_EQ(controller.m_questionAnswers.value("m0:q0"), "held");
    EXPECT_EQ(controller.m_questionAnswers.value("m2:q"), "second");
    EXPECT_EQ(controller.m_questionAnswersById.value("q"), "first");
    EXPECT_TRUE(controller.m_questionAnswers.contains("plain"));
    EXPECT_FALSE(controller.m_questionAnswersById.contains("plain"));
    EXPECT_FALSE(controller.m_questionAnswersById.contains("lead"));
    EXPECT_FALSE(controller.m_questionAnswers.contains("m3:e"));

    // Only the answers of the given messages travel with their transcript.
    const auto answers = controller._questionAnswersForMessages({msg("m1", MessageRole::assistant, "x")});
    EXPECT_EQ(answers, (QHash<QString, QString>{{"m1:q", "first"}}));
}

TEST_F(AssistantDelivery, PersistingAnotherChatsListStoresNothing)
{
    AiChatMessageSnapshotCache::instance().clear();
    MessageModel foreign = msg("x", MessageRole::user, "other chat");
    foreign.chatId = "other";
    controller._persistLocalTranscript("c", false, {msg("u", MessageRole::user, "q"), foreign});
    EXPECT_FALSE(AiChatMessageSnapshotCache::instance().contains("c"));
    controller._persistLocalTranscript("c", false, {msg("u", MessageRole::user, "q")});
    EXPECT_TRUE(AiChatMessageSnapshotCache::instance().contains("c"));
    // A shorter list does not replace what the cache holds.
    controller._persistLocalTranscript("c", false, {msg("u", MessageRole::user, "")});
    EXPECT_EQ(AiChatMessageSnapshotCache::instance().view("c")->first().content, "q");
}
