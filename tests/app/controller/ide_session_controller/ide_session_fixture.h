#pragma once
// A session wired to the fakes of its neighbours (support/ide_session_fakes.h):
// a project resolver that maps known aliases onto project paths, a set of
// existing project files, recording cloud sync, source control and the
// assistant, and a writer whose writes the test completes or fails.

#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/ide_disk_file_writer.h"
#include "infra/locale/get_storage_helper.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/ide_session_fakes.h"
#include "support/pending_result.h"

#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

// What the session's writer does once it found the file unchanged since the
// edit began: the test's own write.
using FixtureWrite = std::function<QCoro::Task<void>(QString path, TextSnapshot content)>;

// The session's writer with the test's write in place of the disk's: it
// compares the file with what the save began from as the real one does (on
// the calling thread), then runs the write the test handed over last.
class FixtureFileWriter final : public IdeFileWriter {
public:
    FixtureWrite next;

    QCoro::Task<IdeFileWriteResult> write(QString root, QString path, TextSnapshot content,
                                          std::optional<FileFingerprint> seen, IdeSaveMode) override
    {
        const FileFingerprint before = IdeDiskFileWriter::fingerprintNow(root, path);
        if (IdeFileWriteRule::changedUnder(seen, before))
            co_return IdeFileWriteResult{false, before};
        if (!next)
            throw std::runtime_error("The test handed over no write");
        auto writing = next(path, content);
        co_await writing;
        co_return IdeFileWriteResult{true, IdeDiskFileWriter::fingerprintNow(root, path)};
    }
    QCoro::Task<IdeFileWriteResult> restore(QString root, QString path, TextSnapshot content) override
    {
        const IdeDiskFileWriter::JobResult outcome = IdeDiskFileWriter::runRestore({root, path, content});
        if (outcome.failure)
            throw std::runtime_error(outcome.failure->toStdString());
        co_return outcome.result;
    }
    QCoro::Task<FileFingerprint> fingerprint(QString root, QString path) override
    {
        co_return IdeDiskFileWriter::fingerprintNow(root, path);
    }
};

// Hands out writes; each is recorded and, while `hold` is set, waits until
// the test completes or fails it.
struct RecordingSaver {
    struct Write {
        QString content;
        std::shared_ptr<PendingVoid> gate;
        QString path;
    };
    std::vector<Write> writes;
    bool hold = false;

    FixtureWrite operation()
    {
        return [this](QString path, TextSnapshot content) -> QCoro::Task<void> {
            auto gate = std::make_shared<PendingVoid>();
            writes.push_back({content.toString(), gate, path});
            if (!hold)
                gate->complete();
            auto wait = gate->get();
            co_await wait;
        };
    }
    QStringList contents() const
    {
        QStringList list;
        for (const Write& write : writes)
            list.append(write.content);
        return list;
    }
};

class IdeSessionTest : public ::testing::Test {
protected:
    FakeClock clock;
    FakeClockScope clockScope{clock};
    QStringList events; // what the neighbours were told, in order
    std::shared_ptr<ide_session_test::FakeIdeProjectFiles> files =
        std::make_shared<ide_session_test::FakeIdeProjectFiles>(events);
    std::shared_ptr<ide_session_test::FakeIdeDebugPreview> debugPreview =
        std::make_shared<ide_session_test::FakeIdeDebugPreview>(events);
    std::shared_ptr<ide_session_test::FakeIdeCloudSyncNotes> cloudSync =
        std::make_shared<ide_session_test::FakeIdeCloudSyncNotes>(events);
    std::shared_ptr<ide_session_test::FakeIdeSourceControlNotes> sourceControl =
        std::make_shared<ide_session_test::FakeIdeSourceControlNotes>(events);
    std::shared_ptr<ide_session_test::FakeIdeAssistantNotes> assistant =
        std::make_shared<ide_session_test::FakeIdeAssistantNotes>(events);
    // Alias spellings the fake resolver maps onto project paths.
    QHash<QString, QString>& aliases = files->aliases;
    QSet<QString>& projectFiles = files->existing;
    QString& projectId = files->projectId;
    std::shared_ptr<FixtureFileWriter> writer = std::make_shared<FixtureFileWriter>();
    std::unique_ptr<ControllerIdeSession> session;
    int notifications = 0;

    void SetUp() override
    {
        if (!appContainer().read(localKeyValueStore).isReady())
            runTask(appContainer().read(localKeyValueStore).init());
        session = std::make_unique<ControllerIdeSession>(dependencies());
        QObject::connect(session.get(), &ControllerIdeSession::changed, [this] { ++notifications; });
    }

    void TearDown() override { session.reset(); }

    // Every session of a test shares the fakes above.
    ControllerIdeSession::Dependencies dependencies()
    {
        return {files, debugPreview, cloudSync, sourceControl, assistant, writer};
    }

    // Schedules the path's save, which writes with `write` when it runs.
    void scheduleSave(const QString& path, FixtureWrite write, const TextSnapshot& content)
    {
        writer->next = std::move(write);
        session->scheduleDiskSave(path, content);
    }

    QStringList eventsStartingWith(const QString& prefix) const
    {
        QStringList matching;
        for (const QString& e : events)
            if (e.startsWith(prefix))
                matching.append(e);
        return matching;
    }
};
