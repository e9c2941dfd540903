// The editor's typing reaches the disk through the session alone: the editor
// state hands the session the text, the session's debounce starts the save,
// and its writer reads and writes the file on a worker. The checks hold the
// workers to see what the UI thread did by itself, and run against the real
// folder, the real watch and the real writer.

#include "widgets/project_editor_view/development_editor_widget_state.h"

#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_session_controller/ide_disk_file_writer.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/file_size_limit.h"
#include "support/ide_session_fakes.h"
#include "support/process_wait.h"
#include "support/temp_tree.h"

#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;

namespace {

QByteArray savedBytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The session's own file system calls, each noted with the thread it ran on:
// "exists|read|fingerprint PATH on ui|worker".
class SavesProjectFiles final : public IdeProjectFiles {
public:
    SavesProjectFiles(QStringList& events, QStringList& calls) : m_inner(events), m_calls(calls)
    {
        m_inner.projectId.clear();
    }

    QString openProjectId() override { return m_inner.openProjectId(); }
    QString signedInUserId() override { return m_inner.signedInUserId(); }
    std::optional<QString> resolveProjectRelativePath(const QString& path, const QStringList& known,
                                                      const QString& root) override
    {
        return m_inner.resolveProjectRelativePath(path, known, root);
    }
    QStringList cachedDiskPaths(int revision, const QString& root) override
    {
        return m_inner.cachedDiskPaths(revision, root);
    }
    void invalidateDiskReadCache(const QString& root) override { m_inner.invalidateDiskReadCache(root); }
    bool projectFileExists(const QString& root, const QString& path) override
    {
        note("exists", path);
        return QFile::exists(root + '/' + path);
    }
    bool externalFileExists(const QString& path) override
    {
        note("exists", path);
        return m_inner.externalFileExists(path);
    }
    std::optional<QString> readProjectFile(const QString& root, const QString& path) override
    {
        note("read", path);
        return m_inner.readProjectFile(root, path);
    }
    FileFingerprint projectFileFingerprint(const QString& root, const QString& path) override
    {
        note("fingerprint", path);
        return m_inner.projectFileFingerprint(root, path);
    }

private:
    void note(const char* call, const QString& path)
    {
        const bool ui = QThread::currentThread() == QCoreApplication::instance()->thread();
        m_calls.append(QString::fromLatin1(call) + ' ' + path + (ui ? " on ui" : " on worker"));
    }

    ide_session_test::FakeIdeProjectFiles m_inner;
    QStringList& m_calls;
};

// The real writer, each save (or return to the clean text) it was asked for
// noted as "PATH=TEXT".
class SavesCountingWriter final : public IdeFileWriter {
public:
    QStringList saves;

    QCoro::Task<IdeFileWriteResult> write(QString root, QString path, TextSnapshot content,
                                          std::optional<FileFingerprint> seen, IdeSaveMode mode) override
    {
        saves.append(path + '=' + content.toString());
        auto writing = m_disk.write(root, path, content, seen, mode);
        const IdeFileWriteResult result = co_await writing;
        co_return result;
    }
    // When set, each return to the clean text fails with it.
    std::optional<QString> failRestores;

    QCoro::Task<IdeFileWriteResult> restore(QString root, QString path, TextSnapshot content) override
    {
        saves.append(path + "=" + content.toString());
        if (failRestores)
            throw std::runtime_error(failRestores->toStdString());
        auto writing = m_disk.restore(root, path, content);
        const IdeFileWriteResult result = co_await writing;
        co_return result;
    }
    QCoro::Task<FileFingerprint> fingerprint(QString root, QString path) override
    {
        auto reading = m_disk.fingerprint(root, path);
        const FileFingerprint now = co_await reading;
        co_return now;
    }

private:
    IdeDiskFileWriter m_disk;
};

struct SavesEditorProject final : DevelopmentEditorProject {
    bool canEditCurrentProject() override { return true; }
};

// Keeps the workers busy until released: what is started meanwhile waits.
class HeldWorkers {
public:
    HeldWorkers()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->waitForDone();
        m_threads = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        pool->start([this] { m_release.acquire(); });
    }
    ~HeldWorkers() { release(); }
    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_release.release();
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(m_threads);
    }

