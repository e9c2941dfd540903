/*
 * Checks the in-memory copy of a project's files against the folder it is read from and the edits
 * laid over it. The tests write to the folder, reload, and then ask the shared `files` object for
 * its list, a path's text or a chat's edited files. Whether a reload reads the folder again
 * depends on the workspace revision, so the order of disk writes, revision changes and reloads
 * decides each result. The later tests turn to what a chat keeps about its edits: the list of
 * edited paths and the baselines stored on a user message, which wait while the chat's turn is
 * busy.
 */
#include "app/controller/ai_assistant_controller/turn_finish_fixture.h"

#include "controller/app_controllers/app_controllers.h"
#include "infra/async/shared_future.h"
#include "infra/crash/guarded_scope.h"
#include "support/held_worker_pool.h"
#include "support/start_task.h"
#include "support/assistant_pieces.h"
#include "infra/locale/get_storage_helper.h"

#include <QSignalSpy>

#include <stdexcept>

namespace {

// The uid is taken from the path and the project is fixed, so two models differ only in what the
// caller passes. A different path therefore also means a different uid.
FileModel file(const QString& path, const QString& content, const QDateTime& at)
{
    FileModel model;
    model.uid = path;
    model.projectId = "p";
    model.path = path;
    model.content = content;
    model.updatedAt = at;
    return model;
}

class AssistantProjectFiles : public TurnFinishFixture {};

} // namespace

TEST_F(AssistantProjectFiles, ReloadTakesChangedFilesDropsCaughtUpOverridesAndIgnoresAnIdenticalRead)
{
    writeDisk("lib/main.dart", "void main() {}");
    writeDisk("lib/a.dart", "a");
    reload();
    ASSERT_EQ(files.files().size(), 2);
    EXPECT_EQ(files.contentForPath("lib/main.dart"), "void main() {}");

    // The same revision answers the same list: nothing changes, nothing notifies.
    const QList<FileModel> held = files.files();
    // Kept as the starting value for both halves of the test: an identical read must leave it
    // alone, and a reload that changes something must raise it.
    const int invalidations = contextCaches.invalidations;
    drainEvents(); // the first read's own notice lands before the spy listens
    QSignalSpy changed(&controller, &ControllerAiAssistant::changed);
    runTask(files.reloadDiskFileModels());
    drainEvents();
    // QList copies share one buffer, so the same address means that the list was not replaced by
    // an equal one. `held` also keeps the old buffer alive, so its address cannot be used again
    // for a new list.
    EXPECT_EQ(files.files().constData(), held.constData());
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(contextCaches.invalidations, invalidations);

    // The stream wrote ahead of the disk; the disk catches up with one path only.
    files.setContentOverride("lib/main.dart", "void main() { run(); }");
    // This override differs from the disk text "a" and must outlive the reload. The one for
    // lib/main.dart gets the same text on disk below, and is dropped because the disk has caught
    // up.
    files.setContentOverride("lib/a.dart", "a2");
    // No file in the list has this path. Overrides replace the text of known files only, so the
    // effective list still holds two.
    files.setContentOverride("lib/unknown.dart", "u");
    EXPECT_EQ(files.effectiveFileModels().size(), 2) << "an override adds no file";
    writeDisk("lib/main.dart", "void main() { run(); }");
    reload();
    drainEvents();
    EXPECT_FALSE(files.contentOverrides().contains("lib/main.dart"));
    EXPECT_EQ(files.contentForPath("lib/a.dart"), "a2") << "a differing override stays and wins";
    // A path with neither a file nor an override answers an empty text, not an error.
    EXPECT_EQ(files.contentForPath("lib/nothing.dart"), "");
    EXPECT_GT(contextCaches.invalidations, invalidations);
    EXPECT_GE(changed.size(), 1);

    // Without the disk as source of truth there is nothing to reload.
    workspace.sourceOfTruth = false;
    // Had this reload read the folder, the list would hold three files.
    writeDisk("lib/b.dart", "b");
    reload();
    EXPECT_EQ(files.files().size(), 2);
}

