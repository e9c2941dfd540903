#pragma once
// What the editor session needs of the rest of the application, grouped by the
// neighbour each part stands for. The real implementations read the
// application's controllers and services (ide_session_app_neighbours.h); tests
// use the fakes of tests/support/ide_session_fakes.h. A part the session is not
// given answers nothing and hears nothing.

#include "infra/file_system/file_fingerprint.h"

#include <QString>
#include <QStringList>

#include <optional>

// The open project and its files on disk, with the caches that list them.
class IdeProjectFiles {
public:
    virtual ~IdeProjectFiles() = default;
    // The open project's id; empty when none is open.
    virtual QString openProjectId() = 0;
    // The signed-in account's id; empty when nobody is signed in. What the
    // session keeps of a project on this computer is kept per account.
    virtual QString signedInUserId() = 0;
    // Maps any spelling of a project file's path onto its project path.
    virtual std::optional<QString> resolveProjectRelativePath(const QString& path, const QStringList& knownPaths,
                                                              const QString& projectRoot) = 0;
    virtual QStringList cachedDiskPaths(int diskRevision, const QString& root) = 0;
    virtual void invalidateDiskReadCache(const QString& root) = 0;
    virtual bool projectFileExists(const QString& root, const QString& relativePath) = 0;
    virtual bool externalFileExists(const QString& absolutePath) = 0;
    virtual std::optional<QString> readProjectFile(const QString& root, const QString& relativePath) = 0;
    // The project file as it is on disk now (missing when the path leaves the project).
    virtual FileFingerprint projectFileFingerprint(const QString& root, const QString& relativePath) = 0;
};

// The preview's debug session and its performance figures.
class IdeDebugPreview {
public:
    virtual ~IdeDebugPreview() = default;
    // Starting, running or paused.
    virtual bool isDebugSessionActive() = 0;
    virtual void stopDebugSession() = 0;
    virtual void resetPreviewPerformance() = 0;
};

// Cloud sync, told which local paths differ from the cloud copy.
class IdeCloudSyncNotes {
public:
    virtual ~IdeCloudSyncNotes() = default;
    virtual void noteLocalPathChanged(const QString& path, const QString& projectId, bool assumePendingChanges) = 0;
    virtual void clearLocalPathChanged(const QString& path, const QString& projectId,
                                       bool restoredToCloudBaseline) = 0;
};

// Source control, told of edits so its status catches up.
class IdeSourceControlNotes {
public:
    virtual ~IdeSourceControlNotes() = default;
    // True while source control itself writes the files.
    virtual bool isApplyingGitWrite() = 0;
    virtual void noteLocalEdits() = 0;
    virtual void expectDirtyCatchUp() = 0;
    virtual void scheduleRefresh() = 0;
    virtual void noteRestoredClean(const QString& path) = 0;
};

// The assistant, told of files changed on disk and of saved text.
class IdeAssistantNotes {
public:
    virtual ~IdeAssistantNotes() = default;
    virtual void noteDiskEditDuringActiveTurn(const QString& path) = 0;
    virtual void updateFileContent(const QString& content, const QString& path) = 0;
};
