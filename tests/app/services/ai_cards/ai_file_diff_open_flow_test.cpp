/*
 * Drives the flow that opens a file-diff card and checks whether it ends in a diff review, a plain
 * editor tab or nothing. A fake world logs the calls it receives as strings, and the flow tests
 * compare that log, often in full and in order. Files go into a temporary folder, while baselines
 * and assistant texts are planted in the world before the open runs. The later tests call the
 * static diff helper directly for previews, path recovery, review pairs and the choice of
 * baseline.
 */
#include "services/ai/tools/ai_cursor_file_diff_helper.h"
#include "services/ai/tools/ai_file_diff_open_flow.h"
#include "support/ai_file_diff_fakes.h"
#include "support/coro_test.h"
#include "support/qt_printers.h"
#include "support/temp_tree.h"

#include <QTemporaryDir>

#include <utility>

#include <gtest/gtest.h>

namespace {

// An added line has no old-side number, so the third field is empty and the fourth holds its line
// in the new text. A removed line fills them the other way round.
AiDiffLine added(const QString& text, int line)
{
    return {AiDiffLineType::add, text, std::nullopt, line};
}

// GoogleTest builds a new object for each test, so the folder and the call log start out empty
// every time.
struct OpenFlowTest : ::testing::Test {
    QTemporaryDir dir;
    FakeAiFileDiffWorld world;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // invalid folder.
        ASSERT_TRUE(dir.isValid());
        world.folder = dir.path();
    }
    void write(const QString& relative, const QByteArray& text) { writeTreeFile(dir.filePath(relative), text); }
    // Serves openEditedFile, whose calls are checked straight after it returns, without the task
    // runner that a card needs.
    AiFileDiffOpenFlow flow() { return AiFileDiffOpenFlow(world.neighbours()); }
    // The flow reads and diffs on a worker: runs it to its end.
    void openCard(const AiFileDiffActivity& card) { runTask(AiFileDiffOpenFlow::openCard(world.neighbours(), card)); }
};

// Sets only path and counts. Texts, preview lines and the new-file flag keep their defaults, so
// each test shows which of them its outcome depends on.
AiFileDiffActivity fileCard(const QString& path, int additions, int deletions)
{
    AiFileDiffActivity out;
    out.path = path;
    out.additions = additions;
    out.deletions = deletions;
    return out;
}

} // namespace

TEST_F(OpenFlowTest, ADeletedFileOpensAReviewOfTheAgentTextAgainstEmpty)
{
    AiFileDiffActivity gone = fileCard(QStringLiteral("lib/gone.dart"), 2, 0);
    gone.newContent = QStringLiteral("a\nb\n");
    gone.isNewFile = true;
    openCard(gone);
    // The order matters as much as the calls: the old review state is cleared before the seed,
    // baseline and display pair are set, and the review opens last. Clearing later would wipe what
    // was just prepared.
    EXPECT_EQ(world.calls,
              (QStringList{QStringLiteral("reveal lib/gone.dart"), QStringLiteral("clearDiffReview lib/gone.dart"),
                           QStringLiteral("clearAiDiffReviewDisplayPair lib/gone.dart"),
                           QStringLiteral("clearOpenFileContentSeed lib/gone.dart"),
                           QStringLiteral("seedOpenFileContent lib/gone.dart [a\nb\n]"),
                           QStringLiteral("setAiDiffBaseline lib/gone.dart []"),
                           QStringLiteral("setAiDiffReviewDisplayPair lib/gone.dart 2 [a\nb\n] []"),
                           QStringLiteral("openDiffReview lib/gone.dart")}));

    // With no text known anywhere, a plain tab.
    world.calls.clear();
    openCard(fileCard(QStringLiteral("lib/unknown.dart"), 1, 0));
    EXPECT_EQ(world.calls.last(), QStringLiteral("openFileInEditor lib/unknown.dart"));
    EXPECT_TRUE(world.callsNamed(QStringLiteral("openDiffReview")).isEmpty());
}

