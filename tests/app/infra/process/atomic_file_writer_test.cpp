#include "infra/file_system/atomic_file_writer.h"

#include "infra/file_system/file_system_exception.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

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
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"store.json"});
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
