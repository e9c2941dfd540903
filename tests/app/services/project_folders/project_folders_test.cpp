#include "controller/cursor_workspace_controller/controller_cursor_workspace.h"
#include "controller/editor_language_controller/controller_editor_language.h"
#include "controller/app_wiring/project_application_neighbours.h"
#include "infra/locale/get_storage_helper.h"
#include "firebase/files/local_file_backend.h"
#include "orvane/platform/plugin_registry.h"
#include "support/console_capture.h"
#include "support/coro_test.h"
#include "support/fake_editor_language_tooling.h"
#include "support/managed_projects_root.h"
#include "services/project/project_collaborator_workspace_helper.h"
#include "services/project/project_disk_read_cache.h"
#include "services/project/project_explorer_path_filter.h"
#include "services/project/project_export_helper.h"
#include "services/project/project_managed_path_migration_helper.h"
#include "services/project/project_open_warmup_helper.h"
#include "infra/settings/app_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/qt_printers.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

namespace {

const QString uuid1 = "3f1c2d4e-1111-4a2b-9c3d-000000000001";
const QString uuid2 = "3f1c2d4e-2222-4a2b-9c3d-000000000002";

class ProjectFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        managed = resetManagedProjectsRoot();
        runTask(storage.init());
        ASSERT_TRUE(storage.isReady());
    }

    ProjectModel project(const QString& id, const QString& name, const QStringList& members = {"m1"}) const
    {
        ProjectModel model;
        model.uid = id;
        model.name = name;
        model.ownerUid = members.value(0);
        model.memberUids = members;
        return model;
    }

    QString managed;
    // The store of the members' folders, in a folder of its own.
    QTemporaryDir storeFolder;
    GetStorageHelper storage{storeFolder.path()};
};

} // namespace

TEST_F(ProjectFolders, NamesAndKeys)
{
    EXPECT_EQ(managed, AppPaths::dataDir() + "/projects");
    EXPECT_EQ(ProjectExportHelper::normalizeDirectoryPath("C:\\a\\b\\\\"), "C:/a/b");
    EXPECT_EQ(ProjectExportHelper::normalizeDirectoryPath("/"), "/");
    EXPECT_EQ(ProjectExportHelper::managedProjectDirectoryName("  "), "project");
    EXPECT_EQ(ProjectExportHelper::managedProjectDirectoryName("My App!"), "My_App");
    EXPECT_EQ(ProjectExportHelper::managedProjectDirectoryName("__x__"), "_x_");
    EXPECT_EQ(ProjectExportHelper::managedProjectDirectoryName(uuid1), uuid1);
    EXPECT_EQ(ProjectExportHelper::managedProjectDirectoryName("../../etc"), "etc");
    EXPECT_EQ(ProjectExportHelper::safeName(" My  Shop "), "my_shop");
    EXPECT_EQ(ProjectExportHelper::safeName("!!!"), "");
    EXPECT_THROW(ProjectExportHelper::folderNameForLocation(ProjectExportLocation::managed, QString(" "), "x"),
                 std::invalid_argument);
    EXPECT_EQ(ProjectExportHelper::managedFolderSegmentUnderRoot(managed + "/old/lib", managed), QString("old"));
    EXPECT_EQ(ProjectExportHelper::managedFolderSegmentUnderRoot(managed + "x/old", managed), std::nullopt);

    const QString key = ProjectCollaboratorWorkspaceHelper::storageKey("m1", "p1");
    EXPECT_EQ(key, "project_member_disk_p1_m1");
    EXPECT_EQ(ProjectCollaboratorWorkspaceHelper::projectIdFromStorageKey(key, "m1"), QString("p1"));
    EXPECT_EQ(ProjectCollaboratorWorkspaceHelper::projectIdFromStorageKey(key, "m2"), std::nullopt);
}

TEST_F(ProjectFolders, DocumentsRootCandidatesAndOneSharedResolution)
{
    EXPECT_EQ(ProjectExportHelper::documentsExportCandidates(
                  {{"HOME", "/home/u"}, {"USERPROFILE", "/home/u"}}, QString("/home/u")),
              QStringList{"/home/u/Documents/OrvaneBuilder"});
    EXPECT_EQ(ProjectExportHelper::documentsExportCandidates(
                  {{"HOME", "/Users/u/Library/Containers/x/Data"}, {"USERPROFILE", "C:/Users/u"}}, std::nullopt),
              QStringList{"C:/Users/u/Documents/OrvaneBuilder"});
    EXPECT_TRUE(ProjectExportHelper::documentsExportCandidates({}, std::nullopt).isEmpty());

    ConsoleCapture console;
    auto first = ProjectExportHelper::documentsExportRoot();
    auto second = ProjectExportHelper::documentsExportRoot();
    const QString a = runTask(std::move(first));
    const QString b = runTask(std::move(second));
    EXPECT_EQ(a, b);
    EXPECT_EQ(console.count("ProjectExportHelper: using documents export root"), 1);
    EXPECT_EQ(QDir(a).entryList(QDir::Files | QDir::Hidden).size(), 0); // the probe is gone
}

