/*
 * Runs the Cloud Storage client through uploads, downloads, listings and refusals, with the same
 * test bodies against a fake server in this process and against the Storage emulator. The fixture
 * builds the store for the server its parameter names, signs a user in and leaves the server
 * pointer null for the emulator, so request counts are checked with the fake server alone. The
 * emulators start on first use, are shared by the tests and stop in a GoogleTest environment. Two
 * more tests of resumable uploads use the fake server directly, because they make it misdirect or
 * fail a chunk.
 */
#include "auth_emulator.h"

#include "firebase_rest/cloud_file_store.h"
#include "firebase_rest/cloud_firebase_auth.h"

#include "infra/clock/app_store_clock.h"

#include "support/coro_test.h"
#include "support/fake_storage_server.h"
#include "support/test_id_token_source.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

using orvane::platform::firebase::FileListPage;
using orvane::platform::firebase::FileMetadata;
using orvane::platform::firebase::FileStoreErrorCode;
using orvane::platform::firebase::rest::CloudFileStore;
using orvane::platform::firebase::rest::CloudFirebaseAuth;
using orvane::platform::firebase::rest::FirebaseProjectOptions;
using namespace rest_test;

namespace {

// The emulator's own rules for these tests: signed-in users reach everything
// but "private/". (The project's storage.rules have tests of their own.)
const QByteArray testRules = R"(rules_version = '2';
service firebase.storage {
  match /b/{bucket}/o {
    match /{path=**} { allow read, write: if request.auth != null; }
    match /private/{path=**} { allow read, write: if false; }
  }
})";

// Started on first use by a test that needs it, stopped after the last test.
std::optional<FirebaseEmulators::Started>& storageEmulatorSlot()
{
    // The optional keeps two states apart: empty means that no start was tried yet, while a value
    // without emulators means that a start failed and says why.
    static std::optional<FirebaseEmulators::Started> slot;
    return slot;
}

FirebaseEmulators::Started& storageEmulators()
{
    // Static, because the folder holds the rules file the emulator was pointed at. A plain local
    // would delete the folder as soon as this function returned.
    static QTemporaryDir folder;
    // A failed start fills the slot too, so later tests skip at once with the same reason instead
    // of waiting for another try.
    if (!storageEmulatorSlot()) {
        QFile rules(folder.filePath(QStringLiteral("storage.rules")));
        if (!rules.open(QIODevice::WriteOnly) || rules.write(testRules) < 0)
            storageEmulatorSlot() = FirebaseEmulators::Started{nullptr, QStringLiteral("cannot write the rules")};
        else
            storageEmulatorSlot() = FirebaseEmulators::start(repositoryRoot, {QStringLiteral("auth"), QStringLiteral("storage")},
                                                             {{QStringLiteral("storage"), rules.fileName()}});
    }
    return *storageEmulatorSlot();
}

// The reset belongs in TearDown and not in the destruction of statics, because the emulators need
// a running event loop to shut down in order.
class StorageEmulatorsStop : public ::testing::Environment {
public:
    void TearDown() override { storageEmulatorSlot().reset(); }
};
// Registered while statics are initialised, before the tests run. GoogleTest owns the environment
// from then on, so it must not be deleted here; the pointer exists for the side effect of the
// call.
[[maybe_unused]] ::testing::Environment* const stopStorage = ::testing::AddGlobalTestEnvironment(new StorageEmulatorsStop());

// Makes bytes in which a lost, doubled or swapped chunk shows. With i * 31 alone the pattern would
// repeat every 256 bytes and all 256 KiB chunks would be equal; i / 7 shifts it by one every 7
// bytes. Byte 1 is 31, byte 7 is 217 + 1 = 218.
QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 7) & 0xff);
    return bytes;
}

} // namespace

