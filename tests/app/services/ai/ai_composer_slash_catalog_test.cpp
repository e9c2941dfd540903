/*
 * Checks which rows the composer menu offers, in which order, and what text each row inserts. One
 * inputs struct holds the paths, projects, recent picks, trigger and query, and
 * AiComposerSlashCatalog::build turns it into a flat list of rows. Most tests start from the same
 * small project, change a few inputs and build again, then compare row ids, because an id shows
 * both the section and the origin of a row. The "/" trigger yields sections and commands, while
 * "@" yields file aliases that insert mention tokens.
 */
#include "services/ai/composer/ai_composer_slash_catalog.h"

#include <gtest/gtest.h>

namespace {

using Category = AiComposerSlashCategory;

ProjectModel project(const QString& id, const QString& name)
{
    ProjectModel model;
    model.uid = id;
    model.name = name;
    return model;
}

QStringList ids(const QList<AiComposerSlashItem>& rows)
{
    QStringList out;
    for (const AiComposerSlashItem& row : rows)
        out.append(row.id);
    return out;
}

// Returns a pointer into the caller's list, or null if no row has the id. It is valid only while
// that list lives and is not changed or assigned anew, so tests that reuse one list variable look
// a row up again after each build.
const AiComposerSlashItem* find(const QList<AiComposerSlashItem>& rows, const QString& id)
{
    for (const AiComposerSlashItem& row : rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

AiComposerSlashCatalogInputs smallProject()
{
    AiComposerSlashCatalogInputs in;
    in.currentProjectId = QStringLiteral("p0");
    in.currentProjectName = QStringLiteral("Shop");
    // The paths are untidy on purpose: one has outer blanks and backslashes, and one appears
    // twice. Rows must show the cleaned path, and a repeated path must give one row only.
    in.projectPaths = {QStringLiteral("lib/main.dart"), QStringLiteral(" lib\\view\\home_view.dart "),
                       QStringLiteral("lib/main.dart"), QStringLiteral("index.html")};
    // The other projects are given as Zed before Blog, so a result that lists Blog first shows
    // that the catalog ordered them itself.
    in.projects = {project(QStringLiteral("p0"), QStringLiteral("Shop")), project(QStringLiteral("p2"), QStringLiteral("Zed")),
                   project(QStringLiteral("p1"), QStringLiteral("Blog"))};
    // The current project is pinned as well, to show that it is still left out of the pinned rows.
    in.pinnedProjectIds = {QStringLiteral("p0"), QStringLiteral("p2")};
    in.recentEntries = {{QStringLiteral("file:lib/main.dart"), QStringLiteral("main.dart"),
                         QStringLiteral("Use `lib/main.dart` as context when responding."), std::nullopt, std::nullopt,
                         QStringLiteral("lib/main.dart")}};
    return in;
}

} // namespace

TEST(AiComposerSlashCatalog, SlashRowsComeInSectionOrderWithMergedDuplicates)
{
    const QList<AiComposerSlashItem> rows = AiComposerSlashCatalog::build(smallProject());
    // The recent pick of lib/main.dart merges into its file row, at the recent row's place.
    EXPECT_EQ(ids(rows),
              (QStringList{"file:lib/main.dart", "pinned:p2", "project:all", "project:active", "project:tabs",
                           "page:index.html", "page:lib/view/home_view.dart", "folder:lib/", "folder:lib/view/",
                           "other:p1:all", "other:p2:all", "cmd:multitask", "cmd:polish", "cmd:analyze",
                           "cmd:comment"}));
    // The current project is never offered as pinned or other, even when pinned.
    EXPECT_FALSE(find(rows, "pinned:p0"));
    EXPECT_FALSE(find(rows, "other:p0:all"));
    // A pinned project is expanded, but has no known files yet.
    EXPECT_EQ(find(rows, "other:p2:all")->subtitle,
              QStringLiteral("Expand or type ProjectName:file \u2014 syncs from cloud in background"));

    // Without an open file the scope rows stay in the menu and say so in their subtitle. The
    // active row then has no path at all, which is different from an empty one.
    const AiComposerSlashItem* active = find(rows, "project:active");
    EXPECT_EQ(active->subtitle, QStringLiteral("No file selected"));
    EXPECT_FALSE(active->path);
    EXPECT_EQ(find(rows, "project:tabs")->subtitle, QStringLiteral("No open tabs"));
    EXPECT_EQ(find(rows, "cmd:multitask")->insertText, QStringLiteral("1. \n2. \n3. "));

    // With a file open, the active-file scope stays beside that file's own row.
    AiComposerSlashCatalogInputs open = smallProject();
    open.activeFilePath = QStringLiteral("lib/main.dart");
    open.openTabPaths = {QStringLiteral("lib/main.dart")};
    const QList<AiComposerSlashItem> withFile = AiComposerSlashCatalog::build(open);
    // A null pointer here would crash the next line, so this check ends the test instead of only
    // recording a failure.
    ASSERT_TRUE(find(withFile, "project:active"));
    EXPECT_EQ(find(withFile, "project:active")->subtitle, QStringLiteral("lib/main.dart"));
    EXPECT_EQ(find(withFile, "project:tabs")->subtitle, QStringLiteral("1 open"));
    EXPECT_TRUE(find(withFile, "file:lib/main.dart"));
}

TEST(AiComposerSlashCatalog, QueryFilterWordsAndCommandsByProjectType)
{
    AiComposerSlashCatalogInputs in = smallProject();
    in.query = QStringLiteral("pol");
    EXPECT_EQ(ids(AiComposerSlashCatalog::build(in)), QStringList{"cmd:polish"});

    // The query is trimmed, matched without regard to case, and split into words that must all
    // match. The path has a slash between "view" and "home", so the phrase as a whole would not be
    // found, and the folder "lib/view/" is dropped because it lacks "home".
    in.query = QStringLiteral("  VIEW home ");
    EXPECT_EQ(ids(AiComposerSlashCatalog::build(in)), QStringList{"page:lib/view/home_view.dart"});

    // The project type changes the label and the inserted text of the analyze command but not its
    // id. The query matches the changed label, "web check".
    in.query = QStringLiteral("web");
    in.projectTypeId = QStringLiteral("web_basic");
    const QList<AiComposerSlashItem> web = AiComposerSlashCatalog::build(in);
    const AiComposerSlashItem* analyze = find(web, "cmd:analyze");
    ASSERT_TRUE(analyze);
    EXPECT_EQ(analyze->label, QStringLiteral("web check"));
    EXPECT_EQ(analyze->insertText, QStringLiteral("Run web check and fix any reported issues."));
}

TEST(AiComposerSlashCatalog, RowLimitsPushCommandsOutOfALongList)
{
    AiComposerSlashCatalogInputs in;
    // Numbers are padded to two digits, f00 to f59, which gives 60 distinct paths, more than the
    // smallest limit of 48.
    for (int i = 0; i < 60; ++i)
        in.projectPaths.append(QStringLiteral("lib/f%1.dart").arg(i, 2, 10, QLatin1Char('0')));
    QList<AiComposerSlashItem> rows = AiComposerSlashCatalog::build(in);
    EXPECT_EQ(rows.size(), 48);
    // Commands come last in the list, so the cut at 48 rows removes them first. A query is what
    // brings them back within reach.
    EXPECT_FALSE(find(rows, "cmd:polish"));

    in.trigger = QStringLiteral("@");
    // With an empty query "@" has the same limit as "/". The higher limits start only once
    // something has been typed.
    EXPECT_EQ(AiComposerSlashCatalog::build(in).size(), 48);
    in.query = QStringLiteral("f");
    EXPECT_EQ(AiComposerSlashCatalog::build(in).size(), 60); // under the 72 of a non-empty "@" query
    EXPECT_EQ(AiComposerSlashCatalog::rowLimit(QStringLiteral("@"), QStringLiteral("x")), 72);
    // A colon in an "@" query, as in "p:", raises the limit from 72 to 96.
    EXPECT_EQ(AiComposerSlashCatalog::rowLimit(QStringLiteral("@"), QStringLiteral("p:")), 96);
    EXPECT_EQ(AiComposerSlashCatalog::rowLimit(QStringLiteral("/"), QStringLiteral("x")), 48);
}

TEST(AiComposerSlashCatalog, AtRowsListAliasesAndScopedOtherProjectFiles)
{
    AiComposerSlashCatalogInputs in = smallProject();
    in.trigger = QStringLiteral("@");
    // The map is keyed by project id, while queries and inserted tokens use the project's name,
    // here "Blog" for p1.
    in.otherProjectPaths = {{QStringLiteral("p1"), {QStringLiteral("lib/main.dart"), QStringLiteral("docs/a b.md")}}};

    // Unscoped: recent, the current project's aliases, then other projects in the given order.
    QList<AiComposerSlashItem> rows = AiComposerSlashCatalog::build(in);
    // The recent pick takes part under its alias id, so it leads the list without a second row for
    // the same file. Here the current project's files keep the order of the input, unlike the page
    // rows of the "/" menu.
    EXPECT_EQ(ids(rows).mid(0, 4),
              (QStringList{"at:current:lib/main.dart", "at:current:lib/view/home_view.dart", "at:current:index.html",
                           "other:p2:all"}));
    EXPECT_EQ(find(rows, "at:current:lib/main.dart")->insertText, QStringLiteral("@lib/main.dart"));

    // "blog:a b" names the project and a path: only that project's matching file.
    in.query = QStringLiteral("blog:a b");
    rows = AiComposerSlashCatalog::build(in);
    // The name before the colon is matched without regard to case, and "a b" then keeps "docs/a
    // b.md" and drops "lib/main.dart". The project needs no entry in expandedOtherProjectIds for
    // this. The inserted token is quoted as a whole, project name included, because the path has a
    // blank.
    EXPECT_EQ(ids(rows), (QStringList{"other:p1:all", "at:p1:docs/a b.md"}));
    EXPECT_EQ(find(rows, "at:p1:docs/a b.md")->insertText, QStringLiteral("@\"Blog:docs/a b.md\""));
    // The other project's file keeps its own key: it does not merge with the
    // current project's file of the same path.
    in.query = QStringLiteral("main");
    // Without a project name in the query, this test marks p1 as expanded so that its files take
    // part in the search.
    in.expandedOtherProjectIds = {QStringLiteral("p1")};
    rows = AiComposerSlashCatalog::build(in);
    EXPECT_TRUE(find(rows, "at:current:lib/main.dart"));
    EXPECT_TRUE(find(rows, "at:p1:lib/main.dart"));
}

TEST(AiComposerSlashCatalog, SlashScopedQueryListsTheNamedProjectsFiles)
{
    AiComposerSlashCatalogInputs in = smallProject();
    in.otherProjectPaths = {{QStringLiteral("p1"), {QStringLiteral("lib/view/post_view.dart"), QStringLiteral("lib/db.dart")}}};
    in.expandedOtherProjectIds = {QStringLiteral("p1")};
    // Under "/" the project name is followed by a slash instead of a colon. The rest, "db", keeps
    // "lib/db.dart" and drops the post view, while the row for the whole project stays on top.
    in.query = QStringLiteral("blog/db");
    const QList<AiComposerSlashItem> rows = AiComposerSlashCatalog::build(in);
    EXPECT_EQ(ids(rows), (QStringList{"other:p1:all", "other:p1:file:lib/db.dart"}));
    // A "/" row inserts a sentence for the assistant, where the "@" row of such a file would
    // insert a token.
    EXPECT_EQ(find(rows, "other:p1:file:lib/db.dart")->insertText,
              QStringLiteral("Use `lib/db.dart` from project \"Blog\" as context when responding."));
}
