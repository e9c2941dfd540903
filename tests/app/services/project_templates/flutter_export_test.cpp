// Flutter exports through the fake flutter: the complete project of an empty
// export, the two attempts, the user's pubspec kept, paths kept inside the
// folder, the pubspec repairs, the editor's module files and the icon.

#include "services/project/create_project_flow_helper.h"
#include "services/project/project_export_helper.h"
#include "services/project/project_workspace_helper.h"
#include "services/project/scaffold/web_scaffold_helper.h"
#include "services/runtime/orvane_shell_environment_helper.h"

#include "support/console_capture.h"
#include "support/coro_test.h"
#include "support/create_project_flow_fakes.h"
#include "support/fake_tool_bin.h"
#include "support/managed_projects_root.h"
#include "support/read_tree_file.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Becomes the folder name below the managed root, so the tests look for the export at m_managed +
// "/" + projectId. Several tests share the id, and SetUp resets that root before each of them.
const QString projectId = "7a2b3c4d-2222-4b3c-8d4e-00000000bbbb";

// Returns the bytes undecoded, because image data does not survive a trip through QString. A file
// that cannot be opened gives an empty array, so a comparison with real content fails and nothing
// crashes.
QByteArray readExportedBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets just the path and the content; the other fields of the model keep their defaults.
FileModel file(const QString& path, const QString& content)
{
    FileModel model;
    model.path = path;
    model.content = content;
    return model;
}

// Puts a fake flutter where the export code looks for the real one. googletest builds a new
// fixture for each test, so the tools, the call log and the parent folder do not carry over, while
// the locator is static state and has to be put back by hand.
class FlutterExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        OrvaneShellEnvironmentHelper::setLocatorForTesting(QStringLiteral(ORVANE_TEST_FIXTURES "/bin/which"));
        m_tools.addFlutterSdk();
        // The variable hands the locator script the full path of the fake flutter, so the tests do
        // not depend on a Flutter SDK being installed on the machine.
        m_tools.setEnv("FAKE_WHICH_flutter", (m_tools.folder() + "/flutter").toUtf8());
        // Must be the same path that calls() reads, otherwise the checks on the commands that were
        // run look at an empty list.
        m_tools.setEnv("FAKE_FLUTTER_LOG", (m_tools.root() + "/calls.log").toUtf8());
        m_managed = resetManagedProjectsRoot();
    }
    // Without this the next test in the process would still search for its tools through the
    // fixture's script.
    void TearDown() override { OrvaneShellEnvironmentHelper::setLocatorForTesting(std::nullopt); }
    // One entry for each logged line. Skipping empty parts drops the piece after the last newline,
    // and makes an empty log an empty list and not a list with one empty string.
    QStringList calls() const { return readTreeFile(m_tools.root() + "/calls.log").split(u'\n', Qt::SkipEmptyParts); }

    FakeToolBin m_tools;
    QString m_managed;
    QTemporaryDir m_parent;
};

} // namespace

