#pragma once
// A session wired to fakes: a project resolver that maps known aliases onto
// project paths, a set of existing project files, recording hooks for cloud
// sync, source control and the assistant, and a saver whose writes the test
// completes or fails.

#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/locale/get_storage_helper.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/pending_result.h"

#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

// Hands out save operations; each write is recorded and, while `hold` is set,
// waits until the test completes or fails it.
struct RecordingSaver {
    struct Write {
        QString content;
        std::shared_ptr<PendingVoid> gate;
    };
    std::vector<Write> writes;
    bool hold = false;

    ControllerIdeSession::DiskSaveOperation operation()
    {
        return [this](QString content) -> QCoro::Task<void> {
            auto gate = std::make_shared<PendingVoid>();
            writes.push_back({content, gate});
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
    // Alias spellings the fake resolver maps onto project paths.
    QHash<QString, QString> aliases;
    QSet<QString> projectFiles;
    QString projectId = QStringLiteral("p1");
    QStringList events; // what the neighbours were told, in order
    std::unique_ptr<ControllerIdeSession> session;
    int notifications = 0;

    void SetUp() override
    {
        if (!GetStorageHelper::instance().isReady())
            runTask(GetStorageHelper::instance().init());
        session = std::make_unique<ControllerIdeSession>(dependencies());
        QObject::connect(session.get(), &ControllerIdeSession::changed, [this] { ++notifications; });
    }

    void TearDown() override { session.reset(); }

    virtual ControllerIdeSession::Dependencies dependencies()
    {
        ControllerIdeSession::Dependencies d;
        d.openProjectId = [this] { return projectId; };
        d.resolveProjectRelativePath = [this](const QString& path, const QStringList&, const QString&) {
            return std::optional<QString>(aliases.value(path, path));
        };
        d.cachedDiskPaths = [](int, const QString&) { return QStringList(); };
        d.invalidateDiskReadCache = [this](const QString&) { events.append("invalidate"); };
        d.projectFileExists = [this](const QString&, const QString& path) { return projectFiles.contains(path); };
        d.externalFileExists = [](const QString& path) { return QFileInfo(path).isFile(); };
        d.isDebugSessionActive = [] { return false; };
        d.stopDebugSession = [this] { events.append("stopDebug"); };
        d.resetPreviewPerformance = [this] { events.append("resetPerformance"); };
        d.noteLocalPathChanged = [this](const QString& path, const QString&, bool assume) {
            events.append(QStringLiteral("sync.changed %1 %2").arg(path, assume ? "assume" : "-"));
        };
        d.clearLocalPathChanged = [this](const QString& path, const QString&, bool baseline) {
            events.append(QStringLiteral("sync.cleared %1 %2").arg(path, baseline ? "baseline" : "-"));
        };
        d.isApplyingGitWrite = [] { return false; };
        d.gitNoteLocalEdits = [this] { events.append("git.localEdits"); };
        d.gitExpectDirtyCatchUp = [] {};
        d.gitScheduleRefresh = [] {};
        d.gitNoteRestoredClean = [this](const QString& path) { events.append("git.restoredClean " + path); };
        d.noteDiskEditDuringActiveTurn = [this](const QString& path) { events.append("ai.diskEdit " + path); };
        d.updateAssistantFileContent = [this](const QString&, const QString& path) {
            events.append("ai.update " + path);
        };
        d.readProjectFile = [](const QString& root, const QString& path) -> std::optional<QString> {
            QFile file(root + "/" + path);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            return QString::fromUtf8(file.readAll());
        };
        return d;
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
