/*
 * Tests how the text of a file before an edit is found, which a diff then compares against. The
 * cases go from judging a single text, through looking up a path in a map of stored texts, to
 * falling back on the disk and on git. A fake runner counts git calls where none may happen, while
 * the repair test uses a real temporary repository with a commit.
 */
#include "services/project/diff_baseline_helper.h"

#include "services/git/git_diff_baseline_helper.h"
#include "services/git/git_workflow_helper.h"
#include "support/coro_test.h"
#include "support/fake_git_baseline_runner.h"
#include "support/qt_printers.h"
#include "support/temp_git_repository.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// The ASSERT inside returns from this helper alone, not from the test that called it, and it
// requires the helper to return void.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

// An empty text and a lone U+0001 count as no baseline. A single space is real content, and so is
// U+0001 once anything follows it.
TEST(DiffBaselineHelper, UsableTexts)
{
    EXPECT_FALSE(DiffBaselineHelper::isUsableBaselineText(QString()));
    EXPECT_FALSE(DiffBaselineHelper::isUsableBaselineText(QStringLiteral("\u0001")));
    EXPECT_TRUE(DiffBaselineHelper::isUsableBaselineText(QStringLiteral(" ")));
    EXPECT_TRUE(DiffBaselineHelper::isUsableBaselineText(QStringLiteral("\u0001x")));
}

TEST(DiffBaselineHelper, LookupToleratesSlashesAndFindsAUniqueFileName)
{
    const QMap<QString, QString> one{{"lib/main.dart", "A"}, {"lib/omitted.dart", "\u0001"}};
    const QMap<QString, QString> two{{"lib/main.dart", "A"}, {"test/main.dart", "B"}};
    // Two spellings of one path: with the leading slash dropped they are the same file, so the
    // bare name main.dart is still unique.
    const QMap<QString, QString> same{{"/lib/main.dart", "A"}, {"lib/main.dart", "B"}, {"x/other.dart", "C"}};
    struct Case {
        const char* name;
        QMap<QString, QString> map;
        QString path;
        std::optional<QString> expected;
    };
    // A bare file name must follow a slash in the key: "lib/domain.dart" ends in "main.dart" too,
    // but is another file. Two different folders holding the name give no answer rather than a
    // guess.
    const QList<Case> cases{
        {"exact", one, "lib/main.dart", "A"},
        {"backslash and leading slash", one, "/lib\\main.dart", "A"},
        {"file name alone", one, "main.dart", "A"},
        {"ambiguous file name", two, "main.dart", std::nullopt},
        {"same key written twice is no ambiguity", same, "main.dart", "B"},
        {"no slash before the name", {{"lib/domain.dart", "A"}}, "main.dart", std::nullopt},
        {"unusable values are skipped", one, "omitted.dart", std::nullopt},
        {"empty map", {}, "main.dart", std::nullopt},
        {"trailing slash", one, "lib/", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiffBaselineHelper::lookupInBaselineMap(c.map, c.path), c.expected) << c.name;
}

// Each call removes one more source: the known text, then the second stored text, then the file on
// disk. An empty string in either stored place counts as missing, just like nullopt.
TEST(DiffBaselineHelper, ResolveBeforeEditTakesTheFirstTextFound)
{
    auto runner = std::make_shared<FakeGitBaselineRunner>();
    GitDiffBaselineHelper committed(runner);
    QTemporaryDir folder;
    writeFile(folder.filePath("empty.txt"), "");
    writeFile(folder.filePath("disk.txt"), "disk\n");
    const std::optional<QString> root = folder.path();
    EXPECT_EQ(DiffBaselineHelper::resolveBeforeEdit(committed, "known", root, "disk.txt", "bench"), "known");
    EXPECT_EQ(DiffBaselineHelper::resolveBeforeEdit(committed, "", root, "disk.txt", "bench"), "bench");
    EXPECT_EQ(DiffBaselineHelper::resolveBeforeEdit(committed, std::nullopt, root, "disk.txt", ""), "disk\n");
    EXPECT_EQ(DiffBaselineHelper::resolveBeforeEdit(committed, std::nullopt, root, "empty.txt", std::nullopt), "");
    EXPECT_EQ(runner->asyncRuns + runner->syncRuns, 0); // an empty file on disk asks no git
    // Without a root the relative path cannot be read from disk, so the answer is the empty text.
    EXPECT_EQ(DiffBaselineHelper::resolveBeforeEdit(committed, std::nullopt, std::nullopt, "disk.txt", std::nullopt), "");
}

TEST(DiffBaselineHelper, RepairTakesTheCommittedTextOnlyForAnEmptyStoredBaseline)
{
    TempGitRepository repo;
    repo.write("lib/a.txt", "committed\n").commit();
    // Editing after the commit makes disk and repository differ, so the result shows which one was
    // read. The file new.txt is never committed and has no text to repair from.
    repo.write("lib/a.txt", "edited\n").write("new.txt", "fresh\n");
    const std::optional<QString> root = repo.root();
    GitWorkflowHelper git;
    GitDiffBaselineHelper committed(std::make_shared<GitBaselineRunnerOfWorkflow>(git));
    EXPECT_EQ(runTask(DiffBaselineHelper::repairStoredBaselineAsync(committed, root, "lib\\a.txt", "")), "committed\n");
    EXPECT_EQ(runTask(DiffBaselineHelper::repairStoredBaselineAsync(committed, root, "lib/a.txt", "kept")), "kept");
    EXPECT_EQ(runTask(DiffBaselineHelper::repairStoredBaselineAsync(committed, root, "new.txt", "")), "");
    // A path that leads out of the repository is answered with the empty text, like an unknown
    // file.
    EXPECT_EQ(runTask(DiffBaselineHelper::repairStoredBaselineAsync(committed, root, "../a.txt", "")), "");
    EXPECT_EQ(runTask(DiffBaselineHelper::repairStoredBaselineAsync(committed, std::nullopt, "lib/a.txt", "")), "");
    // The background repair filled the cache, so the blocking form answers on the UI thread.
    EXPECT_EQ(DiffBaselineHelper::repairStoredBaseline(committed, root, "lib/a.txt", ""), "committed\n");
    // A file missing on disk and unknown to git resolves to "".
    EXPECT_EQ(DiffBaselineHelper::resolveBeforeEdit(committed, std::nullopt, root, "gone.txt", std::nullopt), "");
}