TEST_F(ProjectFolders, ManagedPathsNeverLeaveTheRoot)
{
    QTemporaryDir elsewhere;
    writeTreeFile(elsewhere.path() + "/pubspec.yaml", "name: shop\n");
    // A document path outside the managed root never resolves.
    EXPECT_EQ(runTask(ProjectExportHelper::resolveManagedProjectPath(elsewhere.path(), uuid1)), std::nullopt);
    // A link inside the root that leads out does not count as inside.
    ASSERT_TRUE(QFile::link(elsewhere.path(), managed + "/escape"));
    EXPECT_EQ(runTask(ProjectExportHelper::resolveManagedProjectPath(managed + "/escape", uuid1)),
              std::nullopt);
    QDir().mkpath(managed + "/" + uuid1);
    EXPECT_EQ(runTask(ProjectExportHelper::resolveManagedProjectPath(elsewhere.path(), uuid1)),
              managed + "/" + uuid1);
}

TEST_F(ProjectFolders, MigrationMovesOnlyThisProjectsOldFolder)
{
    // Another project's id-named folder is never taken over.
    writeTreeFile(managed + "/" + uuid2 + "/pubspec.yaml", "name: shop\n");
    EXPECT_EQ(runTask(ProjectExportHelper::migrateManagedProjectToUidFolder(managed + "/" + uuid2, uuid1,
                                                                                      QString("Shop"))),
              std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(managed + "/" + uuid2));
    // An old folder whose content belongs to another package stays.
    writeTreeFile(managed + "/other_app/pubspec.yaml", "name: other_app\n");
    EXPECT_EQ(runTask(ProjectExportHelper::migrateManagedProjectToUidFolder(managed + "/other_app/lib",
                                                                                      uuid1, QString("Shop"))),
              std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(managed + "/" + uuid1));
    // A known project id is never moved either, even without the UUID form.
    writeTreeFile(managed + "/legacyid/pubspec.yaml", "name: shop\n");
    EXPECT_EQ(runTask(ProjectExportHelper::migrateManagedProjectToUidFolder(
                  managed + "/legacyid", uuid1, QString("Shop"), QStringList{"legacyid"})),
              std::nullopt);

    // This project's old folder moves once.
    writeTreeFile(managed + "/shop/pubspec.yaml", "name: shop\n");
    QList<ProjectModel> migrated;
    ProjectModel shop = project(uuid1, "Shop");
    shop.localDiskPath = managed + "/shop/lib";
    QStringList linked;
    runTask(ProjectManagedPathMigrationHelper::migrateProjects(
        {shop}, {[&](ProjectModel p, QString folder) -> QCoro::Task<void> {
                     linked << p.uid + " " + folder;
                     co_return;
                 },
                 [&](const ProjectModel& p) { migrated << p; }}));
    EXPECT_EQ(linked, QStringList{uuid1 + " " + managed + "/" + uuid1});
    ASSERT_EQ(migrated.size(), 1);
    EXPECT_EQ(migrated.first().localDiskPath, managed + "/" + uuid1);
    EXPECT_TRUE(QFileInfo::exists(managed + "/" + uuid1 + "/pubspec.yaml"));
    EXPECT_FALSE(QFileInfo::exists(managed + "/shop"));
}

