#pragma once
// What the editor session needs of the rest of the application, grouped by the
// neighbour each part stands for. The real implementations read the
// application's controllers and services (ide_session_app_neighbours.h); tests
// use the fakes of tests/support/ide_session_fakes.h. A part the session is not
// given answers nothing and hears nothing.

#include "infra/file_system/file_fingerprint.h"
#include "kernels/text_store/text_snapshot.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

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

// How a save may write its file: the editor's text goes only into a file that
// is there; a change review's text brings back a file that went meanwhile.
enum class IdeSaveMode { existingFile, createMissing };

// What a save found on disk and left there.
struct IdeFileWriteResult {
    // False when the file was no longer what the save began from, or was not
    // there: nothing was written.
    bool written = false;
    // The file after the write (or as the save found it when it wrote nothing).
    FileFingerprint fingerprint;
    // The file was not there (deleted meanwhile, or never made): the editor's
    // text makes no file.
    bool missing = false;
};

// Writes the open files' text and reads what they are on disk, every file
// system call off the UI thread. `root` is the project folder, empty when the
// session has none.
class IdeFileWriter {
public:
    virtual ~IdeFileWriter() = default;
    // Writes `content` to the project file unless the file changed since
    // `seen` (IdeFileWriteRule::changedUnder); completes with the file's
    // fingerprint afterwards. Throws std::exception with the system's reason
    // (as "No space left on device") when the write failed.
    virtual QCoro::Task<IdeFileWriteResult> write(QString root, QString path, TextSnapshot content,
                                                  std::optional<FileFingerprint> seen, IdeSaveMode mode) = 0;
    // Brings the project file back to `content` (its clean text) unless it
    // holds that text already: `written` is false when it did. Throws as
    // write() does.
    virtual QCoro::Task<IdeFileWriteResult> restore(QString root, QString path, TextSnapshot content) = 0;
    // The project file's fingerprint now.
    virtual QCoro::Task<FileFingerprint> fingerprint(QString root, QString path) = 0;
};

namespace IdeFileWriteRule {
// A file changed under an edit: it is no longer what the edit began from (or
// the last save left). A file gone meanwhile is the write's own refusal to
// make, and an edit that began from nothing known overwrites.
inline bool changedUnder(const std::optional<FileFingerprint>& seen, const FileFingerprint& now)
{
    return seen && now.exists && *seen != now;
}
// Why an edit of a file that is not there was not written.
inline QString missingFileReason()
{
    return QStringLiteral("The file no longer exists");
}
} // namespace IdeFileWriteRule
