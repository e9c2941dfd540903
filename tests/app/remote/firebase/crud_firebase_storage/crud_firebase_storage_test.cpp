/*
 * Runs uploads, downloads, listings and deletes of the cloud storage class against a file store
 * whose delays and failures the tests inject. A call that should finish by itself goes through
 * runTask. A call that should hang is begun with startTask; the test then advances the clock and
 * lets settle wait for the outcome. The recording store shows which requests really reached it,
 * while the console lines and error records show what was printed and what was reported. The two
 * are checked apart, because some failures are only printed, some are also reported and some leave
 * no trace.
 */
#include "storage_fixture.h"

#include <QDir>
#include <QFile>

using namespace storage_test;
using namespace std::chrono_literals;

namespace {

// Builds a fault without an error code: the read is late but still succeeds, which is what the
// time-out tests need.
FileFault delayedRead(const QString& path, std::chrono::milliseconds delay)
{
    FileFault fault;
    fault.operation = FileOperation::Read;
    fault.pathPrefix = path;
    fault.delay = delay;
    return fault;
}

// Builds a fault that makes the operation fail for paths beginning with the given text. An empty
// path therefore matches every object. A fault is used up by the first call it hits, and several
// tests rely on the next call succeeding.
FileFault failure(FileOperation operation, const QString& path, FileStoreErrorCode code, const QString& message = {})
{
    FileFault fault;
    fault.operation = operation;
    fault.pathPrefix = path;
    fault.code = code;
    fault.message = message;
    return fault;
}

// Makes bytes whose pattern drifts. The product alone repeats every 256 bytes, so a block written
// at the wrong place could look right. The quotient adds one after every 4099 bytes: byte 3 is
// 137, but byte 4099, which is 4096 further on, is 138.
QByteArray patterned(qint64 size)
{
    // The bytes start out uninitialized, so the loop below has to write every one of them.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 4099) & 0xFF);
    return bytes;
}

} // namespace

// TEST_F names the suite after the fixture class, so this empty subclass gives the tests their own
// suite while the state and helpers come from StorageFixture.
class CrudFirebaseStorageTest : public StorageFixture {};

// Downloads ---------------------------------------------------------------------

TEST_F(CrudFirebaseStorageTest, ConcurrentDownloadsOfOnePathMakeOneFetch)
{
    putObject("Projects/p1/lib/main.dart", "main");
    // The delay keeps the first fetch open, so that the second call arrives while it is still
    // running.
    files->injectFault(delayedRead("Projects/p1/lib/main.dart", 2s));
    auto first = startTask(storage().downloadBytes("Projects/p1/lib/main.dart"));
    auto second = startTask(storage().downloadBytes("Projects/p1/lib/main.dart"));
    // Two callers wait, but only one fetch is counted.
    EXPECT_EQ(storage().downloadsInFlight(), 1);

    clock.advance(2s);
    settle([&] { return first->has_value() && second->has_value(); });
    ASSERT_TRUE(first->has_value() && second->has_value());
    // The outer optional says that the task has finished and the inner one holds the downloaded
    // bytes, hence the two stars.
    EXPECT_EQ(**first, std::optional<QByteArray>("main"));
    EXPECT_EQ(**second, std::optional<QByteArray>("main"));
    EXPECT_EQ(recordingFiles->reads, QStringList{"Projects/p1/lib/main.dart"});
}

