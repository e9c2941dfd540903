// The backend's files on disk: owner-only whatever the umask, leftovers of
// killed runs swept at start (or when the start's upkeep runs), the file
// index opened by its first use, a damaged database left alone and named to
// the user, and a full disk called by its name.

#include "firebase/analytics/local_analytics.h"
#include "firebase/auth/local_account_registry.h"
#include "firebase/auth/local_firebase_auth.h"
#include "firebase/files/local_file_backend.h"
#include "firebase/common/mail_outbox.h"
#include "firebase/local_backend.h"
#include "firebase/store/local_document_backend.h"

#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/file_store.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/process_wait.h"
#include "infra/clock/app_store_clock.h"
#include "infra/file_system/atomic_file_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using orvane::platform::firebase::LocalBackend;
using namespace orvane::platform::firebase;

// Reads with lstat, so a symbolic link reports its own mode and not its target's. The mask 07777
// drops the file type bits and keeps the permission bits with setuid, setgid and sticky: st_mode
// 0100600 of a regular file becomes 0600, which compares directly with the modes the tests name.
mode_t modeOf(const QString& path)
{
    // Zeroed so that a path lstat cannot read gives mode 0, which equals none of the modes
    // expected here and so shows up as a mismatch.
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// Creates or truncates the file, then sets the mode by chmod, because the umask cuts the mode of a
// newly created file but not that of a chmod: 0666 under umask 022 would otherwise come out as
// 0644. A failed ASSERT returns from this helper alone; the calling test is marked failed but runs
// on.
void writeFile(const QString& path, const QByteArray& bytes, mode_t mode)
{
    // Folders made here take their mode from the umask, so a test that cares about a folder's mode
    // sets it by chmod afterwards.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Every folder and file below `root` that others may reach.
QStringList notOwnerOnly(const QString& root)
{
    QStringList open;
    // Hidden is needed for names that begin with a dot. The walk descends into subfolders without
    // following links, and it does not yield `root` itself, so a caller checks that mode
    // separately.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // A link's own mode says nothing about who can reach its target, and modeOf would report
        // the link's.
        if (info.isSymLink())
            continue;
        // The comparison is exact, so a stricter mode such as 0400 on a file is listed too. An
        // entry reads like "644 /path/to/file", octal mode first, so that a failing test prints
        // what it found.
        const mode_t expected = info.isDir() ? 0700 : 0600;
        if (modeOf(info.filePath()) != expected)
            open << QStringLiteral("%1 %2").arg(QString::number(modeOf(info.filePath()), 8), info.filePath());
    }
    return open;
}

// The umask belongs to the whole process. Restoring it in the destructor keeps it from leaking
// into later tests, even when a failed ASSERT leaves the test early.
class UmaskScope {
public:
    // umask() returns the mask it replaces, so one call both sets the new value and saves the old
    // one.
    explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_old); }

private:
    mode_t m_old;
};

