// Completing file-change cards from the project folder and choosing the text
// pair a review opens with, over small project folders on disk.

#include "services/ai/tools/ai_cursor_file_diff_helper.h"

#include "support/coro_test.h"
#include "support/qt_printers.h"
#include "support/temp_tree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A removed line carries just an old line number and an added line just a new one, so callers pass
// nullopt for the other side.
AiDiffLine line(AiDiffLineType type, const QString& text, std::optional<int> oldLine, std::optional<int> newLine)
{
    return {type, text, oldLine, newLine};
}

// Fills in the path and the two counts and leaves the rest at its defaults, so a test sets by hand
// each further field that its outcome depends on.
AiFileDiffActivity card(const QString& path, int additions, int deletions)
{
    AiFileDiffActivity out;
    out.path = path;
    out.additions = additions;
    out.deletions = deletions;
    return out;
}

QString numbered(int count, const QString& stem = QStringLiteral("line"))
{
    QString text;
    for (int n = 1; n <= count; ++n)
        text += stem + QStringLiteral(" %1\n").arg(n);
    return text;
}

// No git in these folders.
const AiCursorFileDiffHelper::HeadText noHead = [](const QString&, const QString&) { return QString(); };

// Each test gets its own empty project folder, removed again with the fixture. enrich() always
// passes a HEAD lookup that answers with an empty text, so an old text can come just from the card
// itself or from the baselines handed in.
struct Enrichment : ::testing::Test {
    QTemporaryDir dir;
    void write(const QString& relative, const QByteArray& text) { writeTreeFile(dir.filePath(relative), text); }
    AiFileDiffActivity enrich(const AiFileDiffActivity& in, bool force = true, const AiFileTextMap& baselines = {})
    {
        return AiCursorFileDiffHelper::enrichFromWorkspace(in, force, baselines, dir.path(), std::nullopt, noHead);
    }
};

TEST_F(Enrichment, ACompleteCardReadsNoFile)
{
    // The file differs from the card on purpose of the check below: had its text been read into
    // the card, the equality would fail even though the counts might still look plausible.
    write(QStringLiteral("lib/a.dart"), "something else entirely\n");
    AiFileDiffActivity complete = card(QStringLiteral("lib/a.dart"), 1, 1);
    complete.previewLines = {line(AiDiffLineType::remove, QStringLiteral("old"), 1, std::nullopt),
                             line(AiDiffLineType::add, QStringLiteral("new"), std::nullopt, 1)};
    // Holds although force is on, so forcing does not reopen a card that already has counts and
    // matching preview lines.
    EXPECT_EQ(enrich(complete), complete);
    // Without a folder, or with a path that resolves to nothing, the card stays.
    AiFileDiffActivity bare = card(QStringLiteral("lib/a.dart"), 0, 0);
    EXPECT_EQ(AiCursorFileDiffHelper::enrichFromWorkspace(bare, true, {}, std::nullopt), bare);
}

TEST_F(Enrichment, AFileThatCannotBeFoundFallsBackToTheCardsOwnText)
{
    // Two files end in the searched name: the search gives none. (Not Dart
    // files: a bare Dart name is first looked for under lib/.)
    write(QStringLiteral("src/a/x.txt"), "a\n");
    write(QStringLiteral("docs/x.txt"), "b\n");
    // Both copies sit in skipped folders. If just one of the two folders were searched, its copy
    // would be the single match and would be returned, so the null result covers each of them.
    write(QStringLiteral("node_modules/y/only.dart"), "c\n");
    write(QStringLiteral(".hidden/only.dart"), "c\n");
    EXPECT_EQ(AiCursorFileDiffHelper::recoverRelativePathFromDisk(QStringLiteral("x.txt"), dir.path()), std::nullopt);
    EXPECT_EQ(AiCursorFileDiffHelper::recoverRelativePathFromDisk(QStringLiteral("only.dart"), dir.path()),
              std::nullopt);

    // The name x.txt is ambiguous on disk, so the card's own text is all there is to work from.
    // "one\ntwo" has no final newline and still counts as two lines, giving 2 additions and 2
    // preview lines against an empty old text.
    AiFileDiffActivity written = card(QStringLiteral("x.txt"), 0, 0);
    written.newContent = QStringLiteral("one\ntwo");
    for (const bool force : {true, false}) {
        SCOPED_TRACE(force);
        const AiFileDiffActivity out = enrich(written, force);
        EXPECT_TRUE(out.isNewFile);
        EXPECT_EQ(out.additions, 2);
        EXPECT_EQ(out.deletions, 0);
        EXPECT_EQ(out.previewLines.size(), 2);
        EXPECT_EQ(out.oldContent, QString());
    }
}

