/*
 * Imports a project's cloud objects into a local folder and checks what reaches the disk, the
 * store and the console. A test puts objects below `Projects/p1/`, runs `bootstrap()` or
 * `importLegacyOntoDisk`, then compares the returned count, the tree found by `filesBelow` and the
 * reads the store recorded. With a `snapshot.zip` object the archive is the source; without one,
 * objects are fetched one by one and also stored as blobs named by their content hash. Faults,
 * delays and the clock come from the storage fixture, so slow or failing downloads are played out
 * by advancing time by hand.
 */
#include "app/remote/firebase/crud_firebase_storage/storage_fixture.h"
#include "services/project/project_cloud_manifest_helper.h"
#include "services/project/project_cloud_sync_helper.h"
#include "services/project/project_cloud_template_helper.h"
#include "support/coro_test.h"
#include "support/zip_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace storage_test;
using namespace std::chrono_literals;

namespace {

const QString project = QStringLiteral("p1");

// The prefix repeats the value of `project`, and the two must change together: objects are stored
// through this function, while the import is given `project`.
QString objectOf(const QString& rest)
{
    return QStringLiteral("Projects/p1/") + rest;
}

// A file that cannot be opened gives "<missing>" instead of empty bytes, so a comparison tells an
// absent file from an empty one.
QByteArray fileText(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
}

// Every file below `root`, relative, sorted.
QStringList filesBelow(const QString& root)
{
    QStringList out;
    QDir dir(root);
    // Hidden entries are included so that a leftover dot file would show up in the comparisons
    // too.
    for (const QString& path : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        out << path;
    // Each folder adds its name in front of what the recursion found below it. Folders themselves
    // are not listed, so an empty one leaves no trace in the result.
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        for (const QString& path : filesBelow(dir.filePath(sub)))
            out << sub + QLatin1Char('/') + path;
    // Files of a folder are collected before its subfolders, so the joined paths must be sorted
    // again. Expected lists have to be written in this order, for example
    // `project/lib/widgets/card.dart` before `project/pubspec.yaml`.
    out.sort();
    return out;
}


} // namespace

// Gives each test a fresh helper, a project folder and a separate place for the helper's temporary
// folders. The base class supplies the store, its recorded reads and the clock, so its `SetUp`
// runs first and its `TearDown` last.
class ProjectCloudSyncHelperTest : public StorageFixture {
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        ASSERT_TRUE(disk.isValid());
        // The project folder lies inside `disk`, so a path that escaped it would show there.
        ASSERT_TRUE(QDir(disk.path()).mkpath(QStringLiteral("project")));
        root = disk.filePath(QStringLiteral("project"));
        // The helper's temporary folders go here, away from other programs' ones.
        ASSERT_TRUE(temporaries.isValid());
        helper().setTemporaryRoot(temporaries.path());
    }
    void TearDown() override
    {
        helper().setSnapshotLimits({});
        helper().setTemporaryRoot({});
        StorageFixture::TearDown();
    }

    ProjectCloudSyncHelper& helper() { return m_helper; }
    ProjectCloudSyncHelper m_helper;
    // Runs the whole import to its end and ignores the progress reports. The result holds the
    // number of files written and a flag that is true in the tests with a snapshot object, even
    // when that object cannot be read.
    ProjectLegacyBootstrapResult bootstrap()
    {
        return runTask(helper().bootstrapFromLegacyStorage(storage(), project, root, [](double, const QString&) {}));
    }
    // Stores the entries as the project's snapshot. A name ending in a slash with no bytes stands
    // for a folder entry.
    void putZip(const QList<QPair<QString, QByteArray>>& entries)
    {
        putObject(objectOf(QStringLiteral("snapshot.zip")), zip_test::zipOf(entries));
    }