// Lets the documents, files, accounts, outbox, analytics and session each do their work, then
// walks the folder once. Mask 0 removes no bits and 022 leaves others read access, so owner-only
// modes there must come from the program; under 077 the old files set to 0644 and 0755 still have
// to be tightened.
TEST(BackendStorage, EveryFileIsOwnerOnlyWhateverTheUmask)
{
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(QString::number(mask, 8).toStdString());
        // Declared before the temporary folder and so destroyed after it: the mask holds from the
        // folder's creation to its removal.
        UmaskScope umask(mask);
        QTemporaryDir data;
        const QString folder = data.filePath("local_backend");
        // What an earlier version left: readable by everyone.
        writeFile(folder + "/outbox/20260101T000000000-0000000000000000.eml", "Subject: code 12345\r\n", 0644);
        ::chmod(QFile::encodeName(folder + "/outbox").constData(), 0755);
        ::chmod(QFile::encodeName(folder).constData(), 0755);

        auto started = LocalBackend::start({folder, appStoreClock()});
        ASSERT_TRUE(started.ok()) << started.error().toStdString();
        auto backend = started.value();
        auto service = backend->documents()->storeActingAs(ActingUser::service());
        ASSERT_TRUE(runTask(service->setDocument("Users/u1", {{"name", "Ada"}})).ok());
        ASSERT_TRUE(runTask(backend->files()->storeActingAs(ActingUser::service())->putData("Skills/a.md", "# A", "", {})));
        const QString uid = backend->accounts()->signIn("ada@example.com", "Ada", {}, "google.com").value().uid;
        const QString token = backend->accounts()->issueIdToken(uid).value().token;
        ASSERT_TRUE(backend->outbox()->send({"ada@example.com", "Your code", "54321"}).ok());
        runTask(backend->analytics()->logEvent("app_start", std::nullopt));
        // The session file is placed inside the backend's folder so that the walk below covers it
        // as well.
        orvane::platform::firebase::LocalFirebaseAuth auth(backend->accounts(), backend->documents(), folder + "/session/auth.json",
                                                 appStoreClock());
        runTask(auth.signInWithGoogleIdToken(token));
        // These two checks keep the walk from passing merely because a file was never made. SQLite
        // removes the -wal file when the last connection closes cleanly, so the walk has to happen
        // while the backend is alive.
        ASSERT_TRUE(QFileInfo::exists(folder + "/session/auth.json"));
        ASSERT_TRUE(QFileInfo::exists(folder + "/documents.sqlite-wal"));

        EXPECT_EQ(notOwnerOnly(folder), QStringList());
        // The walk skips its own root, so the folder is checked by itself.
        EXPECT_EQ(modeOf(folder), mode_t(0700));
    }
}

// What the program does to its data folder at every start (the host's
// secureDataFolder, then the backend's start), run twice: only the backend's
// own files are tightened; a project's scripts and the managed tools keep
// their modes.
TEST(BackendStorage, StartsTightenOnlyTheBackendsOwnFiles)
{
    QTemporaryDir data;
    const QString folder = data.filePath(LocalBackend::defaultFolderName);
    // `before` is the mode given once, ahead of the first start; `after` must hold following both
    // starts. The second start therefore meets modes already tightened, for example 0644 to 0600
    // in the first round and 0600 unchanged in the second.
    struct Entry {
        QString path;
        mode_t before;
        mode_t after;
    };
    // The session file lies directly in the data folder, beside the projects, and is still
    // tightened. The 0750 and 0644 rows show that files of others are not brought to some common
    // mode either.
    const std::vector<Entry> entries = {
        {data.filePath("projects/p1/run.sh"), 0755, 0755},
        {data.filePath("projects/p1/node_modules/.bin/next"), 0755, 0755},
        {data.filePath("projects/p1/README.md"), 0644, 0644},
        {data.filePath("runtimes/node/bin/node"), 0755, 0755},
        {data.filePath("runtimes/rg/rg"), 0750, 0750},
        {data.filePath(LocalBackend::sessionFileName), 0644, 0600},
        {folder + "/outbox/20260101T000000000-0000000000000000.eml", 0644, 0600},
        {folder + "/files/blobs/0123456789abcdef0123456789abcdef", 0666, 0600},
    };
    for (const Entry& entry : entries)
        writeFile(entry.path, "#!/bin/sh\n", entry.before);
    ::chmod(QFile::encodeName(data.filePath("projects/p1")).constData(), 0755);

    // `started` ends with each round, so the second start does not run beside a backend that this
    // test still holds.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        LocalBackend::secureDataFolder(data.path());
        auto started = LocalBackend::start({folder, appStoreClock()});
        ASSERT_TRUE(started.ok()) << started.error().toStdString();
        for (const Entry& entry : entries)
            EXPECT_EQ(modeOf(entry.path), entry.after) << entry.path.toStdString();
        EXPECT_EQ(modeOf(data.filePath("projects/p1")), mode_t(0755)) << "a project folder keeps its mode";
        EXPECT_EQ(modeOf(data.path()), mode_t(0700));
        EXPECT_EQ(modeOf(folder + "/outbox"), mode_t(0700));
    }
}

