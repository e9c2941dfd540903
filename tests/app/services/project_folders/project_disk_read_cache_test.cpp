/*
 * Checks how project folders are listed and read: the cache that shares and drops disk walks, the
 * filters and order of the listings built on them, and the parallel walk against the
 * single-threaded one. Requests to the cache carry a revision and a root; equal requests share
 * running work, and counters of started walks and reads show when the disk was really used.
 * Invalidating a root while work runs keeps the late result out of the cache. The last tests cover
 * the coroutine helpers for queued, superseded and shared work.
 */
#include "support/coro_test.h"
#include "infra/async/serial_queue.h"
#include "infra/async/single_runner.h"
#include "services/project/flutter_project_scaffold_helper.h"
#include "services/project/project_disk_walk_helper.h"
#include "services/project/project_disk_read_cache.h"
#include "services/project/project_workspace_helper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "support/qt_printers.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

namespace {

class DiskReadCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cache is reached through static calls and outlives a fixture, so it is emptied
        // before and after each test.
        ProjectDiskReadCache::invalidate();
        root = dir.path();
        writeTreeFile(root + "/lib/main.dart", "void main() {}");
        writeTreeFile(root + "/pubspec.yaml", "name: shop\n");
        writeTreeFile(root + "/node_modules/pkg/index.js");
        writeTreeFile(root + "/android/app/x.kt");
    }
    void TearDown() override { ProjectDiskReadCache::invalidate(); }

    QTemporaryDir dir;
    QString root;
};

} // namespace

TEST_F(DiskReadCache, ConcurrentCallersShareOneWalkAndNewerRevisionsWalkAgain)
{
    // The counter runs on across tests, so only the difference from here on means anything.
    const int before = ProjectDiskReadCache::walksStarted();
    // The three requests are made before any result is awaited, so they overlap. The second spells
    // the root with backslashes and must still find the first one's walk, because roots are
    // normalised before they are compared.
    auto first = ProjectDiskReadCache::diskPaths(1, root);
    auto second = ProjectDiskReadCache::diskPaths(1, QString(root).replace("/", "\\"));
    auto newer = ProjectDiskReadCache::diskPaths(2, root);
    const QStringList a = runTask(std::move(first));
    const QStringList b = runTask(std::move(second));
    // lib comes first although android sorts before it, and the file under node_modules is not
    // listed.
    EXPECT_EQ(a, (QStringList{"lib/main.dart", "android/app/x.kt", "pubspec.yaml"}));
    EXPECT_EQ(a, b);
    // The newer revision waited for the running walk and then walked again.
    EXPECT_EQ(runTask(std::move(newer)), a);
    // Three requests, two walks: one shared by both callers of revision 1 and one for revision 2.
    EXPECT_EQ(ProjectDiskReadCache::walksStarted() - before, 2);
    // A cached revision answers without walking.
    runTask(ProjectDiskReadCache::diskPaths(2, root));
    EXPECT_EQ(ProjectDiskReadCache::walksStarted() - before, 2);
}

