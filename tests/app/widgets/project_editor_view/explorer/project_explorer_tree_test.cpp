/*
 * Checks how a flat list of project paths becomes the rows of the explorer. Paths go through
 * ProjectFileTreeBuilder into a tree, which is then either flattened against a set of expanded
 * folder keys or indexed folder by folder, and a row can finally be turned into a target with a
 * parent folder. The helpers print trees and rows as string lists, so one comparison covers order,
 * nesting and paths together. The tests build their own trees and share no state.
 */
#include "model/ide/project_explorer_tree.h"

#include <gtest/gtest.h>

namespace {

// "name" for a file, "name/" for a folder, children indented by two spaces.
void describe(const ProjectFileNode& node, int depth, QStringList& out)
{
    for (const auto& child : node.children) {
        // The path is printed as the node holds it, because folder and file paths differ: for
        // "/lib//src/a.dart" the folder reads [lib/src], while the file keeps [/lib//src/a.dart].
        out << QString(depth * 2, QLatin1Char(' ')) + child->name + (child->isFile ? QString() : QStringLiteral("/"))
                   + QStringLiteral(" [") + child->path + QLatin1Char(']');
        describe(*child, depth + 1, out);
    }
}

QStringList shape(const QStringList& paths)
{
    QStringList out;
    // The tree is a temporary that lives until the end of this statement, so nothing may keep a
    // node from it. The root is not printed, which is why an empty project gives an empty list.
    describe(*ProjectFileTreeBuilder::buildFromPaths(paths, QStringLiteral("App")), 0, out);
    return out;
}

QStringList keys(const ProjectExplorerRows& rows)
{
    QStringList out;
    // The key starts with "d:" for a folder and "f:" for a file, so a change of kind shows up as
    // well as a change of depth.
    for (const auto& row : rows)
        out << QStringLiteral("%1@%2").arg(row.listKey()).arg(row.depth);
    return out;
}

} // namespace

