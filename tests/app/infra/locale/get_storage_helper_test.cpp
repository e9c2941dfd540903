/*
 * Exercises a key-value store with two containers against real temporary folders: what one
 * instance writes is read back through a second one opened on the same folder, so the checks cover
 * what reached the disk. Each test runs init() to its end before using the store, and flushes or
 * destroys the store before looking at its files. Two tests hand in a writer callback in place of
 * the disk write, to raise errors or to hold a write open. The setters report a failure by
 * printing a message rather than throwing, so the tests count captured messages.
 */
#include "infra/locale/get_storage_helper.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/message_capture.h"
#include "infra/disk_space/disk_space_notice_helper.h"
#include "infra/file_system/file_system_exception.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>

using namespace std::chrono_literals;

namespace {

// Gives an empty array for a file that cannot be opened as well as for an empty one, so a
// comparison with non-empty content also fails when the file is missing.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT returns from this helper only: the calling test is marked failed but runs on. The
// bytes are flushed when `file` closes at the end of the scope.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The creation time is a string on purpose of the format: the store refuses a QDateTime. The name
// holds a character that takes four bytes in UTF-8, and the balance has a fraction, so a lossy
// round trip shows.
const QVariantMap user{
    {"uid", "u1"},
    {"name", QString::fromUtf8("Zoë \xF0\x9F\x9A\x80")},
    {"createdAt", "2026-01-01T12:00:00.000Z"},
    {"roles", QVariantList{"user", "staff"}},
    {"tokenBalance", 1250.5},
    {"banned", false},
};

} // namespace

TEST(GetStorageHelper, ValuesSurviveARestartUnchanged)
{
    QTemporaryDir folder;
    // The largest int64, 9223372036854775807, has no exact double, so it comes back equal only if
    // whole numbers do not pass through floating point on the way.
    const QList<QPair<QString, QVariant>> values{
        {"text", QString::fromUtf8("line\n\"quoted\" \xE2\x82\xAC")},
        {"int64", qlonglong(std::numeric_limits<qint64>::max())},
        {"negative", -3},
        {"fraction", 0.1},
        {"flag", true},
        {"list", QVariantList{1, "two", QVariantList{}, QVariant()}},
        {"map", QVariantMap{{"nested", QVariantMap{{"k", "v"}}}, {"empty", QVariantMap{}}}},
        {"null", QVariant()},
    };
    {
        GetStorageHelper store(folder.path());
        runTask(store.init());
        ASSERT_TRUE(store.isReady());
        for (const auto& [key, value] : values)
            store.setByKey(key, value);
        store.setUserModel(user);
        // Readers see a write at once, before it reaches the disk.
        EXPECT_EQ(store.getByKey("text"), values[0].second);
    } // destruction flushes

    GetStorageHelper reopened(folder.path());
    runTask(reopened.init());
    ASSERT_TRUE(reopened.isReady());
    for (const auto& [key, value] : values)
        EXPECT_EQ(reopened.getByKey(key), value) << key.toStdString();
    // The key holding null counts too: eight values, eight keys. The user map is not among them,
    // as it lives in the other container.
    EXPECT_EQ(reopened.getStorage().keys().size(), values.size());
    EXPECT_FALSE(reopened.getByKey("missing").isValid());
    EXPECT_EQ(reopened.getUserModel(), user);
    // One JSON document per container, in the given folder.
    EXPECT_TRUE(QJsonDocument::fromJson(readFile(QDir(folder.path()).filePath("localStorage.json"))).isObject());
    EXPECT_TRUE(QJsonDocument::fromJson(readFile(QDir(folder.path()).filePath("userStorage.json"))).isObject());
}

