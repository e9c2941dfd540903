/*
 * Exercises saving a project file and watching a folder tree against the real file system. The
 * save tests put a file into a temporary folder, make the write hard (a killed process, a symbolic
 * link, a size limit) and then read back the text, the permissions and the temporary files left
 * behind. The watcher tests collect signals into local containers and turn the event loop by hand
 * through pumpUntil, since no application loop runs while a test body does. Limits and signal
 * handlers set here belong to the whole process and have to be put back.
 */
#include "editor_save_content.h"

#include "utils/helper/file_system/atomic_file_writer.h"
#include "utils/helper/file_system/recursive_file_watcher.h"
#include "utils/helper/project/project_workspace_helper.h"

#include "support/coro_test.h"
#include "support/message_capture.h"
#include "support/random_seed.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// A file that cannot be opened gives a null string, which compares equal to an empty one, so
// callers cannot tell a missing file from an empty one.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Hidden entries are asked for because a temporary name that begins with a dot would otherwise be
// left out of the list.
QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({"*.tmp-*"}, QDir::Files | QDir::Hidden);
}

// Lets the file watchers read what the kernel queued (bounded in real time).
template <class Done>
bool pumpUntil(Done done, int milliseconds = 10000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The condition is asked once more after the loop, so a result that arrives in the last round
    // still counts. A condition that is always false turns the function into a plain wait, as the
    // burst test uses it.
    return done();
}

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
        // The upper bound is excluded, so the kill comes after 1 to 7 reported writes.
        const int writes = random.bounded(1, 8);
        int seen = 0;
        // The wait also ends when the helper exits or stays silent for ten seconds. The inner loop
        // drains every complete line, so `seen` can pass `writes`: with a target of 2 and three
        // lines arriving together it becomes 3.
        while (seen < writes && writer.waitForReadyRead(10000))
            while (writer.canReadLine())
                if (writer.readLine().startsWith("written"))
                    ++seen;
        // On Unix this is SIGKILL, which the helper cannot catch to tidy up. Waiting for its end
        // makes sure nothing is still writing when the file is read.
        writer.kill();
        writer.waitForFinished();
        ASSERT_GE(seen, 1) << "round " << round;

        const QString text = readText(file);
        // A save can finish after the last line that was read, so the number in the file may be
        // higher than `seen`: with 3 seen, both 3 and 4 pass.
        EXPECT_TRUE(text == editorSaveContent(0) || editorSaveNumber(text) >= seen)
            << "round " << round << ": a torn file of " << text.size() << " characters";
    }
    // Killed writes leave their temporary file at most; the file itself is whole.
    EXPECT_LE(leftovers(root.path() + "/lib").size(), 12);
}