// Starts a backend in `folder` that holds one stored file, "Skills/a.md";
// `blob` names the file's blob.
std::shared_ptr<LocalBackend> startHoldingOneFile(const QString& folder, QString& blob)
{
    auto backend = LocalBackend::start({folder, appStoreClock()}).value();
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return the backend.
    EXPECT_TRUE(runTask(backend->files()->storeActingAs(ActingUser::service())->putData("Skills/a.md", "# A", "", {})));
    // The blob's name is not known in advance, so it is read from the folder. value(0) gives an
    // empty string when there is no blob, which callers test before they rely on the name.
    blob = QDir(folder + "/files/blobs").entryList(QDir::Files).value(0);
    return backend;
}

// No upkeep runner is given here, so the sweep is expected to be complete when start returns; the
// blob folder is listed without waiting. Each file differs from a doomed one in a single respect:
// its age, its index entry, its lock or its name.
TEST(BackendStorage, LeftoversOfKilledRunsAreSweptAtStart)
{
    QTemporaryDir data;
    const QString folder = data.filePath("local_backend");
    QString kept;
    // The returned backend is dropped at once; what matters is the indexed file it leaves on disk
    // for the next start.
    startHoldingOneFile(folder, kept);
    ASSERT_FALSE(kept.isEmpty());
    const QString blobs = folder + "/files/blobs/";
    // An hour back in time stands for a leftover, a file just written for work in progress. The
    // exact age limit is not pinned down by this test.
    const QDateTime longAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // Setting the time needs an open file. ReadWrite does not truncate, so the blob in use keeps
    // its content, which is read back at the end.
    const auto age = [&](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    };
    // A blob written but never indexed, a save cut short, and a fresh orphan
    // (another instance may be about to index it).
    writeFile(blobs + "0123456789abcdef0123456789abcdef", "orphan", 0600);
    // A blob's name with a suffix appended: the temporary file of a save that never reached its
    // final name.
    writeFile(blobs + "0123456789abcdef0123456789abcdee.Xa1b2c", "half", 0600);
    writeFile(blobs + "fedcba9876543210fedcba9876543210", "fresh", 0600);
    age(blobs + "0123456789abcdef0123456789abcdef");
    age(blobs + "0123456789abcdef0123456789abcdee.Xa1b2c");
    // The blob in use is made just as old as the orphan, so its index entry alone can save it.
    age(blobs + kept);
    // The atomic writer's temporary files in the application-data folder: a
    // leftover, and one that another instance's write holds.
    writeFile(data.filePath(".orvane-save-a1B2c3.orvane-tmp"), "{", 0600);
    writeFile(data.filePath(".orvane-save-z9Y8x7.orvane-tmp"), "{", 0600);
    // A file of the user's whose name merely resembles a temporary one. It is aged like the
    // leftover, so its name is what has to protect it.
    writeFile(data.filePath("notes.tmp-a1B2c3.txt"), "mine", 0600);
    age(data.filePath(".orvane-save-a1B2c3.orvane-tmp"));
    // Aged too, so that the lock taken next is the one thing that tells this file from the
    // leftover.
    age(data.filePath(".orvane-save-z9Y8x7.orvane-tmp"));
    age(data.filePath("notes.tmp-a1B2c3.txt"));
    // An flock lock belongs to the open file description, not to the process. When the sweep opens
    // the same file anew it conflicts with this lock, although both run in one process, so the
    // test can play the other instance.
    const int live =
        ::open(QFile::encodeName(data.filePath(".orvane-save-z9Y8x7.orvane-tmp")).constData(), O_RDONLY | O_CLOEXEC);
    // LOCK_NB makes a lock that cannot be had fail at once instead of hanging the test.
    ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);

    auto backend = LocalBackend::start({folder, appStoreClock()}).value();
    // Of the three old files in the data folder one goes: the unlocked temporary file. The lock
    // must still be held during this call, so the descriptor is closed after it.
    EXPECT_EQ(AtomicFileWriter::sweepLeftovers(data.path()), 1);
    ::close(live);

    // The kept blob's name differs from run to run, so both lists are sorted before they are
    // compared.
    QStringList left = QDir(blobs).entryList(QDir::Files);
    left.sort();
    QStringList expected{kept, "fedcba9876543210fedcba9876543210"};
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_FALSE(QFileInfo::exists(data.filePath(".orvane-save-a1B2c3.orvane-tmp")));
    EXPECT_TRUE(QFileInfo::exists(data.filePath(".orvane-save-z9Y8x7.orvane-tmp")));
    EXPECT_TRUE(QFileInfo::exists(data.filePath("notes.tmp-a1B2c3.txt")));
    EXPECT_EQ(runTask(backend->files()->storeActingAs(ActingUser::service())->getData("Skills/a.md", 100)).value(), "# A");
}

