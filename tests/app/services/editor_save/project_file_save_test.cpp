#include "editor_save_content.h"

#include "infra/file_system/atomic_file_writer.h"
#include "infra/file_system/recursive_file_watcher.h"
#include "services/project/project_workspace_helper.h"

#include "support/coro_test.h"
#include "support/file_size_limit.h"
#include "support/message_capture.h"
#include "support/process_wait.h"
#include "support/random_seed.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>


namespace {

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The hidden files of the folder: only a save's temporary files are hidden there.
QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({".*"}, QDir::Files | QDir::Hidden);
}

// A folder "lib" under a temporary root, watched with everything below it.
struct WatchedLib {
    QTemporaryDir root;
    RecursiveFileWatcher watcher;
    QList<FileWatchEvent> events;
    int overflows = 0;

    WatchedLib()
    {
        QDir().mkpath(root.path() + "/lib");
        EXPECT_TRUE(watcher.start(root.path() + "/lib", RecursiveFileWatcher::Mode::recursiveFolder));
        QObject::connect(&watcher, &RecursiveFileWatcher::event, [this](const FileWatchEvent& e) { events.append(e); });
        QObject::connect(&watcher, &RecursiveFileWatcher::overflowed, [this] { ++overflows; });
    }
};

} // namespace

TEST(ProjectFileSave, AWriterKilledAtRandomPointsLeavesTheOldOrTheNewText)
{
    testsupport::RandomSeed seed;
    QRandomGenerator random(seed.value());
    QTemporaryDir root;
    const QString file = root.path() + "/lib/main.dart";
    writeTreeFile(file, editorSaveContent(0).toUtf8());
    for (int round = 0; round < 12; ++round) {
        QProcess writer;
        writer.start(EDITOR_SAVE_HELPER, {root.path(), "lib/main.dart"});
        ASSERT_TRUE(writer.waitForStarted());
        const int seen = killAfterLines(writer, "written", random.bounded(1, 8));
        ASSERT_GE(seen, 1) << "round " << round;

        const QString text = readText(file);
        EXPECT_TRUE(text == editorSaveContent(0) || editorSaveNumber(text) >= seen)
            << "round " << round << ": a torn file of " << text.size() << " characters";
    }
    // Killed writes leave their temporary file at most, under a name the
    // sweep knows for a save's; the file itself is whole.
    const QStringList left = leftovers(root.path() + "/lib");
    EXPECT_LE(left.size(), 12);
    for (const QString& name : left)
        EXPECT_TRUE(AtomicFileWriter::isTemporaryName(name)) << name.toStdString();
}

TEST(ProjectFileSave, ASaveKeepsPermissionsAndWritesThroughALink)
{
    QTemporaryDir root;
    writeTreeFile(root.path() + "/scripts/run.sh", "old");
    QFile::setPermissions(root.path() + "/scripts/run.sh",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    writeTreeFile(root.path() + "/lib/real.dart", "old");
    ASSERT_TRUE(QFile::link(root.path() + "/lib/real.dart", root.path() + "/lib/alias.dart"));

    ASSERT_TRUE(ProjectWorkspaceHelper::writeFileSync(root.path(), "scripts/run.sh", "new", false, false));
    ASSERT_TRUE(ProjectWorkspaceHelper::writeFileSync(root.path(), "lib/alias.dart", "through", false, false));
    ASSERT_TRUE(ProjectWorkspaceHelper::writeFileSync(root.path(), "lib/fresh.dart", "fresh", true, false));

    EXPECT_EQ(QFileInfo(root.path() + "/scripts/run.sh").permissions() & 0x7077, // owner, group and others; not the "current user" copy
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    EXPECT_TRUE(QFileInfo(root.path() + "/lib/alias.dart").isSymLink());
    EXPECT_EQ(readText(root.path() + "/lib/real.dart"), "through");
    // A new source file is readable by others, as files made by other tools are.
    EXPECT_TRUE(QFileInfo(root.path() + "/lib/fresh.dart").permissions() & QFile::ReadOther);
    EXPECT_TRUE(leftovers(root.path() + "/lib").isEmpty());
}

TEST(ProjectFileSave, AFullDiskLeavesTheOldFileWholeAndReportsTheFailure)
{
    QTemporaryDir root;
    const QString old = editorSaveContent(3);
    writeTreeFile(root.path() + "/lib/main.dart", old.toUtf8());
    MessageCapture capture;
    bool written = true;
    {
        FileSizeLimitScope full(4096);
        written = ProjectWorkspaceHelper::writeFileSync(root.path(), "lib/main.dart", editorSaveContent(4), false, false);
    }

    EXPECT_FALSE(written);
    EXPECT_EQ(readText(root.path() + "/lib/main.dart"), old);
    EXPECT_TRUE(leftovers(root.path() + "/lib").isEmpty());
    EXPECT_FALSE(capture.startingWith("ProjectWorkspaceHelper.writeFile").isEmpty());
}

TEST(RecursiveFileWatcher, ReportsNewFoldersMovesAndDeletes)
{
    WatchedLib lib;
    const QString root = lib.root.path();
    const auto has = [&](FileWatchEvent::Kind kind, const QString& path) {
        return std::any_of(lib.events.cbegin(), lib.events.cend(),
                           [&](const FileWatchEvent& e) { return e.kind == kind && e.path == root + path; });
    };

    writeTreeFile(root + "/lib/src/ui/a.dart");
    ASSERT_TRUE(waitUntil([&] { return has(FileWatchEvent::Kind::created, "/lib/src/ui/a.dart"); }));
    // A file in the new folder is watched from now on.
    writeTreeFile(root + "/lib/src/ui/b.dart");
    ASSERT_TRUE(waitUntil([&] { return has(FileWatchEvent::Kind::created, "/lib/src/ui/b.dart"); }));
    ASSERT_TRUE(QFile::rename(root + "/lib/src/ui/a.dart", root + "/lib/c.dart"));
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(lib.events.cbegin(), lib.events.cend(), [&](const FileWatchEvent& e) {
            return e.kind == FileWatchEvent::Kind::moved && e.path == root + "/lib/src/ui/a.dart"
                   && e.destination == root + "/lib/c.dart";
        });
    }));
    ASSERT_TRUE(QFile::remove(root + "/lib/c.dart"));
    ASSERT_TRUE(waitUntil([&] { return has(FileWatchEvent::Kind::deleted, "/lib/c.dart"); }));
}