TEST_F(CrudFirebaseStorageTest, ATimeoutLeavesTheFetchRunningAndALaterCallJoinsIt)
{
    putObject("Projects/p1/big.bin", "slow bytes");
    // The delay of 200 s is longer than the 120 s a download waits, so the caller gives up with 80
    // s of the read still to go.
    files->injectFault(delayedRead("Projects/p1/big.bin", 200s));
    auto gaveUp = startTask(storage().downloadBytes("Projects/p1/big.bin"));
    clock.advance(120s);
    ASSERT_TRUE(gaveUp->has_value());
    EXPECT_EQ(**gaveUp, std::nullopt);
    EXPECT_EQ(linesStartingWith("CRUDFirebaseStorage.downloadBytes(Projects/p1/big.bin): timeout"),
              QStringList{"CRUDFirebaseStorage.downloadBytes(Projects/p1/big.bin): timeout (native fetch may still "
                          "finish; retries will coalesce)"});

    auto retry = startTask(storage().downloadBytes("Projects/p1/big.bin"));
    // The 80 s are what is left of the first read. Together with the single recorded read below,
    // this shows that the retry got the bytes of the old fetch and did not start its own.
    clock.advance(80s);
    settle([&] { return retry->has_value(); });
    ASSERT_TRUE(retry->has_value());
    EXPECT_EQ(**retry, std::optional<QByteArray>("slow bytes"));
    EXPECT_EQ(recordingFiles->reads.size(), 1);
    EXPECT_TRUE(errorRecords().isEmpty()); // time-outs are printed, not reported
}