// A start handed an upkeep runner (the program's: after its first frame)
// leaves the sweep of the blob folder and the development grants to it; the
// store serves meanwhile, and once the runner runs the work, the old orphan
// goes (its walk on a worker), the fresh one and the blob in use stay, and the
// user who had no grant gets it.
TEST(BackendStorage, TheUpkeepWaitsForItsRunner)
{
    QTemporaryDir data;
    const QString folder = data.filePath("local_backend");
    QString kept;
    {
        // The block closes this backend before the next one starts. It runs without the grant
        // option, which leaves "Users/u1" with a balance and no grant.
        auto backend = startHoldingOneFile(folder, kept);
        ASSERT_FALSE(kept.isEmpty());
        ASSERT_TRUE(runTask(backend->documents()->storeActingAs(ActingUser::service())->setDocument(
            "Users/u1", {{"tokenBalance", 5}})));
    }
    const QString blobs = folder + "/files/blobs/";
    const QDateTime longAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // Both blobs are aged, but the orphan alone is written here; writing over the kept one would
    // destroy the content read back below.
    for (const QString& name : {QStringLiteral("0123456789abcdef0123456789abcdef"), kept}) {
        if (name != kept)
            writeFile(blobs + name, "orphan", 0600);
        QFile file(blobs + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }
    writeFile(blobs + "fedcba9876543210fedcba9876543210", "fresh", 0600);

    // Collects the work without running it, so the test decides when the upkeep happens. The
    // runner holds a reference to this vector, which is therefore declared before the backend and
    // outlives it.
    std::vector<std::function<void()>> left;
    LocalBackendOptions options{folder, appStoreClock()};
    options.devGrantTokens = 100;
    options.upkeep = [&left](std::function<void()> work) { left.push_back(std::move(work)); };
    auto backend = LocalBackend::start(options).value();
    // The sweep and the grants arrive as one piece of work. The ASSERT also guards left.front()
    // below, which is undefined on an empty vector.
    ASSERT_EQ(left.size(), size_t(1));
    const auto blobNames = [&] {
        QStringList names = QDir(blobs).entryList(QDir::Files);
        names.sort();
        return names;
    };
    // A missing document is a successful read with `exists` false, so value() can be taken before
    // the grant is made.
    const auto grantRow = [&] {
        return runTask(backend->documents()->storeActingAs(ActingUser::service())->getDocument(
                           "Billing/commerce/TransactionHistory/devgrant-u1"))
            .value()
            .exists;
    };
    // Gives events already queued their turn, so that upkeep started too early would have a chance
    // to show before the checks below.
    drainEvents();
    QStringList all{kept, "0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210"};
    all.sort();
    EXPECT_EQ(blobNames(), all) << "nothing swept before the runner runs the upkeep";
    EXPECT_FALSE(grantRow()) << "no grant before the runner runs the upkeep";
    EXPECT_EQ(runTask(backend->files()->storeActingAs(ActingUser::service())->getData("Skills/a.md", 100)).value(), "# A");

    // The call may return before the worker has finished its walk, hence the waiting below.
    left.front()();
    QStringList expected{kept, "fedcba9876543210fedcba9876543210"};
    expected.sort();
    // Waits for the exact list and not just for the orphan to vanish, so losing the fresh blob or
    // the one in use also fails the test.
    EXPECT_TRUE(waitUntil([&] { return blobNames() == expected; })) << blobNames().join(' ').toStdString();
    EXPECT_TRUE(waitUntil([&] { return grantRow(); }));
    EXPECT_EQ(runTask(backend->files()->storeActingAs(ActingUser::service())->getData("Skills/a.md", 100)).value(), "# A");
}

// The file store's index is opened by its first use, not by the start: the
// program's first screen reads no stored file. Whichever comes first, a read
// or the upkeep's sweep, opens it, and the stored file is there.
TEST(BackendStorage, TheFileIndexOpensAtItsFirstUse)
{
    for (const bool readFirst : {true, false}) {
        SCOPED_TRACE(readFirst ? "a read first" : "the upkeep's sweep first");
        QTemporaryDir data;
        const QString folder = data.filePath("local_backend");
        // The -wal file serves as the witness: SQLite keeps it beside a database in WAL mode while
        // a connection is open and removes it when the last one closes cleanly.
        const QString wal = folder + "/files/index.sqlite-wal";
        QString kept;
        startHoldingOneFile(folder, kept);
        ASSERT_FALSE(kept.isEmpty());
        // Without this starting point, finding the file later would not prove that anything opened
        // the index.
        ASSERT_FALSE(QFileInfo::exists(wal)) << "the index's last connection closed";

        std::vector<std::function<void()>> left;
        LocalBackendOptions options{folder, appStoreClock()};
        // Begun for the same folder and clock as the start, so the start can take these stores
        // over. The check below then shows that an early opening leaves the index closed as well.
        options.opening = LocalBackend::beginOpening(folder, options.clock);
        options.upkeep = [&left](std::function<void()> work) { left.push_back(std::move(work)); };
        auto started = LocalBackend::start(options);
        ASSERT_TRUE(started.ok()) << started.error().toStdString();
        auto backend = started.value();
        drainEvents();
        EXPECT_FALSE(QFileInfo::exists(wal)) << "the start leaves the index closed";

        const auto read = [&] {
            return runTask(backend->files()->storeActingAs(ActingUser::service())->getData("Skills/a.md", 100));
        };
        // In this round the sweep later meets an index that is already open; in the other round
        // nothing has touched it before the sweep.
        if (readFirst) {
            EXPECT_EQ(read().value(), "# A");
            EXPECT_TRUE(QFileInfo::exists(wal));
        }
        ASSERT_EQ(left.size(), size_t(1));
        left.front()();
        // Checked without waiting: the work is expected to open the index before it returns, even
        // if the rest of the sweep goes on elsewhere.
        EXPECT_TRUE(QFileInfo::exists(wal)) << "the sweep opened the index";
        EXPECT_EQ(read().value(), "# A");
        EXPECT_TRUE(QFileInfo::exists(folder + "/files/blobs/" + kept)) << "the blob in use stays";
    }
}

// A damaged file index no longer stops the start: the documents serve, and
// each use of the file store (the download route too) names the index, which
// is never overwritten.
TEST(BackendStorage, ADamagedFileIndexIsLeftAloneAndNamedAtEachUse)
{
    QTemporaryDir data;
    const QString folder = data.filePath("local_backend");
    const QString indexFile = folder + "/files/index.sqlite";
    // SQLite's header is this text plus a terminating zero. Here the 16th byte is 0x7f, so the
    // 4111 bytes are no database. The file must not be empty, since SQLite takes an empty file for
    // a new database.
    const QByteArray damaged = QByteArray("SQLite format 3") + QByteArray(4096, '\x7f');
    writeFile(indexFile, damaged, 0600);
    writeFile(folder + "/files/blobs/0123456789abcdef0123456789abcdef", "orphan", 0600);

    std::vector<std::function<void()>> left;
    LocalBackendOptions options{folder, appStoreClock()};
    options.upkeep = [&left](std::function<void()> work) { left.push_back(std::move(work)); };
    auto started = LocalBackend::start(options);
    ASSERT_TRUE(started.ok()) << started.error().toStdString();
    auto backend = started.value();
    auto documents = backend->documents()->storeActingAs(ActingUser::service());
    ASSERT_TRUE(runTask(documents->setDocument("Users/u1", {{"name", "Ada"}})).ok());

    auto files = backend->files()->storeActingAs(ActingUser::service());
    // The second round shows that the failure is reported again and not just at the first attempt
    // to open the index.
    for (int use = 1; use <= 2; ++use) {
        SCOPED_TRACE(use);
        auto written = runTask(files->putData("Skills/a.md", "# A", "", {}));
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().code, FileStoreErrorCode::Unknown);
        EXPECT_TRUE(written.error().message.contains(indexFile)) << written.error().message.toStdString();
        auto read = runTask(files->getData("Skills/a.md", 100));
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().code, FileStoreErrorCode::Unknown);
        // The slash is sent as %2F, which keeps the stored path in one URL segment. The token was
        // never issued, yet the answer is 500 and not a refusal: the broken index decides.
        EXPECT_EQ(backend->files()->serveDownload("GET", "/files/Skills%2Fa.md", "token=x").status, 500);
    }
    ASSERT_EQ(left.size(), size_t(1));
    // With no index to consult, no blob can be told from an orphan, so the upkeep has to leave the
    // folder as it is.
    left.front()();
    drainEvents();
    EXPECT_EQ(QDir(folder + "/files/blobs").entryList(QDir::Files),
              QStringList{"0123456789abcdef0123456789abcdef"})
        << "no sweep without the index; the written blob went";
    // Read after the writes, the reads, the download and the upkeep, so the comparison covers them
    // all.
    QFile file(indexFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged) << "never overwritten";
}

