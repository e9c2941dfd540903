/*
 * Checks how the file writes of an Ask mode turn are undone, using a real project folder together
 * with the in-memory copies and the workspace's review state. A test puts the agent's result on
 * disk, records in the turn session which paths were written and what they held before, then runs
 * the revert and compares the outcome with disk and memory. The session's records decide what
 * happens to a path: restored, deleted, left alone or reported as failed. Files meant to predate
 * the turn must be written and reloaded before the turn starts.
 */
#include "app/controller/ai_assistant_controller/turn_finish_fixture.h"
#include "controller/app_controllers/app_controllers.h"
#include "support/assistant_pieces.h"
#include "infra/locale/get_storage_helper.h"

#include <QFileInfo>

namespace {

class AssistantFileRevert : public TurnFinishFixture {
protected:
    // An Ask turn that created lib/new_page.dart and changed lib/main.dart.
    AiActiveTurnSession& askTurnWithTwoWrites()
    {
        writeDisk("lib/main.dart", "after");
        writeDisk("lib/new_page.dart", "page");
        reload();
        AiActiveTurnSession& session = startTurn(chat);
        session.routeTo(AiAgentMode::ask);
        AiActiveTurnSession::Testing(session).streamAppliedFilePaths() = {"lib/main.dart", "lib/new_page.dart"};
        // The disk already holds the later texts, so "before" exists only in these records. The
        // empty baseline of lib/new_page.dart is what marks it as created by the turn, and the
        // revert deletes it.
        AiActiveTurnSession::Testing(session).streamBaselineFiles() = {{"lib/main.dart", "before"}, {"lib/new_page.dart", ""}};
        workspace.diffBaselines = {{"lib/main.dart", "before"}, {"lib/new_page.dart", ""}};
        return session;
    }
    // Runs the revert inside a turn context of the chat and hands back its outcome. The coroutine
    // writes to a local by reference, so bound() must have run it to the end before this returns.
    AiFileRevertOutcome revertAsk()
    {
        AiFileRevertOutcome outcome;
        bound(chat, [&](AiTurnContext context) -> QCoro::Task<void> {
            auto reverting = revert.revertAskModeUnauthorizedWrites(context);
            outcome = co_await reverting;
        });
        return outcome;
    }
};

} // namespace

TEST_F(AssistantFileRevert, AnAskTurnsCreatedFileIsDeletedAndItsChangedFileRestoredOnDiskAndInMemory)
{
    askTurnWithTwoWrites();
    // An earlier turn's edit with a pending review is not this turn's to undo.
    writeDisk("lib/earlier.dart", "earlier turn");
    reload();
    // The path has a review baseline but is not among the turn's applied paths. The revert must go
    // by the turn's records, or it would undo this edit as well.
    workspace.diffBaselines.insert("lib/earlier.dart", "older");
    AiConversationEditedFilesStore::save(appContainer().read(localKeyValueStore), chat, {"lib/earlier.dart"});
    // The chat's list now holds the earlier file and one of the turn's, so the check below can
    // tell removing single paths from clearing the list.
    files.recordConversationEditedFile(chat, "lib/main.dart");

    const AiFileRevertOutcome outcome = revertAsk();
    EXPECT_EQ(outcome.reverted, (QStringList{"lib/main.dart", "lib/new_page.dart"}));
    EXPECT_TRUE(outcome.withoutBaseline.isEmpty());
    EXPECT_EQ(readDisk("lib/main.dart"), "before");
    EXPECT_FALSE(QFileInfo::exists(project.path() + "/lib/new_page.dart"));
    EXPECT_EQ(files.contentForPath("lib/main.dart"), "before");
    EXPECT_FALSE(files.pathExistsForAiEdit("lib/new_page.dart"));
    EXPECT_EQ(workspace.dismissed, (QStringList{"lib/main.dart", "lib/new_page.dart"}));
    EXPECT_EQ(workspace.suppressed, (QStringList{"lib/main.dart", "lib/new_page.dart"}));

    EXPECT_EQ(readDisk("lib/earlier.dart"), "earlier turn");
    EXPECT_TRUE(workspace.diffBaselines.contains("lib/earlier.dart"));
    EXPECT_EQ(files.editedFilePathsForChat(chat), QStringList{"lib/earlier.dart"})
        << "only the reverted paths leave the chat's list";
    const AiActiveTurnSession& session = piecesOf(controller).turns().ensureTurn(chat);
    // The applied paths are emptied by the revert, which is why the second run further down counts
    // 0 and does not undo anything twice.
    EXPECT_TRUE(session.streamAppliedFilePaths().isEmpty());
    EXPECT_FALSE(session.composerError().has_value());

    // The finish's step reports the count the launch logs.
    EXPECT_EQ(runTask(finish.revertAskModeUnauthorizedWrites({chat})), 0) << "nothing is left to revert";
}