// The same behaviours against the stand-in server and, where it can run
// here, the Storage emulator.
class CloudFiles : public ::testing::TestWithParam<const char*> {
protected:
    // Leaves a signed-in store behind for either parameter. The fake branch returns early; the
    // emulator branch may skip, and then the test body does not run.
    void SetUp() override
    {
        if (QByteArray(GetParam()) == "fake") {
            // The server and the token source must hold the same text, since this is how the fake
            // server recognises a signed-in request.
            server = std::make_unique<FakeStorageServer>(QStringLiteral("token-1"));
            tokens = std::make_shared<TestIdTokenSource>();
            tokens->signedIn = true;
            tokens->token = QStringLiteral("token-1");
            // The Auth host stays empty: in this branch tokens come from the test's own source and
            // nobody signs in over the network.
            options = emulatorOptions(QString(), server->host());
            store = std::make_unique<CloudFileStore>(options, nullptr, tokens, appStoreClock());
            return;
        }
        if (!storageEmulators().emulators)
            GTEST_SKIP() << "The Storage emulator cannot run here: " << storageEmulators().whyNot.toStdString();
        options = emulatorOptions(storageEmulators().emulators->host(QStringLiteral("auth")),
                                  storageEmulators().emulators->host(QStringLiteral("storage")));
        auth = std::make_shared<CloudFirebaseAuth>(options, nullptr, appStoreClock());
        static int next = 0;
        // The emulator outlives a single test, so each sign-in gets a subject of its own from the
        // process id and a counter, such as files-4711-1 and then files-4711-2.
        const QString sub = QStringLiteral("files-%1-%2").arg(QCoreApplication::applicationPid()).arg(++next);
        runTask(auth->signInWithGoogleIdToken(fakeGoogleIdToken(sub, sub + "@example.test", "F")));
        // The one auth object fills both places, the acting user and the source of ID tokens. It
        // must be signed in before the tests use the store.
        store = std::make_unique<CloudFileStore>(options, auth, auth, appStoreClock());
    }

    // Guards the uses of server, which is null when the tests run against the emulator.
    bool fake() const { return server != nullptr; }

    // Stores an object as test setup. A failure is recorded with EXPECT, as ASSERT cannot be used
    // in a function that returns a value, and the caller gets empty metadata to go on with.
    FileMetadata put(const QString& path, const QByteArray& bytes, const QString& type = QStringLiteral("text/plain"),
                     QMap<QString, QString> custom = {})
    {
        auto stored = runTask(store->putData(path, bytes, type, custom));
        EXPECT_TRUE(stored.ok()) << (stored.ok() ? "" : stored.error().toString().toStdString());
        return stored.ok() ? stored.value() : FileMetadata();
    }

    FirebaseProjectOptions options;
    // Declared before the store on purpose: members are destroyed in reverse order, so the store
    // is gone before the server it talks to.
    std::unique_ptr<FakeStorageServer> server;
    std::shared_ptr<TestIdTokenSource> tokens;
    std::shared_ptr<CloudFirebaseAuth> auth;
    std::unique_ptr<CloudFileStore> store;
    QTemporaryDir folder;
};