TEST_F(CrudFirebaseStorageTest, FallbackCandidatesAreTriedInOrder)
{
    putObject("Projects/p1/lib__main.dart", "legacy");
    putObject("Projects/p1/pubspec.yaml", "current");
    // One download with its fallback paths. The reads list holds the exact order of requests, so
    // it also shows that the search stops at the first object found.
    struct Case {
        QString path;
        QStringList fallbacks;
        std::optional<QByteArray> bytes;
        QStringList reads;
    };
    const QList<Case> cases = {
        {"Projects/p1/lib/main.dart", {"Projects/p1/lib__main.dart"}, "legacy",
         {"Projects/p1/lib/main.dart", "Projects/p1/lib__main.dart"}},
        {"Projects/p1/pubspec.yaml", {"Projects/p1/lib__main.dart"}, "current", {"Projects/p1/pubspec.yaml"}},
        {"Projects/p1/a", {"Projects/p1/b", "Projects/p1/c"}, std::nullopt,
         {"Projects/p1/a", "Projects/p1/b", "Projects/p1/c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The recording store keeps adding to this list, so it is emptied before each case.
        recordingFiles->reads.clear();
        CloudDownloadOptions options;
        options.fallbackStoragePaths = c.fallbacks;
        EXPECT_EQ(runTask(storage().downloadBytes(c.path, options)), c.bytes);
        EXPECT_EQ(recordingFiles->reads, c.reads);
    }
    // Missing candidates are neither reported nor printed.
    EXPECT_TRUE(errorRecords().isEmpty());
    EXPECT_TRUE(console.isEmpty());
}

// The first candidate times out after 120 s and the fallback is fetched; the
// timed-out fetch goes on and settles before or after the fallback. Whichever
// settles first, the download that started later wins: it is reported and its
// bytes are in the file.
TEST_F(CrudFirebaseStorageTest, ADownloadThatTimedOutNeverWinsOverTheLaterCandidate)
{
    struct Case {
        const char* name;
        std::chrono::seconds oldDelay;      // the timed-out candidate's fetch
        std::chrono::seconds fallbackDelay; // the later candidate's fetch
    };
    const Case cases[] = {
        {"the timed-out fetch settles after the fallback", 200s, 0s},
        {"the timed-out fetch settles before the fallback", 130s, 20s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The delay doubles as a folder name, 200 or 130, so the two cases share neither objects
        // nor target files.
        const QString folder = dir.filePath(QString::number(int(c.oldDelay.count())));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString oldPath = "Projects/p1/" + QString::number(int(c.oldDelay.count())) + "/lib/main.dart";
        const QString fallbackPath = "Projects/p1/" + QString::number(int(c.oldDelay.count())) + "/lib__main.dart";
        putObject(oldPath, "slow and old");
        putObject(fallbackPath, "the winner");
        files->injectFault(delayedRead(oldPath, c.oldDelay));
        if (c.fallbackDelay > 0s)
            files->injectFault(delayedRead(fallbackPath, c.fallbackDelay));
        const QString target = folder + "/main.dart";
        CloudDownloadOptions options;
        options.fallbackStoragePaths = {fallbackPath};
        auto download = startTask(storage().downloadToFile(oldPath, target, options));
        clock.advance(120s); // the first candidate times out, the second one is fetched
        // The two fetches end one after the other, each settled before the next.
        const auto oldEnd = c.oldDelay;
        // Both ends are counted from the start of the download. The fallback begins only when the
        // first candidate times out, hence the added 120 s.
        const auto fallbackEnd = 120s + c.fallbackDelay;
        // In the first case the fetches end at 200 s and 120 s, so the clock moves by 0 s here and
        // by 80 s below. In the second they end at 130 s and 140 s, so it moves by 10 s both
        // times.
        clock.advance(std::min(oldEnd, fallbackEnd) - 120s);
        // One fetch must be fully settled before the clock moves on; otherwise the order in which
        // the two finish would be left to chance.
        settle([this] { return storage().downloadsInFlight() == 1; });
        ASSERT_EQ(storage().downloadsInFlight(), 1);
        clock.advance(std::max(oldEnd, fallbackEnd) - std::min(oldEnd, fallbackEnd));
        settle([&] { return download->has_value() && storage().downloadsInFlight() == 0; });
        ASSERT_TRUE(download->has_value());
        // The result is the number of bytes written: "the winner" has 10, while the slow object
        // has 12, so the size alone tells which download was reported.
        EXPECT_EQ(**download, std::optional<qint64>(10));
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "the winner");
        EXPECT_EQ(QDir(folder).entryList({"main.dart*"}, QDir::Files), QStringList{"main.dart"}) << "no part left";
    }
}

TEST_F(CrudFirebaseStorageTest, FailedFetchesAreReportedExceptMissingObjects)
{
    // One failing read, with whether it should reach the error log. The caller gets no bytes in
    // either case.
    struct Case {
        QString path;
        FileStoreErrorCode code;
        QString message;
        bool reported;
    };
    // Missing objects are not reported, nor is "HTTP 500" for Skills and what lies below it. The
    // exception is narrow: "HTTP 503" under Skills is reported, and SkillsExtra does not count as
    // Skills although the name begins the same.
    const QList<Case> cases = {
        {"Projects/p1/a", FileStoreErrorCode::Unknown, "disk failed", true},
        {"Projects/p1/b", FileStoreErrorCode::Unauthorized, "no", true},
        {"Projects/p1/c", FileStoreErrorCode::ObjectNotFound, "gone", false},
        {"Skills/web/SKILL.md", FileStoreErrorCode::Unknown, "HTTP 500", false},
        {"Skills", FileStoreErrorCode::Unknown, "HTTP 500", false},
        {"Skills/web/SKILL.md", FileStoreErrorCode::Unknown, "HTTP 503", true},
        {"SkillsExtra/x", FileStoreErrorCode::Unknown, "HTTP 500", true},
    };
    // The records are not cleared between cases, so this is a running total. It ends at 4, and an
    // unwanted report shows up in the very case that caused it.
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " " + c.message.toStdString());
        files->injectFault(failure(FileOperation::Read, c.path, c.code, c.message));
        EXPECT_EQ(runTask(storage().downloadBytes(c.path)), std::nullopt);
        clock.advance(31s); // past the error log's repeat window
        expected += c.reported ? 1 : 0;
        const QList<QVariantMap> records = errorRecords();
        ASSERT_EQ(records.size(), expected);
        if (c.reported) {
            const QString context = "CRUDFirebaseStorage.downloadBytes(" + c.path + ")";
            EXPECT_EQ(records.last().value("errorCode"), QVariant("44994"));
            EXPECT_TRUE(reportedDescriptions().contains(context));
            EXPECT_FALSE(linesStartingWith(context + ": [file-store/").isEmpty());
        }
    }

    // An object above the caller's limit fails and is reported.
    putObject("Projects/p1/large", QByteArray(2048, 'x'));
    CloudDownloadOptions small;
    // The object has 2048 bytes, twice this limit.
    small.maxBytes = 1024;
    EXPECT_EQ(runTask(storage().downloadBytes("Projects/p1/large", small)), std::nullopt);
    EXPECT_FALSE(linesStartingWith("CRUDFirebaseStorage.downloadBytes(Projects/p1/large): "
                                   "[file-store/download-size-exceeded]")
                     .isEmpty());
}