TEST_F(DiskReadCache, InvalidateKeepsTheLastGoodListAndDropsLateWalks)
{
    EXPECT_TRUE(ProjectDiskReadCache::cachedDiskPaths(0, root).isEmpty());
    const QStringList listed = runTask(ProjectDiskReadCache::diskPaths(1, root));
    // The root is normalised on invalidate too.
    ProjectDiskReadCache::invalidate(root + "\\");
    ProjectDiskReadCache::invalidate(QString(root).replace('/', '\\'));
    // Invalidating forces the next request to walk but leaves this list, so a caller that can't
    // wait still has something to show.
    EXPECT_EQ(ProjectDiskReadCache::cachedDiskPaths(1, root), listed);

    // A walk that ends after the slot was invalidated is not stored: the
    // next request walks again instead of answering the stale list.
    auto late = ProjectDiskReadCache::diskPaths(3, root);
    // The order matters: the walk has started, then the root is invalidated, then a file appears.
    // If the late walk were stored under revision 3, the next request for that revision would be
    // answered from it and could lack later.dart.
    ProjectDiskReadCache::invalidate(root);
    writeTreeFile(root + "/lib/later.dart");
    runTask(std::move(late));
    // Read after the late walk has finished, so the difference of 1 belongs to the fresh request
    // alone.
    const int before = ProjectDiskReadCache::walksStarted();
    EXPECT_TRUE(runTask(ProjectDiskReadCache::diskPaths(3, root)).contains("lib/later.dart"));
    EXPECT_EQ(ProjectDiskReadCache::walksStarted() - before, 1);

    // A root never listed answers nothing, even with a last good list of
    // another root on hand.
    EXPECT_TRUE(ProjectDiskReadCache::cachedDiskPaths(3, root + "/lib").isEmpty());
}

TEST_F(DiskReadCache, ExplorerListingOrderAndStubs)
{
    writeTreeFile(root + "/.idea/workspace.xml");
    writeTreeFile(root + "/zeta.txt");
    writeTreeFile(root + "/Alpha.md");
    writeTreeFile(root + "/shop.iml");
    writeTreeFile(root + "/README.md");
    writeTreeFile(root + "/build/out.txt");
    writeTreeFile(root + "/.orvane/meta.json");
    const QStringList explorer = runTask(ProjectDiskReadCache::explorerDiskPaths(1, root));
    // Folders end in "/" and stand before their content. The order is not alphabetical: .idea,
    // lib, build and android lead, while pubspec.yaml, README.md and shop.iml come last, behind
    // zeta.txt. node_modules/ is a stub without its content, build is listed in full, and .orvane
    // is left out.
    EXPECT_EQ(explorer, (QStringList{".idea/", ".idea/workspace.xml", "lib/", "lib/main.dart", "build/", "build/out.txt",
                                     "android/", "android/app/", "android/app/x.kt", "Alpha.md", "node_modules/",
                                     "zeta.txt", "pubspec.yaml", "README.md", "shop.iml"}));
    // The same root and revision give a different answer here, so the two kinds of listing must
    // not share a cached result.
    const QStringList files = runTask(ProjectDiskReadCache::diskPaths(1, root));
    EXPECT_FALSE(files.contains("build/out.txt"));
    EXPECT_FALSE(files.contains(".idea/workspace.xml"));

    EXPECT_EQ(FlutterProjectScaffoldHelper::explorerPaths({"lib/a.dart", ".orvane/x"}, false, {}),
              QStringList{"lib/a.dart"});
    EXPECT_TRUE(FlutterProjectScaffoldHelper::explorerPaths({"lib/a.dart"}, true, {}).isEmpty());
}

