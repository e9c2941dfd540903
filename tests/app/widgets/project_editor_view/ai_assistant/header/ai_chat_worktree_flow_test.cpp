// The chat header's worktree flow and its dialogs, offscreen: the conflict
// list's cut at 12 paths, the apply that asks how to resolve a conflict, and
// the close of a tab whose edits wait. Real git in a temporary repository.

#include "widgets/project_editor_view/ai_assistant/header/ai_chat_worktree_flow.h"
#include "controller/app_controllers/app_controllers.h"
#include "services/ai/core/ai_token_estimator.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_worktree_dialogs.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/project/ai_chat_worktrees.h"
#include "infra/locale/get_storage_helper.h"
#include "services/git/git_workflow_helper.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/scoped_home.h"
#include "support/temp_git_repository.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString projectId = QStringLiteral("p");
const QString worktreeChat = QStringLiteral("agentchat");

// Offers a single open project, whose uid is the projectId under which SetUp records the worktree;
// the two have to match for the pending edit to belong to the open project.
class OpenProjectHost final : public AiAssistantHost {
public:
    std::optional<ProjectModel> selectedProject() const override
    {
        ProjectModel project;
        project.uid = projectId;
        return project;
    }
    std::optional<UserRole> userRole() const override { return std::nullopt; }
    void notifyUi() override {}
};

// Runs the apply directly and supplies the project folder. Model reloads and write notices do
// nothing, as the tests read the files from disk themselves.
class DirectSide final : public AiChatWorktreesSide {
public:
    QString folder;
    std::optional<QString> projectFolder() const override { return folder; }
    QCoro::Task<AiWorktreeApplyResult> runApplyTask(std::function<QCoro::Task<AiWorktreeApplyResult>()> apply) override
    {
        // apply is a by-value parameter and so lives in this coroutine's frame until the end. A
        // lambda coroutine reads its captures from the function object, which must therefore
        // outlast the awaited task.
        auto running = apply();
        co_return co_await running;
    }
    QCoro::Task<void> reloadDiskFileModels() override { co_return; }
    void noteAppliedPath(const QString&, const QString&) override {}
    void notifyLocalDiskWrite() override {}
};

// A file that cannot be opened reads as empty. The contents expected in these tests are not empty,
// so a missing file fails the comparison.
QByteArray readWorktreeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so bytes become the whole content. The file is closed on
// return, before git looks at it. A failed assertion leaves just this helper, not the calling
// test.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// After SetUp the project has a.txt committed as "a0", the chat's worktree has it as "agent", and
// that edit is pending. The tests start from this state.
class WorktreeFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Initialised just when it is not ready yet, so a later test in the same process does not
        // do it again. It has to happen before the helper below first works with the store.
        if (!appContainer().read(localKeyValueStore).isReady())
            runTask(appContainer().read(localKeyValueStore).init());
        // The commit comes first because a git worktree needs one to check out.
        project.write(QStringLiteral("a.txt"), "a0\n").commit();
        side.folder = project.root();
        window.resize(900, 700);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Notices are collected so that a test can check that the flow reported nothing.
        flow.setContext(&window, [this](const QString& text) { notices << text; });

        // The agent's edit waits in the chat's worktree; the user edited the file too.
        const std::optional<AiAgentWorktreeRecord> record =
            runTask(helper.ensureForChat(worktreeChat, projectId, project.root())).record;
        ASSERT_TRUE(record);
        worktree = record->path;
        write(worktree + QStringLiteral("/a.txt"), "agent\n");
        // The edit on disk alone is not what the flow offers; it has to be marked as pending,
        // which the check below confirms.
        runTask(worktrees.markWorktreePendingAfterTurn({worktreeChat}, projectId, project.root()));
        ASSERT_TRUE(flow.pendingApplyForChat(worktreeChat));
    }

    OrvaneModalRoute* top() { return OrvaneModalRoute::topOf(&window); }
    // Drains events first so that a dialog just asked for is up, and again after the click so that
    // the waiting coroutine can take the answer.
    void press(const char* button)
    {
        drainEvents();
        ASSERT_NE(top(), nullptr);
        QPushButton* found = top()->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(found, nullptr) << button;
        found->click();
        drainEvents();
    }

    // The order of these members matters: each one is built from those above it, and the home
    // directory is replaced before anything that may use it is made.
    QTemporaryDir home;
    ScopedHome scopedHome{home.path()};
    TempGitRepository project;
    OpenProjectHost host;
    AiAssistantChats chats{host};
    AiTokenEstimator estimator;
    AiAssistantComposer composer{host, estimator};
    AiAssistantTurns turns{chats};
    DirectSide side;
    GitWorkflowHelper git;
    AiAgentWorktreeHelper helper{git, appContainer().read(localKeyValueStore)};
    AiChatWorktrees worktrees{host, chats, turns, composer, side, helper};
    AiChatWorktreeFlowOfAssistant flow{worktrees};
    QStringList notices;
    QString worktree;
    QWidget window;
};