TEST_F(OpenFlowTest, ARenamedFileIsFoundByItsPathEndAndOpensInATab)
{
    // The card names lib/moved.dart but the disk holds app/lib/moved.dart. The single file whose
    // path ends in the card's path is taken, and the tab opens under the path found.
    write(QStringLiteral("app/lib/moved.dart"), "x\n");
    openCard(fileCard(QStringLiteral("lib/moved.dart"), 1, 0));
    EXPECT_EQ(world.calls.last(), QStringLiteral("openFileInEditor app/lib/moved.dart"));
}

TEST_F(OpenFlowTest, AnEqualPairDismissesThePendingChange)
{
    write(QStringLiteral("lib/same.dart"), "one\ntwo\n");
    // Baseline and disk hold the same two lines, so nothing is left to review: the pending change
    // is dismissed and the file opens in a tab.
    world.baselines.insert(QStringLiteral("lib/same.dart"), QStringLiteral("one\ntwo\n"));
    AiFileDiffActivity same = fileCard(QStringLiteral("lib/same.dart"), 0, 0);
    same.diffString = QStringLiteral("@@");
    openCard(same);
    EXPECT_EQ(world.callsNamed(QStringLiteral("dismissAiDiff")), QStringList{QStringLiteral("dismissAiDiff lib/same.dart")});
    EXPECT_EQ(world.calls.last(), QStringLiteral("openFileInEditor lib/same.dart"));
    EXPECT_TRUE(world.callsNamed(QStringLiteral("openDiffReview")).isEmpty());
}

TEST_F(OpenFlowTest, APendingChangeOpensAReviewAgainstItsBaseline)
{
    write(QStringLiteral("lib/main.dart"), "one\nTWO\n");
    world.baselines.insert(QStringLiteral("lib/main.dart"), QStringLiteral("one\ntwo\n"));
    AiFileDiffActivity changed = fileCard(QStringLiteral("lib/main.dart"), 1, 1);
    changed.previewLines = {{AiDiffLineType::remove, QStringLiteral("two"), 2, std::nullopt}, added(QStringLiteral("TWO"), 2)};
    changed.oldContent = QStringLiteral("one\ntwo\n");
    changed.newContent = QStringLiteral("one\nTWO\n");
    openCard(changed);
    // The pair is logged with the new text first and the baseline second; swapped, the review
    // would show the edit backwards.
    EXPECT_TRUE(world.calls.contains(QStringLiteral("setAiDiffReviewDisplayPair lib/main.dart 2 [one\nTWO\n] [one\ntwo\n]")));
    EXPECT_EQ(world.calls.last(), QStringLiteral("openDiffReview lib/main.dart"));
}

TEST_F(OpenFlowTest, ACardWithoutTheEarlierTextReviewsAgainstTheChatsBaselineNotAsANewFile)
{
    // The tool's counts and preview, no earlier text: the finished turn's
    // stored baseline says the file was there.
    write(QStringLiteral("app/page.tsx"), "// kept\nexport default 1;\n");
    world.storedBaselines.insert(QStringLiteral("app/page.tsx"), QStringLiteral("export default 1;\n"));
    world.pendingSavePaths << QStringLiteral("app/page.tsx");
    // Earlier text can be missing in two ways, as no value and as an empty string. Both must lead
    // to the stored baseline.
    for (const std::optional<QString>& earlier : {std::optional<QString>(), std::optional<QString>(QString())}) {
        world.calls.clear();
        // Clearing the baselines gives the second round the same start as the first, so it has to
        // find the stored text for itself.
        world.baselines.clear();
        AiFileDiffActivity edited = fileCard(QStringLiteral("app/page.tsx"), 1, 0);
        edited.previewLines = {added(QStringLiteral("// kept"), 1)};
        // The flag contradicts the stored baseline on purpose: the expected calls show that the
        // stored text wins over it.
        edited.isNewFile = true;
        edited.oldContent = earlier;
        openCard(edited);
        EXPECT_TRUE(world.calls.contains(QStringLiteral("setAiDiffBaseline app/page.tsx [export default 1;\n]")))
            << (earlier ? "empty" : "none") << " earlier text: " << world.calls.join(u'\n').toStdString();
        EXPECT_EQ(world.calls.last(), QStringLiteral("openDiffReview app/page.tsx"));
    }
}

