// The local file store: objects and their metadata, folder listings in pages,
// refused paths, byte limits, access rules and the download route.

#include "firebase/files/local_file_backend.h"
#include "firebase/store/local_document_backend.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "infra/clock/app_store_clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace orvane::platform::firebase;

namespace {

// Runs the local file backend against a fresh temporary folder and a fake clock, so a test
// controls both the disk and the time stamps. SetUp opens the backend and keeps a store acting as
// the service, through which the helpers seed and inspect objects. The access tests then ask the
// same backend for stores acting as particular users and compare the error codes. Downloads go
// straight into the backend's route handler, so no server runs. Some tests also look into the blob
// folder on disk, to see that refused or replaced uploads leave nothing behind.
class FileStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The store gets its own subfolder, so tests can put files beside it, inside the temporary
        // folder but outside the store.
        auto opened = LocalFileBackend::open(dir.filePath(QStringLiteral("files")), appStoreClock());
        ASSERT_TRUE(opened.ok()) << qPrintable(opened.error().toString());
        backend = opened.value();
        // Nothing has to listen at this base: it only becomes the front of the download addresses,
        // and fetch() hands their path and query to the backend directly.
        backend->setDownloadBaseUrl(QStringLiteral("http://127.0.0.1:9"));
        service = backend->storeActingAs(ActingUser::service());
    }

    // Stores as the service with no custom metadata, so putting to an existing path also clears
    // the metadata it had. A failed assertion here returns from put() only; the calling test runs
    // on, marked as failed.
    void put(const QString& path, const QByteArray& bytes, const QString& contentType = QStringLiteral("text/plain"))
    {
        auto stored = runTask(service->putData(path, bytes, contentType, {}));
        ASSERT_TRUE(stored.ok()) << qPrintable(stored.error().toString());
    }

    // The names come back sorted, so two listings taken at different times can be compared
    // directly.
    QStringList blobFiles() const
    {
        return QDir(backend->folder() + QStringLiteral("/blobs")).entryList(QDir::Files);
    }

    // Every page of a folder, as "item" and "prefix/" entries, pages split by "|".
    QStringList pages(const QString& folder, int pageSize)
    {
        // Each page becomes one element of the result, its entries joined by commas. An empty
        // folder therefore gives a list holding one empty string, not an empty list.
        QStringList out;
        QString token;
        // The bound ends the loop after 50 pages if the store keeps handing out tokens, so such an
        // error shows up as a wrong result and not as a hang.
        for (int guard = 0; guard < 50; ++guard) {
            auto page = runTask(service->list(folder, pageSize, token));
            if (!page)
                return {page.error().codeText()};
            QStringList entries = page.value().items;
            for (const QString& prefix : page.value().prefixes)
                entries << prefix + QLatin1Char('/');
            // Items and prefixes arrive as two separate lists; sorting merges them into one
            // predictable order. This hides the order within a page, but the order of the pages
            // themselves is still the store's.
            entries.sort();
            out << entries.join(QLatin1Char(','));
            token = page.value().nextPageToken;
            if (token.isEmpty())
                break;
        }
        return out;
    }

    // The download route's answer and its body.
    std::pair<int, QByteArray> fetch(const QString& address, const QByteArray& method = "GET")
    {
        const QUrl url(address);
        // Path and query are passed still percent-encoded, so an encoded slash stays distinct from
        // a real one and the route has to do the decoding itself.
        FileDownloadReply reply =
            backend->serveDownload(method, url.path(QUrl::FullyEncoded), url.query(QUrl::FullyEncoded));
        // A successful answer may carry its content as a stream, which is read to the end here;
        // other answers are compared by their in-memory body.
        if (reply.status == 200 && reply.stream)
            return {reply.status, reply.stream->readAll()};
        return {reply.status, reply.body};
    }

    QString addressOf(const QString& path)
    {
        auto address = runTask(service->getDownloadUrl(path));
        // An ASSERT macro cannot be used in a function that returns a value, so a failure is
        // recorded here and an empty address goes back to the test.
        EXPECT_TRUE(address.ok()) << qPrintable(address.error().toString());
        return address ? address.value() : QString();
    }

    // Order matters: members are destroyed from last to first, so the stores and the backend go
    // before the folder that holds their files, and the clock scope ends before the clock it
    // refers to.
    QTemporaryDir dir;
    FakeClock clock;
    FakeClockScope clockScope{clock};
    std::shared_ptr<LocalFileBackend> backend;
    std::shared_ptr<FileStore> service;
};

} // namespace

