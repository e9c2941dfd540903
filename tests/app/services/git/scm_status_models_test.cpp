// Reading git's status, log and name-status output, in the line form and the
// NUL-separated form.

#include "services/git/scm_status_models.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using S = ScmFileStatus;

// Taking the array by reference keeps the literal's full size, so NULs inside the text survive; a
// plain char pointer would end at the first one. N also counts the terminator the compiler adds,
// and N - 1 drops just that one, so a "\0" written at the end of a literal stays. An octal escape
// takes up to three digits, so a field that starts with 0 to 7 can't directly follow "\0" in the
// same literal.
template <std::size_t N>
QString withNuls(const char (&text)[N])
{
    return QString::fromUtf8(text, N - 1);
}

TEST(ScmStatusParsing, PorcelainLines)
{
    // No value means the line is refused. "M a" has a letter where the space between status and
    // path belongs, and "## main" is a branch header, not an entry. The T row shows three rules at
    // once: a letter without a status of its own reads as unchanged, backslashes become slashes
    // and trailing blanks go.
    const struct {
        const char* line;
        std::optional<ScmStatusEntryModel> entry;
    } cases[] = {
        {" M lib/main.dart", ScmStatusEntryModel{"lib/main.dart", S::unchanged, S::modified}},
        {"MM lib/a.dart", ScmStatusEntryModel{"lib/a.dart", S::modified, S::modified}},
        {"A  lib/b.dart", ScmStatusEntryModel{"lib/b.dart", S::added, S::unchanged}},
        {"R  lib/old.dart -> lib/new.dart", ScmStatusEntryModel{"lib/new.dart", S::renamed, S::unchanged}},
        {"?? \"with space.txt\"", ScmStatusEntryModel{"with space.txt", S::untracked, S::untracked}},
        {"UU lib/c.dart", ScmStatusEntryModel{"lib/c.dart", S::conflict, S::conflict}},
        {"T  lib\\d.dart  ", ScmStatusEntryModel{"lib/d.dart", S::unchanged, S::unchanged}},
        {"!! build", ScmStatusEntryModel{"build", S::ignored, S::ignored}},
        {"M a", std::nullopt},
        {"## main", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ScmStatusEntryModel::parsePorcelainLine(QString::fromUtf8(c.line)), c.entry);
    }
}

TEST(ScmStatusParsing, Snapshots)
{
    // Of the five lines, "M b" is dropped and two are headers, which leaves two entries. The later
    // header wins, so the branch is dev and not main.
    const ScmStatusSnapshotModel lines = ScmStatusSnapshotModel::parseStatusOutput(
        QStringLiteral("## main...orvane/main [ahead 1]\n M a.txt\nM b\n## dev\n?? n.txt\n"));
    EXPECT_EQ(lines.branch, QStringLiteral("dev"));
    EXPECT_EQ(lines.entries.size(), 2);
    EXPECT_EQ(lines.changedCount(), 2);
    EXPECT_TRUE(lines.isGitRepo);

    // Output without a header still counts as a repository with an unknown branch; empty() is the
    // value that says there is no repository.
    const ScmStatusSnapshotModel headless = ScmStatusSnapshotModel::parseStatusOutput(QStringLiteral(" M a.txt\n"));
    EXPECT_EQ(headless.branch, std::nullopt);
    EXPECT_TRUE(headless.isGitRepo);
    EXPECT_FALSE(ScmStatusSnapshotModel::empty().isGitRepo);

    // -z: no quoting, no " -> " splitting; a rename's origin follows it.
    const QString z = withNuls("## main...orvane/main\0R  new -> \"x\".txt\0old.txt\0 M a b.txt\0?? \"q\"\0");
    // The call is the same as for lines, so the form has to be recognised from the text itself.
    // The branch is cut at the "..." before its upstream.
    const ScmStatusSnapshotModel nul = ScmStatusSnapshotModel::parseStatusOutput(z);
    EXPECT_EQ(nul.branch, QStringLiteral("main"));
    // Five fields give one branch and three entries, because old.txt is consumed with the rename
    // before it. If it weren't, it would be read as a status field of its own.
    EXPECT_EQ(nul.entries, (QList<ScmStatusEntryModel>{{"new -> \"x\".txt", S::renamed, S::unchanged},
                                                       {"a b.txt", S::unchanged, S::modified},
                                                       {"\"q\"", S::untracked, S::untracked}}));
}

