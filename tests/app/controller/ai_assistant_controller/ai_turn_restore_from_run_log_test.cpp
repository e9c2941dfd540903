// The program ended during a turn (killed, crashed): at the next start the
// chat's shown transcript ends with the unanswered user message while the
// sidecar's run log holds the reply and the edit. Showing the chat restores
// the turn from that log.

#include "app/controller/ai_assistant_controller/turn_finish_fixture.h"
#include "controller/app_controllers/app_controllers.h"

#include "controller/ai_assistant_controller/project/ai_assistant_project_load.h"
#include "infra/clock/app_clock.h"
#include "model/ai/ai_cursor_durable_checkpoint_helper.h"
#include "controller/ai_assistant_controller/recovery/ai_turn_restore_from_run_log.h"
#include "remote/cursor/ai_cursor_run_log_reader.h"
#include "support/fake_agent_service.h"
#include "support/assistant_pieces.h"
#include "infra/locale/get_storage_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class TurnRestoreFromRunLog : public TurnFinishFixture {
protected:
    void SetUp() override
    {
        TurnFinishFixture::SetUp();
        MessageModel user = message("u1", MessageRole::user, "add a footer");
        user.assistantDeliveryStatus = MessageAssistantDeliveryStatus::failed;
        piecesOf(controller).chats().setMessages({message("u0", MessageRole::user, "make a page"),
                                        message("a0", MessageRole::assistant, "Made the page."), user});
        put(messagesPath + "/u1", user.toMap(MessageModel::Form::store));
    }
    void TearDown() override
    {
        AiCursorDurableCheckpointHelper::clear(appContainer().read(localKeyValueStore), chat, AiCursorCheckpointClearReason::terminalFinished);
        TurnFinishFixture::TearDown();
    }
    // The checkpoint an earlier run of the program left for the chat.
    void earlierCheckpoint(const QString& runId)
    {
        AiCursorDurableCheckpoint checkpoint;
        checkpoint.runId = runId;
        checkpoint.afterSeq = 4;
        checkpoint.projectId = "p";
        checkpoint.updatedAtMs = AppClock::instance().nowUtc().toMSecsSinceEpoch() - 60'000;
        appContainer().read(localKeyValueStore).getStorage().write(
            QString::fromLatin1(AiCursorDurableCheckpointHelper::storageKeyPrefix) + chat, checkpoint.toJson());
    }
    void writeLog(const QString& runId, const QList<QByteArray>& rows)
    {
        const std::optional<QString> path = AiCursorRunLogReader::logFileFor(runId);
        ASSERT_TRUE(path);
        QDir().mkpath(QFileInfo(*path).path());
        QFile file(*path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        int seq = 0;
        for (const QByteArray& row : rows)
            file.write("{\"seq\":" + QByteArray::number(++seq) + "," + row + "}\n");
    }
    void restore() { runTask(piecesOf(controller).projectLoad().reconcileStaleDurableCheckpoint(chat)); }

    static inline const QByteArray assistantText =
        R"j("event":"message","payload":{"type":"assistant","message":{"content":[{"type":"text","text":"Added the footer."}]}})j";
    static inline const QByteArray writeRunning =
        R"j("event":"message","payload":{"type":"tool_call","name":"write","call_id":"t1","status":"running","args":{"path":"lib/footer.dart","content":"footer()"}})j";
    static inline const QByteArray writeDone =
        R"j("event":"message","payload":{"type":"tool_call","name":"write","call_id":"t1","status":"completed","args":{"path":"lib/footer.dart","content":"footer()"},"result":{"path":"lib/footer.dart","bytes":8,"linesAdded":1,"linesRemoved":0}})j";
};

} // namespace