TEST_F(FileStoreTest, StoresBytesWithMetadataAndReplacesWholeObjects)
{
    // The content type is left empty on purpose: the store then fills in the generic binary type
    // checked below.
    auto stored = runTask(service->putData("Projects/p1/lib/main.dart", "void main() {}", QString(),
                                           {{"sha", "abc"}}));
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value().name, "main.dart");
    EXPECT_EQ(stored.value().contentType, "application/octet-stream");

    auto metadata = runTask(service->getMetadata("Projects/p1/lib/main.dart"));
    ASSERT_TRUE(metadata.ok());
    EXPECT_EQ(metadata.value().size, 14);
    EXPECT_EQ(metadata.value().customMetadata, (QMap<QString, QString>{{"sha", "abc"}}));
    EXPECT_EQ(metadata.value().updated, clock.nowUtc());

    const QString firstAddress = addressOf("Projects/p1/lib/main.dart");
    // Moving the clock makes the second write's time differ from the first, so the later check on
    // the updated time fails if the old value was kept.
    clock.advance(std::chrono::seconds(5));
    put("Projects/p1/lib/main.dart", "void main() { run(); }", "text/x-dart");

    auto data = runTask(service->getData("Projects/p1/lib/main.dart", 1024));
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(data.value(), "void main() { run(); }");
    metadata = runTask(service->getMetadata("Projects/p1/lib/main.dart"));
    EXPECT_EQ(metadata.value().contentType, "text/x-dart");
    // The second upload named no custom metadata, so the "sha" entry of the first must be gone:
    // metadata is replaced, not merged.
    EXPECT_TRUE(metadata.value().customMetadata.isEmpty());
    EXPECT_EQ(metadata.value().updated, clock.nowUtc());
    // The old bytes are gone; an address handed out earlier still works.
    EXPECT_EQ(blobFiles().size(), 1);
    EXPECT_EQ(addressOf("Projects/p1/lib/main.dart"), firstAddress);
    EXPECT_EQ(fetch(firstAddress).second, "void main() { run(); }");
}

// With "a/b" and "a/b/c" both stored, listing "a" shows "a/b" as an item and "a/b/" as a prefix;
// neither hides the other.
TEST_F(FileStoreTest, AnObjectAndAFolderMayShareAName)
{
    put("a/b", "file");
    put("a/b/c", "below");
    EXPECT_EQ(runTask(service->getData("a/b", 100)).value(), "file");
    EXPECT_EQ(pages("a", 10), QStringList{"a/b,a/b/"});
}

TEST_F(FileStoreTest, ListsFoldersInPagesOfObjectsAndSubFolders)
{
    // The names probe the edges of prefix matching. "ab/other" starts with "a" but lies outside
    // folder "a", and "a/b.txt" and "a/b0" sort on either side of "a/b/", because '.' comes before
    // '/' and '0' after it.
    for (const char* path : {"a/x", "a/b/y", "a/b/z/deep", "a/b0", "a/b.txt", "a/c/d", "ab/other", "top"})
        put(QString::fromLatin1(path), "1");

    EXPECT_EQ(pages("a", 1000), QStringList{"a/b.txt,a/b/,a/b0,a/c/,a/x"});
    EXPECT_EQ(pages("a/", 1000), pages("a", 1000));
    // Pages follow path order: a/b.txt < a/b/ < a/b0 < a/c/ < a/x.
    EXPECT_EQ(pages("a", 2), (QStringList{"a/b.txt,a/b/", "a/b0,a/c/", "a/x"}));
    // "a/b/z/deep" lies two levels down and shows only as the prefix "a/b/z/". In the listing of
    // "a", both objects below "a/b" fold into the single entry "a/b/", which counts once towards
    // the page size.
    EXPECT_EQ(pages("a/b", 1000), QStringList{"a/b/y,a/b/z/"});
    EXPECT_EQ(pages("", 1000), QStringList{"a/,ab/,top"});
    // An unknown folder is an empty page, not an error.
    EXPECT_EQ(pages("missing", 1000), QStringList{""});

    // A page that ends exactly at the folder's end carries no token.
    auto full = runTask(service->list("a/b", 2, QString()));
    EXPECT_TRUE(full.value().nextPageToken.isEmpty());

    // Reduces a listing to "ok" or its error code, so that a call that wrongly succeeds shows up
    // as a readable mismatch.
    const auto refused = [&](const QString& folder, int size, const QString& token) {
        auto page = runTask(service->list(folder, size, token));
        return page ? QStringLiteral("ok") : page.error().codeText();
    };
    auto first = runTask(service->list("a", 2, QString()));
    EXPECT_EQ(refused("a/b", 2, first.value().nextPageToken), "invalid-argument"); // another folder's token
    EXPECT_EQ(refused("a", 2, "not a token!"), "invalid-argument");
    // Together with the listings of 1000 above, these two calls pin the accepted page sizes at
    // both ends: 0 and 1001 are refused, 1000 is allowed.
    EXPECT_EQ(refused("a", 0, QString()), "invalid-argument");
    EXPECT_EQ(refused("a", 1001, QString()), "invalid-argument");
}

