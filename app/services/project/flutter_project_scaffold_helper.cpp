// The Flutter project scaffold's helpers that every project type shares.
#include "services/project/flutter_project_scaffold_helper.h"

#include "infra/error/error_text.h"
#include "services/project/scaffold/dart_package_name_helper.h"
#include "infra/logging/log_categories.h"
#include "services/git/git_workflow_helper.h"
#include "services/project/project_task_progress.h"
#include "services/project/scaffold/scaffold_files.h"
#include "services/project/scaffold/web_scaffold_helper.h"
#include "services/runtime/flutter_process_helper.h"

#include <QDebug>
#include <QFileInfo>

#include <QRegularExpression>

namespace FlutterProjectScaffoldHelper {

// Only a path of exactly "pubspec.yaml" counts here, so a nested "example/pubspec.yaml" is passed
// over. Every result goes through DartPackageNameHelper, with the project name's form as its
// fallback.
QString packageNameFromFiles(const QList<std::pair<QString, QString>>& files, const QString& projectName)
{
    const QString fallback = DartPackageNameHelper::fromProjectName(projectName);
    // The multiline option lets ^ match at the start of each line, so an indented name: key does
    // not count. "name: my_app" captures my_app; a quoted name does not match and leaves the
    // answer to the import scan.
    static const QRegularExpression nameLine(QStringLiteral("^name:\\s*([a-z0-9_]+)"),
                                             QRegularExpression::MultilineOption);
    for (const auto& [content, path] : files) {
        if (path != QLatin1String("pubspec.yaml"))
            continue;
        const QRegularExpressionMatch match = nameLine.match(content);
        if (match.hasMatch())
            return DartPackageNameHelper::sanitize(match.captured(1), fallback);
    }
    static const QRegularExpression import(QStringLiteral("package:([a-z0-9_]+)/"));
    // The list order decides here: the first file whose content holds a match ends the search,
    // whatever its type.
    for (const auto& [content, path] : files) {
        const QRegularExpressionMatch match = import.match(content);
        if (match.hasMatch())
            return DartPackageNameHelper::sanitize(match.captured(1), fallback);
    }
    return fallback;
}

} // namespace FlutterProjectScaffoldHelper