// Unlike a damaged file index, a damaged documents database makes the start fail. Opening the
// stores early must not change that: the failure still has to come out of start().
TEST(BackendStorage, ADamagedDatabaseIsLeftAloneAndNamed)
{
    for (const bool begunEarly : {false, true}) {
        SCOPED_TRACE(begunEarly ? "stores begun early" : "stores opened by the start");
        QTemporaryDir data;
        const QString folder = data.filePath("local_backend");
        const QByteArray damaged = QByteArray("SQLite format 3") + QByteArray(4096, '\x7f');
        writeFile(folder + "/documents.sqlite", damaged, 0600);

        LocalBackendOptions options{folder, appStoreClock()};
        if (begunEarly)
            options.opening = LocalBackend::beginOpening(folder, options.clock);
        auto started = LocalBackend::start(options);
        ASSERT_FALSE(started.ok());
        QFile file(folder + "/documents.sqlite");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), damaged) << "never overwritten";
        // Turns the start's raw error into the text for the user. The folder is passed along so
        // that the message can name the file, here in the platform's own path form.
        const QString message = LocalBackend::startFailureMessage(folder, started.error());
        EXPECT_TRUE(message.contains("damaged")) << message.toStdString();
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(folder + "/documents.sqlite"))) << message.toStdString();
    }
}