// Paths are checked before anything is looked up or written: reads and deletes of these paths
// answer invalid-argument, not object-not-found, and no blob appears.
TEST_F(FileStoreTest, RefusesPathsThatCouldLeaveTheStore)
{
    // This is where "../outside.txt" and "a/../../outside.txt" would land if they were resolved
    // against the store's folder.
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    const QStringList paths = {QString(), "/abs/path", "../outside.txt", "a/../../outside.txt", "a/./b", "a//b",
                               "a/", "a\\..\\b", "a\nb", QString(1025, QLatin1Char('x'))};
    for (const QString& path : paths) {
        // Shortened because one of the paths is 1025 characters long.
        SCOPED_TRACE(path.left(40).toStdString());
        auto stored = runTask(service->putData(path, "x", QString(), {}));
        ASSERT_FALSE(stored.ok());
        EXPECT_EQ(stored.error().code, FileStoreErrorCode::InvalidArgument);
        EXPECT_EQ(runTask(service->getData(path, 10)).error().code, FileStoreErrorCode::InvalidArgument);
        EXPECT_EQ(runTask(service->deleteObject(path)).error().code, FileStoreErrorCode::InvalidArgument);
    }
    // Folder arguments are checked too, but a little differently from object paths: the empty
    // string and a trailing slash are valid for listing, while "../.." and a lone "/" are not.
    EXPECT_EQ(runTask(service->list("../..", 10, QString())).error().code, FileStoreErrorCode::InvalidArgument);
    EXPECT_EQ(runTask(service->list("/", 10, QString())).error().code, FileStoreErrorCode::InvalidArgument);
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_TRUE(blobFiles().isEmpty());
}

TEST_F(FileStoreTest, LimitsDownloadsAndWritesFilesWhole)
{
    put("big", QByteArray(4096, 'b'));
    // The limit is inclusive: 4096 bytes are refused at 4095 and returned at 4096.
    auto capped = runTask(service->getData("big", 4095));
    ASSERT_FALSE(capped.ok());
    EXPECT_EQ(capped.error().code, FileStoreErrorCode::DownloadSizeExceeded);
    EXPECT_TRUE(runTask(service->getData("big", 4096)).ok());

    const QString target = dir.filePath(QStringLiteral("target.bin"));
    // The target starts with known content, so the two failing calls below can be shown to leave
    // an existing file untouched, whether the object is too large or missing.
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("before");
    existing.close();
    EXPECT_EQ(runTask(service->writeToFile("big", target, 100)).error().code,
              FileStoreErrorCode::DownloadSizeExceeded);
    EXPECT_EQ(runTask(service->writeToFile("missing", target, 100)).error().code, FileStoreErrorCode::ObjectNotFound);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "before");
    existing.close();

    auto written = runTask(service->writeToFile("big", target, 4096));
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value(), 4096);
    // Opening again by name reads whatever file is now at the path, so the check holds whether the
    // target was rewritten in place or replaced.
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray(4096, 'b'));
}

// Deleting is not silently repeatable: a second delete of the same path reports object-not-found,
// as does reading its metadata.
TEST_F(FileStoreTest, DeletesObjectsAndTheirBytes)
{
    put("Skills/web/SKILL.md", "x");
    EXPECT_TRUE(runTask(service->deleteObject("Skills/web/SKILL.md")).ok());
    EXPECT_TRUE(blobFiles().isEmpty());
    EXPECT_EQ(runTask(service->deleteObject("Skills/web/SKILL.md")).error().code, FileStoreErrorCode::ObjectNotFound);
    EXPECT_EQ(runTask(service->getMetadata("Skills/web/SKILL.md")).error().code, FileStoreErrorCode::ObjectNotFound);
}

