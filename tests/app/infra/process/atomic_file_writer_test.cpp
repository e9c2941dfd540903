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
QByteArray readFile(const QString& path)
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
    EXPECT_EQ(readFile(path), QByteArray("second"));
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    AtomicFileWriter::write(path, QByteArray());
    EXPECT_EQ(readFile(path), QByteArray());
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
        EXPECT_EQ(readFile(path), QByteArray("private"));
        AtomicFileWriter::replaceKeepingAttributes(path, "user's");
        EXPECT_EQ(readFile(path), QByteArray("user's"));
    }
    EXPECT_EQ(QDir(folder.path()).entryList({"*.tmp-*"}, QDir::Files | QDir::Hidden), QStringList());
}

// A leftover of a write cut short (made before the sweep began) goes; a
// temporary file that a live write (here or in another program) holds stays,
// and so does one made since the sweep began, whose write may not hold its
// lock yet. A sweep told to stop removes nothing more.
TEST(AtomicFileWriter, TheSweepTakesLeftoversButNeverALiveWrite)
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
    touch(".save.tmp-a1B2c3", killedRun);
    touch("lib/src/main.dart.tmp-z9Y8x7", killedRun); // an earlier version's name
    touch("lib/notes.tmp-a1B2c3.txt", killedRun);      // the user's own file
    touch("lib/.save.tmp-L1ve00", killedRun);
    touch("lib/.save.tmp-N0w000", -60);                 // a write of the sweep's own moment
    const int live = ::open(QFile::encodeName(dir.filePath("lib/.save.tmp-L1ve00")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);

    const std::atomic<bool> stopped{true};
    EXPECT_EQ(AtomicFileWriter::sweepLeftovers(folder.path(), &stopped), 0);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(".save.tmp-a1B2c3")));

    EXPECT_EQ(AtomicFileWriter::sweepLeftovers(folder.path()), 2);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".save.tmp-a1B2c3")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("lib/src/main.dart.tmp-z9Y8x7")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("lib/notes.tmp-a1B2c3.txt")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("lib/.save.tmp-L1ve00")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("lib/.save.tmp-N0w000")));
    ::close(live);
    EXPECT_EQ(AtomicFileWriter::sweepLeftovers(folder.path()), 1) << "once the write is gone, so is its file";
}

// A temporary name ends in ".tmp-" and exactly six ASCII letters or digits.
TEST(AtomicFileWriter, TemporaryNames)
{
    const std::pair<QString, bool> names[] = {
        {".save.tmp-a1B2c3", true},
        {".tmp-ZZZZZZ", true},
        {"main.dart.tmp-z9Y8x7\n", true}, // a final line feed, as "$" allows
        {"main.dart.tmp-z9Y8x7\n\n", false},
        {"notes.tmp-a1B2c3.txt", false},
        {".save.tmp-a1B2c", false},
        {".save.tmp-a1B2c3d", false},
        {".save.tmp-a1_2c3", false},
        {QString::fromUtf8(".save.tmp-a1\u00e92c3"), false},
        {".save.TMP-a1B2c3", false},
        {"tmp-a1B2c3", false},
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