TEST_F(Enrichment, APathLeavingTheProjectReadsNothingOutsideIt)
{
    QTemporaryDir outside;
    writeTreeFile(outside.filePath(QStringLiteral("secret.dart")), "secret\n");
    // Both temporary folders are created side by side in the system's temporary folder, so one
    // step up and down into the other folder's name really reaches the file. The path would read
    // it if it were simply joined to the root.
    const QString climbing = QStringLiteral("../") + QDir(outside.path()).dirName() + QStringLiteral("/secret.dart");
    // The same file is tried by a relative climb and by its absolute path, since the two take
    // different forms before they are resolved.
    for (const QString& path : {climbing, outside.filePath(QStringLiteral("secret.dart"))}) {
        SCOPED_TRACE(path.toStdString());
        const AiFileDiffActivity out = enrich(card(path, 0, 0));
        EXPECT_NE(out.newContent, QStringLiteral("secret\n"));
        EXPECT_TRUE(out.previewLines.isEmpty());
    }
}

TEST_F(Enrichment, TheDiskSearchFollowsNoLinkAndStopsAtItsEntryLimit)
{
    QTemporaryDir outside;
    writeTreeFile(outside.filePath(QStringLiteral("secret.dart")), "s\n");
    // The link makes the outside file reachable below the project root, and it would be the only
    // match for its name. A search that entered linked folders would therefore return it.
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath(QStringLiteral("linked"))));
    EXPECT_EQ(AiCursorFileDiffHelper::recoverRelativePathFromDisk(QStringLiteral("secret.dart"), dir.path()),
              std::nullopt);

    write(QStringLiteral("a/wanted.dart"), "w\n");
    // Shows first that the file is found while the tree is small, so the null result at the end
    // can come from nothing but the added entries.
    EXPECT_EQ(AiCursorFileDiffHelper::recoverRelativePathFromDisk(QStringLiteral("wanted.dart"), dir.path()),
              QStringLiteral("a/wanted.dart"));
    // Opening a file for writing does not create its parent folder, so b has to exist before the
    // loop.
    QDir().mkpath(dir.filePath(QStringLiteral("b")));
    // The loop alone creates as many entries as the limit allows, and the folders, the link and
    // wanted.dart come on top. Past the limit the search answers with nothing, even though exactly
    // one file matches.
    for (int n = 0; n < AiCursorFileDiffHelper::diskSearchEntryLimit; ++n)
        QFile(dir.filePath(QStringLiteral("b/f%1.txt").arg(n))).open(QIODevice::WriteOnly);
    EXPECT_EQ(AiCursorFileDiffHelper::recoverRelativePathFromDisk(QStringLiteral("wanted.dart"), dir.path()),
              std::nullopt);
}

TEST_F(Enrichment, AnEditWithoutAnyBaselineKeepsItsOwnPreview)
{
    write(QStringLiteral("lib/a.dart"), "x\ny\nz\n");
    // Deletions and no preview: the card is completed, but with nothing to
    // diff against (no baseline, no diff text to apply backwards) it
    // keeps its own counts and empty preview instead of painting the whole
    // file as added.
    const AiFileDiffActivity edit = card(QStringLiteral("lib/a.dart"), 0, 2);
    const AiFileDiffActivity out = enrich(edit);
    EXPECT_EQ(out.newContent, QStringLiteral("x\ny\nz\n"));
    EXPECT_FALSE(out.isNewFile);
    EXPECT_TRUE(out.previewLines.isEmpty());
    EXPECT_EQ(out.additions, 0);
    EXPECT_EQ(out.deletions, 2);

    // A card marked new whose 10 additions nearly cover the 11-line file is
    // previewed as a new file.
    write(QStringLiteral("lib/n.dart"), numbered(11).toUtf8());
    // The file has 11 lines and the card says 10. The preview is built from the file, but the
    // count checked below stays at the card's 10 and is not replaced by 11.
    AiFileDiffActivity fresh = card(QStringLiteral("lib/n.dart"), 10, 0);
    fresh.isNewFile = true;
    const AiFileDiffActivity previewed = enrich(fresh);
    EXPECT_TRUE(previewed.isNewFile);
    EXPECT_FALSE(previewed.previewLines.isEmpty());
    EXPECT_EQ(previewed.additions, 10);
}