TEST_P(CloudFiles, StoreReadDescribeShareAndDeleteAnObject)
{
    // The slashes, the space, the plus sign and the ü all need percent-encoding in a request
    // address. A client that encodes one of them wrongly would store or find another name.
    const QString path = QStringLiteral("Projects/p1/lib/main dart+ü.txt");
    const QByteArray bytes = "void main() {}\n";
    const FileMetadata stored = put(path, bytes, QStringLiteral("text/x-dart"), {{"owner", "u1"}, {"kind", "source"}});
    EXPECT_EQ(stored.fullPath, path);
    EXPECT_EQ(stored.name, QStringLiteral("main dart+ü.txt"));
    EXPECT_EQ(stored.size, bytes.size());
    EXPECT_EQ(stored.contentType, QStringLiteral("text/x-dart"));
    EXPECT_EQ(stored.customMetadata, (QMap<QString, QString>{{"owner", "u1"}, {"kind", "source"}}));
    EXPECT_TRUE(stored.updated.isValid());

    const auto described = runTask(store->getMetadata(path));
    ASSERT_TRUE(described.ok());
    EXPECT_EQ(described.value().size, stored.size);
    EXPECT_EQ(described.value().customMetadata, stored.customMetadata);
    EXPECT_EQ(runTask(store->getData(path, 1024)).value(), bytes);
    // The object has 15 bytes, so a limit of 1024 lets it through and a limit of 4 refuses it. The
    // caller gets an error, not the first 4 bytes.
    EXPECT_EQ(runTask(store->getData(path, 4)).error().code, FileStoreErrorCode::DownloadSizeExceeded);

    // The local file is replaced whole, and left as it was on a failure.
    const QString local = folder.filePath(QStringLiteral("copy.txt"));
    QFile existing(local);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("before");
    existing.close();
    // The refused download must not have touched the target: the text written before is still
    // there. The next call, with room enough, replaces it and returns the number of bytes written.
    EXPECT_EQ(runTask(store->writeToFile(path, local, 4)).error().code, FileStoreErrorCode::DownloadSizeExceeded);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("before"));
    existing.close();
    EXPECT_EQ(runTask(store->writeToFile(path, local, 1024)).value(), bytes.size());
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), bytes);
    existing.close();

    // The download address serves the bytes to anyone who holds it.
    const auto address = runTask(store->getDownloadUrl(path));
    ASSERT_TRUE(address.ok());
    // A plain network manager that knows nothing of the store or its token, so the address alone
    // has to give access.
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl::fromEncoded(address.value().toUtf8())));
    ASSERT_TRUE(processEventsWhile([reply] { return !reply->isFinished(); }, 30000));
    EXPECT_EQ(reply->readAll(), bytes);
    delete reply;

    // Stored again: replaced.
    EXPECT_EQ(put(path, "x", QString()).contentType, QStringLiteral("application/octet-stream"));
    // One byte now stands where 15 were, so nothing of the longer object shows behind the new one.
    EXPECT_EQ(runTask(store->getData(path, 1024)).value(), QByteArray("x"));

    ASSERT_TRUE(runTask(store->deleteObject(path)).ok());
    EXPECT_EQ(runTask(store->getMetadata(path)).error().code, FileStoreErrorCode::ObjectNotFound);
    EXPECT_EQ(runTask(store->getData(path, 1024)).error().code, FileStoreErrorCode::ObjectNotFound);
    // Deleting what is already gone is reported as a missing object and does not count as success.
    EXPECT_EQ(runTask(store->deleteObject(path)).error().code, FileStoreErrorCode::ObjectNotFound);
}

// A file larger than the threshold goes up in chunks, with progress after each.
TEST_P(CloudFiles, LargeFilesUploadResumablyWithProgress)
{
    // 700 KiB are 716800 bytes. In chunks of 262144 that makes two full ones and a last one of
    // 192512, hence the progress values 262144, 524288 and 716800.
    const QByteArray bytes = patterned(700 * 1024);
    const QString local = folder.filePath(QStringLiteral("big.bin"));
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    store->setUploadChunkBytes(256 * 1024);
    QList<std::pair<qint64, qint64>> progress;
    const auto stored = runTask(store->putFileWithProgress(QStringLiteral("uploads/big.bin"), local, QString(), {{"k", "v"}},
                                                           [&progress](qint64 sent, qint64 total) { progress.append({sent, total}); }));
    ASSERT_TRUE(stored.ok()) << stored.error().toString().toStdString();
    EXPECT_EQ(stored.value().size, bytes.size());
    EXPECT_EQ(stored.value().contentType, QStringLiteral("application/octet-stream"));
    EXPECT_EQ(stored.value().customMetadata.value("k"), QStringLiteral("v"));
    const qint64 total = bytes.size();
    EXPECT_EQ(progress, (QList<std::pair<qint64, qint64>>{{262144, total}, {524288, total}, {total, total}}));
    if (fake()) {
        // The counts show that the upload was opened once and that its three chunks belong to that
        // one session.
        EXPECT_EQ(server->count("upload-start"), 1);
        EXPECT_EQ(server->count("upload-chunk"), 3);
    }
    // The limit equals the object's size here, so a limit is inclusive: an object of exactly that
    // many bytes is still delivered.
    EXPECT_EQ(runTask(store->getData(QStringLiteral("uploads/big.bin"), total)).value(), bytes);
}