    // The temporary folders the helper leaves under its root.
    QStringList snapshotTempFolders() const
    {
        return QDir(temporaries.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir disk;
    QTemporaryDir temporaries;
    QString root;
};

// The snapshot, when there is one, is the whole import; its own cap lets it
// pass the store's 10 MiB, and its temporary folder goes.
TEST_F(ProjectCloudSyncHelperTest, AProjectWithASnapshotIsImportedFromTheSnapshotOnly)
{
    // 11 MiB is 11,534,336 bytes, above the 10,485,760 of a 10 MiB limit, so an import that kept
    // to the store's usual cap would fail here.
    const QByteArray big(11 * 1024 * 1024, 'x');
    // Seven entries go in and four files come out: the folder entry is not counted, and the two
    // paths leading out of the project are skipped. Backslashes are taken as separators.
    // `lib/../../escaped.dart` would land directly in `disk`, which is why the whole of `disk` is
    // listed below.
    putZip({{"pubspec.yaml", "name: demo\n"},
            {"lib\\widgets\\card.dart", "class Card {}\n"},
            {"assets/", ""},
            {"assets/big.bin", big},
            {"lib/../../escaped.dart", "no\n"},
            {"/tmp/absolute.dart", "no\n"},
            {"lib/main.dart", "void main() {}\n"}});
    putObject(objectOf("lib/other.dart"), "per-file object\n");
    // Starting from an empty list lets the later comparison show exactly the reads of the import.
    recordingFiles->reads.clear();

    EXPECT_EQ(bootstrap(), (ProjectLegacyBootstrapResult{4, true}));
    EXPECT_EQ(filesBelow(disk.path()), (QStringList{"project/assets/big.bin", "project/lib/main.dart",
                                                    "project/lib/widgets/card.dart", "project/pubspec.yaml"}));
    EXPECT_EQ(fileText(root + "/lib/widgets/card.dart"), "class Card {}\n");
    EXPECT_EQ(QFileInfo(root + "/assets/big.bin").size(), big.size());
    EXPECT_EQ(recordingFiles->reads, QStringList{objectOf("snapshot.zip")}) << "no per-file object is read";
    EXPECT_EQ(snapshotTempFolders(), QStringList()) << "the temporary folder stays";
}

// The fault hits reads of the snapshot alone, while `lib/other.dart` stays readable. An empty
// folder therefore shows that a failed snapshot does not make the import turn to the single
// objects.
TEST_F(ProjectCloudSyncHelperTest, ASnapshotThatCannotBeDownloadedImportsNothing)
{
    putZip({{"lib/main.dart", "void main() {}\n"}});
    putObject(objectOf("lib/other.dart"), "per-file object\n");
    FileFault fault;
    fault.operation = FileOperation::Read;
    fault.pathPrefix = objectOf("snapshot.zip");
    fault.code = FileStoreErrorCode::Unknown;
    files->injectFault(fault);

    EXPECT_EQ(bootstrap(), (ProjectLegacyBootstrapResult{0, true}));
    EXPECT_TRUE(filesBelow(disk.path()).isEmpty());
}

// A snapshot that unpacks past its caps stops with an error at the first
// byte too many; what it was about to replace stays, and the import gives 0.
TEST_F(ProjectCloudSyncHelperTest, ASnapshotPastItsUnpackedCapsStopsAndLeavesTheFileItWouldReplace)
{
    struct Case {
        const char* name;
        ProjectSnapshotZipLimits limits;
        QString error;
    };
    // The limits are the total first, then the size per file. `lib/a.dart` with 90 bytes passes in
    // both cases. `lib/b.dart` with 101 bytes breaks the 100 per file in the first, and 90 + 101 =
    // 191 breaks the total of 150 in the second.
    const QList<Case> cases = {
        {"per file", {1000, 100}, "The project snapshot holds a file larger than 100 bytes: lib/b.dart"},
        {"in total", {150, 1000}, "The project snapshot unpacks to more than 150 bytes"},
    };
    // The archive lies beside the project folder, not in it, so listing `root` does not count it.
    const QString archive = disk.filePath("snapshot.zip");
    ASSERT_TRUE(zip_test::writeZip(archive, {{"lib/a.dart", QByteArray(90, 'a')}, {"lib/b.dart", QByteArray(101, 'b')}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same folder, so it is emptied first; otherwise `lib/a.dart` from the
        // first case could pass for a result of the second.
        QDir(root).removeRecursively();
        QDir().mkpath(root + "/lib");
        QFile kept(root + "/lib/b.dart");
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("kept\n");
        kept.close();
        const ProjectSnapshotZipOutcome outcome =
            runTask(ProjectCloudZipHelper::extractSnapshotZip(root, archive, c.limits));
        // Entries finished before the failure stay on disk and are counted: `lib/a.dart` is
        // complete when `lib/b.dart` goes over the limit.
        EXPECT_EQ(outcome.written, 1);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(fileText(root + "/lib/b.dart"), "kept\n");
        EXPECT_EQ(filesBelow(root), (QStringList{"lib/a.dart", "lib/b.dart"})) << "no temporary file stays";
    }

    // Through the import: the failure is printed and the count is 0.
    putZip({{"lib/a.dart", QByteArray(90, 'a')}, {"lib/b.dart", QByteArray(101, 'b')}});
    helper().setSnapshotLimits({1000, 100});
    console.clear();
    // The direct calls above report one file written, but the import turns a failed extraction
    // into 0, so its caller sees no partial count.
    EXPECT_EQ(runTask(helper().importLegacyOntoDisk(storage(), project, root)), 0);
    EXPECT_EQ(linesStartingWith("ProjectCloudSyncHelper.importLegacyOntoDisk: "),
              QStringList{"ProjectCloudSyncHelper.importLegacyOntoDisk: The project snapshot holds a file larger "
                          "than 100 bytes: lib/b.dart"});

    // An archive that is no zip is an error, not a crash.
    QFile broken(archive);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a zip at all");
    broken.close();
    const ProjectSnapshotZipOutcome unreadable = runTask(ProjectCloudZipHelper::extractSnapshotZip(root, archive));
    EXPECT_EQ(unreadable.written, 0);
    // This one must be an assertion that ends the test, since the next line dereferences the
    // optional.
    ASSERT_TRUE(unreadable.error.has_value());
    EXPECT_TRUE(unreadable.error->startsWith("The project snapshot cannot be read: ")) << unreadable.error->toStdString();
}

// Files come one by one through at most four workers, each exactly once.
TEST_F(ProjectCloudSyncHelperTest, FilesAreDownloadedByAtMostFourWorkersEachOnce)
{
    // 3 lies below the number of workers and 10 above it, so both an idle worker and a worker
    // taking several files are covered.
    for (const int count : {3, 10}) {
        SCOPED_TRACE(count);
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        for (int i = 0; i < count; ++i)
            putObject(objectOf(QStringLiteral("lib/f%1.dart").arg(i, 2, 10, QLatin1Char('0'))), QByteArray::number(i));
        FileFault slow;
        slow.operation = FileOperation::Read;
        slow.pathPrefix = objectOf("lib/");
        slow.delay = 1s;
        // One delay for each file, so that every download waits on the clock and none finishes
        // early and hides how many run at once.
        slow.times = count;
        files->injectFault(slow);
        recordingFiles->reads.clear();

        auto importing = startTask(helper().importLegacyOntoDisk(storage(), project, root));
        // Waits for the expected number of reads, 3 or 4. The clock has not moved yet, so no
        // download can have ended and made room for another.
        settle([&] { return recordingFiles->reads.size() >= std::min(count, 4); });
        EXPECT_EQ(recordingFiles->reads.size(), std::min(count, 4)) << "downloads waited on at once";
        // Each round frees the waiting downloads and goes on once a new read or the end is seen.
        // The bound, 20 rounds for 10 files, turns an import that hangs into a failed assertion
        // instead of an endless loop.
        for (int round = 0; round < 2 * count && !importing->has_value(); ++round) {
            const qsizetype before = recordingFiles->reads.size();
            clock.advance(1s);
            settle([&] { return importing->has_value() || recordingFiles->reads.size() > before; });
        }
        ASSERT_TRUE(importing->has_value());
        EXPECT_EQ(**importing, count);
        // Dropping duplicates must leave the length unchanged; a file read twice would make the
        // two sizes differ.
        QStringList reads = recordingFiles->reads;
        reads.removeDuplicates();
        EXPECT_EQ(reads.size(), recordingFiles->reads.size()) << "each file once";
        EXPECT_EQ(reads.size(), count);
        EXPECT_EQ(filesBelow(root).size(), count);
        files->clearFaults();
        runTask(storage().deletePrefix("Projects/p1/lib"));
    }
}

// Flat names land under their nested paths; the git area, the snapshot's
// absence and paths that would leave the folder decide what is written.
TEST_F(ProjectCloudSyncHelperTest, FlatNamesAreWrittenNestedAndPathsOutsideTheFolderOrInGitAreSkipped)
{
    // A double underscore stands for a slash, and the path checks apply to the converted name:
    // `lib__..__..__escaped.dart` becomes `lib/../../escaped.dart`, `__lib__absolute.dart` becomes
    // an absolute path, and `git__refs.dart` falls into the git area.
    putObject(objectOf("lib__flat__only.dart"), "flat\n");
    putObject(objectOf("lib__..__..__escaped.dart"), "no\n");
    putObject(objectOf("__lib__absolute.dart"), "no\n");
    putObject(objectOf("pubspec.yaml"), "name: demo\n");
    putObject(objectOf("git/bundles/main/one.bundle"), "bundle");
    putObject(objectOf("git__refs.dart"), "no\n");

    EXPECT_EQ(bootstrap(), (ProjectLegacyBootstrapResult{2, false}));
    EXPECT_EQ(filesBelow(disk.path()), (QStringList{"project/lib/flat/only.dart", "project/pubspec.yaml"}));
    EXPECT_EQ(fileText(root + "/lib/flat/only.dart"), "flat\n");
    // Skipped objects must not even be downloaded, so the choice has to be made from the name
    // before any read.
    for (const QString& read : recordingFiles->reads)
        EXPECT_FALSE(read.contains("git") || read.contains("escaped") || read.contains("absolute")) << read.toStdString();

    // A project whose only objects lie below git/ imports nothing.
    runTask(storage().deletePrefix("Projects/p1"));
    putObject(objectOf("git/bundles/main/one.bundle"), "bundle");
    EXPECT_EQ(bootstrap(), (ProjectLegacyBootstrapResult{0, false}));
}

// A file of up to 10 MiB gets its blob, uploaded only when absent, with the
// content type of its ending.
TEST_F(ProjectCloudSyncHelperTest, ABlobIsUploadedOnlyWhenAbsentForFilesUpTo10MiB)
{
    const QByteArray limit(ProjectCloudSyncHelper::maxBlobBytes, 'l');
    const QByteArray small("void main() {}\n");
    const QByteArray existing("known\n");
    putObject(objectOf("assets/limit.png"), limit);
    putObject(objectOf("lib/main.dart"), small);
    putObject(objectOf("lib/known.dart"), existing);
    const QString knownBlob = objectOf("blobs/" + ProjectCloudManifestHelper::contentHashForBytes(existing));
    // The content deliberately does not match the hash in the name, so an upload over it would be
    // visible.
    putObject(knownBlob, "left alone");

    EXPECT_EQ(bootstrap().downloaded, 3);
    const auto blobOf = [](const QByteArray& bytes) {
        return objectOf("blobs/" + ProjectCloudManifestHelper::contentHashForBytes(bytes));
    };
    const auto metadata = [&](const QString& path) { return runTask(serviceFiles->getMetadata(path)); };
    ASSERT_TRUE(metadata(blobOf(limit)).ok()) << "a file of exactly 10 MiB gets a blob";
    EXPECT_EQ(metadata(blobOf(limit)).value().contentType, "image/png");
    ASSERT_TRUE(metadata(blobOf(small)).ok());
    EXPECT_EQ(metadata(blobOf(small)).value().contentType, "text/x-dart");
    EXPECT_EQ(runTask(serviceFiles->getData(knownBlob, 100)).value(), "left alone") << "an existing blob is not replaced";

    // The blob area itself is no project file, and a second import uploads nothing new.
    const QDateTime written = metadata(blobOf(small)).value().updated;
    // Moving the clock gives any new upload a later time, so an unchanged `updated` proves that
    // the blob was not written again. Three blobs exist by now, yet the count stays 3 because they
    // are not imported as files.
    clock.advance(5s);
    EXPECT_EQ(bootstrap().downloaded, 3);
    EXPECT_EQ(metadata(blobOf(small)).value().updated, written);
}

// The ending is compared without regard to case, as `a.DART` shows, and an ending without a type
// of its own, such as `.tsx`, gets the general binary type. An empty project type yields the
// `pubspec.yaml` markers.
TEST(ProjectCloudSyncHelper, ContentTypesAndMarkerFilesFollowThePathAndType)
{
    const QList<QPair<QString, QString>> types = {
        {"lib/a.DART", "text/x-dart"}, {"b.yml", "text/yaml"},  {"c.json", "application/json"},
        {"d.html", "text/html"},       {"e.css", "text/css"},   {"f.js", "text/javascript"},
        {"g.jpeg", "image/jpeg"},      {"h.psb", "image/vnd.adobe.photoshop"},
        {"i.svg", "image/svg+xml"},    {"j.md", "text/markdown"}, {"k.tsx", "application/octet-stream"},
    };
    for (const auto& [path, type] : types)
        EXPECT_EQ(ProjectCloudSyncHelper::contentTypeForPath(path), type) << path.toStdString();
    EXPECT_EQ(ProjectCloudTemplateHelper::requiredMarkerPathsForType(""), (QStringList{"pubspec.yaml", "lib/main.dart"}));
    EXPECT_EQ(ProjectCloudTemplateHelper::requiredMarkerPathsForType("web_scroll"),
              (QStringList{"package.json", "app/page.tsx"}));
}