TEST_F(Enrichment, AWholeFileBaselineGivesWayToTheSurgicalOne)
{
    const QString current = numbered(40);
    write(QStringLiteral("lib/a.dart"), current.toUtf8());
    QString surgical = current;
    surgical.replace(QStringLiteral("line 7\n"), QStringLiteral("line seven\n"));
    AiFileDiffActivity painted = card(QStringLiteral("lib/a.dart"), 0, 0);
    // This old text shares no line with the file, so diffing against it would give 40 additions
    // and 40 deletions.
    painted.oldContent = numbered(40, QStringLiteral("other"));
    // The baseline map is keyed by the project-relative path. Its entry replaces the card's own
    // old text, so the card ends with 1 and 1 instead of 40 and 40.
    const AiFileDiffActivity out =
        enrich(painted, true, {{QStringLiteral("lib/a.dart"), surgical}});
    EXPECT_EQ(out.additions, 1);
    EXPECT_EQ(out.deletions, 1);
    EXPECT_EQ(out.oldContent, surgical);
}

TEST_F(Enrichment, TheWorkRunsOffTheUiThread)
{
    write(QStringLiteral("lib/a.dart"), "a\nb\n");
    QThread* ranOn = nullptr;
    // The card has no old text and the baseline map is empty, so the lookup is reached. It returns
    // "a\n" against "a\nb\n" on disk, hence the single addition. The captured pointer is read only
    // after runTask has handed back the result.
    const AiCursorFileDiffHelper::HeadText head = [&ranOn](const QString&, const QString&) {
        ranOn = QThread::currentThread();
        return QStringLiteral("a\n");
    };
    const AiFileDiffActivity out = runTask(AiCursorFileDiffHelper::enrichFromWorkspaceAsync(
        card(QStringLiteral("lib/a.dart"), 0, 0), true, {}, dir.path(), std::nullopt, head));
    EXPECT_EQ(out.additions, 1);
    // Needed before the next check: if the lookup had never run, the null pointer would also
    // differ from the UI thread and the test would pass for nothing.
    ASSERT_NE(ranOn, nullptr);
    EXPECT_NE(ranOn, QCoreApplication::instance()->thread());
}

TEST(FileDiffBaselines, WholeFilePaintThresholds)
{
    const QString forty = numbered(40);
    const QString fourteen = numbered(14);
    // The text is held by reference, so forty and fourteen must outlive the table. The last two
    // rows differ in share (39 of 40 is 97.5%, 12 of 14 about 86%) and also in file length.
    struct Case {
        const char* name;
        const QString& text;
        std::optional<QString> baseline;
        int changed;
        bool paint;
    } cases[] = {
        {"every line of 40, no usable baseline", forty, std::nullopt, 40, true},
        {"39 of 40 with a usable baseline", forty, QStringLiteral("b\n"), 39, true},
        {"12 of 14 with a usable baseline", fourteen, QStringLiteral("b\n"), 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AiCursorFileDiffHelper::looksLikeWholeFileBaselinePaint(c.text, c.baseline, c.changed), c.paint);
    }
    // 5, 3 and 3 changed lines: the first 3 wins; a scale of 2 admits none.
    const QString current = QStringLiteral("a\nb\nc\nd\ne\n");
    // A replaced line counts twice, once removed and once added. Here b and c are replaced and f
    // is extra: 2 + 2 + 1 = 5. The other two replace one line and add f: 2 + 1 = 3.
    const std::optional<QString> five = QStringLiteral("a\nB\nC\nd\ne\nf\n");
    const std::optional<QString> three = QStringLiteral("a\nb\nC\nd\ne\nf\n");
    const std::optional<QString> threeToo = QStringLiteral("a\nb\nc\nD\ne\nf\n");
    ASSERT_EQ(AiCursorFileDiffHelper::changedLineCount(current, *five), 5);
    ASSERT_EQ(AiCursorFileDiffHelper::changedLineCount(current, *three), 3);
    EXPECT_EQ(AiCursorFileDiffHelper::preferSurgicalBaseline({five, three, threeToo}, current), three);
    EXPECT_EQ(AiCursorFileDiffHelper::preferSurgicalBaseline({five, three, threeToo}, current, 2), std::nullopt);
}