TEST(ProjectFileSave, ASaveKeepsPermissionsAndWritesThroughALink)
{
    QTemporaryDir root;
    writeTreeFile(root.path() + "/scripts/run.sh", "old");
    // The execute bits are what a plain new file would lack, so a save that replaced the script
    // without carrying its mode over shows up below.
    QFile::setPermissions(root.path() + "/scripts/run.sh",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    writeTreeFile(root.path() + "/lib/real.dart", "old");
    // A save that put a new file in the link's place would turn alias.dart into a plain file and
    // leave real.dart at "old"; the two checks on them below cover both halves.
    ASSERT_TRUE(QFile::link(root.path() + "/lib/real.dart", root.path() + "/lib/alias.dart"));

    ASSERT_TRUE(ProjectWorkspaceHelper::writeFileSync(root.path(), "scripts/run.sh", "new", false, false));
    ASSERT_TRUE(ProjectWorkspaceHelper::writeFileSync(root.path(), "lib/alias.dart", "through", false, false));
    ASSERT_TRUE(ProjectWorkspaceHelper::writeFileSync(root.path(), "lib/fresh.dart", "fresh", true, false));

    // The expected bits add up to 0x7050: 7 for the owner, 5 for the group and 0 for others.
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
    // The size limit makes the kernel refuse the write part-way, as a full
    // disk does.
    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond the
    // limit fails with an error code that the writer can handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // Only the soft limit is lowered; the hard one stays, so an unprivileged process can raise the
    // soft limit again. The new text must be longer than 4096 bytes for the write to fail.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written =
        ProjectWorkspaceHelper::writeFileSync(root.path(), "lib/main.dart", editorSaveContent(4), false, false);
    // Restored before any check runs, because the limit and the handler are process-wide and would
    // also hit files written by later tests.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readText(root.path() + "/lib/main.dart"), old);
    EXPECT_TRUE(leftovers(root.path() + "/lib").isEmpty());
    EXPECT_FALSE(capture.startingWith("ProjectWorkspaceHelper.writeFile").isEmpty());
}

TEST(RecursiveFileWatcher, ReportsNewFoldersMovesAndDeletes)
{
    QTemporaryDir root;
    QDir().mkpath(root.path() + "/lib");
    RecursiveFileWatcher watcher;
    ASSERT_TRUE(watcher.start(root.path() + "/lib", RecursiveFileWatcher::Mode::recursiveFolder));
    QList<FileWatchEvent> events;
    QObject::connect(&watcher, &RecursiveFileWatcher::event, [&](const FileWatchEvent& e) { events.append(e); });
    // Events are never cleared, so this searches everything reported since the start. Paths are
    // given without the root.
    const auto has = [&](FileWatchEvent::Kind kind, const QString& path) {
        return std::any_of(events.cbegin(), events.cend(),
                           [&](const FileWatchEvent& e) { return e.kind == kind && e.path == root.path() + path; });
    };

    // Two folders and the file appear in quick succession, so the file may exist before its folder
    // is watched. It has to be reported all the same.
    writeTreeFile(root.path() + "/lib/src/ui/a.dart");
    ASSERT_TRUE(pumpUntil([&] { return has(FileWatchEvent::Kind::created, "/lib/src/ui/a.dart"); }));
    // A file in the new folder is watched from now on.
    writeTreeFile(root.path() + "/lib/src/ui/b.dart");
    ASSERT_TRUE(pumpUntil([&] { return has(FileWatchEvent::Kind::created, "/lib/src/ui/b.dart"); }));
    // Both ends lie inside the watched tree, so one move naming source and destination is
    // expected, not a separate delete and create.
    ASSERT_TRUE(QFile::rename(root.path() + "/lib/src/ui/a.dart", root.path() + "/lib/c.dart"));
    ASSERT_TRUE(pumpUntil([&] {
        return std::any_of(events.cbegin(), events.cend(), [&](const FileWatchEvent& e) {
            return e.kind == FileWatchEvent::Kind::moved && e.path == root.path() + "/lib/src/ui/a.dart"
                   && e.destination == root.path() + "/lib/c.dart";
        });
    }));
    ASSERT_TRUE(QFile::remove(root.path() + "/lib/c.dart"));
    ASSERT_TRUE(pumpUntil([&] { return has(FileWatchEvent::Kind::deleted, "/lib/c.dart"); }));
}

TEST(RecursiveFileWatcher, KeepsUpWithABurstOfTenThousandFilesAndIdlesWithoutReading)
{
    QTemporaryDir root;
    QDir().mkpath(root.path() + "/lib");
    RecursiveFileWatcher watcher;
    ASSERT_TRUE(watcher.start(root.path() + "/lib", RecursiveFileWatcher::Mode::recursiveFolder));
    // A set counts a file once even if it is reported twice, so 10000 means that many different
    // files.
    QSet<QString> created;
    int overflows = 0;
    QObject::connect(&watcher, &RecursiveFileWatcher::event, [&](const FileWatchEvent& e) {
        if (e.kind == FileWatchEvent::Kind::created && !e.isDirectory)
            created.insert(e.path);
    });
    QObject::connect(&watcher, &RecursiveFileWatcher::overflowed, [&] { ++overflows; });

    // Like a checkout: 100 new folders of 100 files, written without a pause.
    for (int folder = 0; folder < 100; ++folder)
        for (int file = 0; file < 100; ++file)
            writeTreeFile(QStringLiteral("%1/lib/f%2/file%3.dart").arg(root.path()).arg(folder).arg(file), "x");
    // Every file is reported, or the kernel's queue overflowed and the owner
    // is told once to read the folder again.
    ASSERT_TRUE(pumpUntil([&] { return created.size() == 10000 || overflows > 0; }));
    // The wait gives a second overflow time to arrive before the count is checked.
    pumpUntil([] { return false; }, 200);
    EXPECT_LE(overflows, 1);
    // An overflow drops events, so the exact number of files is only required when there was none.
    if (overflows == 0) {
        EXPECT_EQ(created.size(), 10000);
    }
    // The lib folder itself plus f0 to f99. This must hold after an overflow as well.
    EXPECT_EQ(watcher.watchedFolderCount(), 101);

    // With nothing changing on disk the read counter must stand still for 300 ms, which rules out
    // polling.
    const quint64 reads = watcher.readCount();
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(watcher.readCount(), reads);
}