#include "infra/background/background_isolate_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_disk_walk_helper.h"
#include "services/project/project_explorer_path_filter.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Ranks a path by its first segment alone, so a folder's whole content stays together:
// "lib/main.dart" gives 10 and "pubspec.yaml" 90. Unlisted names get 50 and so fall between the
// known folders and the project files. The comparison is case-sensitive: "Lib" gives 50.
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
    // (the walk lists in no fixed order) nor on how the work is split.
    // Large lists are keyed and sorted in slices on several threads, and the
    // sorted slices merged pairwise, also side by side.
    struct Key {
        int rank;
        // A view into the `lowered` entry of the same index. That vector has its full size before
        // any key is made and must not be resized or changed while keys are in use, or the views
        // would dangle.
        QStringView lower;
        qsizetype index;
    };
    const size_t count = size_t(paths.size());
    std::vector<QString> lowered(count);
    std::vector<Key> keys(count);
    const QStringList& source = paths;
    // A total order: only identical strings compare as equal. That is why the unstable std::sort
    // and any number of slices still give one and the same result.
    const auto less = [&source](const Key& a, const Key& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        // Qt's comparison of code units is vectorised; the paths share long
        // prefixes.
        const int order = a.lower.compare(b.lower);
        if (order != 0)
            return order < 0;
        return source.at(a.index) < source.at(b.index);
    };
    constexpr size_t smallList = 20000;
    // Below 20000 paths there is one slice, sorted on the calling thread without starting any
    // other.
    const size_t parts = count < smallList ? 1 : size_t(ProjectDiskWalkHelper::parallelWalkWorkers());
    std::vector<size_t> bounds(parts + 1);
    // Slice `part` covers bounds[part] up to, not including, bounds[part + 1]. With 20000 paths
    // and 3 slices the bounds are 0, 6666, 13333 and 20000, so the rounding loses no path.
    for (size_t part = 0; part <= parts; ++part)
        bounds[part] = count * part / parts;
    // Runs job 0 on the calling thread and each other job on its own, and returns only when all
    // have ended. Jobs may therefore use the caller's locals by reference, but two jobs must not
    // write the same element.
    const auto sideBySide = [](size_t jobs, const std::function<void(size_t)>& job) {
        std::vector<std::thread> threads;
        std::vector<std::exception_ptr> failures(jobs);
        for (size_t i = 1; i < jobs; ++i)
            threads.emplace_back([&, i] {
                // An exception that leaves a thread's function ends the program, so it is stored
                // instead. Each job has its own slot, which needs no lock.
                try {
                    job(i);
                } catch (...) {
                    failures[i] = std::current_exception();
                }
            });
        if (jobs > 0) {
            try {
                job(0);
            } catch (...) {
                failures[0] = std::current_exception();
            }
        }
        // All threads are joined before anything is rethrown: destroying a joinable std::thread
        // ends the program, and the jobs still use locals of this function. When several jobs
        // failed, the one with the lowest number is reported.
        for (std::thread& thread : threads)
            thread.join();
        for (const std::exception_ptr& failure : failures)
            if (failure)
                std::rethrow_exception(failure);
    };
    sideBySide(parts, [&](size_t part) {
        for (size_t i = bounds[part]; i < bounds[part + 1]; ++i) {
            const QString& path = source.at(qsizetype(i));
            // The lower-cased text must be in its final place before the view in the key is taken
            // from it.
            lowered[i] = path.toLower();
            keys[i] = {rootRank(path), QStringView(lowered[i]), qsizetype(i)};
        }
        std::sort(keys.begin() + std::ptrdiff_t(bounds[part]), keys.begin() + std::ptrdiff_t(bounds[part + 1]), less);
    });
    // Each round doubles the number of slices in a sorted run. With 5 slices, width 1 merges 0
    // with 1 and 2 with 3, width 2 merges 0-1 with 2-3, and width 4 merges 0-3 with 4.
    for (size_t width = 1; width < parts; width *= 2) {
        const size_t merges = (parts + 2 * width - 1) / (2 * width);
        sideBySide(merges, [&](size_t merge) {
            const size_t first = merge * 2 * width;
            const size_t middle = std::min(first + width, parts);
            const size_t last = std::min(first + 2 * width, parts);
            // A run without a partner has middle equal to last and stays as it is until a later
            // round, like slice 4 in the first two rounds with 5 slices.
            if (middle < last)
                std::inplace_merge(keys.begin() + std::ptrdiff_t(bounds[first]),
                                   keys.begin() + std::ptrdiff_t(bounds[middle]),
                                   keys.begin() + std::ptrdiff_t(bounds[last]), less);
        });
    }
    QStringList sorted;
    sorted.reserve(paths.size());
    for (const Key& key : keys)
        sorted.append(source.at(key.index));
    // `source` refers to `paths`, so the list is replaced only after the last read through it.
    paths = std::move(sorted);
}

} // namespace FlutterProjectScaffoldHelper

