#include "infra/file_system/atomic_file_writer.h"

#include "infra/file_system/file_system_exception.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
QByteArray readWrittenFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TEST(AtomicFileWriter, ReplacesContentAndLeavesNoTemporaryFiles)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("store.json");
    AtomicFileWriter::write(path, "first, and longer");
    AtomicFileWriter::write(path, "second");
    EXPECT_EQ(readWrittenFile(path), QByteArray("second"));
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    AtomicFileWriter::write(path, QByteArray());
    EXPECT_EQ(readWrittenFile(path), QByteArray());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"store.json"});
}

// The temporary file has a short name of its own: a target whose name is at
// the file system's limit (255 bytes) saves like any other.
TEST(AtomicFileWriter, NamesAtTheFileSystemsLimitSave)
{
    QTemporaryDir folder;
    const QString multibyte = QString(120, QChar(0x00e9)) + QStringLiteral(".md"); // 243 bytes in UTF-8
    for (const QString& name : {QString(251, 'a') + ".txt", QString(245, 'b'), multibyte}) {
        SCOPED_TRACE(name.size());
        const QString path = QDir(folder.path()).filePath(name);
        AtomicFileWriter::write(path, "private");
        EXPECT_EQ(readWrittenFile(path), QByteArray("private"));
        AtomicFileWriter::replaceKeepingAttributes(path, "user's");
        EXPECT_EQ(readWrittenFile(path), QByteArray("user's"));
    }
    EXPECT_EQ(QDir(folder.path()).entryList({".orvane-save-*"}, QDir::Files | QDir::Hidden), QStringList());
}

// A leftover of a write cut short (made before the sweep began) goes; a
// temporary file that a live write (here or in another program) holds stays,
// and so does one made since the sweep began, whose write may not hold its
// lock yet. A sweep told to stop removes nothing more. The user's files stay,
// however much their names look like a save's.
TEST(AtomicFileWriter, TheSweepTakesLeftoversButNeverALiveWriteNorAUsersFile)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    ASSERT_TRUE(dir.mkpath("lib/src"));
    const auto touch = [&](const QString& relative, qint64 ageSeconds) {
        QFile file(dir.filePath(relative));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.flush(); // the stamp set below is the write's
        EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds),
                                     QFileDevice::FileModificationTime));
    };
    const qint64 killedRun = 3600;
    touch(".orvane-save-a1B2c3.orvane-tmp", killedRun);
    const QStringList users{"lib/src/main.dart.tmp-z9Y8x7", "report.tmp-2024v1", "photos.tmp-backup",
                            ".save.tmp-a1B2c3", "lib/notes.tmp-a1B2c3.txt", "lib/.orvane-save-a1B2c3.orvane-tmp.txt"};
    for (const QString& user : users)
        touch(user, killedRun);
    touch("lib/.orvane-save-L1ve00.orvane-tmp", killedRun);
    touch("lib/.orvane-save-N0w000.orvane-tmp", -60); // a write of the sweep's own moment
    const int live =
        ::open(QFile::encodeName(dir.filePath("lib/.orvane-save-L1ve00.orvane-tmp")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);

    const std::atomic<bool> stopped{true};
    EXPECT_EQ(AtomicFileWriter::sweepLeftovers(folder.path(), &stopped), 0);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(".orvane-save-a1B2c3.orvane-tmp")));

    EXPECT_EQ(AtomicFileWriter::sweepLeftovers(folder.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".orvane-save-a1B2c3.orvane-tmp")));
    for (const QString& user : users)
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(user))) << user.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("lib/.orvane-save-L1ve00.orvane-tmp")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("lib/.orvane-save-N0w000.orvane-tmp")));
    ::close(live);
    EXPECT_EQ(AtomicFileWriter::sweepLeftovers(folder.path()), 1) << "once the write is gone, so is its file";
}

// A temporary name is the writer's prefix, exactly six ASCII letters or
// digits and its suffix (the names writes give are checked where writers are
// killed mid-write, in the editor's save tests).
TEST(AtomicFileWriter, TemporaryNames)
{
    const std::pair<QString, bool> names[] = {
        {".orvane-save-a1B2c3.orvane-tmp", true},
        {".orvane-save-ZZZZZZ.orvane-tmp", true},
        {".orvane-save-a1B2c3.orvane-tmp\n", false},
        {".orvane-save-a1B2c.orvane-tmp", false},
        {".orvane-save-a1B2c3d.orvane-tmp", false},
        {".orvane-save-a1_2c3.orvane-tmp", false},
        {QString::fromUtf8(".orvane-save-a1\u00e92c3.orvane-tmp"), false},
        {"x.orvane-save-a1B2c3.orvane-tmp", false},
        {".orvane-save-a1B2c3.orvane-tmp.txt", false},
        // Names of earlier versions, and the user's files that look like them.
        {".save.tmp-a1B2c3", false},
        {"main.dart.tmp-z9Y8x7", false},
        {"report.tmp-2024v1", false},
        {"photos.tmp-backup", false},
        {"", false},
    };
    for (const auto& [name, temporary] : names)
        EXPECT_EQ(AtomicFileWriter::isTemporaryName(name), temporary) << name.toStdString();
}

TEST(AtomicFileWriter, FailureCarriesTheOsErrorAndLeavesWhatWasThere)
{
    QTemporaryDir folder;
    struct Case {
        const char* name;
        QString path;
        int osErrorCode;
    };
    ASSERT_TRUE(QDir(folder.path()).mkdir("occupied"));
    for (const Case& c : {Case{"missing folder", QDir(folder.path()).filePath("missing/store.json"), ENOENT},
                          Case{"target is a folder", QDir(folder.path()).filePath("occupied"), EISDIR}}) {
        SCOPED_TRACE(c.name);
        try {
            AtomicFileWriter::write(c.path, "data");
            ADD_FAILURE() << "no error";
        } catch (const FileSystemException& e) {
            EXPECT_EQ(e.osErrorCode(), c.osErrorCode);
            EXPECT_EQ(e.path(), c.path);
        }
    }
    EXPECT_TRUE(QFileInfo(QDir(folder.path()).filePath("occupied")).isDir());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}