TEST_F(CrudFirebaseStorageTest, ALargeObjectRoundTripsThroughAStreamedDownload)
{
    const qint64 size = 50LL * 1024 * 1024;
    const QByteArray bytes = patterned(size);
    // Worker threads write and read the bytes: wait for them, not for a timer.
    auto address = startTask(storage().uploadBytes(bytes, "application/zip", "Projects/p1/snapshot.zip"));
    settle([&] { return address->has_value(); });
    ASSERT_TRUE(address->has_value() && address->value().has_value());
    // The slashes of the object path are percent-encoded in the address, which keeps the whole
    // path in one segment.
    EXPECT_TRUE(address->value()->startsWith("http://127.0.0.1:9/files/Projects%2Fp1%2Fsnapshot.zip?token="));

    // The default limit keeps 50 MiB out of memory.
    EXPECT_EQ(runTask(storage().downloadBytes("Projects/p1/snapshot.zip")), std::nullopt);

    const QString target = dir.filePath("restore/snapshot.zip");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("restore")));
    CloudDownloadOptions raised;
    // The same object that the default limit refused above passes with this higher limit.
    raised.maxBytes = CRUDFirebaseStorage::projectSnapshotMaxDownloadBytes;
    auto streamed = startTask(storage().downloadToFile("Projects/p1/snapshot.zip", target, raised));
    settle([&] { return streamed->has_value(); });
    ASSERT_TRUE(streamed->has_value());
    EXPECT_EQ(**streamed, size);
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.size(), size);
    // The size alone would not reveal blocks in the wrong order, so the content is compared as
    // well.
    EXPECT_TRUE(written.readAll() == bytes);
    // The full listing of the folder shows that no temporary file stays beside the target.
    EXPECT_EQ(QDir(dir.filePath("restore")).entryList(QDir::Files), QStringList{"snapshot.zip"});
}

TEST_F(CrudFirebaseStorageTest, ObjectPathsThatLeaveTheStoreAreRefused)
{
    const QString outside = dir.filePath("escaped");
    // Two folders down and three steps up ends one level above the root of the store.
    EXPECT_EQ(runTask(storage().uploadBytes("x", "text/plain", "Projects/p1/../../../escaped")), std::nullopt);
    // The second form tries an absolute path with an extra slash in front.
    EXPECT_EQ(runTask(storage().uploadBytes("x", "text/plain", "/" + outside)), std::nullopt);
    EXPECT_EQ(runTask(storage().downloadBytes("../documents.sqlite")), std::nullopt);
    // The refusals must come before anything is written, so the file may not exist at all.
    EXPECT_FALSE(QFile::exists(outside));
    // Each refused upload prints one line, which makes two.
    EXPECT_EQ(linesStartingWith("CRUDFirebaseStorage.uploadBytes: [file-store/invalid-argument]").size(), 2);
    EXPECT_EQ(linesStartingWith("CRUDFirebaseStorage.downloadBytes(../documents.sqlite): "
                                "[file-store/invalid-argument]")
                  .size(),
              1);
}

// Uploads -----------------------------------------------------------------------

