/*
 * Exercises ControllerAppRelease from building an installer to publishing, exporting and listing
 * it, with a fake in place of its neighbours. The fixture writes one real file under a temporary
 * folder, and the fake hands it out as the built installer. A test sets the fake's state, runs an
 * operation to its end with runTask and reads back what the fake recorded in uploads, deletes,
 * published and reloads. Those records are not cleared within a test, so later expectations build
 * on earlier steps. The last test covers the path, size and label helpers, which need no fixture.
 */
#include "controller/app_release_controller/controller_app_release.h"

#include "support/app_release_fakes.h"
#include "support/coro_test.h"
#include "support/qt_printers.h"
#include "support/temp_tree.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ControllerAppReleaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The length matters: 3000 comes back as sizeBytes of a library entry and tells this file
        // apart from the short texts in the export test.
        writeTreeFile(installer(), QByteArray(3000, 'i'));
        fake->builtInstaller = installer();
    }
    QString installer() const { return scratch.path() + "/build/release/orvane-builder-linux.tar.gz"; }

    QTemporaryDir scratch;
    std::shared_ptr<FakeReleaseNeighbours> fake = std::make_shared<FakeReleaseNeighbours>();
    // Declared after fake, since members are initialised in declaration order and the controller
    // is built from that pointer.
    ControllerAppRelease controller{fake};
};

TEST_F(ControllerAppReleaseTest, OnlyAdminsAndSuperAdminsGetAnyOperation)
{
    for (UserRole role : {UserRole::dev, UserRole::accountant, UserRole::member, UserRole::sales}) {
        fake->signedIn->role = role;
        EXPECT_FALSE(controller.canPublish());
        EXPECT_EQ(runTask(controller.generateDesktopInstaller({}, "/repo", "1.5.0")).error, ControllerAppRelease::notAllowed);
        const auto listing = runTask(controller.listLibraryArtifacts(true));
        EXPECT_EQ(listing.error, ControllerAppRelease::notAllowed);
        EXPECT_TRUE(listing.artifacts.isEmpty());
        EXPECT_EQ(runTask(controller.publishRelease("1.5.0", "T", "B", {}, installer(), {}, {}, {})),
                  ControllerAppRelease::notAllowed);
    }
    // With nobody signed in the answer is the same as for a role that is not allowed.
    fake->signedIn.reset();
    EXPECT_FALSE(controller.canPublish());
    fake->signedIn = AppReleaseUser{"s", "", UserRole::superAdmin};
    EXPECT_TRUE(controller.canPublish());
    // The refused publish calls did pass a real local installer, so a permission check placed
    // after the upload would show up here.
    EXPECT_TRUE(fake->uploads.isEmpty());
}

TEST_F(ControllerAppReleaseTest, AGeneratedInstallerIsStoredInTheLibraryOrItsUploadIsUndone)
{
    // Longer than an entry keeps: the 100 characters come back as 79 below.
    fake->signedIn->displayName = QString(100, 'n');
    QList<std::pair<double, QString>> reports;
    // The blank version does not stop the build; the entry is filed under "unknown" instead.
    auto generation = runTask(controller.generateDesktopInstaller(
        [&](double fraction, const QString& detail) { reports.append({fraction, detail}); }, "/repo", " "));
    ASSERT_TRUE(generation.artifact.has_value());
    EXPECT_EQ(generation.error, std::nullopt);
    EXPECT_EQ(generation.installerPath, installer());
    const AppReleaseLibraryArtifactModel& entry = *generation.artifact;
    EXPECT_EQ(entry.version, "unknown");
    EXPECT_EQ(entry.builtByDisplayName.size(), 79);
    // The uid is a folder of its own in the path, so two builds with the same file name do not
    // overwrite each other.
    EXPECT_EQ(entry.storagePath, "AppReleases/library/mac/" + entry.uid + "/orvane-builder-linux.tar.gz");
    EXPECT_EQ(entry.sizeBytes, 3000);
    ASSERT_EQ(fake->written.size(), 1);
    EXPECT_EQ(fake->written.first().size(), 10); // the nine fields, and the id the fake adds
    EXPECT_NEAR(reports.first().first, 0.41, 1e-9); // the build's 0.5 scaled by 0.82
    EXPECT_EQ(reports.last(), std::make_pair(1.0, QStringLiteral("Saved to installer library.")));

    // From here the upload still works but the write of the library entry fails, which would leave
    // a stored file that no entry points to.
    fake->writesFail = true;
    generation = runTask(controller.generateDesktopInstaller({}, "/repo", "1.5.0"));
    EXPECT_EQ(generation.artifact, std::nullopt);
    // The build itself succeeded, so the caller gets the installer path and a warning, not an
    // error.
    EXPECT_EQ(generation.error, std::nullopt);
    EXPECT_EQ(generation.installerPath, installer());
    EXPECT_EQ(generation.warning, QStringLiteral("Installer built, but the library upload failed. Try Generate again."));
    // Exactly one delete, that of the newest upload; the file of the first, successful generation
    // stays.
    EXPECT_EQ(fake->deletes, QStringList{fake->uploads.last()});

    fake->buildFailure = QStringLiteral("Project folder does not exist.");
    EXPECT_EQ(runTask(controller.generateDesktopInstaller({}, "/repo", "1")).error, *fake->buildFailure);
    EXPECT_EQ(runTask(controller.generateWindowsInstaller({}, "/repo", "1")).error,
              QStringLiteral("Windows installers must be built on Windows."));
}

