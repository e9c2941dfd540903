/*
 * Turns one snapshot of the composer's inputs into the finished menu: build brings the path lists
 * to one spelling, collects rows from the helpers above it, filters them, merges duplicates and
 * cuts the result. The helpers are free functions without shared state, but several of them read
 * the prepared known list or the otherPaths map, so both must exist before the row helpers run.
 * Ids and paths drive the later steps: the id tells the filter which rows a scoped query already
 * chose, and the path, together with the project id, decides what counts as a duplicate. Nothing
 * sorts the combined list, so the order of appending is the order of the menu.
 */
#include "services/ai/composer/ai_composer_slash_catalog.h"

#include "kernels/js/js_text.h"
#include "services/ai/context/ai_composer_mention_formatter.h"
#include "services/project/ai_analyzer_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"

#include <algorithm>

namespace {

using Category = AiComposerSlashCategory;
namespace Injection = AiComposerContextInjection;

QString slashes(const QString& path)
{
    // The copy is needed because QString::replace changes the string it is called on, and the
    // parameter is const.
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Gives the text after the last separator of either kind, so "lib/view/home.dart" gives
// "home.dart". A path that ends in a separator gives an empty string.
QString basename(const QString& path)
{
    return slashes(path).section(QLatin1Char('/'), -1);
}

// Project-relative against the root and the known paths, else with "/" separators.
QString resolvePath(const QString& path, const QStringList& knownPaths, const std::optional<QString>& root)
{
    // An empty relative path counts as a failure as well and falls through to plain normalisation.
    // preparePaths and recentRows still test the final result for emptiness before they use it.
    if (const std::optional<QString> relative =
            ProjectWorkspaceHelper::resolveProjectRelativePath(path, knownPaths, root);
        relative && !relative->isEmpty())
        return *relative;
    return ProjectDiskSyncHelper::normalizePath(path);
}

// Trims and resolves the entries and drops blanks and repeats, keeping the order of first
// appearance. Repeats are compared after resolving, so two spellings of one file leave a single
// entry.
QStringList preparePaths(const QStringList& paths, const std::optional<QString>& root)
{
    QStringList prepared;
    QSet<QString> seen;
    for (const QString& entry : paths) {
        const QString trimmed = jsTrim(entry);
        if (trimmed.isEmpty())
            continue;
        // The list of known paths is empty here because this function is what produces it; an
        // entry is resolved against the root alone.
        const QString path = resolvePath(trimmed, {}, root);
        if (path.isEmpty() || seen.contains(path))
            continue;
        seen.insert(path);
        prepared.append(path);
    }
    return prepared;
}

// The test is case-sensitive and anchored at the project root: "index.html" is a page but
// "web/index.html" is not, and "lib/view/home_view.dart" is a page but "lib/home_view.dart" is
// not. It expects a project-relative path with "/" separators, which is the form preparePaths aims
// for.
bool isPagePath(const QString& path)
{
    return path == QLatin1String("index.html") ||
           (path.startsWith(QLatin1String("lib/view/")) && path.endsWith(QLatin1String("_view.dart")));
}

// Does not set path, projectId or projectName; callers add them when the row stands for a path or
// belongs to another project. That matters in build, where a row without a path is keyed by its id
// instead.
AiComposerSlashItem row(QString id, Category category, QString label, QString insertText,
                        std::optional<QString> subtitle, QString icon, QStringList keywords = {})
{
    AiComposerSlashItem item;
    item.id = std::move(id);
    item.category = category;
    item.label = std::move(label);
    item.insertText = std::move(insertText);
    item.subtitle = std::move(subtitle);
    item.icon = std::move(icon);
    item.keywords = std::move(keywords);
    return item;
}

// Builds the row for another project as a whole, for both triggers. Its path stays unset, so it is
// keyed by its id and does not merge with the file rows of the same project.
AiComposerSlashItem projectRow(const ProjectModel& project, const QHash<QString, QStringList>& otherPaths)
{
    // A project without an entry and one with an empty list look the same here, since value()
    // returns an empty list for a missing key. Both get the subtitle that speaks of syncing.
    const bool known = !otherPaths.value(project.uid).isEmpty();
    AiComposerSlashItem item =
        row(QStringLiteral("other:") + project.uid + QStringLiteral(":all"), Category::otherProjects, project.name,
            Injection::projectAll(project.name),
            known ? QStringLiteral("All files \u00B7 expand to pick one")
                  : QStringLiteral("Expand or type ProjectName:file \u2014 syncs from cloud in background"),
            QStringLiteral("folder_copy"), {project.description, project.typeId});
    item.projectId = project.uid;
    item.projectName = project.name;
    return item;
}

// The lower-cased, trimmed text before the first ":" of the trimmed query.
QString colonScope(const QString& query)
{
    const QString trimmed = jsTrim(query);
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    // Without a colon the whole query is the scope: " Shop:Main " gives "shop", and "Sho" gives
    // "sho".
    return jsTrim(colon < 0 ? trimmed : trimmed.left(colon)).toLower();
}

// Decides whether the files of a project are listed below its row. An expanded or pinned project
// qualifies whatever the query; otherwise the typed scope must occur in the project name, so "sho"
// and "shop:main" both open "My Shop".
bool isExpanded(const ProjectModel& project, const AiComposerSlashCatalogInputs& in)
{
    if (in.expandedOtherProjectIds.contains(project.uid) || in.pinnedProjectIds.contains(project.uid))
        return true;
    if (jsTrim(in.query).isEmpty())
        return false;
    const QString scope = colonScope(in.query);
    // The test for an empty scope is needed because each string contains the empty one: ":main" is
    // not blank, yet its scope is, and it would otherwise expand whichever project is asked about.
    return !scope.isEmpty() && project.name.toLower().contains(scope);
}

// Keeps the order of the stored entries and rewrites a path when resolving it against the open
// project gives another spelling, so the row carries the same path as the project's own rows.
// Entries without a path pass through unchanged, and so does a path that resolves to nothing.
QList<AiComposerSlashItem> recentRows(const AiComposerSlashCatalogInputs& in, const QStringList& known)
{
    QList<AiComposerSlashItem> rows;
    for (const AiComposerContextHistoryEntry& entry : in.recentEntries) {
        AiComposerSlashItem item = entry.toSlashItem();
        if (entry.path) {
            const QString resolved = resolvePath(*entry.path, known, in.projectRoot);
            if (!resolved.isEmpty() && resolved != *entry.path)
                item.path = resolved;
        }
        rows.append(item);
    }
    return rows;
}

// The rows follow the order of the project list, not that of the pinned ids, and a pinned id with
// no matching project yields no row. The open project is left out; if no current id is set, the
// comparison matches no project and nothing is left out.
QList<AiComposerSlashItem> pinnedRows(const AiComposerSlashCatalogInputs& in)
{
    QList<AiComposerSlashItem> rows;
    for (const ProjectModel& project : in.projects) {
        if (!in.pinnedProjectIds.contains(project.uid) || project.uid == in.currentProjectId)
            continue;
        AiComposerSlashItem item = row(QStringLiteral("pinned:") + project.uid, Category::pinnedProjects, project.name,
                                       Injection::projectAll(project.name),
                                       QStringLiteral("Pinned project \u00B7 all files"), QStringLiteral("push_pin"),
                                       {project.description, project.typeId});
        // No path is set, so the "pinned:" row and the "other:" row of the same project have
        // different keys and both can appear in the menu.
        item.projectId = project.uid;
        item.projectName = project.name;
        rows.append(item);
    }
    return rows;
}

// Returns the three scope rows even when there is no active file or no open tab; the subtitles
// then say so. Both arguments must already be resolved, since the active path and the tab paths go
// into the rows as they are.
QList<AiComposerSlashItem> scopeRows(const std::optional<QString>& active, const QStringList& tabs)
{
    AiComposerSlashItem all = row(QStringLiteral("project:all"), Category::project, QStringLiteral("This project (all)"),
                                  QStringLiteral("Use the full project as context when responding."),
                                  QStringLiteral("Full project path index"), QStringLiteral("folder_open"));
    AiComposerSlashItem activeRow =
        row(QStringLiteral("project:active"), Category::project, QStringLiteral("Active editor file"),
            QStringLiteral("Use the active editor file as context when responding."),
            active.value_or(QStringLiteral("No file selected")), QStringLiteral("edit"));
    activeRow.path = active;
    AiComposerSlashItem tabsRow =
        row(QStringLiteral("project:tabs"), Category::project, QStringLiteral("Open editor tabs"),
            QStringLiteral("Use all open editor tabs as context when responding."),
            tabs.isEmpty() ? QStringLiteral("No open tabs") : QString::number(tabs.size()) + QStringLiteral(" open"),
            QStringLiteral("tab"), tabs);
    return {all, activeRow, tabsRow};
}

// Sorts the known paths into pages and files, and derives the folders from the paths, so a folder
// needs no entry of its own.
QList<AiComposerSlashItem> pathRows(const QStringList& known)
{
    QStringList pages;
    QStringList files;
    QStringList folders;
    QSet<QString> seenFolders;
    for (const QString& path : known) {
        // The page test comes first so that a page is not listed again as a file. A path ending in
        // "/" gives no file row, but the loop below still turns it into a folder.
        if (isPagePath(path))
            pages.append(path);
        else if (!path.endsWith(QLatin1Char('/')))
            files.append(path);
        const QStringList segments = path.split(QLatin1Char('/'));
        // Builds each parent folder by joining the first k segments: "lib/view/home_view.dart" has
        // three segments, so k runs from 1 to 2 and gives "lib/" and "lib/view/". The last segment
        // is never included, so a file at the root adds no folder, while "lib/" splits into "lib"
        // and an empty segment and gives "lib/".
        for (qsizetype k = 1; k < segments.size(); ++k) {
            const QString folder = QStringList(segments.mid(0, k)).join(QLatin1Char('/')) + QLatin1Char('/');
            if (!seenFolders.contains(folder)) {
                seenFolders.insert(folder);
                folders.append(folder);
            }
        }
    }
    // The groups are sorted separately so that pages stay ahead of files and files ahead of
    // folders. The comparison goes by character code, which puts "Z" before "a".
    std::sort(pages.begin(), pages.end());
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    QList<AiComposerSlashItem> rows;
    for (const QString& path : pages) {
        AiComposerSlashItem item = row(QStringLiteral("page:") + path, Category::pages, basename(path),
                                       Injection::file(path), path, QStringLiteral("web"),
                                       {path, QStringLiteral("page"), QStringLiteral("screen"), QStringLiteral("view")});
        item.path = path;
        rows.append(item);
    }
    for (const QString& path : files) {
        AiComposerSlashItem item = row(QStringLiteral("file:") + path, Category::files, basename(path),
                                       Injection::file(path), path, QStringLiteral("insert_drive_file"), {path});
        item.path = path;
        rows.append(item);
    }
    for (const QString& folder : folders) {
        // The label is the whole folder path because basename would return an empty string for
        // text that ends in "/".
        AiComposerSlashItem item = row(QStringLiteral("folder:") + folder, Category::folders, folder,
                                       Injection::folder(folder), QStringLiteral("Folder scope"),
                                       QStringLiteral("folder"), {folder, QStringLiteral("folder")});
        item.path = folder;
        rows.append(item);
    }
    return rows;
}

// The project id is part of the row id, so the same relative path in two projects gives two
// distinct rows. The inserted sentence names the project too, because the path alone could be read
// as one of the open project.
AiComposerSlashItem otherFileRow(const ProjectModel& project, const QString& path, bool page)
{
    AiComposerSlashItem item =
        row(QStringLiteral("other:") + project.uid + (page ? QStringLiteral(":page:") : QStringLiteral(":file:")) + path,
            Category::otherProjects, basename(path),
            QStringLiteral("Use `") + path + QStringLiteral("` from project \"") + project.name +
                QStringLiteral("\" as context when responding."),
            project.name + QStringLiteral(" \u00B7 ") + path,
            page ? QStringLiteral("web") : QStringLiteral("insert_drive_file"), {path, project.name});
    item.projectId = project.uid;
    item.projectName = project.name;
    item.path = path;
    return item;
}

// Without a current project id the comparison holds for each project, so the full list comes back.
QList<ProjectModel> otherProjects(const AiComposerSlashCatalogInputs& in)
{
    QList<ProjectModel> others;
    for (const ProjectModel& project : in.projects)
        if (project.uid != in.currentProjectId)
            others.append(project);
    return others;
}

// Lists the matching projects by name, each followed by its files if it is expanded. A project row
// is added even when none of its files fit the query.
QList<AiComposerSlashItem> otherProjectRows(const AiComposerSlashCatalogInputs& in,
                                            const QHash<QString, QStringList>& otherPaths)
{
    QList<ProjectModel> others = otherProjects(in);
    // The stable sort keeps projects with equal names in the order the caller gave them.
    std::stable_sort(others.begin(), others.end(),
                     [](const ProjectModel& a, const ProjectModel& b) { return a.name < b.name; });
    const QString trimmedQuery = jsTrim(in.query);
    const qsizetype slash = trimmedQuery.indexOf(QLatin1Char('/'));
    // No "/" means no scope, and no project is dropped here. With one, the text before the first
    // "/" must occur in the project name, so "shop/main" skips a project called "Blog". A leading
    // "/" gives an empty scope, which each name contains.
    const std::optional<QString> scope =
        slash < 0 ? std::nullopt : std::optional<QString>(jsTrim(trimmedQuery.left(slash)).toLower());
    QList<AiComposerSlashItem> rows;
    for (const ProjectModel& project : others) {
        if (scope && !project.name.toLower().contains(*scope))
            continue;
        rows.append(projectRow(project, otherPaths));
        if (!isExpanded(project, in))
            continue;
        QString pathQuery = trimmedQuery;
        if (slash >= 0) {
            const QStringList segments = trimmedQuery.split(QLatin1Char('/'));
            // The project part is cut off only if it equals the full name, ignoring case. For a
            // project "Shop", the query "shop/lib/ma" leaves "lib/ma" to look for; if the first
            // segment is anything else, the paths are compared with the whole query.
            if (segments.first().compare(project.name, Qt::CaseInsensitive) == 0)
                pathQuery = QStringList(segments.mid(1)).join(QLatin1Char('/'));
        }
        pathQuery = jsTrim(pathQuery.toLower());
        const QString name = project.name.toLower();
        QStringList pages;
        QStringList files;
        for (const QString& path : otherPaths.value(project.uid)) {
            const QString lower = path.toLower();
            // The test on the project name lets a query such as "shop" keep all listed paths of
            // "Shop", even though the paths themselves do not contain the word.
            const bool kept = pathQuery.isEmpty() || lower.contains(pathQuery) ||
                              basename(path).toLower().contains(pathQuery) || name.contains(pathQuery);
            if (!kept)
                continue;
            if (isPagePath(path))
                pages.append(path);
            else if (!path.endsWith(QLatin1Char('/')))
                files.append(path);
        }
        // Pages go before files, and within each group the incoming order stays; unlike pathRows,
        // nothing is sorted here.
        for (const QString& path : pages)
            rows.append(otherFileRow(project, path, true));
        for (const QString& path : files)
            rows.append(otherFileRow(project, path, false));
    }
    return rows;
}

// The ids stay the same for all project types, while the label, subtitle and inserted command of
// "cmd:analyze" depend on the type. The polish and comment texts end in a space, so what the user
// types next continues the sentence.
QList<AiComposerSlashItem> commandRows(const std::optional<QString>& typeId)
{
    const bool web = AiAnalyzerHelper::isWebProject(typeId);
    const QString verify = AiAnalyzerHelper::verifyCommandFor(typeId);
    return {
        row(QStringLiteral("cmd:multitask"), Category::commands, QStringLiteral("multitask"),
            QStringLiteral("1. \n2. \n3. "), QStringLiteral("Numbered task template"), QStringLiteral("checklist"),
            {QStringLiteral("tasks"), QStringLiteral("list")}),
        row(QStringLiteral("cmd:polish"), Category::commands, QStringLiteral("polish"),
            QStringLiteral("Polish the visual design and UX of "), QStringLiteral("UI polish request"),
            QStringLiteral("auto_awesome"), {QStringLiteral("design"), QStringLiteral("ui"), QStringLiteral("restyle")}),
        row(QStringLiteral("cmd:analyze"), Category::commands,
            web ? QStringLiteral("web check") : QStringLiteral("analyze"),
            QStringLiteral("Run ") + verify + QStringLiteral(" and fix any reported issues."),
            web ? QStringLiteral("Run web check and fix issues") : QStringLiteral("Run dart analyze and fix issues"),
            QStringLiteral("rule_folder"),
            {QStringLiteral("lint"), QStringLiteral("analyzer"), QStringLiteral("web"), QStringLiteral("check")}),
        row(QStringLiteral("cmd:comment"), Category::commands, QStringLiteral("comment"),
            QStringLiteral("Add comments to "), QStringLiteral("Comment-only edit template"), QStringLiteral("notes"),
            {QStringLiteral("docs"), QStringLiteral("comments")}),
    };
}

// Builds the "@" rows: files of the open project first, then the other projects in the order
// given. The query is split here into a project part and a path part, and the two are matched
// separately.
QList<AiComposerSlashItem> atAliasRows(const AiComposerSlashCatalogInputs& in, const QStringList& known,
                                       const QHash<QString, QStringList>& otherPaths)
{
    // Splits at the first colon: "Shop: lib/Ma" gives the scope "Shop" and the path query
    // "lib/ma", while plain "ma" gives an empty scope and the path query "ma". Later colons stay
    // in the path part.
    const qsizetype colon = in.query.indexOf(QLatin1Char(':'));
    const QString scope = colon < 0 ? QString() : jsTrim(in.query.left(colon));
    const QString pathQuery = jsTrim(colon < 0 ? in.query : in.query.mid(colon + 1)).toLower();
    const auto passes = [&](const QString& path) {
        return pathQuery.isEmpty() || path.toLower().contains(pathQuery) ||
               basename(path).toLower().contains(pathQuery);
    };
    const QString lowerScope = scope.toLower();
    QList<AiComposerSlashItem> rows;
    const QString currentName = jsTrim(in.currentProjectName.value_or(QString()));
    // The name of the open project is matched in both directions, so "sho" and "shopping" both
    // select "Shop". The test for an empty name is needed because any scope contains the empty
    // string; an unnamed project is listed only while the scope is empty.
    const bool listCurrent =
        scope.isEmpty() || (!currentName.isEmpty() && (currentName.toLower().contains(lowerScope) ||
                                                       lowerScope.contains(currentName.toLower())));
    if (listCurrent) {
        for (const QString& path : known) {
            if (!passes(path))
                continue;
            AiComposerSlashItem item = row(QStringLiteral("at:current:") + path, Category::files,
                                           QLatin1Char('@') + basename(path), AiComposerMentionFormatter::atTokenFor(path),
                                           path, QStringLiteral("alternate_email"), {path});
            item.path = path;
            rows.append(item);
        }
    }
    // Here the match runs one way: the project name must contain the scope. The project row is
    // added before the expansion test, so a collapsed project still shows.
    for (const ProjectModel& project : otherProjects(in)) {
        if (!scope.isEmpty() && !project.name.toLower().contains(lowerScope))
            continue;
        rows.append(projectRow(project, otherPaths));
        if (!isExpanded(project, in))
            continue;
        for (const QString& path : otherPaths.value(project.uid)) {
            if (!passes(path))
                continue;
            // The token is made from the trimmed project name, a colon and the path, the same
            // "Project:path" shape that the query split above understands.
            AiComposerSlashItem item =
                row(QStringLiteral("at:") + project.uid + QLatin1Char(':') + path, Category::otherProjects,
                    basename(path), AiComposerMentionFormatter::atTokenFor(jsTrim(project.name) + QLatin1Char(':') + path),
                    project.name + QStringLiteral(" \u00B7 ") + path, QStringLiteral("alternate_email"),
                    {project.name, path});
            item.projectId = project.uid;
            item.projectName = project.name;
            item.path = path;
            rows.append(item);
        }
    }
    return rows;
}

} // namespace

namespace AiComposerSlashCatalog {

int mergePriority(AiComposerSlashCategory category)
{
    // Recent picks rank below the path categories, so a recent pick gives way to the page, file or
    // folder row of the same path. There is no default label, which lets a compiler warn about an
    // unhandled category; the return after the switch covers values outside the enumeration.
    switch (category) {
    case Category::pages:
        return 0;
    case Category::files:
        return 1;
    case Category::folders:
        return 2;
    case Category::project:
        return 3;
    case Category::pinnedProjects:
        return 4;
    case Category::otherProjects:
        return 5;
    case Category::recent:
        return 6;
    case Category::commands:
        return 7;
    }
    return 7;
}

int rowLimit(const QString& trigger, const QString& query)
{
    // The colon test must come first: a query with a colon is not blank either and would otherwise
    // stop at 72.
    if (trigger == QLatin1String("@") && query.contains(QLatin1Char(':')))
        return 96;
    if (trigger == QLatin1String("@") && !jsTrim(query).isEmpty())
        return 72;
    return 48;
}

QList<AiComposerSlashItem> build(const AiComposerSlashCatalogInputs& in)
{
    // This list comes first because the active file, the tabs, the recent picks and the merge keys
    // are all resolved against it.
    const QStringList known = preparePaths(in.projectPaths, in.projectRoot);
    std::optional<QString> active;
    if (in.activeFilePath && !jsIsBlank(*in.activeFilePath))
        active = resolvePath(jsTrim(*in.activeFilePath), known, in.projectRoot);
    QStringList tabs;
    // Blank tabs are dropped but repeated ones are not, so the number in the tabs row counts the
    // non-blank entries.
    for (const QString& tab : in.openTabPaths)
        if (!jsIsBlank(tab))
            tabs.append(resolvePath(jsTrim(tab), known, in.projectRoot));
    QHash<QString, QStringList> otherPaths;
    // These paths are prepared without a root, since projectRoot belongs to the open project and
    // not to the others.
    for (auto it = in.otherProjectPaths.cbegin(); it != in.otherProjectPaths.cend(); ++it)
        otherPaths.insert(it.key(), preparePaths(it.value(), std::nullopt));

    const bool at = in.trigger == QLatin1String("@");
    QList<AiComposerSlashItem> rows = recentRows(in, known);
    // Rows that a scoped query ("Project:path" for "@", "Project/path" for
    // "/") already chose by its project and path parts; the word filter
    // would otherwise look for the whole query in one row.
    QSet<QString> chosenByScope;
    // Ids are recorded only for a scoped query. The filter looks them up for the whole list, so a
    // recent pick with the same id passes along with the chosen row.
    const auto addScoped = [&](const QList<AiComposerSlashItem>& scoped, bool scopedQuery) {
        for (const AiComposerSlashItem& item : scoped) {
            if (scopedQuery)
                chosenByScope.insert(item.id);
            rows.append(item);
        }
    };
    if (at) {
        // The separator tested here must be the one the row helper splits on: ":" for atAliasRows
        // and "/" for otherProjectRows below. If they differed, rows picked by their two parts
        // could be lost in the filter.
        addScoped(atAliasRows(in, known, otherPaths), in.query.contains(QLatin1Char(':')));
    } else {
        rows += pinnedRows(in);
        rows += scopeRows(active, tabs);
        rows += pathRows(known);
        addScoped(otherProjectRows(in, otherPaths), jsTrim(in.query).contains(QLatin1Char('/')));
        rows += commandRows(in.projectTypeId);
    }

    QList<AiComposerSlashItem> filtered;
    for (const AiComposerSlashItem& item : rows)
        if (chosenByScope.contains(item.id) || item.matchesQuery(in.query))
            filtered.append(item);

    // Names the thing a row stands for. The path "lib/a.dart" gives "path:lib/a.dart" in the open
    // project and "other:p2:lib/a.dart" for a row of the project with id "p2", so equal paths in
    // different projects do not merge.
    const auto keyOf = [&](const AiComposerSlashItem& item) {
        const QString trimmed = item.path ? jsTrim(*item.path) : QString();
        // A project scope is keyed by its id: "Active editor file" carries
        // the active path for its subtitle, yet it is a scope of its own and
        // never gives way to the file row of that path.
        if (trimmed.isEmpty() || item.category == Category::project)
            return QStringLiteral("id:") + item.id;
        const QString path = resolvePath(trimmed, known, in.projectRoot);
        if (item.category == Category::otherProjects && item.projectId && !item.projectId->isEmpty())
            return QStringLiteral("other:") + *item.projectId + QLatin1Char(':') + path;
        return QStringLiteral("path:") + path;
    };
    QHash<QString, int> kept; // key to index in `filtered`
    QStringList keys;
    keys.reserve(filtered.size());
    for (int i = 0; i < filtered.size(); ++i) {
        const QString key = keyOf(filtered[i]);
        keys.append(key);
        const auto found = kept.constFind(key);
        // The strict comparison leaves the earlier row in place when two categories rank the same.
        // If a recent pick at index 0 (priority 6) and a file row at index 9 (priority 1) share a
        // key, the entry changes from 0 to 9.
        if (found == kept.cend() ||
            mergePriority(filtered[i].category) < mergePriority(filtered[*found].category))
            kept.insert(key, i);
    }
    const int limit = rowLimit(in.trigger, in.query);
    QList<AiComposerSlashItem> out;
    QSet<QString> emitted;
    // Walks the rows in order and emits the winner of a key where that key first appears: in the
    // example above, row 9 comes out first and index 9 is skipped later. The limit counts merged
    // rows, so duplicates use up no places, and a winner from far down the list can still move up.
    for (int i = 0; i < filtered.size() && out.size() < limit; ++i) {
        if (emitted.contains(keys[i]))
            continue;
        emitted.insert(keys[i]);
        out.append(filtered[kept.value(keys[i])]);
    }
    return out;
}

} // namespace AiComposerSlashCatalog