TEST_F(DiskReadCache, TextCollectionsAndFileSets)
{
    writeTreeFile(root + "/web/index.html");
    writeTreeFile(root + "/site/web/page.html");
    writeTreeFile(root + "/example/android/x.txt");
    writeTreeFile(root + "/assets/logo.png");
    writeTreeFile(root + "/lib/.hidden/x.dart", "hidden");
    writeTreeFile(root + "/.env", "SECRET=1");
    writeTreeFile(root + "/build/gen.dart");
    QStringList paths;
    const QList<FileModel> text = runTask(ProjectDiskReadCache::textFilesAsync(1, "p1", root));
    for (const FileModel& file : text)
        paths << file.path;
    // Three files remain. A web folder is dropped at the top of the project but kept deeper down,
    // as site/web shows. Images, .env, hidden folders and build output stay out too.
    EXPECT_EQ(paths, (QStringList{"lib/main.dart", "pubspec.yaml", "site/web/page.html"}));
    // The uid is the path with "/" turned into "__", so a file read from disk can be matched with
    // a model that has the same uid.
    EXPECT_EQ(text.first().uid, "lib__main.dart");
    EXPECT_EQ(text.first().language, "dart");

    // This collection does enter hidden folders, unlike the text one, but still leaves out
    // build/gen.dart. That gives two files.
    const QList<FileModel> dart = ProjectWorkspaceHelper::dartFilesFromDisk("p1", root);
    ASSERT_EQ(dart.size(), 2);
    EXPECT_EQ(dart.at(0).path, "lib/.hidden/x.dart");

    const FileModel overlay{"lib__main.dart", "p1", "lib/main.dart", "void main() { run(); }", "dart", {}};
    const QList<FileModel> merged = ProjectWorkspaceHelper::mergeFileModelsByPath(text, {overlay});
    // The overlay has the path of an existing file and replaces it in place: the count stays and
    // so does the position. With an empty base it is simply added.
    ASSERT_EQ(merged.size(), text.size());
    EXPECT_EQ(merged.first().content, overlay.content);
    EXPECT_EQ(ProjectWorkspaceHelper::mergeFileModelsByPath({}, {overlay}).size(), 1);

    // Stands in for open editors: it has text for one path and answers nullopt for others, which
    // then keep what is on disk.
    const auto unsaved = [](const QString& path) -> std::optional<QString> {
        return path == "lib/main.dart" ? std::optional<QString>("unsaved") : std::nullopt;
    };
    const QList<FileModel> preview =
        runTask(ProjectWorkspaceHelper::runtimePreviewFiles({}, 1, unsaved, root, "p1", "flutter_app"));
    // With no files passed in, the Dart files are taken from disk, and unsaved text wins over the
    // saved text of main.dart. Without a root, as in the last call, the passed files are used.
    ASSERT_EQ(preview.size(), 2);
    EXPECT_EQ(preview.at(1).path, "lib/main.dart");
    EXPECT_EQ(preview.at(1).content, "unsaved");
    EXPECT_EQ(preview.at(0).content, "hidden");
    EXPECT_EQ(runTask(ProjectWorkspaceHelper::runtimePreviewFiles({overlay}, 1, unsaved, std::nullopt, "p1", "")).first(),
              overlay);

    writeTreeFile(root + "/.orvane/secret.md");
    // The unwanted paths come from both sides, as models in the list and as files on disk, so
    // filtering just one of them would let the other through.
    const QList<FileModel> exported = runTask(ProjectWorkspaceHelper::filesForExport(
        {FileModel{"", "p1", ".orvane/secret.md", "x", "markdown", {}}, FileModel{"", "p1", "build/a.js", "x", "js", {}}},
        1, {}, root, "p1"));
    for (const FileModel& file : exported) {
        EXPECT_FALSE(file.path.startsWith(".orvane"));
        EXPECT_FALSE(file.path.startsWith("build/"));
    }
}

TEST_F(DiskReadCache, ConcurrentTextReadsShareOneReadAndAnInvalidatedReadIsNotKept)
{
    const auto mainText = [](const QList<FileModel>& files) {
        for (const FileModel& file : files)
            if (file.path == "lib/main.dart")
                return file.content;
        return QString();
    };
    const int before = ProjectDiskReadCache::textReadsStarted();
    auto first = ProjectDiskReadCache::textFilesAsync(1, "p1", root);
    auto second = ProjectDiskReadCache::textFilesAsync(1, "p1", QString(root).replace("/", "\\"));
    // Equal results alone could come from two reads; the counter after it proves there was one.
    EXPECT_EQ(runTask(std::move(first)), runTask(std::move(second)));
    EXPECT_EQ(ProjectDiskReadCache::textReadsStarted() - before, 1);

    // A file saved while a read runs invalidates the root: that read is not
    // kept, and the next caller reads the file as it is now.
    auto late = ProjectDiskReadCache::textFilesAsync(2, "p1", root);
    writeTreeFile(root + "/lib/main.dart", "void main() { saved(); }");
    ProjectDiskReadCache::invalidate(root);
    // The result is ignored because this read may have seen the old or the new text. What counts
    // is that it isn't stored.
    runTask(std::move(late));
    EXPECT_EQ(mainText(runTask(ProjectDiskReadCache::textFilesAsync(2, "p1", root))), "void main() { saved(); }");
    // One shared read, the late one and the fresh one make three.
    EXPECT_EQ(ProjectDiskReadCache::textReadsStarted() - before, 3);
}