TEST_F(ProjectFolders, MemberWorkspaceTrustsOnlyThisMachinesFolders)
{
    QTemporaryDir elsewhere;
    writeTreeFile(elsewhere.path() + "/pubspec.yaml", "name: shop\n");
    ProjectModel shop = project(uuid1, "Shop", {"m1", "m2"});
    // The shared document points at a folder of another machine (or anywhere).
    shop.localDiskPath = elsewhere.path();
    EXPECT_EQ(runTask(ProjectCollaboratorWorkspaceHelper::ensureLocalWorkspace(storage, "stranger", shop)), std::nullopt);
    const std::optional<QString> made =
        runTask(ProjectCollaboratorWorkspaceHelper::ensureLocalWorkspace(storage, "m1", shop, true));
    EXPECT_EQ(made, managed + "/" + uuid1);
    EXPECT_EQ(ProjectCollaboratorWorkspaceHelper::loadMemberDiskPath(storage, "m1", uuid1), made);

    // A document folder inside the managed root that holds this project is used.
    writeTreeFile(managed + "/linked_shop/pubspec.yaml", "name: shop\n");
    ProjectModel linked = project(uuid2, "Shop");
    linked.localDiskPath = managed + "/linked_shop";
    EXPECT_EQ(runTask(ProjectCollaboratorWorkspaceHelper::resolveMemberProjectRoot(storage, "m1", linked)),
              managed + "/linked_shop");
    // The remembered folder of this machine wins.
    writeTreeFile(managed + "/mine/index.html");
    ProjectCollaboratorWorkspaceHelper::saveMemberDiskPath(storage, managed + "\\mine", "m1", uuid2);
    EXPECT_EQ(runTask(ProjectCollaboratorWorkspaceHelper::resolveMemberProjectRoot(storage, "m1", linked)), managed + "/mine");
}