TEST_F(FlutterExport, EmptyExportMakesACompleteFlutterProject)
{
    const std::optional<ProjectExportResult> result =
        runTask(ProjectExportHelper::createFlutterProject("shop_app", projectId, "Shop", "flutter_game"));
    ASSERT_TRUE(result);
    const QString root = m_managed + u'/' + projectId;
    EXPECT_EQ(result->path, root);
    EXPECT_TRUE(result->fullFlutter);
    // Adds up to 59. The 10 and the 47 follow the number of local package files and templates, so
    // a new template changes this sum and also the one in
    // BootstrapKeepsEditedFilesAndReplacesTheDemoAndAStaleRequest.
    EXPECT_EQ(result->fileCount, 1 + 10 + 47 + 1) << "default pubspec, local packages, templates, README";

    EXPECT_EQ(readTreeFile(root + "/pubspec.yaml"), ProjectExportHelper::defaultPubspec("shop_app", "flutter_game"));
    // Pins the order and the blank line as well as the versions: the "# FireBase" line after an
    // empty line is the place where the dependency repair inserts what is missing.
    EXPECT_TRUE(readTreeFile(root + "/pubspec.yaml").contains("  flutter_soloud: ^4.0.8\n  video_player: ^2.11.1\n\n  # FireBase"));
    EXPECT_FALSE(QFileInfo::exists(root + "/.git")) << "the generator's repository goes";
    EXPECT_TRUE(readTreeFile(root + "/lib/main.dart").contains("import 'package:shop_app/view/first_view.dart';"))
        << "the generator's demo main is replaced";
    // Checks with isDir and not with exists, so a plain file under one of these names fails too.
    for (const char* folder : {"lib/controller", "lib/model", "lib/view/loading", "lib/widgets", "lib/remote/firebase",
                               "lib/utils/helper", "lib/locale", "android", "ios", "web"})
        EXPECT_TRUE(QFileInfo(root + u'/' + QLatin1String(folder)).isDir()) << folder;
    // The first eight bytes are the PNG signature. It holds 0x89, which is not valid UTF-8 on its
    // own, so an image that was written as text would no longer match here.
    for (const char* seed : {"app_icon.png", "splash_logo.png", "logo.png"})
        EXPECT_EQ(readExportedBytes(root + "/assets/logo/" + QLatin1String(seed)).left(8), QByteArray("\x89PNG\r\n\x1a\n"))
            << seed << " is the image's bytes";
    EXPECT_TRUE(readTreeFile(root + "/shop_app.iml").contains(R"(<sourceFolder url="file://$MODULE_DIR$/lib" isTestSource="false" />)"));
    // Compared as a whole, so a change in the indentation or the final newline fails as well. The
    // package name has to appear in both fileurl and filepath.
    EXPECT_EQ(readTreeFile(root + "/.idea/modules.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<project version=\"4\">\n"
              "  <component name=\"ProjectModuleManager\">\n    <modules>\n"
              "      <module fileurl=\"file://$PROJECT_DIR$/shop_app.iml\" filepath=\"$PROJECT_DIR$/shop_app.iml\" />\n"
              "    </modules>\n  </component>\n</project>\n");
    EXPECT_TRUE(QFileInfo::exists(root + "/README.md"));
    // This is QStringList::contains, so a complete log line must equal "pub get"; a longer command
    // that includes those words does not count.
    EXPECT_TRUE(calls().contains("pub get"));
}

TEST_F(FlutterExport, AFailedGeneratorLeavesWebFilesAndAFailedExportGetsTwoAttempts)
{
    // Makes the create command fail, which the log line below reports with exit code 1. The export
    // is still expected to give a result, with fullFlutter false and the web files written by the
    // helper.
    m_tools.setEnv("FAKE_FLUTTER_FAIL", "create");
    ConsoleCapture console;
    const auto made = runTask(ProjectExportHelper::createFlutterProjectToDocuments(
        m_parent.path(), "shop_app", "Shop", "flutter_app"));
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->fullFlutter);
    // The folder comes from the title "Shop", turned to lower case, and not from the package name
    // shop_app, which goes into the web files.
    EXPECT_EQ(made->path, m_parent.path() + "/shop");
    EXPECT_EQ(readTreeFile(made->path + "/web/index.html"), WebScaffoldHelper::flutterWebIndexHtml("shop_app"));
    EXPECT_TRUE(readTreeFile(made->path + "/web/manifest.json").contains("\"short_name\": \"shop_app\""));
    EXPECT_TRUE(console.contains("FlutterProjectScaffoldHelper: flutter create failed (1)\nCould not create the project"));

    // A parent that is a file: both attempts fail, and there is no result.
    writeTreeFile(m_parent.path() + "/blocked", "a file");
    // Drops the output of the first export, so the counts below belong to the blocked one alone.
    console.clear();
    // No folder can be created below a regular file, so this fails whatever the fake flutter does.
    // The caller gets an empty optional and no exception after the second attempt.
    EXPECT_EQ(runTask(ProjectExportHelper::exportProjectToDocuments(m_parent.path() + "/blocked", {},
                                                                               "shop", "Shop", "flutter_app")),
              std::nullopt);
    EXPECT_EQ(console.count("ProjectExportHelper.exportProject (attempt 1): "), 1);
    EXPECT_EQ(console.count("ProjectExportHelper.exportProject (attempt 2): "), 1);
}

TEST_F(FlutterExport, TheUsersPubspecStaysAndPathsStayInsideTheFolder)
{
    const QString root = m_parent.path() + "/shop";
    const QString mine = "name: shop\n\ndependencies:\n  flutter:\n    sdk: flutter\n  my_own_dep: ^1.0.0\n\n"
                         "dev_dependencies:\n  flutter_test:\n    sdk: flutter\n";
    // Has to be on disk before the export starts, since its presence is what makes the export
    // leave out flutter create.
    writeTreeFile(root + "/.metadata", "version: {}\n");
    writeTreeFile(root + "/pubspec.yaml", mine.toUtf8());
    ConsoleCapture console;

    // Of these four files one is written. The path that climbs out and the absolute one are
    // refused with a message, and the one below build is dropped as generated output.
    const auto result = runTask(ProjectExportHelper::exportProjectToDocuments(
        m_parent.path(), {file("lib/a.dart", "// a"), file("../escaped.dart", "// no"), file("/tmp/abs.dart", "// no"),
                          file("build/out.txt", "// heavy")},
        "shop", "Shop", "flutter_app"));
    ASSERT_TRUE(result);
    // Compare the 59 of an empty export: with files of its own the project gets no starter
    // templates added to the count, and the repaired pubspec is not counted either.
    EXPECT_EQ(result->fileCount, 1 + 1) << "lib/a.dart and the README";
    EXPECT_TRUE(result->fullFlutter);
    // The lines are joined first so that this is a substring search; a create command with its
    // arguments would not equal "create" as a list entry.
    EXPECT_FALSE(calls().join(u'\n').contains("create")) << ".metadata says the platform folders are there";
    const QString pubspec = readTreeFile(root + "/pubspec.yaml");
    EXPECT_TRUE(pubspec.startsWith("name: shop\n\ndependencies:\n  flutter:\n    sdk: flutter\n  my_own_dep: ^1.0.0\n"));
    // This pubspec has no "# FireBase" line, so the additions go in front of dev_dependencies,
    // each followed by an empty line. The user's own dependency keeps its place and version.
    EXPECT_TRUE(pubspec.contains("  my_own_dep: ^1.0.0\n\n  flutter_soloud: ^4.0.8\n\n  image_picker: ^1.2.1\n\n"
                                 "  firebase_app_check: ^0.4.6\n\ndev_dependencies:"))
        << "the scaffold repair adds, it does not replace";
    EXPECT_EQ(readTreeFile(root + "/lib/a.dart"), "// a");
    // "../escaped.dart" resolved against the shop folder would land here, in the parent.
    EXPECT_FALSE(QFileInfo::exists(m_parent.path() + "/escaped.dart"));
    EXPECT_FALSE(QFileInfo::exists(root + "/build/out.txt"));
    EXPECT_TRUE(console.contains("ProjectExportHelper: refused the path ../escaped.dart"));
    EXPECT_TRUE(console.contains("ProjectExportHelper: refused the path /tmp/abs.dart"));
}

TEST(PubspecRepairs, DependenciesGoBeforeTheFirebaseLine)
{
    const QString full = ProjectExportHelper::defaultPubspec("app", "flutter_app");
    QString withoutTwo = full;
    // Each line is removed together with its newline, so no gap stays behind. QString::remove
    // changes the string in place and returns it, which lets the two calls be chained.
    withoutTwo.remove("  flutter_soloud: ^4.0.8\n").remove("  image_picker: ^1.2.1\n");
    // Has neither a "# FireBase" line nor a dev_dependencies section, so the repair finds no place
    // to insert at and leaves it as it is.
    const QString plain = "name: app\ndependencies:\n  http: ^1.0.0\n";
    struct Row {
        QString name;
        QString pubspec;
        QString expected;
    };
    // With "# FireBase" present, the missing entries go before it with empty lines between them,
    // so the repaired text differs from the default. Without an anchor, firebase_app_check can
    // still go directly after cloud_functions, before "x: 1". The name counts as present anywhere
    // in the text, even in a comment, as the "app check anywhere" row shows. With dev_dependencies
    // as the anchor, all three go in before that section.
    for (const Row& row : {
             Row{"complete", full, full},
             Row{"two missing",
                 withoutTwo,
                 QString(withoutTwo).replace("\n\n  # FireBase",
                                            "\n\n  flutter_soloud: ^4.0.8\n\n  image_picker: ^1.2.1\n\n  # FireBase")},
             Row{"no anchors", plain, plain},
             Row{"no anchors, cloud functions", plain + "  cloud_functions: ^6.3.2\n  x: 1\n",
                 plain + "  cloud_functions: ^6.3.2\n  firebase_app_check: ^0.4.6\n  x: 1\n"},
             Row{"app check anywhere", plain + "  cloud_functions: ^6.3.2\n# firebase_app_check: off\n",
                 plain + "  cloud_functions: ^6.3.2\n# firebase_app_check: off\n"},
             Row{"dev dependencies only", plain + "\ndev_dependencies:\n  lints: 1\n",
                 plain + "\n  flutter_soloud: ^4.0.8\n\n  image_picker: ^1.2.1\n\n  firebase_app_check: ^0.4.6\n"
                         "\ndev_dependencies:\n  lints: 1\n"},
         })
        EXPECT_EQ(ProjectExportHelper::ensureScaffoldPubspecDepsContent(row.pubspec), row.expected) << qPrintable(row.name);
}

TEST_F(FlutterExport, PubspecNameRepairRewritesThePackageImports)
{
    const QString root = m_parent.path() + "/p";
    // The name is invalid for a Dart package because of its capital letter; the remark after it
    // and the version line must come through the repair unchanged.
    writeTreeFile(root + "/pubspec.yaml", "name: Shop # the shop\nversion: 1.0.0\n");
    // "Shopper" begins with the old name. It must stay, so the match has to include the slash that
    // ends the package name.
    writeTreeFile(root + "/lib/a.dart", "import 'package:Shop/b.dart';\nimport 'package:Shopper/c.dart';\n");
    writeTreeFile(root + "/test/a_test.dart", "import 'package:Shop/a.dart';\n");
    // Holds the exact text that is rewritten in Dart files, to show that other file types below
    // lib are left alone.
    writeTreeFile(root + "/lib/notes.txt", "package:Shop/");

    // The result is "shop" and not "my_shop": a name already in the pubspec is normalized, and the
    // title passed here does not replace it.
    runTask(ProjectExportHelper::repairPubspecName("My Shop", root));
    EXPECT_EQ(readTreeFile(root + "/pubspec.yaml"), "name: shop # the shop\nversion: 1.0.0\n");
    EXPECT_EQ(readTreeFile(root + "/lib/a.dart"), "import 'package:shop/b.dart';\nimport 'package:Shopper/c.dart';\n");
    EXPECT_EQ(readTreeFile(root + "/test/a_test.dart"), "import 'package:shop/a.dart';\n");
    EXPECT_EQ(readTreeFile(root + "/lib/notes.txt"), "package:Shop/");
}

TEST(ProjectIcon, ResolutionOrder)
{
    // The expected path is relative to the project folder and is made absolute at the comparison;
    // nullopt means that no icon is found.
    struct Row {
        QString name;
        QStringList files;
        QString pubspec;
        QString typeId;
        std::optional<QString> expected;
    };
    // Points outside assets/logo, so a result with this path can come from the launcher settings
    // but not from a listing of the logo folder.
    const QString launcher = "flutter_launcher_icons:\n  image_path_android: \"assets/brand/launch.png\"\nflutter:\n";
    // logo.png wins over icon.png although it sorts after it, so the fixed names have an order of
    // their own. After them come the launcher image and then the logo folder's images by path,
    // where a.jpg precedes b.PNG and notes.txt is no candidate. Without a logo folder even an
    // existing launcher image is not used. For web types app/icon.png goes before
    // public/app-icon.png.
    for (const Row& row : {
             Row{"fixed names in order", {"assets/logo/icon.png", "assets/logo/logo.png"}, "", "flutter_app",
                 "assets/logo/logo.png"},
             Row{"launcher icon before other images", {"assets/logo/alpha.png", "assets/brand/launch.png"}, launcher,
                 "flutter_app", "assets/brand/launch.png"},
             Row{"images by path", {"assets/logo/b.PNG", "assets/logo/a.jpg", "assets/logo/notes.txt"}, "",
                 "flutter_app", "assets/logo/a.jpg"},
             Row{"no logo folder", {"assets/brand/launch.png"}, launcher, "flutter_app", std::nullopt},
             Row{"web fallbacks", {"public/app-icon.png", "app/icon.png"}, "", "web_basic", "app/icon.png"},
             Row{"web fallbacks are for web types", {"app/icon.png"}, "", "flutter_app", std::nullopt},
         }) {
        // A new folder for each row, so that files of an earlier row cannot be found by a later
        // one.
        QTemporaryDir dir;
        for (const QString& path : row.files)
            writeTreeFile(dir.path() + u'/' + path, "img");
        // Rows with an empty pubspec run without the file, which covers a project that has none.
        if (!row.pubspec.isEmpty())
            writeTreeFile(dir.path() + "/pubspec.yaml", row.pubspec.toUtf8());
        // The root is passed with a trailing slash, and the expected path has a single one, so the
        // helper must not double it.
        const std::optional<QString> found = ProjectExportHelper::resolveAppIconPathInRoot(dir.path() + "/", row.typeId);
        EXPECT_EQ(found, row.expected ? std::optional(dir.path() + u'/' + *row.expected) : std::nullopt)
            << qPrintable(row.name);
    }
}

TEST_F(FlutterExport, WebExportsAndTheEditorsFallbackExport)
{
    // The list has a package.json, so it is taken as a complete web project: its two files are
    // written and no starter page is added.
    const auto kept = runTask(ProjectExportHelper::exportWebProjectToDocuments(
        m_parent.path(), {file("package.json", "{}"), file("src/a.ts", "")}, "Site"));
    EXPECT_EQ(kept.fileCount, 2);
    EXPECT_FALSE(QFileInfo::exists(kept.path + "/app/page.tsx"));

    // A README alone does not make a web project, so the scaffold is written, and its README
    // replaces the given one.
    const auto scaffolded = runTask(ProjectExportHelper::exportWebProjectToDocuments(
        m_parent.path(), {file("README.md", "mine")}, "Other"));
    EXPECT_TRUE(QFileInfo::exists(scaffolded.path + "/app/page.tsx"));
    EXPECT_NE(readTreeFile(scaffolded.path + "/README.md"), "mine");
    EXPECT_FALSE(scaffolded.fullFlutter);
    EXPECT_THROW(runTask(ProjectExportHelper::exportWebProject({}, "Site")), std::invalid_argument);

    // EXPECT_THROW would check the type alone, and here the message matters too. The id is a
    // single space, so whitespace counts as no id; ADD_FAILURE is reached when nothing was thrown.
    try {
        runTask(ProjectWorkspaceHelper::ensureProjectExport({file("a.txt", "a")}, " ", "Shop", "flutter_app"));
        ADD_FAILURE() << "a blank id was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "projectId is required for managed project export.");
    }
    // With no files to write, a Flutter type still gets a generated project, recognizable by its
    // .metadata file.
    const auto folder = runTask(ProjectWorkspaceHelper::ensureProjectExport({}, projectId, "Shop", "flutter_app"));
    ASSERT_TRUE(folder);
    EXPECT_TRUE(QFileInfo::exists(*folder + "/.metadata"));
}

TEST_F(FlutterExport, ANewFlutterProjectIsProvisionedFromTheScaffold)
{
    ASSERT_TRUE(CreateProjectFlowHelper::canProvision("flutter_app"));
    FakeCreateProjectFlowNeighbours fakes;
    ProjectModel project;
    project.uid = projectId;
    project.name = "Corner Cafe";
    project.typeId = "flutter_app";
    // The signed-in user of the fakes is both the owner and the sole member of the project.
    project.ownerUid = fakes.uid;
    project.memberUids = {fakes.uid};
    const auto result = runTask(CreateProjectFlowHelper::provisionNewProject(
        fakes.neighbours(), project, std::make_shared<CreateProjectFlowCancelToken>(), {}, std::nullopt, {}));
    // Fatal, because the lines below dereference the root. On failure the message names the step
    // that stopped and its error.
    ASSERT_TRUE(result.root) << qPrintable(result.failedStep + ": " + result.error);
    // "Corner Cafe" becomes corner_cafe, and the same name has to appear in the imports of the
    // templates below, or the Dart code would not resolve its own package.
    EXPECT_TRUE(readTreeFile(*result.root + "/pubspec.yaml").startsWith("name: corner_cafe\n"));
    EXPECT_TRUE(readTreeFile(*result.root + "/lib/remote/services.dart").contains("package:corner_cafe/remote/request.dart"));
    EXPECT_TRUE(readTreeFile(*result.root + "/lib/main.dart").contains("package:corner_cafe/view/first_view.dart"));
    EXPECT_FALSE(QFileInfo::exists(*result.root + "/.git"));
}

TEST(ExportList, FolderFilesMergeWithTheGivenOnesAndBinariesKeepTheirBytes)
{
    QTemporaryDir project;
    const QString root = project.path();
    // The length is given because the data contains a zero byte: 8 signature bytes, then 00, ff
    // and fe make 11. Without it the array would end after the signature.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\xff\xfe", 11);
    writeTreeFile(root + "/pubspec.yaml", "name: shop\n");
    writeTreeFile(root + "/lib/a.dart", "disk a");
    writeTreeFile(root + "/lib/b.dart", "disk b");
    writeTreeFile(root + "/assets/logo.png", png);
    // What never leaves: secrets, a keystore, confidential skill packs and
    // generated folders.
    writeTreeFile(root + "/.env", "API_KEY=secret");
    writeTreeFile(root + "/android/key.properties", "storePassword=secret");
    writeTreeFile(root + "/android/app/upload.jks", QByteArray("\xfe\xed\xfe\xed", 4));
    writeTreeFile(root + "/assets/skills/flutter/SKILL.md", "# confidential");
    writeTreeFile(root + "/.cursor/agents.md", "rules");
    writeTreeFile(root + "/build/web/main.dart.js", "generated");
    writeTreeFile(root + "/build/icon.png", png);
    writeTreeFile(root + "/.orvane/state.json", "{}");
    // Stands for the editor's unsaved text; nullopt says that a path has none.
    const auto unsaved = [](const QString& path) {
        return path == "lib/a.dart" ? std::optional<QString>("edited a") : std::nullopt;
    };
    // Each source wins once: a.dart takes the unsaved text over the disk, b.dart the given content
    // over the disk, c.dart exists in the given list alone, and pubspec.yaml comes from the disk.
    const QList<FileModel> list = runTask(ProjectWorkspaceHelper::filesForExport(
        {file("lib/b.dart", "given b"), file("lib/c.dart", "given c")}, 1, unsaved, root, "p-export"));
    QStringList texts;
    // Path and content go into one string, so the exact comparison below also proves the order and
    // the absence of every excluded file and of the image.
    for (const FileModel& model : list)
        texts << model.path + "=" + model.content;
    // A Flutter project's export takes every text file, not only lib's Dart sources.
    EXPECT_EQ(texts, QStringList({"lib/a.dart=edited a", "lib/b.dart=given b", "lib/c.dart=given c",
                                  "pubspec.yaml=name: shop\n"}));
    // build/icon.png holds the same image and is left out because of its folder, and the keystore
    // is not listed although it is binary.
    const QStringList binaries = runTask(ProjectWorkspaceHelper::binaryPathsForExport(1, root));
    EXPECT_EQ(binaries, QStringList{"assets/logo.png"});

    QTemporaryDir exported;
    // Returns the number of files copied: one of the two, as the path that leaves the root is not
    // counted.
    EXPECT_EQ(ProjectExportHelper::copyFilesAsBytes(root, exported.path(), {"assets/logo.png", "../x.png"}), 1);
    EXPECT_EQ(readExportedBytes(exported.path() + "/assets/logo.png"), png);
}