TEST_P(CloudFiles, FoldersListByPrefixInPages)
{
    // treetop.txt begins with the letters of the folder name but lies outside it. It would turn up
    // in the listing if the prefix were matched without its closing slash.
    for (const char* path : {"tree/a.txt", "tree/b.txt", "tree/sub1/c.txt", "tree/sub2/deep/d.txt", "treetop.txt"})
        put(QString::fromLatin1(path), "x");
    for (const QString& folderPath : {QStringLiteral("tree"), QStringLiteral("tree/")}) {
        SCOPED_TRACE(folderPath.toStdString());
        QStringList items, prefixes;
        QString token;
        int pages = 0;
        // The folder has two files and two subfolders, so pages of 2 need at least two rounds. The
        // cap of 10 pages keeps the loop from running on if the token never becomes empty.
        do {
            const auto page = runTask(store->list(folderPath, 2, token));
            ASSERT_TRUE(page.ok()) << page.error().toString().toStdString();
            // Files and subfolders share the page size; it is not granted to both separately.
            EXPECT_LE(page.value().items.size() + page.value().prefixes.size(), 2);
            items += page.value().items;
            prefixes += page.value().prefixes;
            token = page.value().nextPageToken;
        } while (!token.isEmpty() && ++pages < 10);
        // The file in sub2/deep shows up as its first level, tree/sub2, and each subfolder appears
        // once over all pages, without a closing slash.
        EXPECT_EQ(items, (QStringList{"tree/a.txt", "tree/b.txt"}));
        EXPECT_EQ(prefixes, (QStringList{"tree/sub1", "tree/sub2"}));
    }
    // An empty path lists the root. The check is for containment because objects of other tests
    // may lie in the same emulator.
    const auto top = runTask(store->list(QString(), 1000, QString()));
    ASSERT_TRUE(top.ok());
    EXPECT_TRUE(top.value().prefixes.contains(QStringLiteral("tree")));
    EXPECT_TRUE(top.value().items.contains(QStringLiteral("treetop.txt")));
}

// Malformed arguments are refused before a request goes out; the rules'
// refusals, missing objects and an unreachable store map onto the codes.
TEST_P(CloudFiles, RefusalsMapOntoTheFileStoreCodes)
{
    // The call is kept as a function so that it runs inside the loop, where the trace names the
    // row that fails.
    struct Row {
        const char* name;
        std::function<FileStoreErrorCode()> call;
        FileStoreErrorCode code;
    };
    // Page sizes from 1 to 1000 are valid, so 0 and 1001 are the nearest values outside. A closing
    // slash is refused for an object, though a folder may have one when it is listed.
    const Row malformed[] = {
        {"empty path", [&] { return runTask(store->getData(QString(), 10)).error().code; }, FileStoreErrorCode::InvalidArgument},
        {"dot-dot", [&] { return runTask(store->putData("a/../b", "x", {}, {})).error().code; }, FileStoreErrorCode::InvalidArgument},
        {"trailing slash", [&] { return runTask(store->getMetadata("a/")).error().code; }, FileStoreErrorCode::InvalidArgument},
        {"backslash", [&] { return runTask(store->deleteObject("a\\b")).error().code; }, FileStoreErrorCode::InvalidArgument},
        {"page of 0", [&] { return runTask(store->list("a", 0, {})).error().code; }, FileStoreErrorCode::InvalidArgument},
        {"page of 1001", [&] { return runTask(store->list("a", 1001, {})).error().code; }, FileStoreErrorCode::InvalidArgument},
        {"bad folder", [&] { return runTask(store->list("a//b", 10, {})).error().code; }, FileStoreErrorCode::InvalidArgument},
    };
    for (const Row& row : malformed) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.code);
    }
    if (fake()) {
        // All the counters are added up, so a single malformed call that reached the server would
        // make the sum more than 0.
        EXPECT_EQ(server->count("download") + server->count("metadata") + server->count("list") +
                      server->count("delete") + server->count("upload-multipart"),
                  0);
    }

    // The last row fails before an upload can begin, as the local file does not exist. It gets
    // Unknown, since it is no refusal by the server.
    const Row refused[] = {
        {"write refused", [&] { return runTask(store->putData("private/a", "x", {}, {})).error().code; }, FileStoreErrorCode::Unauthorized},
        {"read refused", [&] { return runTask(store->getData("private/a", 10)).error().code; }, FileStoreErrorCode::Unauthorized},
        {"list refused", [&] { return runTask(store->list("private", 10, {})).error().code; }, FileStoreErrorCode::Unauthorized},
        {"missing", [&] { return runTask(store->getDownloadUrl("nothing/here")).error().code; }, FileStoreErrorCode::ObjectNotFound},
        {"unreadable local file", [&] { return runTask(store->putFile("a/b", folder.filePath("none"), {}, {})).error().code; }, FileStoreErrorCode::Unknown},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.code);
    }

    // The copy differs from the working options in the storage host alone. Without a source of
    // tokens the store acts as signed out, and a refused connection is reported as Unknown.
    auto unreachableOptions = options;
    unreachableOptions.storageEmulatorHost = QStringLiteral("127.0.0.1:1");
    CloudFileStore unreachable(unreachableOptions, nullptr, nullptr, appStoreClock());
    const auto failed = runTask(unreachable.getData(QStringLiteral("a/b"), 10));
    EXPECT_EQ(failed.error().code, FileStoreErrorCode::Unknown);
    EXPECT_EQ(unreachable.actingUser(), orvane::platform::firebase::ActingUser::signedOut());
}

