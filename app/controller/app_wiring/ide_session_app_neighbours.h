/*
 * Declares the adapters through which the editor session reaches the rest of the program, one for
 * each area it deals with. They have no fields, so nothing has to be kept in step between them and
 * they can be made in any order. The session receives them bundled from
 * ideSessionAppDependencies().
 */
#pragma once
// The editor session's neighbours as the application has them: each reads the
// application's controllers and services when it is asked, so it may be made
// before they exist.

#include "controller/ide_session_controller/controller_ide_session.h"

// Paths come in two kinds: relative ones, which are passed together with the project root because
// no root is remembered here, and absolute ones for files outside the project.
class AppIdeProjectFiles final : public IdeProjectFiles {
public:
    QString openProjectId() override;
    QString signedInUserId() override;
    std::optional<QString> resolveProjectRelativePath(const QString& path, const QStringList& knownPaths,
                                                      const QString& projectRoot) override;
    QStringList cachedDiskPaths(int diskRevision, const QString& root) override;
    void invalidateDiskReadCache(const QString& root) override;
    bool projectFileExists(const QString& root, const QString& relativePath) override;
    bool externalFileExists(const QString& absolutePath) override;
    std::optional<QString> readProjectFile(const QString& root, const QString& relativePath) override;
    // A path that cannot be joined to the root gives a default-made fingerprint.
    FileFingerprint projectFileFingerprint(const QString& root, const QString& relativePath) override;
};

class AppIdeDebugPreview final : public IdeDebugPreview {
public:
    bool isDebugSessionActive() override;
    // Starts the stop and returns without waiting for it to finish.
    void stopDebugSession() override;
    void resetPreviewPerformance() override;
};

class AppIdeCloudSyncNotes final : public IdeCloudSyncNotes {
public:
    void noteLocalPathChanged(const QString& path, const QString& projectId, bool assumePendingChanges) override;
    void clearLocalPathChanged(const QString& path, const QString& projectId, bool restoredToCloudBaseline) override;
};

class AppIdeSourceControlNotes final : public IdeSourceControlNotes {
public:
    bool isApplyingGitWrite() override;
    void noteLocalEdits() override;
    void expectDirtyCatchUp() override;
    void scheduleRefresh() override;
    void noteRestoredClean(const QString& path) override;
};

class AppIdeAssistantNotes final : public IdeAssistantNotes {
public:
    void noteDiskEditDuringActiveTurn(const QString& path) override;
    // Content first, path second: mind the order, as both are strings.
    void updateFileContent(const QString& content, const QString& path) override;
};

// All of the above, for the application's session.
ControllerIdeSession::Dependencies ideSessionAppDependencies();