TEST(GetStorageHelper, ClearUserModelKeepsTheKeyWithNullAndLeavesLocalStorage)
{
    QTemporaryDir folder;
    {
        GetStorageHelper store(folder.path());
        runTask(store.init());
        store.setByKey("ai_auto_model", true);
        store.setUserModel(user);
        store.clearUserModel();
        EXPECT_EQ(store.getUserModel(), std::nullopt);
    }
    GetStorageHelper reopened(folder.path());
    runTask(reopened.init());
    EXPECT_EQ(reopened.getUserModel(), std::nullopt);
    // The nullopt above does not tell a stored null from an absent key, so the container's keys
    // are checked as well.
    EXPECT_EQ(reopened.getUserStorage().keys(), QStringList{"user_model"});
    EXPECT_EQ(reopened.getByKey("ai_auto_model"), QVariant(true));
}

TEST(GetStorageHelper, StoreThatFailedToOpenKeepsItsFileAndNeverThrows)
{
    struct Case {
        const char* name;
        QByteArray localFile;
    };
    // The first text does not parse; the second is valid JSON whose root is an array. Both must be
    // reported with the same message.
    for (const Case& c : {Case{"malformed", "{\"a\": 1,"}, Case{"not an object", "[1, 2]"}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString localPath = QDir(folder.path()).filePath("localStorage.json");
        writeFile(localPath, c.localFile);
        // Has to exist before init(), which prints the message counted below. Being local to the
        // loop, it starts from zero for each case.
        MessageCapture capture;
        GetStorageHelper store(folder.path());
        runTask(store.init());
        EXPECT_FALSE(store.isReady());
        EXPECT_EQ(capture.startingWith("Malformed key-value file").size(), 1) << capture.messages().join('\n').toStdString();

        EXPECT_FALSE(store.getByKey("a").isValid());
        EXPECT_EQ(store.getUserModel(), std::nullopt);
        // Only the local container's file is bad, yet the user model calls fail too: one container
        // that does not open leaves the whole store unready.
        store.setByKey("a", 2);
        store.setUserModel(user);
        store.clearUserModel();
        store.flush();
        EXPECT_EQ(capture.startingWith("GetStorageHelper.setByKey failed: the key-value container 'localStorage' is not open").size(), 1);
        EXPECT_EQ(capture.startingWith("GetStorageHelper.setUserModel failed: ").size(), 1);
        EXPECT_EQ(capture.startingWith("GetStorageHelper.clearUserModel failed: ").size(), 1);
        // Neither the refused writes nor the flush may replace content the store could not read.
        EXPECT_EQ(readFile(localPath), c.localFile);
    }

    // A folder that cannot be created (its parent is a file).
    QTemporaryDir root;
    writeFile(QDir(root.path()).filePath("file"), "x");
    MessageCapture capture;
    GetStorageHelper store(QDir(root.path()).filePath("file/store"));
    runTask(store.init());
    EXPECT_FALSE(store.isReady());
    EXPECT_EQ(capture.startingWith("Cannot create the storage folder").size(), 1);
}

TEST(GetStorageHelper, ValueWithoutJsonFormIsRefusedAndThePreviousValueStays)
{
    QTemporaryDir folder;
    GetStorageHelper store(folder.path());
    runTask(store.init());
    store.setByKey("k", "before");
    MessageCapture capture;
    // Both values are refused before the one in memory changes: a date-time is not a JSON type,
    // and JSON has no notation for NaN.
    store.setByKey("k", QDateTime::currentDateTimeUtc());
    store.setByKey("k", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(capture.startingWith("GetStorageHelper.setByKey failed: a value of type QDateTime has no JSON form").size(), 1);
    EXPECT_EQ(capture.startingWith("GetStorageHelper.setByKey failed: a non-finite number").size(), 1);
    EXPECT_EQ(store.getByKey("k"), QVariant("before"));
}

TEST(GetStorageHelper, FullDiskPrintsEachFailureAndShowsTheNoticeAtMostEvery20Seconds)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    // The time of the last notice is shared by the whole process, so one shown by an earlier test
    // could otherwise suppress the first one here.
    DiskSpaceNoticeHelper::reset();
    QStringList notices;
    DiskSpaceNoticeHelper::setNoticeSink([&](const QString& message) { notices << message; });

    QTemporaryDir folder;
    // Atomic because the writer can run on another thread while the test changes the code. With 28
    // a failure brings up the notice; with 13, used further down, it does not.
    std::atomic<int> errorCode{28};
    GetStorageHelper store(folder.path(), [&](const QString& path, const QByteArray&) {
        throw FileSystemException("Cannot write file", path, errorCode);
    });
    runTask(store.init());
    MessageCapture capture;

    store.setByKey("a", 1);
    // Flushing after each change gives each its own failed write. The failures fall at 0, 2 and 5
    // s, so the last two are within 20 s of the first notice and add none.
    store.flush();
    clock.advance(2s);
    store.setUserModel(user);
    store.flush();
    clock.advance(3s);
    store.clearUserModel();
    store.flush();
    EXPECT_EQ(capture.startingWith("GetStorageHelper.setByKey failed: Cannot write file").size(), 1);
    EXPECT_EQ(capture.startingWith("GetStorageHelper.setUserModel failed: ").size(), 1);
    EXPECT_EQ(capture.startingWith("GetStorageHelper.clearUserModel failed: ").size(), 1);
    EXPECT_EQ(notices, QStringList{"This computer is out of disk space. Free some space and try again."});

    // 25 s after the first notice another one shows.
    clock.advance(20s);
    store.setByKey("b", 2);
    store.flush();
    EXPECT_EQ(notices.size(), 2);

    // Other write failures are printed without a notice.
    clock.advance(30s);
    // By now 30 s have passed since the second notice, so it is the error code, not the interval,
    // that keeps a third from showing.
    errorCode = 13;
    store.setByKey("c", 3);
    store.flush();
    // Three in all, for the keys a, b and c; the user model failures carry their own prefixes.
    EXPECT_EQ(capture.startingWith("GetStorageHelper.setByKey failed: ").size(), 3);
    EXPECT_EQ(notices.size(), 2);

    // The application goes on with the values in memory.
    EXPECT_EQ(store.getByKey("a"), QVariant(1));
    // The sink refers to the local `notices` and would outlive it, so it has to be removed before
    // the test returns.
    DiskSpaceNoticeHelper::setNoticeSink({});
}

TEST(GetStorageHelper, WritesOfAContainerNeverOverlapAndCoalesceToTheLatestContent)
{
    QTemporaryDir folder;
    QSemaphore firstWriteMayEnd;
    QSemaphore firstWriteStarted;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> writes{0};
    QByteArray lastBytes;
    GetStorageHelper store(folder.path(), [&](const QString&, const QByteArray& bytes) {
        // fetch_add returns the count before this write joined, so anything above 0 means another
        // write is still inside the callback.
        if (running.fetch_add(1) > 0)
            ++overlaps;
        if (writes.fetch_add(1) == 0) {
            firstWriteStarted.release();
            firstWriteMayEnd.acquire();
        }
        lastBytes = bytes;
        --running;
    });
    runTask(store.init());

    store.setByKey("n", 1);
    // Waits until the write holding n = 1 is under way. Without this the later changes could be
    // merged into it, and the count of writes would depend on timing.
    firstWriteStarted.acquire();
    store.setByKey("n", 2);
    store.setByKey("n", 3);
    store.setByKey("m", "x");
    // Must come before flush(), which waits for the writes: the first one cannot end until it gets
    // this permit.
    firstWriteMayEnd.release();
    store.flush();

    // One write for n = 1, then a single one for the three changes made while it was blocked,
    // carrying only the latest n.
    EXPECT_EQ(writes.load(), 2);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(QJsonDocument::fromJson(lastBytes).toVariant(), (QVariantMap{{"n", 3}, {"m", "x"}}));
}