// Signed out, no token goes with the request and the rules refuse.
TEST_P(CloudFiles, SignedOutRequestsAreRefused)
{
    // Stored by the signed-in user first, so the refused read below is due to the absent token and
    // not to an absent object.
    put(QStringLiteral("shared/a.txt"), "x");
    CloudFileStore signedOut(options, nullptr, nullptr, appStoreClock());
    EXPECT_EQ(runTask(signedOut.getData(QStringLiteral("shared/a.txt"), 10)).error().code, FileStoreErrorCode::Unauthorized);
    EXPECT_EQ(runTask(signedOut.putData(QStringLiteral("shared/b.txt"), "x", {}, {})).error().code,
              FileStoreErrorCode::Unauthorized);
}

// The chunks and the ID token go only to the file store the upload began
// at, whatever address its answer names.
TEST(CloudFilesResumableUpload, ChunksNeverGoToAnotherHost)
{
    FakeStorageServer server(QStringLiteral("token-1"));
    FakeStorageServer elsewhere(QStringLiteral("token-1"));
    // The server's answer to the start of an upload now names the second server. That one accepts
    // the same token, so a chunk sent there would be taken and counted.
    server.uploadHost = elsewhere.host();
    auto tokens = std::make_shared<TestIdTokenSource>();
    tokens->signedIn = true;
    tokens->token = QStringLiteral("token-1");
    CloudFileStore store(emulatorOptions(QString(), server.host()), nullptr, tokens, appStoreClock());
    // 300 KiB are enough to make putData choose the resumable way, which the one counted start
    // confirms.
    const auto stored = runTask(store.putData(QStringLiteral("a/big.bin"), patterned(300 * 1024), {}, {}));
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error().code, FileStoreErrorCode::Unknown);
    EXPECT_EQ(server.count("upload-start"), 1);
    EXPECT_EQ(elsewhere.count("upload-chunk"), 0);
    EXPECT_TRUE(elsewhere.objects.isEmpty());
}

// A chunk the server answers with an error is resumed from the number of
// bytes the server says it holds, and the object comes out whole.
TEST(CloudFilesResumableUpload, AFailedChunkResumesFromWhatTheServerHolds)
{
    FakeStorageServer server(QStringLiteral("token-1"));
    // The server fails one chunk once but keeps the first 102400 bytes of it, so a correct client
    // neither sends those again nor leaves a gap.
    server.failChunkOnce = 1;
    server.keptOfFailedChunk = 100 * 1024;
    auto tokens = std::make_shared<TestIdTokenSource>();
    tokens->signedIn = true;
    tokens->token = QStringLiteral("token-1");
    CloudFileStore store(emulatorOptions(QString(), server.host()), nullptr, tokens, appStoreClock());
    store.setUploadChunkBytes(256 * 1024);
    const QByteArray bytes = patterned(700 * 1024);
    QList<qint64> sent;
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("big.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const auto stored = runTask(store.putFileWithProgress(QStringLiteral("a/big.bin"), file.fileName(), {}, {},
                                                          [&sent](qint64 done, qint64) { sent.append(done); }));
    ASSERT_TRUE(stored.ok()) << stored.error().toString().toStdString();
    EXPECT_EQ(server.count("upload-query"), 1);
    // Read from the server's own store and not through the client, so that a wrong offset cannot
    // be hidden by the way back.
    EXPECT_EQ(server.objects.value(QStringLiteral("a/big.bin")).bytes, bytes);
    // One full chunk of 262144 and the 102400 bytes kept make 364544. Had the failed chunk been
    // sent again from its beginning, the second value would be 524288.
    EXPECT_EQ(sent.value(1), 262144 + 102400);
    EXPECT_EQ(sent.last(), bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Servers, CloudFiles, ::testing::Values("fake", "emulator"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