namespace {

// One list per walk worker, joined once the walk has ended.
struct WorkerLists {
    // Each worker appends to the list of its own number, so the walk needs no lock. The walk must
    // be given workers() as its worker count, or the numbers would not fit the lists.
    std::vector<QStringList> lists = std::vector<QStringList>(size_t(ProjectDiskWalkHelper::parallelWalkWorkers()));
    int workers() const { return int(lists.size()); }
    // Moves the lists out, so it is to be called once, after the walk has returned.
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

namespace FlutterProjectScaffoldHelper {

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
    // Which worker meets which file varies from run to run; the sort makes the result repeatable.
    sortExplorerPaths(paths);
    return paths;
}

// A listing of the normalised root on a background worker.
QCoro::Task<QStringList> listOnWorker(QStringList (*list)(const QString&), QString root)
{
    // The root is normalised before the work is handed over; the Sync listings use theirs as
    // given. The lambda captures only a function pointer, so it holds no reference to this
    // coroutine.
    auto work = BackgroundIsolateHelper::run([list](const QString& folder) { return list(folder); },
                                                        ProjectDiskSyncHelper::normalizePath(root), {.force = true});
    co_return co_await work;
}

QCoro::Task<QStringList> listDiskPaths(QString root)
{
    auto listing = listOnWorker(&listDiskPathsSync, std::move(root));
    co_return co_await listing;
}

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
            // True keeps the walk out of a folder: hidden ones, and stub folders, whose content is
            // not listed.
            return !ProjectExplorerPathFilter::shouldShow(folder) ||
                   ProjectDiskWalkHelper::shouldStubExplorerDirectory(folder);
        },
        [&](int worker, const QString& folder) {
            // The slash marks a folder and is added only when missing. It also sorts "lib/"
            // directly ahead of "lib/main.dart", as a prefix comes first.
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

QStringList explorerPaths(const QStringList& filePaths, bool diskIsAuthoritative, const QStringList& diskPaths)
{
    const auto visible = [](const QStringList& source) {
        QStringList out;
        for (const QString& path : source) {
            const QString normal = ProjectDiskSyncHelper::normalizePath(path);
            if (!normal.isEmpty() && ProjectExplorerPathFilter::shouldShow(normal))
                out.append(normal);
        }
        return out;
    };
    QStringList paths = visible(diskPaths);
    // The test is on the filtered list, so disk paths that are all hidden count as nothing too.
    // With an authoritative disk the empty list stands, and files known only to the models do not
    // appear.
    if (paths.isEmpty() && !diskIsAuthoritative)
        paths = visible(filePaths);
    sortExplorerPaths(paths);
    return paths;
}

} // namespace FlutterProjectScaffoldHelper

namespace FlutterProjectScaffoldHelper {

// The folder is made outside the try block, so an exception from that step reaches the awaiting
// caller. Failures of the Flutter tool are logged and end in the web fallback instead.
QCoro::Task<bool> ensureFlutterProject(QString packageName, QString folder, std::shared_ptr<ProjectTaskProgress> progress)
{
    ScaffoldFiles::makeFolder(folder);
    if (QFileInfo::exists(folder + QStringLiteral("/.metadata")))
        co_return true;
    if (progress)
        progress->report(QStringLiteral("Generating platform folders…"), 0.15);
    try {
        auto creating = FlutterProcessHelper::createProject(packageName, folder);
        const ProcessResult result = co_await creating;
        if (result.exitCode == 0) {
            qCInfo(lcProject).noquote() << "FlutterProjectScaffoldHelper: flutter create OK at " + folder;
            GitWorkflowHelper::deleteProjectGitDir(folder);
            co_return true;
        }
        qCWarning(lcProject).noquote() << QStringLiteral("FlutterProjectScaffoldHelper: flutter create failed (%1)\n")
                                                  .arg(result.exitCode) +
                                              result.standardError;
        // Shows the last line of the tool's error output. Trimming first matters, as a closing
        // line break would make that last section empty. The fraction stays at 0.15, so only the
        // text changes.
        if (progress && !result.standardError.trimmed().isEmpty())
            progress->report(result.standardError.trimmed().section(QLatin1Char('\n'), -1), 0.15);
    } catch (const std::exception& error) {
        qCWarning(lcProject).noquote() << "FlutterProjectScaffoldHelper: flutter create error — " +
                                              ErrorText::of(error);
    }
    // Reached both after a non-zero exit code and after an exception.
    WebScaffoldHelper::ensureWebPlatform(packageName, folder);
    co_return false;
}

} // namespace FlutterProjectScaffoldHelper
