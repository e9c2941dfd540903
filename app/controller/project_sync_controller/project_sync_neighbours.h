#pragma once
// What the cloud-sync bookkeeping needs of other features, as three small
// interfaces: the open editor session, the signed-in account with the
// projects it can see, and the composer's pinned projects with their local
// workspaces. The application's implementations read the provider container
// (app_wiring/project_sync_app_neighbours.h); tests pass fakes.

#include "model/project/project_model.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class ProjectSyncEditorSession {
public:
    virtual ~ProjectSyncEditorSession() = default;
    // The editor's project-relative form of a path; none when it cannot tell.
    virtual std::optional<QString> resolveEditorRelativePath(const QString& path) const = 0;
    virtual bool isPathDirty(const QString& path) const = 0;
    virtual std::optional<QString> syncedCleanContentForPath(const QString& path) const = 0;
    // The folder of the project open in the editor; empty when none is.
    virtual QString projectFolder() const = 0;
    virtual bool hasVisibleUnsavedEdits() const = 0;
    virtual void flushPendingDiskRevisionNotify() = 0;
};

class ProjectSyncAccount {
public:
    virtual ~ProjectSyncAccount() = default;
    virtual std::optional<QString> signedInUserId() const = 0;
    // The project open in the editor when its id matches, else the first
    // project with that id in the dashboard's visible list.
    virtual std::optional<ProjectModel> findProject(const QString& projectId) const = 0;
};

class ProjectSyncComposerWorkspaces {
public:
    virtual ~ProjectSyncComposerWorkspaces() = default;
    virtual QStringList pinnedProjectIds() const = 0;
    virtual QCoro::Task<QList<ProjectModel>> fetchProjectsByIds(QString uid, QStringList ids) = 0;
    // Finds or prepares the member's local folder of the project, without progress.
    virtual QCoro::Task<void> ensureLocalWorkspace(QString uid, ProjectModel project) = 0;
};

struct ProjectSyncNeighbours {
    std::shared_ptr<ProjectSyncEditorSession> editor;
    std::shared_ptr<ProjectSyncAccount> account;
    std::shared_ptr<ProjectSyncComposerWorkspaces> composer;
};