// No project documents are connected to the backend here, so even the git bundle and the chat
// attachment are refused to a signed-in user. The tests further down connect them.
TEST_F(FileStoreTest, AccessRulesDenyWhatNoRuleGrants)
{
    // The service stores every object first, so "unauthorized" below is the answer for a path that
    // does exist.
    for (const char* path : {"Skills/web/SKILL.md", "AppReleases/public/latest-mac.dmg", "AppReleases/staging/x.dmg",
                             "Projects/p1/git/bundles/main/1.bundle", "Projects/p1/Chats/c1/attachments/a.png",
                             "Projects/p1/hosting/releases/r1/site.zip", "Projects/p1/lib/main.dart",
                             "Support/tickets/SupportTickets/t1/shot.png", "Other/file"})
        put(QString::fromLatin1(path), "x");

    struct Case {
        QString path;
        bool signedInReads;
    };
    const QList<Case> cases = {
        {"Skills/web/SKILL.md", true},
        {"AppReleases/public/latest-mac.dmg", true},
        {"AppReleases/staging/x.dmg", false},
        {"Projects/p1/git/bundles/main/1.bundle", false},
        {"Projects/p1/Chats/c1/attachments/a.png", false},
        {"Projects/p1/hosting/releases/r1/site.zip", false},
        {"Projects/p1/lib/main.dart", false},
        {"Support/tickets/SupportTickets/t1/shot.png", false},
        {"Other/file", false},
    };
    auto user = backend->storeActingAs(ActingUser::user("u1"));
    auto signedOut = backend->storeActingAs(ActingUser::signedOut());
    // A generic lambda, because reads, listings, writes and deletes return different result types.
    const auto code = [](const auto& result) {
        return result ? QStringLiteral("ok") : result.error().codeText();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Drops the last segment to get the object's folder: "Skills/web/SKILL.md" gives
        // "Skills/web".
        const QString folder = c.path.section(QLatin1Char('/'), 0, -2);
        const QString readable = c.signedInReads ? QStringLiteral("ok") : QStringLiteral("unauthorized");
        EXPECT_EQ(code(runTask(user->getData(c.path, 10))), readable);
        EXPECT_EQ(code(runTask(user->getMetadata(c.path))), readable);
        EXPECT_EQ(code(runTask(user->list(folder, 10, QString()))), readable);
        // Writes and deletes are refused even where reading is allowed. Since they are refused,
        // the object also stays in place for the signed-out read that ends the round.
        EXPECT_EQ(code(runTask(user->putData(c.path, "y", QString(), {}))), "unauthorized");
        EXPECT_EQ(code(runTask(user->deleteObject(c.path))), "unauthorized");
        EXPECT_EQ(code(runTask(signedOut->getData(c.path, 10))), "unauthorized");
    }
    // Being able to read some folders does not open their parents: the root listing is refused as
    // well.
    EXPECT_EQ(code(runTask(user->list(QString(), 10, QString()))), "unauthorized");
    EXPECT_EQ(code(runTask(user->list("Projects", 10, QString()))), "unauthorized");
}