TEST(ProjectFileTreeBuilder, NormalisesPathsAndMergesRepeats)
{
    struct Case {
        const char* what;
        QStringList paths;
        QStringList expected;
    };
    const Case cases[] = {
        {"empty list", {}, {}},
        {"trailing slash is an empty folder", {"lib/"}, {"lib/ [lib]"}},
        {"blank entries are skipped", {"  ", "\t"}, {}},
        {"trim and backslashes", {"  lib\\main.dart "}, {"lib/ [lib]", "  main.dart [lib/main.dart]"}},
        {"folders join their segments with single slashes", {"/lib//src/a.dart"},
         {"lib/ [lib]", "  src/ [lib/src]", "    a.dart [/lib//src/a.dart]"}},
        {"folder seen after file stays", {"a/b.txt", "a"}, {"a/ [a]", "  b.txt [a/b.txt]"}},
        {"file becomes folder", {"a", "a/b.txt"}, {"a/ [a]", "  b.txt [a/b.txt]"}},
        {"folder entry turns file into folder", {"a", "a/"}, {"a/ [a]"}},
        {"repeats add nothing", {"x.txt", "x.txt", "lib/a.dart", "lib/a.dart"},
         {"lib/ [lib]", "  a.dart [lib/a.dart]", "x.txt [x.txt]"}},
        {"leading slash kept in the file path", {"/lib/main.dart"}, {"lib/ [lib]", "  main.dart [/lib/main.dart]"}},
        {"doubled slash kept in the file path", {"a//b.txt"}, {"a/ [a]", "  b.txt [a//b.txt]"}},
        {"many trailing slashes", {"docs///"}, {"docs/ [docs]"}},
        {"a lone slash adds nothing", {"/"}, {}},
        {"names are case-sensitive", {"Lib/a.dart", "lib/b.dart"},
         {"Lib/ [Lib]", "  a.dart [Lib/a.dart]", "lib/ [lib]", "  b.dart [lib/b.dart]"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape(c.paths), c.expected) << c.what;
}

TEST(ProjectFileTreeBuilder, SortsFoldersFirstThenPinnedFilesInEveryFolder)
{
    // In pkg, package.json comes before LICENSE, and at the root analysis_options.yaml comes
    // before Alpha.txt. Neither follows from the alphabet, so both show the pinned order, which
    // holds inside folders too.
    EXPECT_EQ(shape({"README.md", "pubspec.yaml", "analysis_options.yaml", "main.dart", "z/", "Alpha.txt",
                     "pkg/zeta.js", "pkg/package.json", "pkg/LICENSE", "yarn.lock"}),
              (QStringList{"pkg/ [pkg]", "  package.json [pkg/package.json]", "  LICENSE [pkg/LICENSE]",
                           "  zeta.js [pkg/zeta.js]", "z/ [z]", "pubspec.yaml [pubspec.yaml]", "yarn.lock [yarn.lock]",
                           "README.md [README.md]", "analysis_options.yaml [analysis_options.yaml]",
                           "Alpha.txt [Alpha.txt]", "main.dart [main.dart]"}));
}

TEST(ProjectExplorerTreeFlatten, RowsFollowTheExpandedSet)
{
    const auto tree = ProjectFileTreeBuilder::buildFromPaths(
        {"lib/main.dart", "lib/src/a.dart", "README.md"}, QStringLiteral("App"));
    EXPECT_EQ(keys(ProjectExplorerTreeFlatten::flatten({}, *tree)), QStringList{"d:__project_root__@0"});
    // Expanding the root shows its direct children only; lib gets a row, but its content needs the
    // key "lib" in the set as well.
    EXPECT_EQ(keys(ProjectExplorerTreeFlatten::flatten({projectRootFolderKey}, *tree)),
              (QStringList{"d:__project_root__@0", "d:lib@1", "f:README.md@1"}));
    // A folder below a collapsed one stays hidden even when its key is expanded.
    EXPECT_EQ(keys(ProjectExplorerTreeFlatten::flatten({projectRootFolderKey, "lib/src"}, *tree)),
              (QStringList{"d:__project_root__@0", "d:lib@1", "f:README.md@1"}));
    // Rows come depth first: lib/src and its file at depth 3 are listed before lib/main.dart at
    // depth 2, since folders sort ahead of files.
    EXPECT_EQ(keys(ProjectExplorerTreeFlatten::flatten({projectRootFolderKey, "lib", "lib/src"}, *tree)),
              (QStringList{"d:__project_root__@0", "d:lib@1", "d:lib/src@2", "f:lib/src/a.dart@3",
                           "f:lib/main.dart@2", "f:README.md@1"}));
    // Folders sort first, so children[0] is lib. Its key is not in the empty expanded set, hence
    // no rows.
    EXPECT_TRUE(ProjectExplorerTreeFlatten::subtreeRowsForFolder(1, {}, "lib", *tree->children[0]).empty());
}

TEST(ProjectExplorerTreeIndex, StoresEachFoldersOwnRowsOnce)
{
    const auto tree = ProjectFileTreeBuilder::buildFromPaths(
        {"lib/main.dart", "lib/src/a.dart", "README.md", "assets/"}, QStringLiteral("App"));
    const auto index = ProjectExplorerTreeIndex::fromTree(*tree);
    // The four folders are the root, assets, lib and lib/src. The map holds pointers into the
    // tree, so the tree has to outlive the index.
    EXPECT_EQ(index.nodesByFolder.size(), 4);
    EXPECT_EQ(index.nodesByFolder.value(projectRootFolderKey), tree.get());
    // Rows carry their depth in the whole tree, not within the folder, so lib's children are at 2.
    EXPECT_EQ(keys(index.rowsByFolder.value("lib")), (QStringList{"d:lib/src@2", "f:lib/main.dart@2"}));
    EXPECT_EQ(keys(index.rowsByFolder.value(projectRootFolderKey)),
              (QStringList{"d:assets@1", "d:lib@1", "f:README.md@1"}));
    EXPECT_TRUE(index.rowsByFolder.value("assets").empty());
    // Summing the lists catches a row stored under two folders: 3 for the root, 2 for lib, 1 for
    // lib/src and 0 for assets.
    qsizetype rows = 0;
    for (const auto& list : index.rowsByFolder)
        rows += qsizetype(list.size());
    EXPECT_EQ(rows, 6); // one per node but the root
}

TEST(ProjectExplorerTarget, RowsBecomeTargetsWithTheirParentFolder)
{
    const auto tree = ProjectFileTreeBuilder::buildFromPaths({"main.dart", "lib/src/a.dart"}, QStringLiteral("App"));
    const auto rows = ProjectExplorerTreeFlatten::flatten({projectRootFolderKey, "lib", "lib/src"}, *tree);
    struct Expect {
        ProjectExplorerTargetKind kind;
        QString path, name, parent;
    };
    // A folder is its own parent folder here, while the root and a top-level file both give an
    // empty path.
    const Expect expected[] = {
        {ProjectExplorerTargetKind::root, projectRootFolderKey, "App", ""},
        {ProjectExplorerTargetKind::folder, "lib", "lib", "lib"},
        {ProjectExplorerTargetKind::folder, "lib/src", "src", "lib/src"},
        {ProjectExplorerTargetKind::file, "lib/src/a.dart", "a.dart", "lib/src"},
        {ProjectExplorerTargetKind::file, "main.dart", "main.dart", ""},
    };
    // This has to stop the test on a mismatch, because the loop uses the row index to read the
    // expected array.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto target = ProjectExplorerTarget::forRow(rows[i]);
        EXPECT_EQ(target.kind, expected[i].kind) << i;
        EXPECT_EQ(target.path, expected[i].path) << i;
        EXPECT_EQ(target.name, expected[i].name) << i;
        EXPECT_EQ(target.parentFolderPath(), expected[i].parent) << i;
    }
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ((ProjectExplorerTarget{ProjectExplorerTargetKind::file, "lib\\x\\b.dart", "b.dart"}.parentFolderPath()),
              "lib/x");
    EXPECT_EQ(toString(ProjectExplorerTargetKind::folder), "ProjectExplorerTargetKind.folder");
}