TEST_F(ControllerAppReleaseTest, PublishingValidatesStagesOnlyWithoutALibraryPathAndCleansUpAfterARefusal)
{
    // Shortens the calls below: the mac entry and local path are always given, the Windows entry
    // is optional, and the last two arguments of publishRelease stay empty.
    const auto publish = [&](QString version, QString title, QString body,
                             std::optional<AppReleaseLibraryArtifactModel> mac, std::optional<QString> macPath,
                             std::optional<AppReleaseLibraryArtifactModel> windows = {}) {
        return runTask(controller.publishRelease(version, title, body, mac, macPath, windows, {}, {}));
    };
    // The fields are checked in the order version, title, body, and text made of blanks or line
    // breaks counts as missing.
    EXPECT_EQ(publish(" ", "T", "B", {}, installer()), QStringLiteral("Version is required."));
    EXPECT_EQ(publish("1.5.0", " ", "B", {}, installer()), QStringLiteral("Changelog title is required."));
    EXPECT_EQ(publish("1.5.0", "T", "\n", {}, installer()), QStringLiteral("Changelog body is required."));
    // All texts are valid here, so the missing installer is what refuses the release.
    EXPECT_EQ(publish("1.5.0", "T", "B", {}, {}), QStringLiteral("Choose a desktop or Windows installer from the library."));

    AppReleaseLibraryArtifactModel library;
    library.storagePath = "AppReleases/library/mac/abc/orvane.tar.gz";
    // The surrounding blanks are trimmed before publishing: " 1.5.0 " arrives as "1.5.0".
    EXPECT_EQ(publish(" 1.5.0 ", " T ", " B ", library, installer()), std::nullopt);
    ASSERT_EQ(fake->published.size(), 1);
    EXPECT_EQ(fake->published.last().version, "1.5.0");
    EXPECT_EQ(fake->published.last().mac, library.storagePath);
    EXPECT_EQ(fake->published.last().windows, std::nullopt);
    EXPECT_TRUE(fake->uploads.isEmpty()); // the library entry wins over the local file
    EXPECT_EQ(fake->reloads, 1);

    // A path outside the two prefixes, or with "..", is no source: the local file is staged.
    library.storagePath = "AppReleases/library/../secrets/key";
    EXPECT_EQ(publish("1.5.0", "T", "B", library, installer()), std::nullopt);
    ASSERT_EQ(fake->uploads.size(), 1);
    EXPECT_TRUE(fake->uploads.first().startsWith("AppReleases/staging/"));
    EXPECT_TRUE(fake->uploads.first().endsWith("/mac.tar.gz"));
    // What gets published is the path of the staged upload, not the local path or the rejected
    // library path.
    EXPECT_EQ(fake->published.last().mac, fake->uploads.first());

    AppReleaseLibraryArtifactModel windows;
    windows.storagePath = "AppReleases/library/windows/w/setup.exe";
    // One platform is enough for a release; the mac side is then published as absent, not as an
    // empty path.
    EXPECT_EQ(publish("1.5.0", "T", "B", {}, {}, windows), std::nullopt);
    EXPECT_EQ(fake->published.last().mac, std::nullopt);
    EXPECT_EQ(fake->published.last().windows, windows.storagePath);

    // An empty reply stands for a publish call that got no answer. The installer was already
    // staged by then and has to be removed again.
    fake->publishReply.reset();
    EXPECT_EQ(publish("1.5.0", "T", "B", {}, installer()),
              QStringLiteral("Could not publish release. Check your connection and try again."));
    // The list holds just this one path, so the staged file of the earlier successful publish was
    // left in place.
    EXPECT_EQ(fake->deletes, QStringList{fake->uploads.last()});
    // Three publishes succeeded: from the library, from staging and for Windows. The failed one
    // adds no reload.
    EXPECT_EQ(fake->reloads, 3);

    fake->uploadsFail = true;
    EXPECT_EQ(publish("1.5.0", "T", "B", {}, installer()), QStringLiteral("Desktop installer upload failed."));
}