// The stores begun before the start are the backend's when they were begun
// for its folder and clock; begun for another folder, they are not used.
TEST(BackendStorage, AStartTakesTheStoresBegunForItsFolder)
{
    QTemporaryDir data;
    const QString folder = data.filePath("local_backend");
    // One clock object goes to both the early opening and the start, since a different clock would
    // also keep the stores from being taken over.
    const std::shared_ptr<StoreClock> clock = appStoreClock();
    // A backend of `folder` given the stores begun for `begunFor`.
    const auto startBegunFor = [&](const QString& begunFor) -> std::shared_ptr<LocalBackend> {
        LocalBackendOptions options{folder, clock};
        // The start's own folder stays `folder` whatever `begunFor` is; the path check below shows
        // which stores the backend really uses.
        options.opening = LocalBackend::beginOpening(begunFor, clock);
        auto started = LocalBackend::start(options);
        EXPECT_TRUE(started.ok()) << started.error().toStdString();
        if (!started.ok())
            return nullptr;
        EXPECT_EQ(started.value()->documents()->filePath(), folder + "/documents.sqlite");
        return started.value();
    };
    {
        // This backend closes at the end of the block, so the next one reads what was written from
        // disk.
        const std::shared_ptr<LocalBackend> backend = startBegunFor(folder);
        ASSERT_TRUE(backend);
        ASSERT_TRUE(runTask(backend->documents()->storeActingAs(ActingUser::service())->setDocument(
                                "Users/u1", {{"name", "Ada"}}))
                        .ok());
        ASSERT_TRUE(runTask(backend->files()->storeActingAs(ActingUser::service())->putData("Skills/a.md", "# A", "", {})));
    }
    // Begun for another folder: the start opens its own folder's stores.
    const std::shared_ptr<LocalBackend> backend = startBegunFor(data.filePath("other_backend"));
    // The document and the file exist in `folder` alone. Reading them back shows that the stores
    // begun for the other folder were not used, as those would be empty.
    ASSERT_TRUE(backend);
    EXPECT_EQ(runTask(backend->documents()->storeActingAs(ActingUser::service())->getDocument("Users/u1"))
                  .value()
                  .data.value("name"),
              "Ada");
    EXPECT_EQ(runTask(backend->files()->storeActingAs(ActingUser::service())->getData("Skills/a.md", 100)).value(), "# A");
}