TEST_F(CrudFirebaseStorageTest, AnUploadTimeoutIsReportedWhileTheTransferGoesOn)
{
    // No path is set, so the fault slows the next write whatever object it is for.
    FileFault slow;
    slow.operation = FileOperation::Write;
    slow.delay = 10s;
    files->injectFault(slow);
    // The time-out of 5 s is passed explicitly and is half of the 10 s that the write takes.
    auto upload = startTask(storage().uploadBytes("bytes", "text/plain", "Projects/p1/notes.txt", 5s));
    clock.advance(5s);
    ASSERT_TRUE(upload->has_value());
    EXPECT_EQ(**upload, std::nullopt);
    // A time-out of an upload is reported, while one of a download is only printed.
    EXPECT_EQ(reportedDescriptions(), QStringList{"CRUDFirebaseStorage.uploadBytes"});

    // The remaining 5 s let the write finish although its caller has already been told that it
    // failed.
    clock.advance(5s);
    settle([&] { return objectExists("Projects/p1/notes.txt"); });
    // The object is read from the store itself, so the check does not depend on the download code.
    EXPECT_EQ(runTask(serviceFiles->getData("Projects/p1/notes.txt", 100)).value(), "bytes");
}

TEST_F(CrudFirebaseStorageTest, TheUploadTimeoutFollowsTheSize)
{
    FileFault slow;
    slow.operation = FileOperation::Write;
    // One second less than the shortest time-out: an object of five bytes must still be given that
    // full minimum, or the upload would fail here.
    slow.delay = 179s;
    files->injectFault(slow);
    auto upload = startTask(storage().uploadBytes("small", "text/plain", "Projects/p1/small.txt"));
    clock.advance(179s); // the shortest upload time-out is 180 s
    settle([&] { return upload->has_value(); });
    ASSERT_TRUE(upload->has_value());
    EXPECT_TRUE(upload->value().has_value());
    EXPECT_TRUE(errorRecords().isEmpty());
}

TEST_F(CrudFirebaseStorageTest, UploadFileReadsTheLocalFileOrSaysItIsMissing)
{
    const QString local = dir.filePath("report.pdf");
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF");
    // Closing writes the buffered bytes to disk; the upload opens the file by its path and would
    // otherwise find it empty.
    file.close();
    EXPECT_TRUE(runTask(storage().uploadFile(local, "application/pdf", "Skills/report.pdf")).has_value());
    EXPECT_EQ(runTask(serviceFiles->getMetadata("Skills/report.pdf")).value().contentType, "application/pdf");
    EXPECT_EQ(recordingFiles->putFiles, QStringList{local}) << "the store streams the file; it is never read whole";
    EXPECT_EQ(runTask(serviceFiles->getData("Skills/report.pdf", 100)).value(), "%PDF");

    // The lines of the successful upload are dropped, so the comparison below sees only those of
    // the missing file.
    console.clear();
    const QString missing = dir.filePath("missing.pdf");
    EXPECT_EQ(runTask(storage().uploadFile(missing, "application/pdf", "Skills/missing.pdf")), std::nullopt);
    EXPECT_EQ(console, QStringList{"CRUDFirebaseStorage.uploadFile: missing file " + missing});
    // A missing local file is printed but not reported.
    EXPECT_TRUE(errorRecords().isEmpty());
}

// Listing -----------------------------------------------------------------------

TEST_F(CrudFirebaseStorageTest, ListingFoldsInLegacyNamesWithTheSameResultWithOrWithoutSlash)
{
    for (const char* path : {"Projects/p1/pubspec.yaml", "Projects/p1/lib/main.dart", "Projects/p1/lib__main.dart",
                             "Projects/p1/src__app__home.dart", "Projects/p1/lib/src/deep/a.dart",
                             "Projects/p1x/other.dart", "Projects/p1/__"})
        putObject(QString::fromLatin1(path), "x");
    // Two underscores in a flat name stand for a slash: "src__app__home.dart" becomes
    // "src/app/home.dart", and "__" alone becomes "/". Both forms of lib/main.dart fall together
    // into one entry that points to the folder form. The object under p1x is left out because the
    // prefix ends at a folder boundary.
    const QMap<QString, CloudStorageFileEntry> expected = {
        {"pubspec.yaml", {"Projects/p1/pubspec.yaml"}},
        {"lib/main.dart", {"Projects/p1/lib/main.dart"}},
        {"src/app/home.dart", {"Projects/p1/src__app__home.dart"}},
        {"lib/src/deep/a.dart", {"Projects/p1/lib/src/deep/a.dart"}},
        {"/", {"Projects/p1/__"}},
    };
    EXPECT_EQ(runTask(storage().listProjectFiles("Projects/p1")), expected);
    // The trailing slash must change neither the keys nor the paths.
    EXPECT_EQ(runTask(storage().listProjectFiles("Projects/p1/")), expected);
}