TEST_F(OpenFlowTest, NoPendingDiffOpensAPlainTabAndClearsOldReviewState)
{
    write(QStringLiteral("lib/main.dart"), "one\n");
    // Counts of 3 and 1 alone do not make a review, as the card has no text or preview and the
    // world has no baseline.
    openCard(fileCard(QStringLiteral("lib/main.dart"), 3, 1));
    // The three clear calls run even for a plain tab, so that a former review of this path does
    // not stay attached to it.
    EXPECT_EQ(world.calls, (QStringList{QStringLiteral("reveal lib/main.dart"), QStringLiteral("clearDiffReview lib/main.dart"),
                                        QStringLiteral("clearAiDiffReviewDisplayPair lib/main.dart"),
                                        QStringLiteral("clearOpenFileContentSeed lib/main.dart"),
                                        QStringLiteral("openFileInEditor lib/main.dart")}));
}

TEST_F(OpenFlowTest, PathsLeavingTheProjectAreRefused)
{
    // The world knows a text for the outside path and the card carries content as well, so nothing
    // but the path itself can cause the refusal.
    world.assistantTexts.insert(QStringLiteral("../outside.txt"), QStringLiteral("secret"));
    AiFileDiffActivity escape = fileCard(QStringLiteral("../outside.txt"), 1, 0);
    escape.newContent = QStringLiteral("secret");
    escape.isNewFile = true;
    // One path climbs out of the folder and the other is absolute. Both are tried through the card
    // and through the edited-file entry.
    for (const QString& path : {QStringLiteral("../outside.txt"), QStringLiteral("/etc/passwd")}) {
        escape.path = path;
        openCard(escape);
        flow().openEditedFile(path);
    }
    // Even the reveal call, which otherwise comes first, must not be logged.
    EXPECT_TRUE(world.calls.isEmpty()) << world.calls.join(u'\n').toStdString();
}

TEST_F(OpenFlowTest, ACardClosedWhileItsFileIsReadOpensNothing)
{
    write(QStringLiteral("lib/main.dart"), "a\nB\n");
    // The hook deletes this object in the middle of the open. std::exchange leaves a null pointer
    // behind, so a repeated hook call would delete nothing.
    auto* owner = new QObject;
    // The card goes once the open has started, before the worker's answer.
    world.whileResolving = [&owner] { delete std::exchange(owner, nullptr); };
    // The owner ties the open to the life of its card: the file exists and can be read, yet once
    // the owner is gone not even a reveal is logged.
    runTask(AiFileDiffOpenFlow::openCard(world.neighbours(), fileCard(QStringLiteral("lib/main.dart"), 1, 1), owner));
    EXPECT_TRUE(world.calls.isEmpty()) << world.calls.join(u'\n').toStdString();
}

TEST_F(OpenFlowTest, AnEditedFileGoneFromDiskOpensTheAssistantTextAsAReview)
{
    world.assistantTexts.insert(QStringLiteral("lib/new.dart"), QStringLiteral("a\nb\nc"));
    flow().openEditedFile(QStringLiteral("lib/new.dart"));
    // The file is not on disk, so the assistant's text becomes the new side and the old side is
    // empty.
    EXPECT_TRUE(world.calls.contains(QStringLiteral("setAiDiffReviewDisplayPair lib/new.dart 3 [a\nb\nc] []")));
    EXPECT_EQ(world.calls.last(), QStringLiteral("openDiffReview lib/new.dart"));

    world.calls.clear();
    write(QStringLiteral("lib/here.dart"), "x");
    flow().openEditedFile(QStringLiteral("lib/here.dart"));
    // For a file on disk this entry logs just reveal and open, without the clear calls that a card
    // brings.
    EXPECT_EQ(world.calls, (QStringList{QStringLiteral("reveal lib/here.dart"), QStringLiteral("openFileInEditor lib/here.dart")}));
}