TEST_F(ControllerAppReleaseTest, ExportWritesTheWholeFileBeforeReplacingTheDestination)
{
    const QString destination = scratch.path() + "/saved.tar.gz";
    // An existing file at the destination, so that the export has something to replace.
    writeTreeFile(destination, "previous");
    AppReleaseLibraryArtifactModel entry;
    entry.storagePath = "AppReleases/library/mac/a/x.tar.gz";
    fake->stored.insert(entry.storagePath, "from library");

    EXPECT_EQ(runTask(controller.exportInstaller(entry, destination, installer())), std::nullopt);
    EXPECT_EQ(QFile(destination).size(), 3000); // the local file wins
    // A local path that does not exist is no error; the export falls back to the library copy.
    EXPECT_EQ(runTask(controller.exportInstaller(entry, destination, scratch.path() + "/gone")), std::nullopt);
    QFile saved(destination);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "from library");
    saved.close();

    // Nothing is stored in the fake under this path, and no local file is given, so the download
    // fails.
    entry.storagePath = "AppReleases/library/mac/missing/x.tar.gz";
    EXPECT_EQ(runTask(controller.exportInstaller(entry, destination)),
              QStringLiteral("Could not download installer from the library."));
    // The 12 bytes of "from library" from the export before. Had the destination been opened for
    // writing before the download, the size would be 0.
    EXPECT_EQ(QFile(destination).size(), 12); // untouched
    EXPECT_EQ(runTask(controller.exportInstaller(std::nullopt, destination)),
              QStringLiteral("No installer in the library to download."));
}

TEST_F(ControllerAppReleaseTest, ListingReadsEntriesNewestFirstAndLeavesOutMalformedOnes)
{
    // The size may arrive as text or as a floating-point number: "1234" reads as 1234 and 99.9 is
    // cut to 99, not rounded to 100. The middle entry has a number for its platform, so it is
    // dropped without failing the whole listing.
    fake->library = QList<QVariantMap>{
        {{"uid", "b"}, {"platform", "mac"}, {"version", "1.5.0"}, {"sizeBytes", "1234"}},
        {{"uid", "bad"}, {"platform", 7}},
        {{"uid", "a"}, {"platform", "mac"}, {"sizeBytes", 99.9}, {"hostLabel", "linux"}},
    };
    const auto listing = runTask(controller.listLibraryArtifacts(true));
    ASSERT_EQ(listing.artifacts.size(), 2);
    EXPECT_EQ(listing.artifacts[0].uid, "b");
    EXPECT_EQ(listing.artifacts[0].sizeBytes, 1234);
    // The entry has no hostLabel and no builtByDisplayName, so both are filled with fallbacks.
    EXPECT_EQ(listing.artifacts[0].hostLabel, "other");
    EXPECT_EQ(listing.artifacts[0].builtByDisplayName, "Admin");
    EXPECT_EQ(listing.artifacts[1].sizeBytes, 99);
    // No library at all is a failed load, which the caller can tell from an empty list by the
    // error.
    fake->library.reset();
    EXPECT_EQ(runTask(controller.listLibraryArtifacts(true)).error, QStringLiteral("Could not load installer library."));
}

TEST(AppReleaseLibraryHelper, PathsLabelsAndSizes)
{
    using namespace AppReleaseLibraryHelper;
    // Blanks around the path are ignored and backslashes count as slashes, so a path in Windows
    // style passes.
    EXPECT_TRUE(isAllowedInstallerSourcePath(" AppReleases\\staging\\x\\mac.tar.gz "));
    EXPECT_TRUE(isAllowedInstallerSourcePath("AppReleases/library/mac/1/a.tar.gz"));
    // The slash is part of the prefix; a plain text match on "AppReleases/library" would let this
    // one through.
    EXPECT_FALSE(isAllowedInstallerSourcePath("AppReleases/libraryX/a"));
    EXPECT_FALSE(isAllowedInstallerSourcePath("AppReleases/library/../Users/a"));
    EXPECT_FALSE(isAllowedInstallerSourcePath("Other/library/a"));
    EXPECT_FALSE(isAllowedInstallerSourcePath(""));
    EXPECT_EQ(storagePath("id", " /tmp/out/orvane.tar.gz ", "mac"), "AppReleases/library/mac/id/orvane.tar.gz");

    // The unit is chosen before rounding: 1048575 bytes is one short of a megabyte, so it stays in
    // KB and rounds up to 1024. KB has no decimals, so 1536 / 1024 = 1.5 shows as 2, while MB
    // keeps one: 100977049 / 1048576 is about 96.30.
    const std::pair<qint64, const char*> sizes[] = {
        {1023, "1023 B"}, {1536, "2 KB"}, {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {100977049, "96.3 MB"}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(formatSize(bytes), QString::fromUtf8(text));

    AppReleaseLibraryArtifactModel entry;
    entry.version = " 1.4.2 ";
    entry.sizeBytes = 100977049;
    entry.hostLabel = "linux";
    EXPECT_EQ(selectionLabel(entry), "1.4.2 · 96.3 MB · In library · Built on Linux");
    entry.version.clear();
    entry.fileName = "o.tar.gz";
    entry.hostLabel = "beos";
    // Without a version the file name takes its place, and a host label that is not known reads as
    // Other.
    EXPECT_EQ(selectionLabel(entry), "o.tar.gz · 96.3 MB · In library · Built on Other");
}

} // namespace