// A tree too large to walk at once is walked on by a worker after start()
// (here every tree: the walk's time on the caller's thread is set to none):
// every folder ends up watched, and neither a file written into a folder the
// walk had not reached yet nor one changed in a folder it had is lost.
TEST(RecursiveFileWatcher, ALargeTreeIsWatchedWholeWithNoChangeLostDuringItsWalk)
{
    QTemporaryDir root;
    const QString lib = root.path() + "/lib";
    constexpr int folders = 300;
    for (int folder = 0; folder < folders; ++folder) {
        const QString path = QStringLiteral("%1/m%2/part%3").arg(lib).arg(folder % 30).arg(folder);
        ASSERT_TRUE(QDir().mkpath(path));
        for (int file = 0; file < 4; ++file) {
            QFile out(QStringLiteral("%1/file%2.dart").arg(path).arg(file));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("x");
        }
    }
    QTest::qWait(1100); // older than the walk's margin for a file's clock

    RecursiveFileWatcher watcher;
    QList<FileWatchEvent> events;
    QObject::connect(&watcher, &RecursiveFileWatcher::event, [&](const FileWatchEvent& e) { events.append(e); });
    RecursiveFileWatcher::Testing::setStartWalkBudgetNs(0);
    const bool started = watcher.start(lib, RecursiveFileWatcher::Mode::recursiveFolder);
    RecursiveFileWatcher::Testing::setStartWalkBudgetNs(4'000'000);
    ASSERT_TRUE(started);
    EXPECT_TRUE(watcher.isWalking());
    // At once: the walk may be anywhere in the tree.
    const QString early = lib + "/m0/part0/early.dart";
    const QString late = lib + QStringLiteral("/m%1/part%2/late.dart").arg((folders - 1) % 30).arg(folders - 1);
    const QString edited = lib + "/m7/part7/file3.dart";
    writeTreeFile(early, "new");
    writeTreeFile(late, "new");
    writeTreeFile(edited, "changed");

    ASSERT_TRUE(waitUntil([&] { return !watcher.isWalking(); }, 30000));
    EXPECT_EQ(watcher.watchedFolderCount(), 1 + 30 + folders);
    const auto reported = [&](const QString& path) {
        return std::any_of(events.cbegin(), events.cend(), [&](const FileWatchEvent& e) {
            return e.path == path && e.kind != FileWatchEvent::Kind::deleted;
        });
    };
    ASSERT_TRUE(waitUntil([&] { return reported(early) && reported(late) && reported(edited); }, 10000))
        << "early " << reported(early) << ", late " << reported(late) << ", edited " << reported(edited);
    // Files the walk found unchanged are not reported.
    EXPECT_FALSE(reported(lib + "/m3/part3/file0.dart"));

    const QString after = lib + "/m29/part29/after.dart";
    writeTreeFile(after, "new");
    EXPECT_TRUE(waitUntil([&] { return reported(after); }));
}

TEST(RecursiveFileWatcher, KeepsUpWithABurstOfTenThousandFilesAndIdlesWithoutReading)
{
    WatchedLib lib;
    const auto createdFiles = [&] {
        QSet<QString> created;
        for (const FileWatchEvent& e : std::as_const(lib.events))
            if (e.kind == FileWatchEvent::Kind::created && !e.isDirectory)
                created.insert(e.path);
        return created.size();
    };

    // Like a checkout: 100 new folders of 100 files, written without a pause.
    for (int folder = 0; folder < 100; ++folder)
        for (int file = 0; file < 100; ++file)
            writeTreeFile(QStringLiteral("%1/lib/f%2/file%3.dart").arg(lib.root.path()).arg(folder).arg(file), "x");
    // Every file is reported, or the kernel's queue overflowed and the owner
    // is told once to read the folder again.
    ASSERT_TRUE(waitUntil([&] { return createdFiles() == 10000 || lib.overflows > 0; }, 30000));
    waitUntil([] { return false; }, 200);
    EXPECT_LE(lib.overflows, 1);
    if (lib.overflows == 0) {
        EXPECT_EQ(createdFiles(), 10000);
    }
    EXPECT_EQ(lib.watcher.watchedFolderCount(), 101);

    const quint64 reads = lib.watcher.readCount();
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(lib.watcher.readCount(), reads);
}