TEST(AiCursorFileDiffWorkspace, CollapsedPreviewKeepsEightLinesAndCountsTheRest)
{
    QList<AiDiffLine> lines;
    for (int n = 1; n <= 20; ++n)
        lines.append(added(QStringLiteral("l%1").arg(n), n));
    EXPECT_EQ(AiCursorFileDiffHelper::collapsedPreviewLines(lines).size(), 8);
    EXPECT_EQ(AiCursorFileDiffHelper::collapsedHiddenLineCount(lines, 0), 12);
    EXPECT_EQ(AiCursorFileDiffHelper::collapsedHiddenLineCount(lines, 5), 17);
    EXPECT_EQ(AiCursorFileDiffHelper::collapsedHiddenLineCount(lines.first(8), -3), 0);
    EXPECT_EQ(AiCursorFileDiffHelper::collapsedPreviewLines(lines.first(8)).size(), 8);
}

TEST(AiCursorFileDiffWorkspace, PathRecoveryNeedsOneMatchOutsideHiddenAndBuildFolders)
{
    QTemporaryDir dir;
    writeTreeFile(dir.filePath(QStringLiteral("app/src/a.ts")));
    writeTreeFile(dir.filePath(QStringLiteral("node_modules/x/src/a.ts")));
    writeTreeFile(dir.filePath(QStringLiteral(".cache/src/a.ts")));
    writeTreeFile(dir.filePath(QStringLiteral("one/b.ts")));
    writeTreeFile(dir.filePath(QStringLiteral("two/b.ts")));
    // The leading slash is ignored and the rest is matched against path ends. The copies under
    // node_modules and .cache do not count, which leaves one match.
    EXPECT_EQ(AiCursorFileDiffHelper::recoverRelativePathFromDisk(QStringLiteral("/src/a.ts"), dir.path()),
              QStringLiteral("app/src/a.ts"));
    // Two files end in b.ts, so the answer is ambiguous and none is given, the same as for no
    // match or a missing folder.
    EXPECT_EQ(AiCursorFileDiffHelper::recoverRelativePathFromDisk(QStringLiteral("b.ts"), dir.path()), std::nullopt);
    EXPECT_EQ(AiCursorFileDiffHelper::recoverRelativePathFromDisk(QStringLiteral("c.ts"), dir.path()), std::nullopt);
    EXPECT_EQ(AiCursorFileDiffHelper::recoverRelativePathFromDisk(QStringLiteral("a.ts"), dir.filePath("none")),
              std::nullopt);
}

TEST(AiCursorFileDiffWorkspace, EnrichingADumpDiffsTheDiskFileAgainstAKnownBaseline)
{
    QTemporaryDir dir;
    writeTreeFile(dir.filePath(QStringLiteral("lib/a.dart")), "one\nTWO\nthree\n");
    AiFileDiffActivity dump = fileCard(QStringLiteral("lib/a.dart"), 3, 0);
    dump.previewLines = {added(QStringLiteral("one"), 1), added(QStringLiteral("TWO"), 2), added(QStringLiteral("three"), 3)};
    // Three additions and no deletions that cover the whole file are the mark of a dump, the
    // condition on which the enrichment below depends.
    ASSERT_TRUE(AiCursorFileDiffHelper::looksLikeMissingBaselineDump(dump));
    const AiFileTextMap baselines{{QStringLiteral("lib/a.dart"), QStringLiteral("one\ntwo\nthree\n")}};
    const AiFileDiffActivity out = AiCursorFileDiffHelper::enrichFromWorkspace(dump, true, baselines, dir.path());
    EXPECT_EQ(out.additions, 1);
    EXPECT_EQ(out.deletions, 1);
    EXPECT_EQ(out.newContent, QStringLiteral("one\nTWO\nthree\n"));
    // Without a baseline and not a new file there is nothing honest to show.
    EXPECT_EQ(AiCursorFileDiffHelper::enrichFromWorkspace(dump, true, {}, dir.path()).additions, 3);
}