TEST_F(DiskReadCache, ParallelWalkListsWhatTheSingleThreadedWalkLists)
{
    // Wide and deep enough that several workers take folders at once.
    for (int group = 0; group < 6; ++group)
        for (int folder = 0; folder < 8; ++folder)
            for (int file = 0; file < 3; ++file)
                writeTreeFile(QString("%1/lib/g%2/f%3/deep/x%4.dart").arg(root).arg(group).arg(folder).arg(file));
    writeTreeFile(root + "/build/gen/out.dart");
    writeTreeFile(root + "/node_modules/a/b/c.js");
    writeTreeFile(root + "/.orvane/meta.json");
    writeTreeFile(root + "/coverage/lcov.info");
    // These two names need a file system that tells upper and lower case apart; elsewhere they
    // would be one file.
    writeTreeFile(root + "/lib/Case.dart");
    writeTreeFile(root + "/lib/case.dart");
    // This link points to its own ancestor, so a walk that followed it would find lib again inside
    // lib without end. The next two are a link to a file and one to nothing.
    ASSERT_TRUE(QFile::link(root + "/lib", root + "/lib/g0/loop"));
    ASSERT_TRUE(QFile::link(root + "/pubspec.yaml", root + "/linked.yaml"));
    ASSERT_TRUE(QFile::link(root + "/missing", root + "/dangling"));

    const auto skipHeavy = [](const QString& folder) {
        return ProjectDiskWalkHelper::shouldSkipHeavyGeneratedDirectory(folder);
    };
    QStringList files;
    QStringList folders;
    // The single-threaded walk sets the reference. Both lists are sorted afterwards because only
    // the set of entries is compared, not the order in which they were found.
    ProjectDiskWalkHelper::forEachFile(
        root, [&](const QString& relative, const auto&) { files << relative; }, skipHeavy,
        [&](const QString& folder) { folders << folder; });
    files.sort();
    folders.sort();
    // Makes sure the reference itself is right, the last file of the deepest group included,
    // before it is used to judge the parallel walk.
    ASSERT_TRUE(files.contains("lib/g5/f7/deep/x2.dart"));
    ASSERT_FALSE(files.contains("build/gen/out.dart"));
    ASSERT_FALSE(files.contains("linked.yaml"));
    for (const int workers : {1, 3, 8}) {
        std::mutex mutex;
        QStringList parallelFiles;
        QStringList parallelFolders;
        ProjectDiskWalkHelper::forEachFileParallel(
            root, workers,
            [&](int worker, const QString& relative) {
                // The index lies between 0 and workers - 1, so a caller can use it to pick a slot
                // of its own for each worker.
                EXPECT_TRUE(worker >= 0 && worker < workers);
                // Callbacks run on several threads at once and appending to a QStringList is not
                // synchronised, so file and folder callbacks share one lock.
                const std::lock_guard lock(mutex);
                parallelFiles << relative;
            },
            skipHeavy,
            [&](int, const QString& folder) {
                const std::lock_guard lock(mutex);
                parallelFolders << folder;
            });
        parallelFiles.sort();
        parallelFolders.sort();
        EXPECT_EQ(parallelFiles, files) << workers << " workers";
        EXPECT_EQ(parallelFolders, folders) << workers << " workers";
    }

    // The listings built on the parallel walk keep their filters and order:
    // the same as filtering and sorting the single-threaded walk's files,
    // whatever order the workers found them in.
    QStringList expected;
    for (const QString& file : files)
        if (!file.startsWith(".orvane/"))
            expected << file;
    // Reversed first, so that the sort has to produce the order itself and can't pass on input
    // that was nearly right.
    std::reverse(expected.begin(), expected.end());
    FlutterProjectScaffoldHelper::sortExplorerPaths(expected);
    EXPECT_EQ(FlutterProjectScaffoldHelper::listDiskPathsSync(root), expected);
    const int caseUpper = int(expected.indexOf("lib/Case.dart"));
    // The two names are equal without regard to case, and the plain comparison breaks the tie: "C"
    // is 67 and "c" is 99, so Case.dart comes first.
    EXPECT_EQ(expected.indexOf("lib/case.dart"), caseUpper + 1);
    const QStringList explorer = FlutterProjectScaffoldHelper::listExplorerDiskPathsSync(root);
    EXPECT_TRUE(explorer.contains("node_modules/"));
    EXPECT_TRUE(explorer.contains("coverage/"));
    // Heavy folders appear as stubs with nothing below them, while build is opened. The linked
    // folder is not listed as a folder at all.
    EXPECT_FALSE(explorer.contains("node_modules/a/"));
    EXPECT_TRUE(explorer.contains("build/gen/out.dart"));
    EXPECT_FALSE(explorer.contains("lib/g0/loop/"));
    // Repeated because the workers may take folders in a different order on each run, and the
    // listing must not show it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FlutterProjectScaffoldHelper::listExplorerDiskPathsSync(root), explorer);

    // A list long enough to be sorted in slices on several threads comes out
    // in the same total order, whatever order it came in.
    QStringList many;
    // 7919 shares no factor with 30,000, so the numbers run through 0 to 29,999 once each in
    // scattered order: i = 1 gives 7919 and i = 4 gives 1676. Two thirds of the paths fall under
    // lib.
    for (int i = 0; i < 30000; ++i)
        many << QString("%1/%2/F%3.dart").arg(i % 3 ? "lib" : "Zed").arg(i % 97).arg((i * 7919) % 30000);
    for (int i = 0; i < 50; ++i)
        many << QString("lib/%1/f%2.dart").arg(i % 97).arg(i);
    QStringList reversed = many;
    std::reverse(reversed.begin(), reversed.end());
    FlutterProjectScaffoldHelper::sortExplorerPaths(many);
    FlutterProjectScaffoldHelper::sortExplorerPaths(reversed);
    // Two opposite input orders can only end up equal if no two different paths count as equal in
    // the comparison.
    EXPECT_EQ(many, reversed);
    // States the order independently of the code under test: lib/ first, then without regard to
    // case, then exact characters. That is enough for this list, which has only lib/ and Zed/
    // paths.
    const auto inOrder = [](const QString& a, const QString& b) {
        const bool aLib = a.startsWith("lib/"), bLib = b.startsWith("lib/");
        if (aLib != bLib)
            return aLib;
        return a.toLower() != b.toLower() ? a.toLower() < b.toLower() : a < b;
    };
    EXPECT_TRUE(std::is_sorted(many.begin(), many.end(), inOrder));

    // A failing callback ends the walk on every worker and reaches the caller.
    EXPECT_THROW(ProjectDiskWalkHelper::forEachFileParallel(
                     root, 4, [](int, const QString&) { throw std::runtime_error("stop"); }, skipHeavy),
                 std::runtime_error);
    // A root that is not a folder lists nothing.
    int calls = 0;
    // The root is a file here, and the folder filter is empty, which the walk has to accept.
    ProjectDiskWalkHelper::forEachFileParallel(root + "/pubspec.yaml", 4, [&](int, const QString&) { ++calls; }, {});
    EXPECT_EQ(calls, 0);
}

