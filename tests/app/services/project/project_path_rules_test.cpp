#include "services/project/ide_external_editor_path_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_disk_walk_helper.h"
#include "services/project/project_explorer_path_filter.h"
#include "services/project/project_workspace_helper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/qt_printers.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

TEST(ProjectPathRulesTest, IgnoreSyncAndWalkSkipTable)
{
    struct Row {
        const char* path;
        bool ignored;
        bool synced;
    };
    const Row rows[] = {
        {"android/app/build/outputs/x.apk", true, false},
        {"pubspec.lock", true, false},
        {"yarn.lock", true, false},
        {"tsconfig.tsbuildinfo", true, false},
        {"ios/Pods/Manifest.lock", true, false},
        {"lib/.env", true, false},
        {".env.local", true, false},
        {"android/key.properties", true, false},
        {"certs/dev.PEM", true, false},
        {"macos/Flutter/ephemeral/x", true, false},
        {".gitlab/ci.yml", true, false},
        {"./lib/main.dart", true, false},
        {"node_modules/react/index.js", true, false},
        {"web/node_modules/x.js", true, false},
        {".orvane/stack-meta.json", true, false},
        {".dart_tool/orvane_verify_bridge.json", true, false},
        {"assets/skills/x.md", true, false},
        {".github/workflows/ci.yml", false, true},
        {".vscode/settings.json", false, true},
        {".env.example", false, true},
        {"package-lock.json", false, true},
        {".gitignore", false, true},
        {"README", false, true},
        {"notes/todo.txt", false, true},
        {"lib/", false, true},
        {"docs/", false, false},
        {".git/config", true, false},
        {"", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(ProjectDiskSyncHelper::shouldIgnorePath(row.path), row.ignored);
        EXPECT_EQ(ProjectDiskSyncHelper::shouldIncludeInCloudSync(row.path), row.synced);
    }
    EXPECT_FALSE(ProjectDiskSyncHelper::shouldIncludeInCloudSync(IdeExternalEditorPathHelper::encodeAbsolute("/x/a.dart")));

    struct Skip {
        const char* folder;
        bool skipped;
    };
    for (const Skip row : {Skip{"web", true}, Skip{"example/android", true}, Skip{"site/web", false}, Skip{"", false},
                           Skip{"coverage", true}, Skip{"lib/node_modules", true}, Skip{".github", false},
                           Skip{".hidden", true}, Skip{"lib/src", false}}) {
        EXPECT_EQ(ProjectDiskSyncHelper::shouldSkipWalkDirectory(row.folder), row.skipped) << row.folder;
    }
    EXPECT_EQ(ProjectDiskSyncHelper::normalizePath("lib\\src\\a.dart"), "lib/src/a.dart");
    EXPECT_EQ(ProjectDiskSyncHelper::normalizePath(" ./Lib//a.dart"), " ./Lib//a.dart");
}

TEST(ProjectPathRulesTest, FileKindsAndVisibility)
{
    for (const char* path : {"icons/a.svg", ".env", "Makefile", "x.unknownext", ".gitignore"})
        EXPECT_TRUE(ProjectWorkspaceHelper::isEditableTextPath(path)) << path;
    for (const char* path : {"assets/logo.PNG", "fonts/a.woff2", "lib/", ""})
        EXPECT_FALSE(ProjectWorkspaceHelper::isEditableTextPath(path)) << path;
    EXPECT_FALSE(ProjectWorkspaceHelper::isImageAssetPath("Makefile"));
    EXPECT_TRUE(ProjectWorkspaceHelper::isMediaPreviewPath("a/b.MP3"));

    EXPECT_FALSE(ProjectExplorerPathFilter::shouldExposeToUser("web/node_modules/x/y.js"));
    EXPECT_FALSE(ProjectExplorerPathFilter::shouldExposeToUser("app/build/out.js"));
    EXPECT_FALSE(ProjectExplorerPathFilter::shouldShow(".orvane/"));
    EXPECT_FALSE(ProjectExplorerPathFilter::shouldExposeToUser("lib/a.md", QString::fromUtf8(
                                                                              "  # Managed by Orvane Rezidez \u2014 do not edit by hand\n")));
    EXPECT_TRUE(ProjectExplorerPathFilter::shouldShow("node_modules"));
    // A save's temporary files are never listed; a user's file that only looks alike is.
    for (const char* path : {"lib/.orvane-save-a1B2c3.orvane-tmp", ".orvane-save-Zz0099.orvane-tmp"})
        EXPECT_FALSE(ProjectExplorerPathFilter::shouldShow(path)) << path;
    for (const char* path : {"lib/notes.tmp-a1B2c3.txt", "lib/x.tmp-abc", "tmp-a1B2c3", "lib/report.tmp-2024v1",
                             "photos.tmp-backup", "lib/main.dart.tmp-a1B2c3"})
        EXPECT_TRUE(ProjectExplorerPathFilter::shouldShow(path)) << path;
    EXPECT_TRUE(ProjectExplorerPathFilter::shouldExposeToUser("lib/main.dart", QString("void main() {}")));

    EXPECT_TRUE(ProjectDiskWalkHelper::shouldStubExplorerDirectory("web\\node_modules"));
    EXPECT_FALSE(ProjectDiskWalkHelper::shouldStubExplorerDirectory("build"));
    EXPECT_TRUE(ProjectDiskWalkHelper::shouldSkipHeavyGeneratedDirectory("build"));
    EXPECT_TRUE(ProjectWorkspaceHelper::shouldTrackInAiSession("lib/a.dart"));
    EXPECT_FALSE(ProjectWorkspaceHelper::shouldTrackInAiSession("src/a.ts"));
    EXPECT_FALSE(ProjectWorkspaceHelper::shouldTrackInAiSession("lib/logo.png"));
}

TEST(ProjectPathRulesTest, AWebProjectShowsNoDartToolFolder)
{
    const QStringList listing{".dart_tool/", ".dart_tool/package_config.json", "lib/.dart_tool/x", ".dart_toolbox/a",
                              "app/page.tsx"};
    EXPECT_EQ(ProjectExplorerPathFilter::shownForProjectType(listing, "web_basic"),
              (QStringList{"lib/.dart_tool/x", ".dart_toolbox/a", "app/page.tsx"}));
    EXPECT_EQ(ProjectExplorerPathFilter::shownForProjectType(listing, "web_premium").size(), 3);
    EXPECT_EQ(ProjectExplorerPathFilter::shownForProjectType(listing, "flutter_app"), listing)
        << "a Flutter project's own build folder stays";
}

TEST(ProjectPathRulesTest, RelativePathStopsAtSegmentBoundaries)
{
    EXPECT_EQ(ProjectWorkspaceHelper::relativePath("/a/b/x", "/a/b"), "x");
    EXPECT_EQ(ProjectWorkspaceHelper::relativePath("/a/b/x", "/a/b/"), "x");
    EXPECT_EQ(ProjectWorkspaceHelper::relativePath("/a/bc/x", "/a/b"), "");
    EXPECT_EQ(ProjectWorkspaceHelper::relativePath("/elsewhere/x", "/a/b"), "");
}

TEST(ProjectPathRulesTest, ResolveProjectRelativePathSteps)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    writeTreeFile(root + "/lib/main.dart");
    writeTreeFile(root + "/test/main.dart");
    writeTreeFile(root + "/web/only.js");

    const auto resolve = [&](const QString& path, const QStringList& known, bool withRoot = true, bool forWrite = false) {
        return ProjectWorkspaceHelper::resolveProjectRelativePath(path, known,
                                                                  withRoot ? std::optional(root) : std::nullopt,
                                                                  forWrite);
    };
    const QString external = IdeExternalEditorPathHelper::encodeAbsolute("/etc/hosts");
    struct Row {
        const char* name;
        QString path;
        QStringList known;
        std::optional<QString> expected;
        bool withRoot = true;
    };
    const Row rows[] = {
        {"blank", "  ", {}, std::nullopt},
        {"slash", "/", {}, std::nullopt},
        {"dot slash", "./", {}, std::nullopt},
        {"external", external, {}, external},
        {"absolute under root", root + "/lib/a.dart", {}, QString("lib/a.dart")},
        {"root seen through another prefix", "/private" + root + "/lib/a.dart", {}, QString("lib/a.dart")},
        {"sibling sharing the root's prefix", root + "x/notes.txt", {}, (root + "x/notes.txt").mid(1)},
        {"bare name, one known", "main.dart", {"lib/main.dart"}, QString("lib/main.dart")},
        {"bare name, two known, two on disk", "main.dart", {"lib/main.dart", "test/main.dart"}, QString("main.dart")},
        {"case", "Lib/Main.dart", {"lib/main.dart"}, QString("lib/main.dart")},
        {"anchor without known", "x/y/lib/a.dart", {}, QString("lib/a.dart")},
        {"known tail", "/somewhere/else/lib/main.dart", {"lib/main.dart"}, QString("lib/main.dart")},
        {"unique disk hit", "only.js", {}, QString("web/only.js")},
        {"no root", "only.js", {}, QString("only.js"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(resolve(row.path, row.known, row.withRoot), row.expected);
    }
    // A write keeps its own path: a new nested file is never mapped onto an
    // existing one of the same name.
    EXPECT_EQ(resolve("packages/core/lib/main.dart", {"lib/main.dart"}, true, true),
              QString("packages/core/lib/main.dart"));
    EXPECT_EQ(resolve("packages/core/lib/main.dart", {"lib/main.dart"}), QString("lib/main.dart"));
    EXPECT_EQ(resolve("main.dart", {"lib/main.dart"}, true, true), QString("main.dart"));
    EXPECT_EQ(resolve("only.js", {}, true, true), QString("only.js"));
    EXPECT_EQ(resolve("x/lib/a.dart", {}, true, true), QString("x/lib/a.dart"));
    EXPECT_EQ(resolve("LIB/MAIN.dart", {"lib/main.dart"}, true, true), QString("lib/main.dart"));
}

TEST(ProjectPathRulesTest, ProjectRootsAndWalk)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    writeTreeFile(root + "/both/pubspec.yaml");
    writeTreeFile(root + "/both/index.html");
    writeTreeFile(root + "/next/package.json");
    QDir().mkpath(root + "/next/pages");
    writeTreeFile(root + "/bare/package.json");
    QDir().mkpath(root + "/fake/pubspec.yaml");
    EXPECT_TRUE(ProjectDiskSyncHelper::isFlutterProjectRoot(root + "/both"));
    EXPECT_FALSE(ProjectDiskSyncHelper::isWebProjectRoot(root + "/both"));
    EXPECT_TRUE(ProjectDiskSyncHelper::isWebProjectRoot(root + "/next"));
    EXPECT_FALSE(ProjectDiskSyncHelper::isSupportedProjectRoot(root + "/bare"));
    EXPECT_FALSE(ProjectDiskSyncHelper::isFlutterProjectRoot(root + "/fake"));
    EXPECT_EQ(ProjectDiskSyncHelper::resolveSupportedProjectRoot(root + "/missing"), std::nullopt);
    EXPECT_EQ(ProjectDiskSyncHelper::resolveSupportedProjectRoot(""), std::nullopt);
    EXPECT_EQ(ProjectDiskSyncHelper::resolveSupportedProjectRoot("  "), std::nullopt);

    QTemporaryDir wrapper;
    writeTreeFile(wrapper.path() + "/inner/pubspec.yaml");
    writeTreeFile(wrapper.path() + "/notes.txt");
    EXPECT_EQ(ProjectDiskSyncHelper::resolveSupportedProjectRoot(wrapper.path()), wrapper.path() + "/inner");

    writeTreeFile(root + "/both/lib/a.dart");
    writeTreeFile(root + "/both/node_modules/pkg/x.js");
    QFile::link(root + "/both/lib", root + "/both/linked");
    QStringList files;
    QStringList folders;
    ProjectDiskWalkHelper::forEachFile(
        root + "/both", [&](const QString& relative, const auto&) { files << relative; },
        [](const QString& folder) { return ProjectDiskWalkHelper::shouldSkipHeavyGeneratedDirectory(folder); },
        [&](const QString& folder) { folders << folder; });
    files.sort();
    folders.sort();
    EXPECT_EQ(files, (QStringList{"index.html", "lib/a.dart", "pubspec.yaml"}));
    EXPECT_EQ(folders, (QStringList{"lib", "node_modules"}));
}