TEST_F(WorktreeFlow, TheConflictListShowsTwelvePathsAndCountsTheRest)
{
    QStringList paths;
    // Thirteen paths are one more than the list shows, so twelve labels and "…and 1 more" are
    // expected.
    for (int i = 0; i < 13; ++i)
        paths << QStringLiteral("lib/f%1.dart").arg(i);
    // A QCoro task starts running when it is called, so the dialog opens without an await. Waiting
    // here would block, since the button is pressed further down.
    QCoro::Task<std::optional<AiWorktreeApplyConflictResolution>> asking = showAiWorktreeConflictDialog(paths, &window);
    drainEvents();
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->findChildren<QLabel*>(QStringLiteral("worktreeConflict.path")).size(), 12);
    const QLabel* more = top()->findChild<QLabel*>(QStringLiteral("worktreeConflict.more"));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), QStringLiteral("…and 1 more"));
    press("worktreeConflict.keepMine");
    EXPECT_EQ(runTask(std::move(asking)), AiWorktreeApplyConflictResolution::keepMine);
}

TEST_F(WorktreeFlow, ApplyAsksAboutTheLocalEditAndTakesTheAgentsFileWhenTold)
{
    // The committed text is "a0"; the user now has "mine" and the agent "agent". Both sides have
    // moved away from the commit, which makes the conflict.
    write(project.path(QStringLiteral("a.txt")), "mine\n");
    QCoro::Task<void> applying = flow.apply(worktreeChat);
    // Real git work precedes the dialog, so this keeps processing events until it shows instead of
    // draining once.
    ASSERT_TRUE(processEventsWhile([&] { return top() == nullptr; })) << "the conflict dialog";
    EXPECT_EQ(readWorktreeFile(project.path(QStringLiteral("a.txt"))), QByteArray("mine\n")) << "nothing applied before the answer";
    press("worktreeConflict.takeAgent");
    runTask(std::move(applying));
    EXPECT_EQ(readWorktreeFile(project.path(QStringLiteral("a.txt"))), QByteArray("agent\n"));
    EXPECT_FALSE(flow.pendingApplyForChat(worktreeChat));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(WorktreeFlow, ClosingATabKeepsItOpenOrDiscardsAsAnswered)
{
    // The result says whether the tab may close: false keeps it open. Keeping changes nothing, so
    // the same pending edit can be asked about again below.
    QCoro::Task<bool> keeping = flow.settleBeforeClose(worktreeChat);
    press("worktreeClose.keepOpen");
    EXPECT_FALSE(runTask(std::move(keeping)));
    EXPECT_TRUE(flow.pendingApplyForChat(worktreeChat));

    QCoro::Task<bool> discarding = flow.settleBeforeClose(worktreeChat);
    press("worktreeClose.discard");
    EXPECT_TRUE(runTask(std::move(discarding)));
    EXPECT_FALSE(flow.pendingApplyForChat(worktreeChat));
    // Discarding removes the worktree folder, while the project's file keeps its committed text,
    // as the agent's edit was never applied.
    EXPECT_FALSE(QFileInfo::exists(worktree));
    EXPECT_EQ(readWorktreeFile(project.path(QStringLiteral("a.txt"))), QByteArray("a0\n"));
}

} // namespace