// The agent edits the folder from its own process, before the folder's revision
// moves: the reload after its turn still reads the new text, so the turn's
// finish never writes the old copy back over the agent's edit.
TEST_F(AssistantProjectFiles, TheReloadAfterAgentWritesReadsTheDiskEvenAtTheSameRevision)
{
    writeDisk("app/page.tsx", "// const road = 1;\n");
    reload();
    ASSERT_EQ(files.contentForPath("app/page.tsx"), "// const road = 1;\n");
    // Writing the folder does not move the revision by itself, which sets up the stale cache that
    // the next two reloads treat differently.
    writeDisk("app/page.tsx", "// const road = 2;\n");
    runTask(files.reloadDiskFileModels());
    EXPECT_EQ(files.contentForPath("app/page.tsx"), "// const road = 1;\n") << "the same revision reads the cache";
    runTask(files.reloadDiskFileModelsAfterAgentWrites());
    EXPECT_EQ(files.contentForPath("app/page.tsx"), "// const road = 2;\n");
}

// A reload waits for the disk read and the comparison; a local change made
// meanwhile (a save, a rename, a rejected hunk) is newer than what the read
// found, so the read is dropped and the change stands.
TEST_F(AssistantProjectFiles, ALocalChangeDuringAReloadWinsOverTheRead)
{
    writeDisk("lib/a.dart", "a");
    writeDisk("lib/b.dart", "b");
    reload();
    writeDisk("lib/a.dart", "a on disk");
    // A new revision makes the coming reload read the folder. At the old one it could answer from
    // the cache, and there would be no read for the local change to overtake.
    ++workspace.revision;

    HeldWorkerPool workers; // the read waits for a worker
    const std::shared_ptr<bool> done = startTask(files.reloadDiskFileModels());
    // Proves that the reload is still under way. If it had already ended, the edit below would
    // simply follow it and the test would pass without any overlap.
    ASSERT_FALSE(*done);
    // Only lib/b.dart is edited, yet the whole read is dropped: the new text of lib/a.dart, found
    // by the same read, arrives with the next reload instead.
    files.updateFileContentLocal("lib/b.dart", "typed", false, false);
    workers.release();
    // Releasing the pool lets the read go on off this thread, so the test keeps processing events
    // until the task reports its end.
    ASSERT_TRUE(processEventsUntil(*done));
    EXPECT_EQ(files.contentForPath("lib/b.dart"), "typed");

    // With nothing changed meanwhile, the next reload takes the disk.
    reload();
    EXPECT_EQ(files.contentForPath("lib/a.dart"), "a on disk");
}