// The route answers 400 for a path that is not a valid object path and 404 for a valid one whose
// token does not match, whether or not an object is stored there.
TEST_F(FileStoreTest, DownloadRouteServesOnlyTheAddressedObject)
{
    // The space and the non-ASCII letter make the address depend on percent-encoding, so the 200
    // case below also shows that the route decodes what the backend encoded.
    put("Projects/p1/a b/ü.txt", "hello", "text/plain");
    put("Projects/p1/other.txt", "other");
    const QString address = addressOf("Projects/p1/a b/ü.txt");
    const QUrl url(address);
    EXPECT_EQ(url.host(), "127.0.0.1");
    const QString token = QUrlQuery(url).queryItemValue("token");
    EXPECT_EQ(token.size(), 36);

    // The file lies next to the store's folder, a real target for the climbing paths below. Its
    // content is a marker that must not turn up in any answer.
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();

    const QString base = "http://127.0.0.1:9/files/";
    struct Case {
        QString address;
        QByteArray method;
        int status;
    };
    // The object path travels as one encoded segment after "files/", so "%2F" inside it decodes to
    // a slash. The cases with ".." cover both encoded and plain slashes, and "%2Fetc" decodes to a
    // path with a leading slash. The upper-cased token shows that tokens are compared with case.
    const QList<Case> cases = {
        {address, "GET", 200},
        {address, "POST", 405},
        // Without the object's token the answer is the missing object's: it
        // must not tell whether something exists at the path.
        {base + "Projects%2Fp1%2Fa%20b%2F%C3%BC.txt", "GET", 404},                   // no token
        {base + "Projects%2Fp1%2Fa%20b%2F%C3%BC.txt?token=" + token.toUpper(), "GET", 404},
        {base + "Projects%2Fp1%2Fother.txt?token=" + token, "GET", 404},            // another object's token
        {base + "Projects%2Fp1%2Fnone.txt?token=" + token, "GET", 404},
        {base + "..%2F..%2Fsecret.txt?token=" + token, "GET", 400},
        {base + "Projects%2Fp1%2F..%2F..%2F..%2Fsecret.txt?token=" + token, "GET", 400},
        {base + "%2Fetc%2Fpasswd?token=" + token, "GET", 400},
        {base + "Projects/p1/../../secret.txt?token=" + token, "GET", 400},
        {"http://127.0.0.1:9/other/x?token=" + token, "GET", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString() + " " + c.method.toStdString());
        const auto [status, body] = fetch(c.address, c.method);
        EXPECT_EQ(status, c.status);
        // Checked for refused requests too, since an error body could leak the content just as
        // well.
        EXPECT_FALSE(body.contains("secret"));
        if (c.status == 200) {
            EXPECT_EQ(body, "hello");
        }
    }
}

// The object's record and token stay valid here and only the file on disk changes, so the request
// gets past the token check and must be stopped when the blob is opened.
TEST_F(FileStoreTest, DownloadRouteServesNothingOutsideTheBlobFolder)
{
    put("x.txt", "hello");
    const QString address = addressOf("x.txt");
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("secret");
    file.close();
    // Someone with access to the folder swaps the blob for a link outward.
    const QString blob = backend->folder() + QStringLiteral("/blobs/") + blobFiles().value(0);
    ASSERT_TRUE(QFile::remove(blob));
    ASSERT_TRUE(QFile::link(secret, blob));

    const auto [status, body] = fetch(address);
    // The failure is reported as a server error, not as a missing object, and reading through the
    // store gives the matching Unknown code.
    EXPECT_EQ(status, 500);
    EXPECT_FALSE(body.contains("secret"));
    EXPECT_EQ(runTask(service->getData("x.txt", 100)).error().code, FileStoreErrorCode::Unknown);
}

TEST_F(FileStoreTest, GitBundlesAreReadByMembersAndWrittenByEditorsAndTheOwner)
{
    auto documents = LocalDocumentBackend::open(dir.filePath(QStringLiteral("documents.sqlite")), appStoreClock());
    ASSERT_TRUE(documents.ok());
    auto projects = documents.value()->storeActingAs(ActingUser::service());
    // The rules take membership and roles from this document: "own" is the owner, "ed" may edit
    // and "vw" may only view. "stranger" appears nowhere in it, and project p2 gets no document at
    // all.
    ASSERT_TRUE(runTask(projects->setDocument(
                            "Projects/p1", {{"ownerUid", "own"},
                                            {"memberUids", QVariantList{"own", "ed", "vw"}},
                                            {"memberRoles", QVariantMap{{"own", "owner"}, {"ed", "edit"}, {"vw", "view"}}}}))
                    .ok());
    // Until this call the backend has no project data to judge membership by.
    backend->setProjectDocuments(projects);
    const QString bundle = QStringLiteral("Projects/p1/git/bundles/main/1.bundle");
    put(bundle, "x");
    put("Projects/p1/lib/main.dart", "x");
    put("Projects/p2/git/bundles/main/1.bundle", "x");

    const auto code = [](const auto& result) { return result ? QStringLiteral("ok") : result.error().codeText(); };
    struct Row {
        const char* uid;
        bool reads;
        bool writes;
    };
    // The order of rows and calls matters. "own" and "ed" each create 2.bundle and then delete it,
    // so their deletes find an object. By the time "vw" and "stranger" try, it is gone, and
    // "unauthorized" in place of object-not-found shows that access is decided before existence.
    for (const Row row : {Row{"own", true, true}, Row{"ed", true, true}, Row{"vw", true, false},
                          Row{"stranger", false, false}}) {
        SCOPED_TRACE(row.uid);
        auto user = backend->storeActingAs(ActingUser::user(row.uid));
        const QString reads = row.reads ? QStringLiteral("ok") : QStringLiteral("unauthorized");
        const QString writes = row.writes ? QStringLiteral("ok") : QStringLiteral("unauthorized");
        EXPECT_EQ(code(runTask(user->getData(bundle, 10))), reads);
        EXPECT_EQ(code(runTask(user->list("Projects/p1/git/bundles/main", 10, QString()))), reads);
        EXPECT_EQ(code(runTask(user->putData("Projects/p1/git/bundles/main/2.bundle", "y", QString(), {}))), writes);
        EXPECT_EQ(code(runTask(user->deleteObject("Projects/p1/git/bundles/main/2.bundle"))),
                  row.writes ? QStringLiteral("ok") : QStringLiteral("unauthorized"));
        // Nothing else of the project, and no other project's bundles.
        EXPECT_EQ(code(runTask(user->getData("Projects/p1/lib/main.dart", 10))), "unauthorized");
        // Refused even to the owner of p1, because roles count only within their own project.
        EXPECT_EQ(code(runTask(user->getData("Projects/p2/git/bundles/main/1.bundle", 10))), "unauthorized");
    }
    EXPECT_EQ(code(runTask(backend->storeActingAs(ActingUser::signedOut())->getData(bundle, 10))), "unauthorized");
}