// A file that was there before the turn, empty, is no file the turn created:
// undoing the turn's write leaves it empty, whether the turn recorded an empty
// baseline for it or none at all.
TEST_F(AssistantFileRevert, AnEmptyFileThatWasThereBeforeTheTurnIsRestoredEmpty)
{
    // Both files must be there, empty and loaded, before startTurn. The test sets no such record
    // by hand, so the turn has to learn of them from this state.
    writeDisk("lib/empty.dart", "");
    writeDisk("lib/init.dart", "");
    reload();
    AiActiveTurnSession& session = startTurn(chat);
    session.routeTo(AiAgentMode::ask);
    writeDisk("lib/empty.dart", "agent text");
    writeDisk("lib/init.dart", "agent text");
    writeDisk("lib/created.dart", "agent text");
    AiActiveTurnSession::Testing(session).streamAppliedFilePaths() = {"lib/empty.dart", "lib/init.dart", "lib/created.dart"};
    // lib/empty.dart and lib/created.dart have the same empty baseline, and lib/init.dart has
    // none. Only their existence before the turn separates the two to be emptied from the one to
    // be deleted.
    AiActiveTurnSession::Testing(session).streamBaselineFiles() = {{"lib/empty.dart", ""}, {"lib/created.dart", ""}};
    // The turn's end reads the agent's writes back before it reverts them.
    bound(chat, [&](AiTurnContext) { return files.reloadDiskFileModelsAfterAgentWrites(); });

    const AiFileRevertOutcome outcome = revertAsk();
    // Paths are reported in sorted order, not in the order they were listed above.
    EXPECT_EQ(outcome.reverted, (QStringList{"lib/created.dart", "lib/empty.dart", "lib/init.dart"}));
    // Comparing with a filled optional matters: a deleted file gives an empty optional, which
    // would not equal an existing file with empty text.
    EXPECT_EQ(readDisk("lib/empty.dart"), std::optional<QString>(""));
    EXPECT_EQ(readDisk("lib/init.dart"), std::optional<QString>(""));
    EXPECT_FALSE(readDisk("lib/created.dart")) << "only the file the turn created goes";
    EXPECT_TRUE(files.pathExistsForAiEdit("lib/empty.dart"));
    EXPECT_EQ(files.contentForPath("lib/empty.dart"), "");
}

TEST_F(AssistantFileRevert, APathWithoutABaselineIsLeftAloneAndAFailedWriteIsReported)
{
    AiActiveTurnSession& session = askTurnWithTwoWrites();
    writeDisk("lib/unknown.dart", "agent text");
    // This path is not among the applied ones; it reaches the revert only through the list of
    // edited paths, and has no baseline there or elsewhere in the test.
    AiActiveTurnSession::Testing(session).cursorEditedPaths().append(AiContextLastTouch{"lib/unknown.dart", "edit", {}});
    // The destination's folder is a file: the write back cannot succeed.
    writeDisk("blocked", "a file");
    AiActiveTurnSession::Testing(session).streamAppliedFilePaths().insert("blocked/x.dart");
    // Having a baseline puts this path under failed and not under withoutBaseline: the old text is
    // known, but cannot be written.
    AiActiveTurnSession::Testing(session).streamBaselineFiles().insert("blocked/x.dart", "old");

    const AiFileRevertOutcome outcome = revertAsk();
    // One failing path does not stop the others; both ordinary files are still reverted.
    EXPECT_EQ(outcome.reverted, (QStringList{"lib/main.dart", "lib/new_page.dart"}));
    EXPECT_EQ(outcome.withoutBaseline, QStringList{"lib/unknown.dart"});
    EXPECT_EQ(outcome.failed, QStringList{"blocked/x.dart"});
    EXPECT_EQ(readDisk("lib/unknown.dart"), "agent text") << "no baseline: neither deleted nor emptied";
    // The message joins both groups, paths without a baseline first and failed ones after them.
    EXPECT_EQ(piecesOf(controller).turns().ensureTurn(chat).composerError(),
              "Ask mode could not undo the changes to lib/unknown.dart, blocked/x.dart.");
}

TEST_F(AssistantFileRevert, OnlyAskModeRevertsAndWithoutADiskOnlyTheCopyIsRestored)
{
    AiActiveTurnSession& session = askTurnWithTwoWrites();
    session.routeTo(AiAgentMode::agent);
    // In agent mode the call returns an empty outcome and leaves the turn's records as they were,
    // so the same session can serve the Ask half below.
    EXPECT_TRUE(revertAsk().reverted.isEmpty());
    EXPECT_EQ(readDisk("lib/main.dart"), "after");

    session.routeTo(AiAgentMode::ask);
    // From here the disk is not the workspace's source of truth: the revert changes the in-memory
    // copy to "before" while the file on disk keeps "after".
    workspace.sourceOfTruth = false;
    // A "\" spelling matches the turn's "/" records.
    AiActiveTurnSession::Testing(session).streamAppliedFilePaths() = {"lib\\main.dart"};
    AiFileRevertOutcome outcome;
    bound(chat, [&](AiTurnContext context) -> QCoro::Task<void> {
        auto reverting = revert.revertStreamingFilePaths(context, {"lib\\main.dart", "lib/never.dart"});
        outcome = co_await reverting;
    });
    // The outcome repeats the spelling the caller passed in, although the baseline was found under
    // the "/" form.
    EXPECT_EQ(outcome.reverted, QStringList{"lib\\main.dart"}) << "a path the turn never wrote is not reported";
    EXPECT_EQ(readDisk("lib/main.dart"), "after");
    EXPECT_EQ(files.contentForPath("lib/main.dart"), "before");
    EXPECT_TRUE(workspace.suppressed.isEmpty());
}