TEST(FileDiffReviewPair, PreviewLinesPutTheRemovedTextBack)
{
    // Both lines sit at position 3, so the added "b" is found there and swapped for "a". The text
    // keeps its missing final newline.
    const QList<AiDiffLine> replaced{line(AiDiffLineType::remove, QStringLiteral("a"), 3, std::nullopt),
                                     line(AiDiffLineType::add, QStringLiteral("b"), std::nullopt, 3)};
    EXPECT_EQ(AiCursorFileDiffHelper::revertUsingPreviewLines(QStringLiteral("x\ny\nb"), replaced),
              QStringLiteral("x\ny\na"));
    // A removal without an added line beside it is not reinserted; the answer is null, which
    // callers can tell apart from an old text that is empty.
    EXPECT_EQ(AiCursorFileDiffHelper::revertUsingPreviewLines(
                  QStringLiteral("x\ny\nb"), {line(AiDiffLineType::remove, QStringLiteral("a"), 3, std::nullopt)}),
              std::nullopt);
    EXPECT_EQ(AiCursorFileDiffHelper::revertUsingPreviewLines(QStringLiteral("x"), {}), std::nullopt);
}

TEST(FileDiffReviewPair, TheOldTextIsTheOneWhoseChangesFitTheCardsCounts)
{
    const QString current = numbered(80);
    QString fitting = current;
    // Going from this old text to the current one removes three lines (five, nine, extra) and adds
    // two, 5 changes in all. The card's total is 3 + 1 = 4, so the window runs from 2 to 12 and 5
    // fits, although the split differs from the card's. The unrelated text would give 160.
    fitting.replace(QStringLiteral("line 5\n"), QStringLiteral("line five\n"));
    fitting.replace(QStringLiteral("line 9\n"), QStringLiteral("line nine\nextra\n"));
    AiFileDiffActivity edit = card(QStringLiteral("lib/a.dart"), 3, 1);
    const QString whole = numbered(80, QStringLiteral("other"));

    // The given old text paints the whole file; the baseline map fits.
    const auto [newText, oldText] = AiCursorFileDiffHelper::repairInflatedReviewPair(
        edit, {{QStringLiteral("lib/a.dart"), fitting}}, std::nullopt, current, whole, QStringLiteral("lib/a.dart"),
        std::nullopt, noHead);
    // The pair comes back as new text first, old text second, in the same order as the arguments.
    EXPECT_EQ(newText, current);
    EXPECT_EQ(oldText, fitting);

    // A pair inside the window (total - 2 ... total + 8) stays as given.
    const auto kept = AiCursorFileDiffHelper::repairInflatedReviewPair(edit, {}, std::nullopt, current, fitting,
                                                                       QStringLiteral("lib/a.dart"), std::nullopt, noHead);
    EXPECT_EQ(kept.second, fitting);

    // A new file with nothing usable anywhere reviews against the empty text.
    AiFileDiffActivity fresh = card(QStringLiteral("lib/n.dart"), 12, 0);
    fresh.isNewFile = true;
    EXPECT_EQ(AiCursorFileDiffHelper::repairInflatedReviewPair(fresh, {}, std::nullopt, numbered(12), QString(),
                                                               QStringLiteral("lib/n.dart"), std::nullopt, noHead)
                  .second,
              QString());

    // An empty new text leaves the pair untouched.
    EXPECT_EQ(AiCursorFileDiffHelper::repairInflatedReviewPair(edit, {}, std::nullopt, QString(), whole,
                                                               QStringLiteral("lib/a.dart"), std::nullopt, noHead),
              std::make_pair(QString(), whole));
}

} // namespace