private:
    QSemaphore m_release;
    int m_threads = 0;
    bool m_released = false;
};

} // namespace

// Public: the cases of a table reach the fixture through a reference.
class OpenFileSaves : public ::testing::Test {
public:
    FakeClock clock;
    FakeClockScope clockScope{clock};
    QTemporaryDir folder;
    QString root;
    QStringList events;
    QStringList calls; // the session's file system calls
    std::shared_ptr<SavesCountingWriter> writer = std::make_shared<SavesCountingWriter>();
    std::unique_ptr<ControllerIdeSession> session;
    std::unique_ptr<DevelopmentEditorWidgetState> state;

    void SetUp() override
    {
        root = folder.path();
        writeTreeFile(root + "/pubspec.yaml", "name: demo\n");
        writeTreeFile(root + "/lib/a.dart", "disk a");
        ControllerIdeSession::Dependencies d;
        d.projectFiles = std::make_shared<SavesProjectFiles>(events, calls);
        d.writer = writer;
        d.assistant = std::make_shared<ide_session_test::FakeIdeAssistantNotes>(events);
        session = std::make_unique<ControllerIdeSession>(d);
        state = std::make_unique<DevelopmentEditorWidgetState>(
            *session, DevelopmentEditorWidgetState::Neighbours{std::make_shared<SavesEditorProject>(), nullptr});
        session->enableDiskSourceOfTruth(root);
        drainEvents();
        QThreadPool::globalInstance()->waitForDone();
        drainEvents();
        session->openFileInEditor("lib/a.dart");
        // The editor's read of the file it shows (a read, not typing).
        ASSERT_EQ(resolve(), "disk a");
        calls.clear();
    }

    void TearDown() override
    {
        state.reset();
        session.reset();
    }

    QString resolve()
    {
        return state->resolveEditorContent(state->currentRevisionKey(), {}, false, "lib/a.dart").toString();
    }

    void type(const QString& text) { state->onCodeChanged(text, "lib/a.dart"); }

    // Lets the watch read what the kernel queued, then its batch end.
    void letTheWatchReport()
    {
        waitUntil([] { return false; }, 50);
        clock.advance(ControllerIdeSession::watchBatchDelay);
    }

    // A case of a table starts from a session of its own.
    void startAgain()
    {
        TearDown();
        calls.clear();
        events.clear();
        writer->saves.clear();
        SetUp();
    }
};

TEST_F(OpenFileSaves, TypingThenWaitingWritesTheLastTextOnceOnAWorker)
{
    {
        HeldWorkers held;
        for (const char* text : {"disk a!", "disk a!!", "disk a!!!"}) {
            type(text);
            clock.advance(100ms);
        }
        clock.advance(299ms);
        EXPECT_TRUE(writer->saves.isEmpty());
        clock.advance(1ms);
        EXPECT_EQ(writer->saves, QStringList{"lib/a.dart=disk a!!!"});
        // The debounce ended and the save started, but the workers are held:
        // nothing reached the disk, and the UI thread asked nothing of it.
        EXPECT_EQ(savedBytesOf(root + "/lib/a.dart"), "disk a");
        EXPECT_TRUE(session->isPathDirty("lib/a.dart"));
        EXPECT_EQ(calls, QStringList{});
    }
    ASSERT_TRUE(waitUntil([&] { return !session->isPathDirty("lib/a.dart"); }));
    EXPECT_EQ(savedBytesOf(root + "/lib/a.dart"), "disk a!!!");
    EXPECT_EQ(writer->saves.size(), 1);
    EXPECT_EQ(session->diskSaveErrorForPath("lib/a.dart"), std::nullopt);
    EXPECT_EQ(session->knownOnDisk("lib/a.dart"), true);
    // What the editor shows next is the text it wrote, not a read of the disk.
    EXPECT_EQ(resolve(), "disk a!!!");
    // The write's own events reach the watch as they would in use: within
    // moments of the write, not after the clock jumped past their window.
    letTheWatchReport();
    clock.advance(1s);
    EXPECT_EQ(calls, QStringList{});
    EXPECT_TRUE(events.filter("ai.diskEdit").isEmpty()) << "the program's own save is no outside change";
}