TEST_F(AssistantProjectFiles, FileListsAreEqualOnlyWithSamePathTimeZoneFlagAndContent)
{
    const QDateTime at(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    const QList<FileModel> base{file("a.dart", "alpha", at), file("b.dart", "beta", at)};
    // Appending the last letter at run time gives "alpha" a buffer of its own. The equal case then
    // needs a comparison of characters, as the pointers differ.
    QString copied = QStringLiteral("alph");
    copied += QLatin1Char('a'); // same text in another buffer

    struct Case {
        const char* name;
        QList<FileModel> other;
        bool equal;
    };
    // Each unequal list departs from the base in one respect. toLocalTime() keeps the instant and
    // changes only the time spec, which QDateTime's own == would accept, so the spec has to be
    // compared too. "alphx" is as long as "alpha", so comparing lengths cannot settle that case.
    const QList<Case> cases{
        {"same object", base, true},
        {"equal copies", {file("a.dart", copied, at), file("b.dart", "beta", at)}, true},
        {"shorter", {file("a.dart", "alpha", at)}, false},
        {"other path", {file("a2.dart", "alpha", at), file("b.dart", "beta", at)}, false},
        {"other time", {file("a.dart", "alpha", at.addSecs(1)), file("b.dart", "beta", at)}, false},
        {"same instant, other zone flag", {file("a.dart", "alpha", at.toLocalTime()), file("b.dart", "beta", at)},
         false},
        {"same length, other text", {file("a.dart", "alphx", at), file("b.dart", "beta", at)}, false},
    };
    // The direct and the worker comparison run on the same cases, so they cannot drift apart
    // unnoticed.
    for (const Case& c : cases) {
        EXPECT_EQ(AiAssistantProjectFiles::fileModelsEqualNow(base, c.other), c.equal) << c.name;
        EXPECT_EQ(runTask(AiAssistantProjectFiles::fileModelsEqual(base, c.other)), c.equal) << c.name << " (worker)";
    }
}

TEST_F(AssistantProjectFiles, FileApplicationsRunInOrderAndAFailureDoesNotBlockTheNext)
{
    // Holds the first application in the middle of its work, the only moment at which a second one
    // could wrongly start.
    SharedFuture<bool> firstMayEnd;
    QStringList order;
    // Both coroutines use this test's locals by reference, so both must have ended before the test
    // returns; the two runTask calls below see to that.
    auto first = files.withFileApplyLock<int>([&]() -> QCoro::Task<int> {
        order << "first starts";
        auto waiting = firstMayEnd.wait();
        co_await waiting;
        order << "first fails";
        throw std::runtime_error("write failed");
    });
    auto second = files.withFileApplyLock<int>([&]() -> QCoro::Task<int> {
        order << "second runs";
        co_return 2;
    });
    drainEvents();
    EXPECT_EQ(order, QStringList{"first starts"}) << "the second waits for the first";
    firstMayEnd.settle(true);
    // The exception reaches the caller of the first application alone. The second returns its own
    // value, which shows that the lock was released on the failing path too.
    EXPECT_THROW(runTask(std::move(first)), std::runtime_error);
    EXPECT_EQ(runTask(std::move(second)), 2);
    EXPECT_EQ(order, (QStringList{"first starts", "first fails", "second runs"}));
}

TEST_F(AssistantProjectFiles, EditedFilesKeepOneEntryPerFileAndNeverALeakedSkillFile)
{
    writeDisk("lib/main.dart", "x");
    reload();
    files.recordConversationEditedFile(chat, "lib/main.dart");
    // The absolute path lies under the project folder and is cut down to the project-relative one
    // before it is recorded, as the two equal entries in notedChanges show.
    files.recordConversationEditedFile(" c ", project.path() + "/lib/main.dart");
    // A skill file is neither listed nor passed on: the edited list and notedChanges below both
    // lack it.
    files.recordConversationEditedFile(chat, ".cursor/AGENTS.md");
    EXPECT_EQ(files.editedFilePathsForChat(chat), QStringList{"lib/main.dart"});
    EXPECT_EQ(AiConversationEditedFilesStore::load(appContainer().read(localKeyValueStore), chat), QStringList{"lib/main.dart"});
    EXPECT_EQ(workspace.notedChanges, (QStringList{"p:lib/main.dart", "p:lib/main.dart"}))
        << "cloud sync hears of every edit, also of a listed path";

    // A stored list is loaded once and without leaked skill files.
    AiConversationEditedFilesStore::save(appContainer().read(localKeyValueStore), other, {" lib/b.dart", ".cursor/AGENTS.md", "lib/b.dart", ""});
    // Four stored entries become one: the leading space is trimmed, which turns the first into a
    // duplicate of the third, and the skill file and the empty path are dropped.
    EXPECT_EQ(files.editedFilePathsForChat(other), QStringList{"lib/b.dart"});
    // Changes the store behind the list already in memory. The old answer must stand, since the
    // store is read on the first request for a chat only.
    AiConversationEditedFilesStore::save(appContainer().read(localKeyValueStore), other, {"lib/c.dart"});
    EXPECT_EQ(files.editedFilePathsForChat(other), QStringList{"lib/b.dart"}) << "loaded once";

    // A busy turn's live diff card follows the edit, bound to its chat.
    QStringList cards;
    piecesOf(controller).turns().setLiveFileDiffCardHandler(
        [&](const AiTurnContext& context, const QString& path) { cards << context.chatId + ":" + path; });
    // The card is tied to a busy turn, so the turn has to be started before the edit is recorded.
    startTurn(other);
    files.recordConversationEditedFile(other, "lib/b.dart");
    EXPECT_EQ(cards, QStringList{"d:lib/b.dart"});
}

TEST_F(AssistantProjectFiles, TheFirstBaselineWinsAndABusyTurnWritesItWhenItEnds)
{
    writeDisk("lib/main.dart", "x");
    reload();
    // The message is placed in memory and, on the next line, in the store. Baselines go to the
    // memory copy first and to the stored one later, and the test compares the two.
    piecesOf(controller).chats().setMessages({message("u1", MessageRole::user, "change main")});
    put(messagesPath + "/u1", {{"content", "change main"}});

    // While the chat's turn is busy the baseline waits for the turn's end.
    startTurn(chat);
    // The recording call takes only a text and a path, without a chat, so it is made inside a
    // bound turn.
    bound(chat, [&](AiTurnContext) -> QCoro::Task<void> {
        // The first non-empty text for a path is kept. For lib/main.dart "before" stays and
        // "later" is ignored; for lib/new.dart the empty text does not count, so "made" is taken.
        files.recordTurnFileBaselineOnUserMessage("before", "lib/main.dart");
        files.recordTurnFileBaselineOnUserMessage("later", "lib/main.dart");
        files.recordTurnFileBaselineOnUserMessage("", "lib/new.dart");
        files.recordTurnFileBaselineOnUserMessage("made", "lib/new.dart");
        co_return;
    });
    const FileBaselines held = piecesOf(controller).chats().messages().first().fileBaselines;
    EXPECT_EQ(held.value("lib/main.dart"), "before");
    EXPECT_EQ(held.value("lib/new.dart"), "made") << "an empty baseline is not a baseline yet";
    EXPECT_FALSE(read(messagesPath + "/u1").contains("fileBaselines"));
    // The turn remembers which user message still has unsaved baselines. The flush below writes
    // them to that message and then clears the mark.
    EXPECT_EQ(piecesOf(controller).turns().ensureTurn(chat).pendingBaselineFlushUserMessageId(), "u1");

    bound(chat, [&](AiTurnContext context) { return files.flushPendingUserMessageFileBaselines(context); });
    EXPECT_EQ(read(messagesPath + "/u1").value("fileBaselines").toMap().value("lib/main.dart").toString(), "before");
    EXPECT_FALSE(piecesOf(controller).turns().ensureTurn(chat).pendingBaselineFlushUserMessageId().has_value());

    // An idle turn stores at once; a failed save keeps the baselines in memory.
    AiActiveTurnSession& session = piecesOf(controller).turns().ensureTurn(chat);
    // Ending the stream is not enough to make a turn idle, because a held completer keeps it busy.
    // Both are taken away so that the next baseline is stored at once.
    session.stop();
    session.takeAgentTurnCompleter();
    latency->failWrites = true;
    bound(chat, [&](AiTurnContext) -> QCoro::Task<void> {
        files.recordTurnFileBaselineOnUserMessage("a", "lib/a.dart");
        co_return;
    });
    // The recording starts the save without handing back anything to await, so the events must be
    // drained before its outcome can be checked.
    drainEvents();
    EXPECT_EQ(piecesOf(controller).chats().messages().first().fileBaselines.value("lib/a.dart"), "a");
    EXPECT_FALSE(linesStartingWith("ControllerAiAssistant._persistUserMessageFileBaselines: save failed").isEmpty());
    latency->failWrites = false;
    bound(chat, [&](AiTurnContext) -> QCoro::Task<void> {
        files.recordTurnFileBaselineOnUserMessage("b", "lib/b.dart");
        co_return;
    });
    drainEvents();
    // The second save writes the whole set from memory, not just the new path, which is how the
    // baseline whose save failed reaches the store.
    const QVariantMap stored = read(messagesPath + "/u1").value("fileBaselines").toMap();
    EXPECT_EQ(stored.value("lib/a.dart").toString(), "a") << "the next save writes what was kept";
    EXPECT_EQ(stored.value("lib/b.dart").toString(), "b");
}

TEST_F(AssistantProjectFiles, LocalChangesUpsertRenameDeleteAndRestoreTheCopy)
{
    writeDisk("lib/main.dart", "main");
    reload();
    // The id is kept as a copy, since a pointer from findFileByPath may not survive the edits that
    // follow.
    const QString mainId = files.findFileByPath("lib/main.dart")->uid;

    files.updateFileContentLocal("lib/main.dart", "saved", false, false);
    EXPECT_EQ(files.contentForPath("lib/main.dart"), "saved");
    EXPECT_EQ(files.findFileByPath("lib/main.dart")->uid, mainId) << "an update keeps the id";
    files.updateFileContentLocal("", "ignored");
    runTask(files.registerNewFileLocal("docs/readme.md", "hi"));
    const FileModel* created = files.findFileByPath("docs/readme.md");
    ASSERT_NE(created, nullptr);
    // The id of a new file is its path with the slash turned into two underscores.
    EXPECT_EQ(created->uid, "docs__readme.md");
    EXPECT_EQ(created->language, "markdown");

    runTask(files.renameFileLocal("docs/readme.md", "docs/readme.yml"));
    EXPECT_EQ(files.findFileByPath("docs/readme.yml")->language, "yaml");
    // A rename changes the path and works out the language again, but keeps the id. It therefore
    // still spells the old name, docs__readme.md, while the file is docs/readme.yml.
    EXPECT_EQ(files.findFileByPath("docs/readme.yml")->uid, "docs__readme.md");
    EXPECT_EQ(files.contentForPath("docs/readme.yml"), "hi");
    const qsizetype count = files.files().size();
    // The source path is unknown, so nothing is renamed and no file appears under the target. The
    // next call renames a path to itself and must not add or drop an entry either.
    runTask(files.renameFileLocal("lib/none.dart", "lib/other.dart"));
    runTask(files.renameFileLocal("lib/main.dart", "lib/main.dart"));
    EXPECT_EQ(files.files().size(), count) << "renaming an unknown path adds nothing";

    const QList<FileModel> before = files.files();
    // The text comes first and the path second, the reverse of updateFileContentLocal. Both are
    // strings, so the compiler would not notice a swap.
    files.restoreInMemoryFileToBaseline("main", "lib/main.dart");
    EXPECT_NE(files.files().constData(), before.constData()) << "a restore builds a new list";
    EXPECT_EQ(files.contentForPath("lib/main.dart"), "main");
    // Restoring a path that has no file must not create one.
    files.restoreInMemoryFileToBaseline("x", "lib/none.dart");
    EXPECT_EQ(files.findFileByPath("lib/none.dart"), nullptr);

    runTask(files.deleteFileLocal("docs/readme.yml"));
    EXPECT_FALSE(files.pathExistsForAiEdit("docs/readme.yml"));

    // The bound turn's applied paths count as session content.
    AiActiveTurnSession::Testing(startTurn(chat)).streamAppliedFilePaths().insert("lib/generated.dart");
    // The same question is asked twice, first inside the bound turn and then outside it. The path
    // is known only to that turn's session, so the second answer is false.
    bound(chat, [&](AiTurnContext) -> QCoro::Task<void> {
        EXPECT_TRUE(files.hasSessionContentForPath("lib/generated.dart"));
        co_return;
    });
    EXPECT_FALSE(files.hasSessionContentForPath("lib/generated.dart"));
}

TEST(AssistantFileLanguages, ComeFromTheTextAfterTheLastDot)
{
    // "YML" shows that the case of the extension does not matter. "Makefile" has no dot, so the
    // whole name counts, in lower case. "htm", "mjs" and "kt" need a mapping, while "dart" and
    // "toml" come back as they are.
    const QList<std::pair<QString, QString>> cases{{"a.dart", "dart"},     {"b.YML", "yaml"},  {"c.htm", "html"},
                                                   {"d.mjs", "javascript"}, {"e.kt", "kotlin"}, {"f.toml", "toml"},
                                                   {"Makefile", "makefile"}};
    for (const auto& [path, language] : cases)
        EXPECT_EQ(AiAssistantProjectFiles::languageFromPath(path), language) << path.toStdString();
}