// A chat attachment holds at most 10 MiB: a larger upload, from bytes or from
// a file, is refused whole; what was stored at the path stays and no blob of
// the refused upload is left. The backend itself is not bounded.
TEST_F(FileStoreTest, ChatAttachmentsOverTheSizeLimitAreRefusedWhole)
{
    auto documents = LocalDocumentBackend::open(dir.filePath(QStringLiteral("documents.sqlite")), appStoreClock());
    ASSERT_TRUE(documents.ok());
    auto projects = documents.value()->storeActingAs(ActingUser::service());
    ASSERT_TRUE(runTask(projects->setDocument("Projects/p1", {{"ownerUid", "own"},
                                                              {"memberUids", QVariantList{"own", "ed"}},
                                                              {"memberRoles", QVariantMap{{"own", "owner"}, {"ed", "edit"}}}}))
                    .ok());
    backend->setProjectDocuments(projects);
    const QString attachment = QStringLiteral("Projects/p1/Chats/c1/attachments/m1/clip.mov");
    // The service seeds a small object at the path, so a refused upload would be noticed if it
    // replaced or removed it.
    put(attachment, "old");
    const QStringList blobsBefore = blobFiles();
    auto editor = backend->storeActingAs(ActingUser::user("ed"));
    // 10 * 1024 * 1024 = 10485760 bytes; the refused uploads are one byte longer.
    const qint64 limit = 10LL * 1024 * 1024;

    const QString bigFile = dir.filePath(QStringLiteral("big.mov"));
    {
        // The inner scope closes the file before the store reads it. Resizing gives it the
        // required length without writing 10 MiB of content.
        QFile file(bigFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(limit + 1));
    }
    auto fromBytes = runTask(editor->putData(attachment, QByteArray(limit + 1, 'x'), QString(), {}));
    ASSERT_FALSE(fromBytes.ok());
    // The size limit is part of the access rules, so going over it reads as "unauthorized" and not
    // as a size error, although "ed" may otherwise write here.
    EXPECT_EQ(fromBytes.error().codeText(), "unauthorized");
    auto fromFile = runTask(editor->putFile(attachment, bigFile, QString(), {}));
    ASSERT_FALSE(fromFile.ok());
    EXPECT_EQ(fromFile.error().codeText(), "unauthorized");
    EXPECT_EQ(runTask(service->getData(attachment, 100)).value(), "old");
    // Comparing names, not just the count, also catches an old blob that was swapped for a new
    // one.
    EXPECT_EQ(blobFiles(), blobsBefore);

    // The limit is inclusive, and this success shows that the refusals above came from the size
    // and not from the editor's role.
    EXPECT_TRUE(runTask(editor->putData(attachment, QByteArray(limit, 'x'), QString(), {})).ok()) << "exactly the limit";
    // The same file that was refused to the editor is accepted from the service, at a path of the
    // same kind.
    EXPECT_TRUE(runTask(service->putFile(QStringLiteral("Projects/p1/Chats/c1/attachments/m2/a.bin"), bigFile, QString(), {})).ok());
}