// A change on disk under the open file: a clean file takes the disk's text; a
// dirty one keeps the edit and asks, whether the watch reported the change
// before the save or the save's worker found it first.
TEST_F(OpenFileSaves, AChangeOnDiskReloadsACleanFileAndHoldsAnEditOfADirtyOne)
{
    struct Case {
        const char* name;
        std::function<void(OpenFileSaves&)> run;
        QString shown;          // what the editor shows afterwards
        bool changedOnDisk;     // the tab asks about the change
    };
    const std::vector<Case> cases{
        {"clean, reported by the watch",
         [](OpenFileSaves& t) {
             writeTreeFile(t.root + "/lib/a.dart", "their text");
             t.letTheWatchReport();
             t.clock.advance(ControllerIdeSession::diskRevisionNotifyDelay);
         },
         "their text", false},
        {"dirty, reported by the watch before the save",
         [](OpenFileSaves& t) {
             writeTreeFile(t.root + "/lib/a.dart", "their text");
             waitUntil([] { return false; }, 50);
             t.clock.advance(200ms);
             t.type("my text");
             t.clock.advance(300ms); // the watch's batch ends, 100 ms before the save's moment
             ASSERT_TRUE(t.session->isChangedOnDisk("lib/a.dart"));
             EXPECT_TRUE(t.writer->saves.isEmpty());
             t.clock.advance(1s);
         },
         "my text", true},
        {"dirty, changed after the save started, before its worker ran",
         [](OpenFileSaves& t) {
             HeldWorkers held;
             t.type("my text");
             t.clock.advance(ControllerIdeSession::diskSaveDebounce);
             writeTreeFile(t.root + "/lib/a.dart", "their text");
             held.release();
             waitUntil([&] { return t.session->isChangedOnDisk("lib/a.dart"); });
         },
         "my text", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAgain();
        c.run(*this);
        drainEvents();
        EXPECT_EQ(session->isChangedOnDisk("lib/a.dart"), c.changedOnDisk);
        EXPECT_EQ(session->isPathDirty("lib/a.dart"), c.changedOnDisk);
        EXPECT_EQ(savedBytesOf(root + "/lib/a.dart"), "their text") << "nothing is written over it unasked";
        EXPECT_EQ(resolve(), c.shown);
    }
}

// The worker's write fails (a full disk): the file keeps its old text, and
// the edit stays unsaved with the system's reason until a later save writes it.
TEST_F(OpenFileSaves, AWriteThatFailsOnItsWorkerKeepsTheEditWithTheSystemsReason)
{
    const QString big(20000, 'x');
    {
        HeldWorkers held;
        type(big);
        clock.advance(ControllerIdeSession::diskSaveDebounce);
        ASSERT_EQ(writer->saves.size(), 1);
        FileSizeLimitScope full(4096);
        held.release();
        ASSERT_TRUE(waitUntil([&] { return session->diskSaveErrorForPath("lib/a.dart").has_value(); }));
    }
    EXPECT_EQ(savedBytesOf(root + "/lib/a.dart"), "disk a");
    EXPECT_TRUE(session->isPathDirty("lib/a.dart"));
    EXPECT_EQ(session->editedContentForPath("lib/a.dart"), big);
    EXPECT_EQ(session->diskSaveErrorForPath("lib/a.dart"), "File too large");
    EXPECT_EQ(resolve(), big) << "the editor still shows the edit";

    runTask(session->flushPendingDiskSaves());
    EXPECT_EQ(savedBytesOf(root + "/lib/a.dart"), big.toUtf8());
    EXPECT_FALSE(session->isPathDirty("lib/a.dart"));
}

// Undoing a saved edit back to the text the file was opened with: the file is
// written back on a worker, as a save is, and the tab ends clean.
TEST_F(OpenFileSaves, UndoingASavedEditWritesTheCleanTextBackOnAWorker)
{
    type("disk a, saved");
    clock.advance(ControllerIdeSession::diskSaveDebounce);
    ASSERT_TRUE(waitUntil([&] { return !session->isPathDirty("lib/a.dart"); }));
    ASSERT_EQ(savedBytesOf(root + "/lib/a.dart"), "disk a, saved");
    letTheWatchReport();
    {
        HeldWorkers held;
        type("disk a");
        // The edit and its save went at once; the file waits for the worker.
        EXPECT_FALSE(session->isPathDirty("lib/a.dart"));
        EXPECT_FALSE(session->hasPendingDiskSaves());
        clock.advance(1s);
        EXPECT_EQ(savedBytesOf(root + "/lib/a.dart"), "disk a, saved");
        EXPECT_EQ(calls, QStringList{});
    }
    ASSERT_TRUE(waitUntil([&] { return savedBytesOf(root + "/lib/a.dart") == "disk a"; }));
    drainEvents();
    EXPECT_FALSE(session->isPathDirty("lib/a.dart"));
    EXPECT_EQ(writer->saves, (QStringList{"lib/a.dart=disk a, saved", "lib/a.dart=disk a"}));
    EXPECT_EQ(resolve(), "disk a");
    letTheWatchReport();
    clock.advance(1s);
    EXPECT_TRUE(events.filter("ai.diskEdit").isEmpty()) << "the program's own write is no outside change";
}

// A return to the clean text that cannot be written: like a failed save, the
// text stays an unsaved edit with the reason, and the next flush writes it.
TEST_F(OpenFileSaves, AReturnToTheCleanTextThatFailsStaysUnsavedWithItsReason)
{
    type("disk a, saved");
    clock.advance(ControllerIdeSession::diskSaveDebounce);
    ASSERT_TRUE(waitUntil([&] { return !session->isPathDirty("lib/a.dart"); }));
    letTheWatchReport();
    writer->failRestores = QStringLiteral("Permission denied");
    type("disk a");
    ASSERT_TRUE(waitUntil([&] { return session->diskSaveErrorForPath("lib/a.dart").has_value(); }));
    EXPECT_EQ(savedBytesOf(root + "/lib/a.dart"), "disk a, saved");
    EXPECT_TRUE(session->isPathDirty("lib/a.dart"));
    EXPECT_EQ(session->diskSaveErrorForPath("lib/a.dart"), "Permission denied");
    EXPECT_EQ(resolve(), "disk a") << "the editor still shows the undone text";

    writer->failRestores.reset();
    runTask(session->flushPendingDiskSaves());
    EXPECT_EQ(savedBytesOf(root + "/lib/a.dart"), "disk a");
    EXPECT_FALSE(session->isPathDirty("lib/a.dart"));
}

// A file the session has not read (the editor has not shown its text yet):
// typing asks nothing of the disk on the UI thread, and the save's worker
// finds the file and writes it.
TEST_F(OpenFileSaves, TypingInAFileTheSessionHasNotReadAsksNothingOfTheDisk)
{
    writeTreeFile(root + "/lib/b.dart", "disk b");
    session->openFileInEditor("lib/b.dart");
    drainEvents();
    calls.clear();
    ASSERT_EQ(session->knownOnDisk("lib/b.dart"), std::nullopt);
    {
        HeldWorkers held;
        state->onCodeChanged(QStringLiteral("disk b!"), "lib/b.dart");
        EXPECT_TRUE(session->isPathDirty("lib/b.dart"));
        clock.advance(ControllerIdeSession::diskSaveDebounce);
        // The save waits behind the worker's read of what the file is.
        EXPECT_EQ(savedBytesOf(root + "/lib/b.dart"), "disk b");
        EXPECT_EQ(calls, QStringList{});
    }
    ASSERT_TRUE(waitUntil([&] { return !session->isPathDirty("lib/b.dart"); }));
    EXPECT_EQ(writer->saves, QStringList{"lib/b.dart=disk b!"});
    EXPECT_EQ(savedBytesOf(root + "/lib/b.dart"), "disk b!");
    EXPECT_EQ(session->diskSaveErrorForPath("lib/b.dart"), std::nullopt);
    EXPECT_EQ(session->knownOnDisk("lib/b.dart"), true);
}

// The open file deleted on disk, the UI thread asking nothing of the disk
// either way. Before the watch reported it, the session still knows the file
// was there: the save's worker refuses to make it again, and the edit stays
// unsaved with the reason. Once the watch reported it, the session has no
// record of the file, and typing into its tab is an edit of no file: the
// worker finds nothing there and the edit goes, as it always did.
TEST_F(OpenFileSaves, AnEditOfAFileDeletedOnDiskIsNeverWrittenAndStaysUnsavedWithItsReason)
{
    struct Case {
        const char* name;
        bool watchReported;
        bool keptWithReason;
    };
    for (const Case& c : {Case{"before the watch reported", false, true}, Case{"reported by the watch", true, false}}) {
        SCOPED_TRACE(c.name);
        startAgain();
        ASSERT_TRUE(QFile::remove(root + "/lib/a.dart"));
        if (c.watchReported) {
            letTheWatchReport();
            ASSERT_EQ(session->knownOnDisk("lib/a.dart"), std::nullopt);
        }
        calls.clear();
        {
            HeldWorkers held;
            type("my text");
            EXPECT_TRUE(session->isPathDirty("lib/a.dart"));
            clock.advance(ControllerIdeSession::diskSaveDebounce);
            EXPECT_EQ(calls, QStringList{});
        }
        ASSERT_TRUE(waitUntil([&] { return writer->saves.size() == 1; }));
        ASSERT_TRUE(waitUntil([&] {
            return session->diskSaveErrorForPath("lib/a.dart").has_value() || !session->isPathDirty("lib/a.dart");
        }));
        EXPECT_EQ(writer->saves, QStringList{"lib/a.dart=my text"});
        EXPECT_FALSE(QFile::exists(root + "/lib/a.dart")) << "an edit never makes a file";
        EXPECT_EQ(session->isPathDirty("lib/a.dart"), c.keptWithReason);
        EXPECT_EQ(session->hasPendingDiskSaves(), c.keptWithReason) << "a kept edit's save waits for the next flush";
        if (c.keptWithReason) {
            EXPECT_EQ(session->editedContentForPath("lib/a.dart"), QStringLiteral("my text"));
            EXPECT_EQ(session->diskSaveErrorForPath("lib/a.dart"), "The file no longer exists");
        } else {
            EXPECT_EQ(session->diskSaveErrorForPath("lib/a.dart"), std::nullopt);
        }
        EXPECT_EQ(calls, QStringList{});
    }
}

// A tab whose file is not there, typed back to its clean text (the cloud
// copy's): there is no file to bring back, so none is made and no edit stays.
TEST_F(OpenFileSaves, AReturnToTheCleanTextOfAFileThatIsNotThereMakesNoFile)
{
    session->ensureSyncedCleanContent("cloud text", "lib/c.dart");
    session->openFileInEditor("lib/c.dart");
    drainEvents();
    calls.clear();
    {
        HeldWorkers held;
        state->onCodeChanged(QStringLiteral("cloud text"), "lib/c.dart");
        EXPECT_FALSE(session->isPathDirty("lib/c.dart"));
        EXPECT_EQ(calls, QStringList{});
    }
    ASSERT_TRUE(waitUntil([&] { return writer->saves.size() == 1; }));
    drainEvents();
    EXPECT_FALSE(QFile::exists(root + "/lib/c.dart"));
    EXPECT_FALSE(session->isPathDirty("lib/c.dart"));
    EXPECT_EQ(session->diskSaveErrorForPath("lib/c.dart"), std::nullopt);
    EXPECT_FALSE(session->hasPendingDiskSaves());
}