TEST_F(TurnRestoreFromRunLog, TheReplyAndItsEditCardComeBackFromTheLog)
{
    writeDisk("lib/footer.dart", "footer()");
    writeLog("run-1", {R"j("event":"agent","payload":{"agentId":"agent-1"})j",
                       R"j("event":"run","payload":{"runId":"run-1","requestId":"r1"})j", assistantText, writeRunning,
                       writeDone, R"j("event":"done","payload":{"runId":"run-1","status":"finished","result":"Added the footer."})j"});
    earlierCheckpoint("run-1");

    restore();
    const QList<MessageModel>& shown = piecesOf(controller).chats().messages();
    ASSERT_EQ(shown.size(), 4);
    const MessageModel& reply = shown.last();
    EXPECT_EQ(reply.role, MessageRole::assistant);
    EXPECT_TRUE(reply.content.contains("Added the footer.")) << qPrintable(reply.content);
    EXPECT_TRUE(reply.content.contains("lib/footer.dart")) << "the edit's card";
    EXPECT_TRUE(exists(messagesPath + "/" + reply.uid)) << "stored like any reply";
    EXPECT_EQ(shown.at(2).assistantDeliveryStatus, MessageAssistantDeliveryStatus::none);
    EXPECT_TRUE(piecesOf(controller).projectFiles().editedFilePathsForChat(chat).contains("lib/footer.dart"));
    EXPECT_FALSE(AiCursorDurableCheckpointHelper::load(appContainer().read(localKeyValueStore), chat)) << "restored once";
    const AiActiveTurnSession* turn = piecesOf(controller).turns().turnOrNull(chat);
    EXPECT_TRUE(!turn || !turn->isBusy());
}

// A log that ends without a result (the sidecar went with the program) still
// gives back what it holds; a checkpoint of this run of the program, or a
// chat whose last message has its reply, is nothing to restore.
TEST_F(TurnRestoreFromRunLog, AnUnfinishedLogGivesBackWhatItHoldsAndOnlyALostTurnIsRestored)
{
    FakeAgentService sidecar; // it no longer knows the run; its log is unfinished
    sidecar.on("ProbeRun", [](const QVariantMap&) {
        return QVariantMap{{"status", "recoverable"}, {"unfinishedLog", true}};
    });
    writeLog("run-2", {R"j("event":"run","payload":{"runId":"run-2","requestId":"r2"})j", assistantText});
    AiCursorDurableCheckpointHelper::save(appContainer().read(localKeyValueStore), 2, std::nullopt, chat, "p", "run-2");
    AiCursorDurableCheckpointHelper::Testing::discardPendingWrites();
    EXPECT_FALSE(runTask(piecesOf(controller).turnRestore().restoreLostTurn(chat))) << "written by this run of the program";

    earlierCheckpoint("run-2");
    EXPECT_TRUE(runTask(piecesOf(controller).turnRestore().restoreLostTurn(chat)));
    ASSERT_EQ(piecesOf(controller).chats().messages().size(), 4);
    EXPECT_TRUE(piecesOf(controller).chats().messages().last().content.contains("Added the footer."));

    earlierCheckpoint("run-2");
    EXPECT_FALSE(runTask(piecesOf(controller).turnRestore().restoreLostTurn(chat))) << "the last message has its reply";
}

// The sidecar ends the turn of a program that went (its log ends "cancelled"
// with the code program_gone): what the agent did before still comes back,
// and the file it wrote is one of the chat's edited files.
TEST_F(TurnRestoreFromRunLog, ATurnTheSidecarEndedWhenTheProgramWentComesBackWithItsEdit)
{
    writeDisk("lib/footer.dart", "footer()");
    writeLog("run-3", {R"j("event":"run","payload":{"runId":"run-3","requestId":"r3"})j", assistantText, writeRunning,
                       writeDone,
                       R"j("event":"done","payload":{"runId":"run-3","status":"cancelled","result":"","error":{"code":"program_gone","message":"The program that started this turn ended; the turn was stopped there."}})j"});
    earlierCheckpoint("run-3");

    restore();
    const QList<MessageModel>& shown = piecesOf(controller).chats().messages();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.last().role, MessageRole::assistant);
    EXPECT_TRUE(shown.last().content.contains("Added the footer.")) << qPrintable(shown.last().content);
    EXPECT_TRUE(shown.last().content.contains("lib/footer.dart")) << "the edit's card";
    EXPECT_TRUE(piecesOf(controller).projectFiles().editedFilePathsForChat(chat).contains("lib/footer.dart"));
    EXPECT_FALSE(AiCursorDurableCheckpointHelper::load(appContainer().read(localKeyValueStore), chat));
}
