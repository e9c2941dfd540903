// The chats' worktrees as the running assistant wires them: which folder an
// editing turn works in, the pending state after a turn, the apply and the
// discard, over real git in a temporary repository.

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/ai_assistant_controller/context/ai_assistant_conversation_context.h"
#include "controller/ai_assistant_controller/project/ai_chat_worktrees.h"
#include "controller/ai_assistant_controller/turn/ai_turn_start_neighbours.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/locale/get_storage_helper.h"
#include "support/coro_test.h"
#include "support/scoped_home.h"
#include "support/temp_git_repository.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/assistant_pieces.h"

#include <gtest/gtest.h>

namespace {

// Turns and discards have to name the same project id, or a discard would not find the worktrees
// the turns made.
const QString worktreesProjectId = QStringLiteral("p");

// Runs the controller on a real repository. SetUp commits one file and presents the repository as
// the open project, the tests make other chats busy to bring about isolation, and TearDown
// discards the worktrees that were made.
class ChatWorktreesWiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The container is reached through a free function and may already hold a ready store, so
        // init runs only when it does not.
        if (!appContainer().read(localKeyValueStore).isReady())
            runTask(appContainer().read(localKeyValueStore).init());
        // A worktree's branch starts from a commit, so the file is committed before a turn can ask
        // for one. Its content a0 is the common base of the later edits.
        project.write(QStringLiteral("lib/a.dart"), "a0\n").commit();
        // The callback reads project through this whenever it is called. project is declared
        // before controller, so it is still there for as long as the controller is.
        controller.setSelectedProjectSource([this] {
            ProjectModel open;
            open.uid = worktreesProjectId;
            open.localDiskPath = project.root();
            return std::optional(open);
        });
        appContainer().read(ideSessionController).setLastExportPath(project.root(), false);
    }
    void TearDown() override
    {
        // Done here and not left to the destructors: the repository and the controller both still
        // exist at this point, and the discard needs them.
        runTask(worktrees().discardAllForProject(worktreesProjectId, project.root()));
    }

    // Makes a chat count as working without starting an agent: the streaming flag says that a turn
    // runs, the routed mode whether it is one that edits.
    void busy(const QString& chatId, AiAgentMode mode)
    {
        AiActiveTurnSession& session = piecesOf(controller).turns().ensureTurn(chatId);
        session.setStreaming(true);
        session.routeTo(mode);
    }
    // Gives the folder the chat's turn is to work in: the project root when no isolation is
    // needed, otherwise the folder of the chat's worktree.
    std::optional<QString> folderForTurn(const QString& chatId)
    {
        return runTask(worktrees().ensureAgentWorktreeForTurn({chatId}, worktreesProjectId, project.root()));
    }
    AiChatWorktrees& worktrees() { return controller.chatWorktrees(); }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        // A fatal failure leaves only this helper; the calling test goes on, though it is marked
        // as failed.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that cannot be opened reads as empty, so the comparison in the test fails instead of
    // this helper.
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared in the order they build on each other: the directory, the home that points to it,
    // then the repository and the controller. The controller is thus made under the temporary home
    // and destroyed while it still applies.
    QTemporaryDir home;
    ScopedHome scopedHome{home.path()};
    TempGitRepository project;
    ControllerAiAssistant controller;
};