// A tiny file system of its own (a tmpfs, mounted for the test: root only).
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mountPoint.isValid());
        // Mounting needs privileges that an ordinary test run lacks, so a refusal skips the test
        // instead of failing it. The size of 256k holds at most 64 blocks of 4096 bytes.
        if (::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "cannot mount a small file system here";
        mounted = true;
    }
    // Runs after a skipped SetUp too, hence the flag. MNT_DETACH detaches the mount even while
    // files on it are open, and this comes before the temporary folder's destructor removes the
    // mount point.
    void TearDown() override
    {
        if (mounted)
            ::umount2(QFile::encodeName(mountPoint.path()).constData(), MNT_DETACH);
    }
    // Writes blocks until the file system takes no more. The filler stays behind when its QFile
    // closes, so the disk remains full for the rest of the test.
    void fill()
    {
        QFile filler(mountPoint.filePath("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // QFile buffers what it is given, so write() alone can succeed for bytes that never
        // reached the disk; flush() is what brings out the failure.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }

    QTemporaryDir mountPoint;
    bool mounted = false;
};

// The registry is created and the user signed in while there is still room. After fill(), issuing
// a token is the first step that can fail.
TEST_F(FullDisk, TokensAndStartSayTheDiskIsFull)
{
    const QString folder = mountPoint.filePath("local_backend");
    orvane::platform::firebase::LocalAccountRegistry accounts(folder, appStoreClock());
    const QString uid = accounts.signIn("ada@example.com", "Ada", {}, "google.com").value().uid;
    fill();
    const auto issued = accounts.issueIdToken(uid);
    ASSERT_FALSE(issued.ok());
    EXPECT_TRUE(issued.error().contains("disk is full")) << issued.error().toStdString();
    // A failed database write must not be reported as a lock held by someone else, which would
    // send the user looking in the wrong place.
    EXPECT_FALSE(issued.error().contains("locked"));

    // The error text passed in does not mention space, so the wording about a full disk has to
    // come from a look at the file system that holds the folder. That folder does not exist.
    const QString message = LocalBackend::startFailureMessage(mountPoint.filePath("other"), "cannot create the folder");
    EXPECT_TRUE(message.contains("is full")) << message.toStdString();
}

} // namespace