TEST(AiCursorFileDiffWorkspace, AnInflatedReviewPairTakesTheBaselineThatMatchesTheCounts)
{
    QString before;
    for (int n = 0; n < 40; ++n)
        before += QStringLiteral("line %1\n").arg(n);
    QString after = before;
    after.replace(QStringLiteral("line 7\n"), QStringLiteral("line seven\n"));
    AiFileDiffActivity changed = fileCard(QStringLiteral("a.txt"), 1, 1);
    const AiFileTextMap baselines{{QStringLiteral("a.txt"), before}};
    // The empty old text would make this a change of 40 added lines, while the card reports 1 and
    // 1. The known baseline differs in one line only, which fits the counts, so it takes the place
    // of the empty side.
    const auto [newText, oldText] = AiCursorFileDiffHelper::repairInflatedReviewPair(
        changed, baselines, std::nullopt, after, QString(), QStringLiteral("a.txt"), std::nullopt);
    EXPECT_EQ(newText, after);
    EXPECT_EQ(oldText, before);
    // A pair within the counts stays.
    const auto kept = AiCursorFileDiffHelper::repairInflatedReviewPair(changed, {}, std::nullopt, after, before,
                                                                       QStringLiteral("a.txt"), std::nullopt);
    EXPECT_EQ(kept.second, before);
}

TEST(AiCursorFileDiffHelperBaselines, WholeFilePaintAndTheMostSurgicalBaseline)
{
    QString twenty;
    for (int i = 0; i < 20; ++i)
        twenty += QStringLiteral("l%1\n").arg(i);
    // With n = 20, n - 2 is 18 and three quarters is 15. A usable baseline counts as painted at 18
    // but not at 17. An unusable one already does at 17, which is above both 16 and 15, but not at
    // 14.
    struct Case {
        const char* name;
        std::optional<QString> baseline;
        int changed;
        bool paint;
    } cases[] = {
        {"no changed lines", QString(), 0, false},
        {"an unusable baseline, n - 2 lines", QString(), 18, true},
        {"an unusable baseline, above 16 and three quarters", std::nullopt, 17, true},
        {"an unusable baseline, 14 lines", std::nullopt, 14, false},
        {"a usable baseline, n - 2 lines", QStringLiteral("x\n"), 18, true},
        {"a usable baseline, under n - 2", QStringLiteral("x\n"), 17, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AiCursorFileDiffHelper::looksLikeWholeFileBaselinePaint(twenty, c.baseline, c.changed), c.paint);
    }
    // A blank text is never a painted file, whatever the count of changed lines.
    EXPECT_FALSE(AiCursorFileDiffHelper::looksLikeWholeFileBaselinePaint(QStringLiteral("  \n"), std::nullopt, 5));

    const QString current = QStringLiteral("a\nb\nc\nd\n");
    const std::optional<QString> five = QStringLiteral("v\nw\nx\n");     // 7 changed lines
    const std::optional<QString> three = QStringLiteral("a\nX\nc\nY\n"); // 4
    const std::optional<QString> tie = QStringLiteral("Z\nb\nW\nd\n");   // 4
    // Two candidates tie at 4 changed lines, and the one earlier in the list is kept.
    EXPECT_EQ(AiCursorFileDiffHelper::preferSurgicalBaseline({five, three, tie}, current), three);
    // A candidate equal to the current text shows no change, so it is no baseline; the missing one
    // and the lone control character are passed over too.
    EXPECT_EQ(AiCursorFileDiffHelper::preferSurgicalBaseline({current, std::nullopt, QStringLiteral("\u0001")}, current),
              std::nullopt);
    // The limit of 3 is below both 7 and 4, so no candidate qualifies.
    EXPECT_EQ(AiCursorFileDiffHelper::preferSurgicalBaseline({five, three}, current, 3), std::nullopt);
}