TEST(AsyncHelpers, SerialQueueRunsInOrderAndSingleRunnerKeepsTheNewest)
{
    // The first task stops at the gate, which holds the queue busy while the second is added.
    SerialQueue queue;
    QStringList order;
    SharedFuture<bool> gate;
    auto first = queue.run<int>([&]() -> QCoro::Task<int> {
        order << "first starts";
        auto waiting = gate.wait();
        co_await waiting;
        order << "first ends";
        co_return 1;
    });
    auto second = queue.run<int>([&]() -> QCoro::Task<int> {
        order << "second";
        co_return 2;
    });
    // The first task began as soon as it was queued, but the second has not run a single line,
    // though nothing but its turn holds it back.
    EXPECT_EQ(order, QStringList{"first starts"});
    EXPECT_FALSE(queue.isIdle());
    gate.settle(true);
    EXPECT_EQ(runTask(std::move(first)), 1);
    EXPECT_EQ(runTask(std::move(second)), 2);
    EXPECT_EQ(order, (QStringList{"first starts", "first ends", "second"}));
    EXPECT_TRUE(queue.isIdle());

    // A run is superseded when a newer one starts on the same runner. Its work still completes,
    // but its caller gets nullopt and so can't act on an outdated value.
    SingleRunner runner;
    SharedFuture<int> slow;
    // The future is a parameter and not a capture, because a coroutine keeps its parameters in its
    // own frame. The copies share one state, so settling slow reaches all three runs. A wait that
    // ended without a value would show as -1.
    const auto wait = [](SharedFuture<int> future) -> QCoro::Task<int> {
        auto waiting = future.wait();
        co_return (co_await waiting).value_or(-1);
    };
    auto older = runner.run(wait(slow));
    auto newer = runner.run(wait(slow));
    auto newest = runner.run(wait(slow));
    slow.settle(7);
    EXPECT_EQ(runTask(std::move(older)), std::nullopt);
    EXPECT_EQ(runTask(std::move(newer)), std::nullopt);
    EXPECT_EQ(runTask(std::move(newest)), 7);
}