TEST_F(ChatWorktreesWiring, OnlyAnotherChatsBusyEditingTurnIsolatesATurn)
{
    struct Case {
        const char* name;
        std::optional<AiAgentMode> other; // none: the other chat is idle
        bool isolated;
    };
    const QList<Case> cases{
        {"nobody else works", std::nullopt, false},
        {"another chat plans", AiAgentMode::plan, false},
        {"another chat asks", AiAgentMode::ask, false},
        {"another chat edits", AiAgentMode::agent, true},
        {"another chat debugs", AiAgentMode::debug, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own pair, other0 and chat0, then other1 and chat1, because a chat
        // stays isolated after its turn and would carry that into the next case.
        const QString other = QStringLiteral("other%1").arg(n);
        const QString chat = QStringLiteral("chat%1").arg(n++);
        if (c.other)
            busy(other, *c.other);
        const std::optional<QString> folder = folderForTurn(chat);
        ASSERT_TRUE(folder);
        // The folder and the flag show the same decision and have to agree.
        EXPECT_EQ(*folder != project.root(), c.isolated);
        EXPECT_EQ(worktrees().worktreeIsolatedForChat(chat), c.isolated);
        // The other chat goes idle again, or its editing turn would isolate the next case's chat
        // as well.
        piecesOf(controller).turns().ensureTurn(other).setStreaming(false);
    }
}

// A project without git gets one for the first isolated turn, and the panel's
// composer notice says so once.
TEST_F(ChatWorktreesWiring, InitialisingGitForAnIsolatedTurnShowsTheComposerNotice)
{
    // A second folder next to the fixture's repository, made without git. folderForTurn is bound
    // to project, so turnIn passes this root instead.
    TempGitRepository plain(false);
    plain.write(QStringLiteral("lib/main.dart"), "void main() {}\n");
    QStringList notices;
    controller.setComposerNoticeSink([&notices](const QString& text) { notices << text; });
    busy(QStringLiteral("first"), AiAgentMode::agent);
    const auto turnIn = [this, &plain](const QString& chatId) {
        return runTask(worktrees().ensureAgentWorktreeForTurn({chatId}, worktreesProjectId, plain.root()));
    };
    const std::optional<QString> folder = turnIn(QStringLiteral("second"));
    ASSERT_TRUE(folder);
    EXPECT_NE(*folder, plain.root());
    EXPECT_EQ(notices, QStringList{"Initialized git for parallel agent editing in this project."});
    turnIn(QStringLiteral("third"));
    EXPECT_EQ(notices.size(), 1) << "the repository exists now";
    // The sink holds a reference to the local notices, which go before the controller does, so it
    // is taken out first.
    controller.setComposerNoticeSink({});
    // TearDown covers only the fixture's repository; the worktrees of this one are discarded while
    // its folder still exists.
    runTask(worktrees().discardAllForProject(worktreesProjectId, plain.root()));
}

TEST_F(ChatWorktreesWiring, AnIsolatedTurnsEditsWaitAndApplyToTheProject)
{
    // The first chat's editing turn is what sends the second into a folder of its own; alone, it
    // would work in the project root and nothing would wait to be applied.
    busy(QStringLiteral("first"), AiAgentMode::agent);
    const QString folder = folderForTurn(QStringLiteral("second")).value_or(QString());
    ASSERT_NE(folder, project.root());
    // The root is passed in, but the chat's worktree takes precedence over it as the agent's
    // working folder.
    EXPECT_EQ(piecesOf(controller).conversationContext().agentCwdForChat(QStringLiteral("second"), project.root()), folder);

    // A turn that changed nothing leaves the chat isolated, not pending.
    AiTurnWorkspace& workspace = ControllerAiAssistant::Testing(controller).turnWorkspace();
    runTask(workspace.markWorktreePendingAfterTurn({QStringLiteral("second")}, worktreesProjectId, project.root()));
    EXPECT_TRUE(worktrees().worktreeIsolatedForChat(QStringLiteral("second")));
    EXPECT_FALSE(controller.hasPendingWorktreeApply());

    // The agent's edit is committed on the branch after the turn and waits.
    write(folder + QStringLiteral("/lib/a.dart"), "agent\n");
    runTask(workspace.markWorktreePendingAfterTurn({QStringLiteral("second")}, worktreesProjectId, project.root()));
    // The pending state shows in three places, on the controller, by chat in the worktrees and on
    // the chat's turn session, and they have to agree.
    EXPECT_TRUE(controller.hasPendingWorktreeApply());
    EXPECT_TRUE(worktrees().worktreePendingApplyForChat(QStringLiteral("second")));
    EXPECT_TRUE(piecesOf(controller).turns().ensureTurn(QStringLiteral("second")).worktreePendingApply());

    // Its next turn keeps the worktree though nobody else works now.
    piecesOf(controller).turns().ensureTurn(QStringLiteral("first")).setStreaming(false);
    // The waiting edit lies in this folder; a turn sent back to the root would not see it.
    EXPECT_EQ(folderForTurn(QStringLiteral("second")), folder);

    // Applying brings the committed edit into the project's own files and ends the isolation: the
    // pending mark and the worktree folder are gone afterwards.
    const AiWorktreeApplyResult applied = runTask(worktrees().applyWorktreeForChat(QStringLiteral("second")));
    EXPECT_TRUE(applied.success);
    EXPECT_EQ(applied.appliedPaths, QStringList{QStringLiteral("lib/a.dart")});
    EXPECT_EQ(read(project.path(QStringLiteral("lib/a.dart"))), QByteArray("agent\n"));
    EXPECT_FALSE(controller.hasPendingWorktreeApply());
    EXPECT_FALSE(worktrees().worktreeIsolatedForChat(QStringLiteral("second")));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(ChatWorktreesWiring, ALocalEditConflictsAndADiscardDropsThePendingEdits)
{
    busy(QStringLiteral("first"), AiAgentMode::agent);
    const QString folder = folderForTurn(QStringLiteral("second")).value_or(QString());
    write(folder + QStringLiteral("/lib/a.dart"), "agent\n");
    runTask(ControllerAiAssistant::Testing(controller)
                .turnWorkspace()
                .markWorktreePendingAfterTurn({QStringLiteral("second")}, worktreesProjectId, project.root()));
    // Both sides have now moved away from a0 in the same file, the worktree to "agent" and the
    // project to "mine".
    write(project.path(QStringLiteral("lib/a.dart")), "mine\n");

    const AiWorktreeApplyResult conflict = runTask(worktrees().applyWorktreeForChat(QStringLiteral("second")));
    EXPECT_FALSE(conflict.success);
    EXPECT_EQ(conflict.message, AiAgentWorktreeHelper::conflictMessage);
    EXPECT_EQ(conflict.conflictingPaths, QStringList{QStringLiteral("lib/a.dart")});
    // A refused apply changes nothing: the local edit is kept and the agent's edit stays pending,
    // so it can still be applied or discarded later.
    EXPECT_EQ(read(project.path(QStringLiteral("lib/a.dart"))), QByteArray("mine\n"));
    EXPECT_TRUE(controller.hasPendingWorktreeApply());

    // The false result goes with a discard that worked, as the cleared states below show.
    EXPECT_FALSE(runTask(worktrees().discardWorktreeForChat(QStringLiteral("second"))));
    EXPECT_FALSE(controller.hasPendingWorktreeApply());
    EXPECT_FALSE(worktrees().worktreeIsolatedForChat(QStringLiteral("second")));
    EXPECT_FALSE(piecesOf(controller).turns().ensureTurn(QStringLiteral("second")).worktreePendingApply());
    // The discard reaches only the worktree; the user's own edit in the project is left as it was.
    EXPECT_EQ(read(project.path(QStringLiteral("lib/a.dart"))), QByteArray("mine\n"));

    // With no project path the apply stops at the not-ready message, although the chat no longer
    // has a worktree to apply either. It comes last because the steps above need the path.
    appContainer().read(ideSessionController).setLastExportPath(QString(), false);
    EXPECT_EQ(runTask(worktrees().applyWorktreeForChat(QStringLiteral("second"))).message,
              AiChatWorktrees::projectNotReadyMessage);
}

} // namespace