// A folder the project document names outside the managed root, and an old
// managed folder about to move, are the project's only when they hold its files
// as its cloud folder lists them: a web project's package name and a sample of
// its paths, not just any web folder.
TEST_F(ProjectFolders, FoldersAreCheckedAgainstTheProjectsCloudFiles)
{
    using namespace orvane::platform::firebase;
    QTemporaryDir storeFolder;
    auto opened = LocalFileBackend::open(storeFolder.path());
    ASSERT_TRUE(opened.ok());
    const std::shared_ptr<FileStore> store = opened.value()->storeActingAs(ActingUser::service());
    orvane::platform::PluginRegistry::instance().registerService<FileStore>(store);
    for (const auto& [path, bytes] : QList<std::pair<QString, QByteArray>>{
             {"package.json", R"({"name": "shop"})"},
             {"app/page.tsx", "export default function Page() {}"},
             {"snapshot.zip", "not a project file"}})
        ASSERT_TRUE(runTask(store->putData("Projects/" + uuid2 + "/" + path, bytes, QString(), {})).ok());

    const QString documents = runTask(ProjectExportHelper::documentsExportRoot());
    const auto webFolder = [](const QString& folder, const QByteArray& package, bool page) {
        writeTreeFile(folder + "/index.html", "<html></html>");
        writeTreeFile(folder + "/package.json", R"({"name": ")" + package + R"("})");
        if (page)
            writeTreeFile(folder + "/app/page.tsx", "export default function Page() {}");
    };
    const struct {
        const char* name;
        QByteArray package;
        bool page;
        bool trusted;
    } rows[] = {
        {"this_project", "shop", true, true},
        {"another_package", "other", true, false},
        {"none_of_its_files", "shop", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString folder = documents + "/" + row.name;
        webFolder(folder, row.package, row.page);
        ProjectModel web = project(uuid2, "Shop", {"owner9"});
        web.typeId = "web_basic";
        web.localDiskPath = folder;
        const std::optional<QString> root =
            runTask(ProjectCollaboratorWorkspaceHelper::resolveMemberProjectRoot(storage, "owner9", web));
        EXPECT_EQ(root, row.trusted ? std::optional<QString>(folder) : std::nullopt);
        QDir(folder).removeRecursively();
    }

    // An old managed folder of another web project does not move into this one's.
    webFolder(managed + "/old_web", "other", false);
    EXPECT_EQ(runTask(ProjectExportHelper::migrateManagedProjectToUidFolder(managed + "/old_web", uuid2,
                                                                                      QString("Shop"))),
              std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(managed + "/old_web/package.json"));
    webFolder(managed + "/shop_web", "shop", true);
    EXPECT_EQ(runTask(ProjectExportHelper::migrateManagedProjectToUidFolder(managed + "/shop_web", uuid2,
                                                                                      QString("Shop"))),
              managed + "/" + uuid2);
    orvane::platform::PluginRegistry::instance().unregisterService<FileStore>();
}

// A save cut short (a crash between write and rename) leaves its temporary
// file; the next start of the project takes it, whatever its age, and leaves
// the user's files alone however much their names look like a save's (those
// of earlier versions' saves included: nothing proves a save left them).
TEST_F(ProjectFolders, StartingAProjectSweepsWhatSavesCutShortLeftAndNothingElse)
{
    const QString root = managed + "/" + uuid1;
    writeTreeFile(root + "/pubspec.yaml", "name: shop\n");
    writeTreeFile(root + "/lib/.orvane-save-a1B2c3.orvane-tmp", "half a save");
    // Left by an earlier run; a save's file made while the sweep runs stays.
    {
        QFile leftover(root + "/lib/.orvane-save-a1B2c3.orvane-tmp");
        ASSERT_TRUE(leftover.open(QIODevice::ReadWrite));
        ASSERT_TRUE(leftover.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    writeTreeFile(root + "/lib/.orvane-save-Zz0099.orvane-tmp", "a save of now");
    {
        QFile fresh(root + "/lib/.orvane-save-Zz0099.orvane-tmp");
        ASSERT_TRUE(fresh.open(QIODevice::ReadWrite));
        ASSERT_TRUE(fresh.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    }
    const QStringList users{"lib/report.tmp-2024v1", "lib/photos.tmp-backup", "lib/main.dart.tmp-z9Y8x7",
                            "lib/.save.tmp-a1B2c3", "lib/notes.tmp-a1B2c3.txt"};
    for (const QString& user : users)
        writeTreeFile(root + "/" + user, "mine");
    ProjectCollaboratorWorkspaceHelper::saveMemberDiskPath(storage, root, "m1", uuid1);

    EXPECT_EQ(runTask(ProjectCollaboratorWorkspaceHelper::ensureLocalWorkspace(storage, "m1", project(uuid1, "Shop", {"m1"}))),
              root);
    // The sweep runs behind the open.
    EXPECT_TRUE(processEventsWhile([&] { return QFileInfo::exists(root + "/lib/.orvane-save-a1B2c3.orvane-tmp"); }));
    EXPECT_TRUE(QFileInfo::exists(root + "/lib/.orvane-save-Zz0099.orvane-tmp"));
    for (const QString& user : users) {
        EXPECT_TRUE(QFileInfo::exists(root + "/" + user)) << user.toStdString();
        EXPECT_TRUE(ProjectExplorerPathFilter::shouldShow(user)) << user.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(root + "/pubspec.yaml"));
}

TEST_F(ProjectFolders, ReadinessAndWarmup)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    writeTreeFile(root + "/package.json", "{}");
    QDir().mkpath(root + "/app");
    EXPECT_FALSE(ProjectOpenReadinessHelper::ensureReadyForEditor(root, "web_basic"));
    writeTreeFile(root + "/app/page.tsx");
    EXPECT_TRUE(ProjectOpenReadinessHelper::ensureReadyForEditor(QString(root).replace('/', '\\'), "web_basic"));
    EXPECT_FALSE(ProjectOpenReadinessHelper::ensureReadyForEditor(root, ""));
    writeTreeFile(root + "/pubspec.yaml", "name: x\n");
    writeTreeFile(root + "/lib/main.dart");
    EXPECT_TRUE(ProjectOpenReadinessHelper::ensureReadyForEditor(root, ""));
    EXPECT_FALSE(ProjectOpenReadinessHelper::ensureReadyForEditor(root + "/missing", ""));

    auto& index = appContainer().read(cursorWorkspaceController);
    auto& language = appContainer().read(editorLanguageController);
    // The machine's language servers are not started here.
    language.setTooling(std::make_shared<FakeEditorLanguageTooling>());
    QList<double> fractions;
    const auto progress = [&](double fraction, const QString&) { fractions << fraction; };
    ProjectModel other = project("someone-else", "X");
    const auto targets = ProjectApplicationNeighbours::warmupTargets();
    runTask(ProjectOpenWarmupHelper::warmupForEditor(targets, 0, progress, other, "p1", root));
    EXPECT_EQ(fractions, (QList<double>{0.05, 0.7, 1.0}));
    EXPECT_EQ(index.projectRoot().value_or(QString()), root);
    EXPECT_TRUE(language.analysisRoot().isEmpty());

    fractions.clear();
    ProjectModel same = project("p1", "X");
    same.typeId = "web_basic";
    runTask(ProjectOpenWarmupHelper::warmupForEditor(targets, 0, progress, same, "p1", root));
    EXPECT_EQ(fractions, (QList<double>{0.05, 0.7, 0.85, 1.0}));
    EXPECT_EQ(language.analysisRoot(), root);
    EXPECT_EQ(language.typeId(), "web_basic");
    // The caches are warm: the listing is on hand without a walk.
    EXPECT_FALSE(ProjectDiskReadCache::cachedDiskPaths(0, root).isEmpty());
    runTask(language.detach());
    language.setTooling(nullptr);
}
