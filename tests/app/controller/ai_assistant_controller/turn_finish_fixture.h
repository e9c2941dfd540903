/*
 * Chains three pieces over real files: `files` works on the temporary folder named by `workspace`,
 * `revert` works through `files`, and `finish` receives both. A test can write files with
 * writeDisk(), take them in with reload(), open a turn with startTurn() and run steps inside
 * bound(), then look at the disk or at the fakes. The message snapshots and the disk read cache
 * are emptied both before and after each test, so nothing read for one project folder serves the
 * next.
 */
#pragma once
// The assistant over the local store with project "p" open in a temporary
// project folder (the disk's source of truth), chats "c" (selected) and "d",
// and its file copy, revert and finish pieces over fakes of their neighbours.

#include "app/controller/ai_assistant_controller/assistant_store_fixture.h"
#include "controller/app_controllers/app_controllers.h"

#include "controller/ai_assistant_controller/context/ai_assistant_file_revert.h"
#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/context/ai_assistant_stream_display.h"
#include "controller/ai_assistant_controller/context/ai_assistant_turn_finish.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "services/ai/conversations/ai_conversation_edited_files_store.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "services/project/project_disk_read_cache.h"
#include "support/ai/turn_finish_fakes.h"
#include "support/coro_test.h"
#include "support/assistant_pieces.h"
#include "infra/locale/get_storage_helper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class TurnFinishFixture : public AssistantStoreFixture {
protected:
    static inline const QString chat = QStringLiteral("c");
    static inline const QString other = QStringLiteral("d");
    // Spells out project "p" and chat "c", so it has to follow any change of those ids. Messages
    // of `other` are not under this path.
    static inline const QString messagesPath = QStringLiteral("Projects/p/Chats/c/Messages");

    void SetUp() override
    {
        AssistantStoreFixture::SetUp();
        // If this fails, SetUp ends here and GoogleTest skips the test body, yet TearDown still
        // runs.
        ASSERT_TRUE(project.isValid());
        workspace.root = project.path();
        // Reads typeId on each call, so a test can switch the project type after SetUp.
        controller.setSelectedProjectSource([this] {
            ProjectModel model;
            model.uid = "p";
            model.typeId = typeId;
            return std::optional(model);
        });
        for (const QString& id : {chat, other}) {
            ChatSessionModel session;
            session.uid = id;
            session.projectId = "p";
            session.createdAt = session.updatedAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
            AiAssistantChats::Testing(piecesOf(controller).chats()).chatList() << session;
        }
        AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId() = chat;
        piecesOf(controller).chats().messageSnapshots().clear();
        ProjectDiskReadCache::invalidate();
    }
    void TearDown() override
    {
        piecesOf(controller).chats().messageSnapshots().clear();
        ProjectDiskReadCache::invalidate();
        // The edited-files entries lie in the app container's key-value store under the chat id,
        // and every test uses the same two ids. They are cleared before the base TearDown, while
        // the temporary HOME is still in place.
        for (const QString& id : {chat, other})
            AiConversationEditedFilesStore::clear(appContainer().read(localKeyValueStore), id);
        AssistantStoreFixture::TearDown();
    }

    // --- Disk --------------------------------------------------------------------
    void writeDisk(const QString& path, const QString& text)
    {
        // ASSERT_TRUE needs a function returning void and leaves only this helper. After a failed
        // write the test is marked as failed, but its next lines still run.
        ASSERT_TRUE(ProjectWorkspaceHelper::writeFileSync(project.path(), path, text, true, true));
    }
    // Gives nullopt when the file can't be opened, as after a deletion, and an empty string for an
    // empty file, so a test can tell a removed file from an emptied one.
    std::optional<QString> readDisk(const QString& path)
    {
        QFile file(QDir(project.path()).filePath(path));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(file.readAll());
    }
    void reload()
    {
        // The revision moves before the reload, so the reload meets a workspace with a newer
        // number than at the last one.
        ++workspace.revision;
        runTask(files.reloadDiskFileModels());
    }

    // --- Turns -------------------------------------------------------------------
    static MessageModel message(const QString& id, MessageRole role, const QString& content,
                                const QString& chatId = chat)
    {
        MessageModel m;
        m.uid = id;
        m.projectId = "p";
        m.chatId = chatId;
        m.role = role;
        m.content = content;
        // All messages get the same time, so their order can't be taken from createdAt.
        m.createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        return m;
    }
    // A busy turn of the chat whose pending user message is `userMessageId`.
    AiActiveTurnSession& startTurn(const QString& chatId, const QString& userMessageId = "u1")
    {
        // The user message is set before the agent turn is opened, so the opening already finds
        // which message it answers. The returned reference belongs to the controller's turns and
        // not to the caller.
        AiActiveTurnSession& session = piecesOf(controller).turns().ensureTurn(chatId);
        session.setStreaming(true);
        session.setActiveTurn(true);
        session.answerUserMessage(userMessageId);
        session.openAgentTurn();
        return session;
    }
    // Runs `action` bound to the chat, as the turn start does.
    template <class Action>
    void bound(const QString& chatId, Action action)
    {
        // runTask drives the task to its end, so the lines after bound() see the finished result
        // of the action.
        runTask(piecesOf(controller).turns().runWithTurn(chatId, action));
    }

    // A second temporary folder beside the base's `home`, which keeps project files apart from
    // what is written under HOME.
    QTemporaryDir project;
    QString typeId = QStringLiteral("flutter_app");
    ControllerAiAssistant controller;
    FakeProjectFilesWorkspace workspace;
    RecordingTurnContextCaches contextCaches;
    FakeTurnFinishWorkspace finishWorkspace;
    FakeTurnFinishBilling billing;
    FakeTurnContextAfterTurn contextAfter;
    FakePromptQueueDrain queue;
    FakeDeferredShare share;
    // This piece, `revert` and `finish` each take the ones before them, so the three must keep
    // this order and stay below the controller and the fakes.
    AiAssistantProjectFiles files{{controller, piecesOf(controller).chats(), piecesOf(controller).turns(), piecesOf(controller).composer()},
                                  contextCaches, workspace};
    AiAssistantFileRevert revert{files, contextCaches};
    // The stream surface and the stream display are the controller's real ones here, whereas the
    // caches, the billing, the queue and the share are the fixture's own.
    AiAssistantTurnFinish finish{{controller, piecesOf(controller).chats(), piecesOf(controller).turns(), piecesOf(controller).composer(),
                                  piecesOf(controller).delivery(), piecesOf(controller).session(), files, revert,
                                  controller.streamSurface()},
                                 {contextCaches, contextAfter, finishWorkspace, billing, queue, share,
                                  piecesOf(controller).streamDisplay()}};
};
