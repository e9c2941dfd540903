/*
 * Runs the file-backed secret store on real files in temporary folders, then the selection that
 * falls back to such a file when no secret service runs. Store calls return coroutine tasks, and
 * runTask drives each to its result, so an error inside a task surfaces as an exception at that
 * call. What the store answers is compared with what lies on disk, often through a second store
 * object on the same path. The selection tests skip themselves where a secret service runs,
 * because they expect the file to be chosen.
 */
#include "secure_storage/file_secure_storage.h"
#include "secure_storage/keychain_secure_storage.h"

#include "support/coro_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using orvane::platform::SecureStorageError;
using orvane::secure_storage::FileSecureStorage;

TEST(FileSecureStorage, KeepsValuesAcrossInstancesInAnOwnerOnlyFile)
{
    QTemporaryDir folder;
    // QTemporaryDir makes only its own folder, so the first write also has to create "config".
    const QString path = folder.filePath("config/secure_storage.json");
    {
        // The inner scope destroys this store before the file is inspected, so the reopened one
        // cannot lean on its memory.
        FileSecureStorage storage(path);
        EXPECT_EQ(runTask(storage.read("missing")), std::nullopt);
        runTask(storage.write("email_verification_code.u1", "48213"));
        runTask(storage.write("email_verification_code_count.u1", "2"));
        runTask(storage.remove("missing")); // removing nothing is no failure
    }
    const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
    EXPECT_TRUE(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // One shared bit is enough to fail: mode 0600 passes, 0640 fails on ReadGroup.
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                QFileDevice::WriteOther | QFileDevice::ExeOwner));
    FileSecureStorage reopened(path);
    EXPECT_EQ(runTask(reopened.read("email_verification_code.u1")), QStringLiteral("48213"));
    runTask(reopened.remove("email_verification_code.u1"));
    EXPECT_EQ(runTask(reopened.read("email_verification_code.u1")), std::nullopt);
    EXPECT_EQ(runTask(reopened.read("email_verification_code_count.u1")), QStringLiteral("2"));
    // Hidden is in the filter so that a leftover with a leading dot would be listed too.
    EXPECT_EQ(QDir(folder.filePath("config")).entryList(QDir::Files | QDir::Hidden), QStringList{"secure_storage.json"})
        << "no temporary file is left behind";
}

TEST(FileSecureStorage, NeverOverwritesAFileItCannotRead)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("secure_storage.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An array cut off before its closing bracket is not valid JSON.
    file.write("[1, 2");
    file.close();
    FileSecureStorage storage(path);
    EXPECT_THROW(runTask(storage.read("key")), SecureStorageError);
    EXPECT_THROW(runTask(storage.write("key", "value")), SecureStorageError);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[1, 2");
}

TEST(SecureStorageSelection, FallsBackToTheFileWithoutASecretService)
{
    // The test environment has no session bus with a secret service.
    if (orvane::secure_storage::secretServiceRuns())
        GTEST_SKIP() << "a secret service runs here";
    QTemporaryDir folder;
    const auto storage = orvane::secure_storage::createSecureStorage("Orvane Rezidez", folder.filePath("s.json"));
    EXPECT_FALSE(QFile::exists(folder.filePath("s.json")));
    runTask(storage->write("k", "v"));
    EXPECT_TRUE(QFile::exists(folder.filePath("s.json")));
    EXPECT_EQ(runTask(FileSecureStorage(folder.filePath("s.json")).read("k")), QString("v"));
    EXPECT_EQ(runTask(storage->read("k")), QString("v"));
}

// The store is chosen off the asking thread: what is asked before the choice
// waits for it, then runs in the order it was asked.
TEST(SecureStorageSelection, WhatIsAskedBeforeTheChoiceRunsInItsOrder)
{
    if (orvane::secure_storage::secretServiceRuns())
        GTEST_SKIP() << "a secret service runs here";
    QTemporaryDir folder;
    const auto storage = orvane::secure_storage::createSecureStorage("Orvane Rezidez", folder.filePath("s.json"));
    // None of the four tasks is awaited here, so all are asked before a result is taken.
    QCoro::Task<void> first = storage->write("k", "first");
    QCoro::Task<std::optional<QString>> between = storage->read("k");
    QCoro::Task<void> second = storage->write("k", "second");
    QCoro::Task<std::optional<QString>> last = storage->read("k");
    EXPECT_FALSE(first.isReady()) << "the choice was made on the asking thread";
    // Awaiting the last read first shows that the order of awaiting does not matter: "between"
    // still holds "first" afterwards.
    EXPECT_EQ(runTask(std::move(last)), QString("second"));
    EXPECT_EQ(runTask(std::move(between)), QString("first"));
    // The writes are awaited too, so that an error in either would surface.
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(runTask(storage->read("k")), QString("second"));
}
