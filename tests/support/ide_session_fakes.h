#pragma once
// Fakes of the editor session's neighbours (ide_session_neighbours.h). Each
// records what it was told into a list of events that the test reads, in the
// words "invalidate", "stopDebug", "resetPerformance", "sync.changed PATH
// assume|-", "sync.cleared PATH baseline|-", "git.localEdits",
// "git.expectDirtyCatchUp", "git.refresh", "git.restoredClean PATH",
// "ai.diskEdit PATH" and "ai.update PATH"; fields set what it answers.

#include "controller/ide_session_controller/ide_disk_file_writer.h"
#include "controller/ide_session_controller/ide_session_neighbours.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <stdexcept>

namespace ide_session_test {

// Resolves a known alias onto its project path and any other path onto itself,
// knows which project files exist, and reads files from the real disk.
class FakeIdeProjectFiles final : public IdeProjectFiles {
public:
    explicit FakeIdeProjectFiles(QStringList& events) : m_events(events) {}

    QString projectId = QStringLiteral("p1");
    QString userId = QStringLiteral("u1");
    QHash<QString, QString> aliases;
    QSet<QString> existing; // project-relative paths

    QString openProjectId() override { return projectId; }
    QString signedInUserId() override { return userId; }
    std::optional<QString> resolveProjectRelativePath(const QString& path, const QStringList&,
                                                      const QString&) override
    {
        return aliases.value(path, path);
    }
    QStringList cachedDiskPaths(int, const QString&) override { return {}; }
    void invalidateDiskReadCache(const QString&) override { m_events.append(QStringLiteral("invalidate")); }
    bool projectFileExists(const QString&, const QString& relativePath) override
    {
        return existing.contains(relativePath);
    }
    bool externalFileExists(const QString& absolutePath) override { return QFileInfo(absolutePath).isFile(); }
    std::optional<QString> readProjectFile(const QString& root, const QString& relativePath) override
    {
        QFile file(root + QLatin1Char('/') + relativePath);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(file.readAll());
    }
    FileFingerprint projectFileFingerprint(const QString& root, const QString& relativePath) override
    {
        return FileFingerprint::of(root + QLatin1Char('/') + relativePath);
    }

private:
    QStringList& m_events;
};

// The session's real writer, its job run on the calling thread (so a test's
// clock moves the save to its end at once): every write it tried, written or
// refused by the disk, is recorded as "path=text" in `writes`; the save a
// change on disk stopped, and a return to the clean text the file held
// already, are not.
class InlineIdeFileWriter final : public IdeFileWriter {
public:
    explicit InlineIdeFileWriter(QStringList& writes) : m_writes(writes) {}

    QCoro::Task<IdeFileWriteResult> write(QString root, QString path, TextSnapshot content,
                                          std::optional<FileFingerprint> seen, IdeSaveMode mode) override
    {
        const IdeDiskFileWriter::JobResult outcome = IdeDiskFileWriter::runJob({root, path, content, seen, mode});
        if (outcome.result.written || outcome.failure)
            m_writes.append(path + QLatin1Char('=') + content.toString());
        if (outcome.failure)
            throw std::runtime_error(outcome.failure->toStdString());
        co_return outcome.result;
    }
    QCoro::Task<IdeFileWriteResult> restore(QString root, QString path, TextSnapshot content) override
    {
        const IdeDiskFileWriter::JobResult outcome = IdeDiskFileWriter::runRestore({root, path, content});
        if (outcome.result.written || outcome.failure)
            m_writes.append(path + QLatin1Char('=') + content.toString());
        if (outcome.failure)
            throw std::runtime_error(outcome.failure->toStdString());
        co_return outcome.result;
    }
    QCoro::Task<FileFingerprint> fingerprint(QString root, QString path) override
    {
        co_return IdeDiskFileWriter::fingerprintNow(root, path);
    }

private:
    QStringList& m_writes;
};

class FakeIdeDebugPreview final : public IdeDebugPreview {
public:
    explicit FakeIdeDebugPreview(QStringList& events) : m_events(events) {}

    bool active = false;

    bool isDebugSessionActive() override { return active; }
    void stopDebugSession() override { m_events.append(QStringLiteral("stopDebug")); }
    void resetPreviewPerformance() override { m_events.append(QStringLiteral("resetPerformance")); }

private:
    QStringList& m_events;
};

class FakeIdeCloudSyncNotes final : public IdeCloudSyncNotes {
public:
    explicit FakeIdeCloudSyncNotes(QStringList& events) : m_events(events) {}

    void noteLocalPathChanged(const QString& path, const QString&, bool assumePendingChanges) override
    {
        m_events.append(QStringLiteral("sync.changed %1 %2").arg(path, assumePendingChanges ? "assume" : "-"));
    }
    void clearLocalPathChanged(const QString& path, const QString&, bool restoredToCloudBaseline) override
    {
        m_events.append(QStringLiteral("sync.cleared %1 %2").arg(path, restoredToCloudBaseline ? "baseline" : "-"));
    }

private:
    QStringList& m_events;
};

class FakeIdeSourceControlNotes final : public IdeSourceControlNotes {
public:
    explicit FakeIdeSourceControlNotes(QStringList& events) : m_events(events) {}

    bool applyingGitWrite = false;

    bool isApplyingGitWrite() override { return applyingGitWrite; }
    void noteLocalEdits() override { m_events.append(QStringLiteral("git.localEdits")); }
    void expectDirtyCatchUp() override { m_events.append(QStringLiteral("git.expectDirtyCatchUp")); }
    void scheduleRefresh() override { m_events.append(QStringLiteral("git.refresh")); }
    void noteRestoredClean(const QString& path) override { m_events.append("git.restoredClean " + path); }

private:
    QStringList& m_events;
};

class FakeIdeAssistantNotes final : public IdeAssistantNotes {
public:
    explicit FakeIdeAssistantNotes(QStringList& events) : m_events(events) {}

    void noteDiskEditDuringActiveTurn(const QString& path) override { m_events.append("ai.diskEdit " + path); }
    void updateFileContent(const QString&, const QString& path) override { m_events.append("ai.update " + path); }

private:
    QStringList& m_events;
};

} // namespace ide_session_test