TEST_F(CrudFirebaseStorageTest, TheFolderFormWinsWhicheverIsListedFirst)
{
    const QMap<QString, CloudStorageFileEntry> expected = {{"lib/main.dart", {"Projects/p1/lib/main.dart"}}};
    // A page holds the files, the folders below the prefix and the token of the next page; without
    // a token the listing of that prefix ends.
    const FileListPage flatFirst{{"Projects/p1/lib__main.dart"}, {"Projects/p1/lib"}, {}};
    const FileListPage folderOnly{{"Projects/p1/lib/main.dart"}, {}, {}};
    // The flat name on the first page, the folder walked after it.
    recordingFiles->scriptedPages = {{"Projects/p1/", {flatFirst}}, {"Projects/p1/lib/", {folderOnly}}};
    // The entry from the flat name is already there when the folder is walked, so the folder form
    // has to replace it.
    EXPECT_EQ(runTask(storage().listProjectFiles("Projects/p1")), expected);

    // The folder on the first page, the flat name on the next.
    recordingFiles->scriptedPages = {
        {"Projects/p1/", {FileListPage{{}, {"Projects/p1/lib"}, "1"}, FileListPage{{"Projects/p1/lib__main.dart"}, {}, {}}}},
        {"Projects/p1/lib/", {folderOnly}}};
    // Here the token "1" leads to a second page with the flat name, which must not take the place
    // of the folder form.
    EXPECT_EQ(runTask(storage().listProjectFiles("Projects/p1")), expected);
}

TEST_F(CrudFirebaseStorageTest, ListingsOfOnePrefixRunOneAfterAnother)
{
    putObject("Projects/p1/a.txt", "a");
    putObject("Projects/p2/b.txt", "b");
    FileFault slow;
    slow.operation = FileOperation::List;
    // The slash at the end limits the delay to p1, so the listing of p2 is not held up.
    slow.pathPrefix = "Projects/p1/";
    slow.delay = 3s;
    files->injectFault(slow);

    auto first = startTask(storage().listProjectFiles("Projects/p1"));
    // The other spelling of the prefix must wait for the same lock; otherwise this listing would
    // run beside the first.
    auto second = startTask(storage().listProjectFiles("Projects/p1/"));
    auto other = startTask(storage().listProjectFiles("Projects/p2"));
    // The other prefix is listed at once; the second listing of p1 waits.
    EXPECT_EQ(recordingFiles->listed, (QStringList{"Projects/p1/", "Projects/p2/"}));
    settle([&] { return other->has_value(); });
    // The other prefix has finished by now, so the second listing is held back by its own prefix
    // and not by a general queue.
    EXPECT_FALSE(second->has_value());

    // The delay applied to the first listing only, so 3 s are enough for both.
    clock.advance(3s);
    settle([&] { return second->has_value(); });
    ASSERT_TRUE(first->has_value() && second->has_value());
    EXPECT_EQ(**first, **second);
    EXPECT_EQ(first->value().keys(), QStringList{"a.txt"});
    // The store is asked for p1 twice: a waiting listing runs afresh, whereas a waiting download
    // shares the fetch already under way.
    EXPECT_EQ(recordingFiles->listed, (QStringList{"Projects/p1/", "Projects/p2/", "Projects/p1/"}));
}

TEST_F(CrudFirebaseStorageTest, AFailedListingIsEmptyAndReported)
{
    putObject("Projects/p1/a.txt", "a");
    // The object does exist, so the empty result below can only come from the failure.
    files->injectFault(failure(FileOperation::List, "Projects/p1/", FileStoreErrorCode::Unknown, "index failed"));
    EXPECT_TRUE(runTask(storage().listProjectFiles("Projects/p1")).isEmpty());
    EXPECT_EQ(reportedDescriptions(), QStringList{"CRUDFirebaseStorage.listProjectFiles"});
    // The lock is released: the next listing runs.
    EXPECT_EQ(runTask(storage().listProjectFiles("Projects/p1")).keys(), QStringList{"a.txt"});
}

