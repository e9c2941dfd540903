// A folder read without following links: what it holds, in order; links,
// a pipe and a folder reached through a link are never read through; the
// limits stop the read with an error.

#include "infra/file_system/folder_snapshot.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Builds a new tree for each test. "folder" holds five entries that can be read, 11 bytes in all,
// next to two links and a pipe; the limits in the tests below are counted from these, so a new
// file here changes them.
class FolderSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        write("folder/a.txt", "A");
        write("folder/run.sh", "echo run\n");
        QFile::setPermissions(path("folder/run.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write("folder/sub/b.txt", "B");
        QDir().mkpath(path("folder/empty"));
        write("outside/secret.txt", "secret");
        ASSERT_TRUE(QFile::link(path("outside/secret.txt"), path("folder/sub/secret-link")));
        ASSERT_TRUE(QFile::link(path("outside"), path("folder/outside-link")));
        // Opening a pipe for reading normally blocks until someone writes to it, so a reader that
        // opened this one could hang.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("folder/pipe")).constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(path("folder"), path("linked")));
    }

    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    // Creates the missing parent folders first, so the order of the calls in SetUp does not
    // matter.
    void write(const QString& relative, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir m_dir;
};

TEST_F(FolderSnapshotTest, ReadsFilesAndFoldersButNoLinkNorPipe)
{
    const FolderSnapshot snapshot = FolderSnapshot::read(path("folder"));
    ASSERT_EQ(snapshot.error, std::nullopt);
    QStringList seen;
    // Puts each entry into one text: "/" marks a folder, "*" an executable file, and the content
    // follows "=".
    for (const FolderSnapshotEntry& entry : snapshot.entries)
        seen << entry.path + QString(entry.folder ? "/" : "") + QString(entry.executable ? "*" : "") + u'=' +
                    QString::fromUtf8(entry.bytes);
    // Entries are in path order, with a folder before what it holds. The links and the pipe are
    // left out without an error.
    EXPECT_EQ(seen, (QStringList{"a.txt=A", "empty/=", "run.sh*=echo run\n", "sub/=", "sub/b.txt=B"}));
}

TEST_F(FolderSnapshotTest, AFolderReachedThroughALinkOrPastALimitIsAnError)
{
    struct Row {
        const char* why;
        QString folder;
        FolderSnapshotLimits limits;
    };
    // The limits are entries, bytes and depth. Each of the last three rows breaks just one: 5
    // entries against 4, 11 bytes against 10, and a file inside "sub" against depth 0.
    const Row rows[] = {
        {"the folder is a link", path("linked"), {}},
        {"a step of its path is a link", path("linked/sub"), {}},
        {"a missing folder", path("none"), {}},
        {"a relative path", QStringLiteral("folder"), {}},
        {"more entries than allowed", path("folder"), FolderSnapshotLimits{4, 1024, 32}},
        {"more bytes than allowed", path("folder"), FolderSnapshotLimits{100, 10, 32}},
        {"deeper than allowed", path("folder"), FolderSnapshotLimits{100, 1024, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const FolderSnapshot snapshot = FolderSnapshot::read(row.folder, row.limits);
        EXPECT_TRUE(snapshot.error.has_value());
    }
    // The limits themselves are still allowed. The skipped links and the pipe do not count as
    // entries, or 5 would be too few.
    EXPECT_EQ(FolderSnapshot::read(path("folder"), FolderSnapshotLimits{5, 11, 1}).error, std::nullopt)
        << "exactly at the limits";
}

} // namespace
