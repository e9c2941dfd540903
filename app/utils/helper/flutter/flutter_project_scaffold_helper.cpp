/*
 * Derives a project's package name from its files and produces the sorted path lists of a project
 * tree. The disk listings walk the tree with several workers, filter while walking, join the
 * workers' lists and sort them, since the walk order isn't fixed. The coroutine versions normalise
 * the root and run the same synchronous functions on a background worker. A separate function
 * chooses between paths found on disk and paths held in memory.
 */
#include "utils/helper/flutter/flutter_project_scaffold_helper.h"

#include "utils/helper/flutter/dart_package_name_helper.h"

#include <QRegularExpression>

namespace FlutterProjectScaffoldHelper {

// Tries the pubspec's name line, then the first "package:" reference in list order, then the
// project name. The pairs hold the content first and the path second.
QString packageNameFromFiles(const QList<std::pair<QString, QString>>& files, const QString& projectName)
{
    const QString fallback = DartPackageNameHelper::fromProjectName(projectName);
    // The multiline option lets ^ match at each line start, so the name need not be on the first
    // line; an indented "name:" doesn't match.
    static const QRegularExpression nameLine(QStringLiteral("^name:\\s*([a-z0-9_]+)"),
                                             QRegularExpression::MultilineOption);
    for (const auto& [content, path] : files) {
        // The exact path is required: "example/pubspec.yaml" is passed over.
        if (path != QLatin1String("pubspec.yaml"))
            continue;
        const QRegularExpressionMatch match = nameLine.match(content);
        if (match.hasMatch())
            return DartPackageNameHelper::sanitize(match.captured(1), fallback);
    }
    static const QRegularExpression import(QStringLiteral("package:([a-z0-9_]+)/"));
    for (const auto& [content, path] : files) {
        const QRegularExpressionMatch match = import.match(content);
        if (match.hasMatch())
            return DartPackageNameHelper::sanitize(match.captured(1), fallback);
    }
    return fallback;
}

} // namespace FlutterProjectScaffoldHelper

#include "utils/helper/background/background_isolate_helper.h"
#include "utils/helper/project/project_disk_sync_helper.h"
#include "utils/helper/project/project_disk_walk_helper.h"
#include "utils/helper/project/project_explorer_path_filter.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// Ranks a path by its first segment, so all that lies below a root folder stays together:
// "lib/main.dart" gets 10 from "lib". Unlisted names get 50, after the listed folders and before
// "pubspec.yaml" at 90. Names are matched case-sensitively.
int rootRank(QStringView path)
{
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QStringView first = slash < 0 ? path : path.left(slash);
    struct Rank {
        const char* name;
        int rank;
    };
    static constexpr Rank ranks[] = {
        {".idea", 5},  {"lib", 10},     {"assets", 11},  {"test", 12},    {"build", 15},
        {".dart_tool", 16}, {"android", 20}, {"ios", 21}, {"web", 22},    {"macos", 23},
        {"linux", 24}, {"windows", 25}, {"pubspec.yaml", 90}, {"pubspec.lock", 91},
        {"analysis_options.yaml", 92}, {"README.md", 93}, {".gitignore", 94}, {".metadata", 95},
    };
    for (const Rank& rank : ranks)
        if (first == QLatin1String(rank.name))
            return rank.rank;
    if (first.endsWith(QLatin1String(".iml")))
        return 96;
    return 50;
}

} // namespace