TEST(AsyncHelpers, SharedWorkThatThrowsFailsEveryWaiter)
{
    SharedFuture<bool> gate;
    // Suspends at the gate first, so the test decides when the exception is thrown and can add a
    // waiter before that.
    const auto work = [](SharedFuture<bool> open) -> QCoro::Task<int> {
        auto waiting = open.wait();
        co_await waiting;
        throw std::runtime_error("walk failed");
    };
    SharedFuture<int> shared = startShared(work(gate));
    // Turns the three possible outcomes into text: a number, "none" for no value, or the error's
    // message. A waiter that got an empty result in place of the failure would therefore be
    // noticed.
    const auto waitFor = [](SharedFuture<int> future) -> QCoro::Task<QString> {
        try {
            auto waiting = future.wait();
            const std::optional<int> value = co_await waiting;
            co_return value ? QString::number(*value) : QString("none");
        } catch (const std::runtime_error& error) {
            co_return QString::fromUtf8(error.what());
        }
    };
    auto before = waitFor(shared);
    EXPECT_FALSE(shared.isSettled());
    gate.settle(true);
    // Opening the gate runs the work to its exception within the settle call, so the shared future
    // is settled at once.
    EXPECT_TRUE(shared.isSettled());
    EXPECT_EQ(runTask(std::move(before)), "walk failed");
    // A waiter that arrives after the failure gets the same error as the one that was already
    // waiting.
    EXPECT_EQ(runTask(waitFor(shared)), "walk failed");
    // A settled failure stays: a later value changes nothing.
    shared.settle(3);
    EXPECT_EQ(runTask(waitFor(shared)), "walk failed");
    // The gate is already open, so the work can fail while startShared is still running. The error
    // has to be kept in the future for the waiter and must not escape from the call.
    EXPECT_EQ(runTask(waitFor(startShared(work(gate)))), "walk failed");
}