TEST(ScmLogParsing, VersionsAndTheirFiles)
{
    const QChar us(0x1f);
    const auto header = [&](const QString& sha, const QString& date) {
        return QStringList{sha, QStringLiteral(" Subject "), QStringLiteral("Orvane"), date}.join(us);
    };
    // The first version gets five lines after its header: a blank one that is skipped, then a.txt,
    // dir\b.txt, a.txt again and the line starting with bbbbbb. Without the repeat that makes
    // three files.
    const QString output = QStringList{
        header(QStringLiteral("aaaaaaa1"), QStringLiteral("2026-03-04T05:06:07+01:00")),
        QString(),
        QStringLiteral("a.txt"),
        QStringLiteral("dir\\b.txt"),
        QStringLiteral("a.txt"),
        QStringList{QStringLiteral("bbbbbb"), QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("d")}.join(us),
        header(QStringLiteral("ccccccc3"), QStringLiteral("not-a-date")),
        QStringLiteral("hidden/x"),
    }.join(QLatin1Char('\n'));

    const QList<GitLogEntry> all = GitLogEntry::parseLogOutput(output);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.at(0).sha, QStringLiteral("aaaaaaa1"));
    EXPECT_EQ(all.at(0).subject, QStringLiteral("Subject"));
    // a.txt twice counts once; the six-character "header" is read as a file name.
    EXPECT_EQ(all.at(0).fileCount, 3);
    // 05:06:07 at +01:00 is 04:06:07 in UTC. QDateTime compares instants, so the check holds
    // whichever time zone the parsed value carries.
    EXPECT_EQ(all.at(0).date, QDateTime(QDate(2026, 3, 4), QTime(4, 6, 7), Qt::UTC));
    // A date that can't be read becomes the epoch, and the version stays in the list.
    EXPECT_EQ(all.at(1).date.toMSecsSinceEpoch(), 0);

    // The filter works on files, not on versions: ccccccc3 loses its one file and is still listed
    // with a count of 0.
    const QList<GitLogEntry> visible = GitLogEntry::parseLogOutput(
        output, [](const QString& path) { return !path.startsWith(QStringLiteral("hidden/")); });
    ASSERT_EQ(visible.size(), 2);
    EXPECT_EQ(visible.at(1).fileCount, 0);
}

TEST(ScmNameStatusParsing, LinesAndNulFields)
{
    // Two of the five lines are dropped: "bad" has no tab, and the lone tab has nothing on either
    // side. A rename has two paths, and the last one, the new name, is kept.
    const QList<GitNameStatusEntry> lines = GitNameStatusEntry::parseNameStatusOutput(
        QStringLiteral("R087\told.txt\tnew.txt\nM\t\"q t.txt\"\nbad\n\t\nA\tdir\\n.txt\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0).status, QStringLiteral("R087"));
    EXPECT_EQ(lines.at(0).path, QStringLiteral("new.txt"));
    EXPECT_EQ(lines.at(0).statusLetter(), QStringLiteral("R"));
    EXPECT_EQ(lines.at(1).path, QStringLiteral("q t.txt"));
    EXPECT_EQ(lines.at(2).path, QStringLiteral("dir/n.txt"));

    // A copy takes two path fields and a delete takes one, so five fields make two entries.
    // Reading one path for C075 would shift all that follows. Tabs and quotes are plain characters
    // of a path here.
    const QString z = withNuls("C075\0a.txt\0\"b\".txt\0D\0gone\tname\0");
    const QList<GitNameStatusEntry> nul = GitNameStatusEntry::parseNameStatusOutput(z);
    ASSERT_EQ(nul.size(), 2);
    EXPECT_EQ(nul.at(0).path, QStringLiteral("\"b\".txt"));
    EXPECT_EQ(nul.at(0).statusLetter(), QStringLiteral("C"));
    EXPECT_EQ(nul.at(1).path, QStringLiteral("gone\tname"));
    // An entry without a status has no first letter to take and must give an empty string.
    EXPECT_EQ(GitNameStatusEntry{}.statusLetter(), QString());
}

} // namespace