namespace FlutterProjectScaffoldHelper {

void sortExplorerPaths(QStringList& paths)
{
    // The sort dominates large listings: keys are computed once, and small
    // trivially copied records (rank, lower-cased code units, index) are
    // sorted instead of the strings. Paths equal apart from case fall back to
    // their own code units, so the order never depends on the listing order
    // (the walk lists in no fixed order).
    std::vector<QString> lowered;
    // The keys hold views into these strings, so the vector must stay alive and unchanged until
    // the sort is done.
    lowered.reserve(size_t(paths.size()));
    struct Key {
        int rank;
        std::u16string_view lower;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i) {
        lowered.push_back(paths.at(i).toLower());
        const QString& lower = lowered.back();
        keys.push_back({rootRank(paths.at(i)),
                        std::u16string_view(reinterpret_cast<const char16_t*>(lower.utf16()), size_t(lower.size())), i});
    }
    // "lib/z.dart" comes before "README.md" by rank (10 against 93), and "lib/B.dart" before
    // "lib/b.dart" by the last comparison, as their lower-cased forms are equal.
    std::sort(keys.begin(), keys.end(),
              [&paths](const Key& a, const Key& b) {
                  if (a.rank != b.rank)
                      return a.rank < b.rank;
                  if (a.lower != b.lower)
                      return a.lower < b.lower;
                  return paths.at(a.index) < paths.at(b.index);
              });
    QStringList sorted;
    sorted.reserve(paths.size());
    for (const Key& key : keys)
        sorted.append(paths.at(key.index));
    // Replaced only now, because both the comparison and the loop above read the original list
    // through the stored indices.
    paths = std::move(sorted);
}

namespace {

// One list per walk worker, joined once the walk has ended.
struct WorkerLists {
    // Each worker appends to the list at its own index, so the callbacks need no lock.
    std::vector<QStringList> lists = std::vector<QStringList>(size_t(ProjectDiskWalkHelper::parallelWalkWorkers()));
    int workers() const { return int(lists.size()); }
    // Call it once, after the walk: the lists are moved out.
    QStringList joined()
    {
        qsizetype total = 0;
        for (const QStringList& list : lists)
            total += list.size();
        QStringList all;
        all.reserve(total);
        for (QStringList& list : lists)
            all.append(std::move(list));
        return all;
    }
};

} // namespace

// Lists the files that pass the explorer filter and leaves out the contents of heavy generated
// folders.
QStringList listDiskPathsSync(const QString& root)
{
    WorkerLists found;
    ProjectDiskWalkHelper::forEachFileParallel(
        root, found.workers(),
        [&](int worker, const QString& relative) {
            if (ProjectExplorerPathFilter::shouldShow(relative))
                found.lists[size_t(worker)].append(relative);
        },
        [](const QString& folder) { return ProjectDiskWalkHelper::shouldSkipHeavyGeneratedDirectory(folder); });
    QStringList paths = found.joined();
    sortExplorerPaths(paths);
    return paths;
}

// A listing of the normalised root on a background worker.
QCoro::Task<QStringList> listOnWorker(QStringList (*list)(const QString&), QString root)
{
    // The root is normalised here, on the calling side, before the work is handed over.
    auto work = BackgroundIsolateHelper::instance().run([list](const QString& folder) { return list(folder); },
                                                        ProjectDiskSyncHelper::normalizePath(root), {.force = true});
    co_return co_await work;
}

QCoro::Task<QStringList> listDiskPaths(QString root)
{
    auto listing = listOnWorker(&listDiskPathsSync, std::move(root));
    co_return co_await listing;
}

// Differs from the plain listing in its folders: hidden ones and those to be stubbed are not
// descended into, and a folder can appear as an entry itself.
QStringList listExplorerDiskPathsSync(const QString& root)
{
    WorkerLists found;
    ProjectDiskWalkHelper::forEachFileParallel(
        root, found.workers(),
        [&](int worker, const QString& relative) {
            if (ProjectExplorerPathFilter::shouldShow(relative))
                found.lists[size_t(worker)].append(relative);
        },
        [](const QString& folder) {
            return !ProjectExplorerPathFilter::shouldShow(folder) ||
                   ProjectDiskWalkHelper::shouldStubExplorerDirectory(folder);
        },
        [&](int worker, const QString& folder) {
            // The trailing slash tells a folder entry from a file, so "build" is listed as
            // "build/"; a slash already there isn't doubled. Hidden folders are dropped here as
            // well.
            if (ProjectExplorerPathFilter::shouldShow(folder))
                found.lists[size_t(worker)].append(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
        });
    QStringList paths = found.joined();
    sortExplorerPaths(paths);
    return paths;
}

QCoro::Task<QStringList> listExplorerDiskPaths(QString root)
{
    auto listing = listOnWorker(&listExplorerDiskPathsSync, std::move(root));
    co_return co_await listing;
}

// Disk paths win whenever one of them is visible. The in-memory paths step in only if the disk
// isn't authoritative; an authoritative disk with nothing to show gives an empty list.
QStringList explorerPaths(const QStringList& filePaths, bool diskIsAuthoritative, const QStringList& diskPaths)
{
    const auto visible = [](const QStringList& source) {
        QStringList out;
        for (const QString& path : source) {
            // Normalised before filtering, so both sources are judged in the same form; duplicates
            // are kept.
            const QString normal = ProjectDiskSyncHelper::normalizePath(path);
            if (!normal.isEmpty() && ProjectExplorerPathFilter::shouldShow(normal))
                out.append(normal);
        }
        return out;
    };
    QStringList paths = visible(diskPaths);
    // Tested after filtering: a disk list made up of hidden paths counts as empty.
    if (paths.isEmpty() && !diskIsAuthoritative)
        paths = visible(filePaths);
    sortExplorerPaths(paths);
    return paths;
}

} // namespace FlutterProjectScaffoldHelper