// Existence checks and deletes ----------------------------------------------------

TEST_F(CrudFirebaseStorageTest, MetadataTellsWhetherAnObjectExistsWithoutAnyLine)
{
    putObject("Projects/p1/a.txt", "a");
    EXPECT_EQ(runTask(storage().getFileMetadata("Projects/p1/a.txt")),
              std::optional<CloudStorageFileEntry>(CloudStorageFileEntry{"Projects/p1/a.txt"}));
    EXPECT_EQ(runTask(storage().getFileMetadata("Projects/p1/none.txt")), std::nullopt);
    // The empty prefix makes the next lookup fail whatever its path. The failure gives the same
    // answer as a missing object, so callers cannot tell the two apart.
    files->injectFault(failure(FileOperation::Metadata, "", FileStoreErrorCode::Unknown));
    EXPECT_EQ(runTask(storage().getFileMetadata("Projects/p1/a.txt")), std::nullopt);
    EXPECT_TRUE(console.isEmpty());
    EXPECT_TRUE(errorRecords().isEmpty());
}

TEST_F(CrudFirebaseStorageTest, DeletingAMissingObjectIsSilent)
{
    // The object was never stored, so deleting it has nothing to do and must not count as an
    // error.
    runTask(storage().deleteFile("Projects/p1/never-there.txt"));
    EXPECT_TRUE(console.isEmpty());
    EXPECT_TRUE(errorRecords().isEmpty());

    putObject("Projects/p1/a.txt", "a");
    // The fault hits the first delete only. That one is reported and leaves the object in place,
    // and the second delete then removes it.
    files->injectFault(failure(FileOperation::Delete, "", FileStoreErrorCode::Unauthorized));
    runTask(storage().deleteFile("Projects/p1/a.txt"));
    EXPECT_EQ(reportedDescriptions(), QStringList{"CRUDFirebaseStorage.deleteFile"});
    runTask(storage().deleteFile("Projects/p1/a.txt"));
    EXPECT_FALSE(objectExists("Projects/p1/a.txt"));
}

TEST_F(CrudFirebaseStorageTest, DeletePrefixRemovesEverythingBelowIt)
{
    // The names p10 and p1x begin with the same characters as p1 but lie outside its folder, so a
    // plain comparison of leading text would delete them too.
    for (const char* path : {"Projects/p1/a.txt", "Projects/p1/lib/main.dart", "Projects/p1/lib/src/deep/b.dart",
                             "Projects/p1/git/bundles/main/1.bundle", "Projects/p10/keep.txt", "Projects/p1x"})
        putObject(QString::fromLatin1(path), "x");
    runTask(storage().deletePrefix("Projects/p1"));
    EXPECT_TRUE(runTask(storage().listProjectFiles("Projects/p1")).isEmpty());
    EXPECT_TRUE(objectExists("Projects/p10/keep.txt"));
    EXPECT_TRUE(objectExists("Projects/p1x"));
    EXPECT_TRUE(errorRecords().isEmpty());

    // The first failure ends the walk and is reported once, with the prefix.
    putObject("Projects/p2/a.txt", "a");
    putObject("Projects/p2/b.txt", "b");
    // The walk reaches a.txt before b.txt, so b.txt is still there afterwards only if the walk
    // stops at the failure.
    files->injectFault(failure(FileOperation::Delete, "Projects/p2/a.txt", FileStoreErrorCode::Unknown));
    runTask(storage().deletePrefix("Projects/p2"));
    // The list has a single entry because the first deletePrefix above reported nothing.
    EXPECT_EQ(reportedDescriptions(), QStringList{"CRUDFirebaseStorage.deletePrefix(Projects/p2)"});
    EXPECT_TRUE(objectExists("Projects/p2/b.txt"));
}
