#pragma once
// Fakes of the cloud-sync bookkeeping's neighbours: an editor session with
// dirty paths, clean contents and a folder; an account with a signed-in id;
// composer workspaces that record what they prepare and can hold a
// preparation open until the test releases it.

#include "controller/project_sync_controller/project_sync_neighbours.h"
#include "infra/async/shared_future.h"

#include <QHash>
#include <QSet>

class FakeProjectSyncEditorSession final : public ProjectSyncEditorSession {
public:
    QHash<QString, QString> editorPaths; // path -> the editor's form of it
    QSet<QString> dirty;
    QHash<QString, QString> clean;
    QString folder;
    int flushes = 0;

    std::optional<QString> resolveEditorRelativePath(const QString& path) const override
    {
        return editorPaths.contains(path) ? std::optional(editorPaths.value(path)) : std::nullopt;
    }
    bool isPathDirty(const QString& path) const override { return dirty.contains(path); }
    std::optional<QString> syncedCleanContentForPath(const QString& path) const override
    {
        return clean.contains(path) ? std::optional(clean.value(path)) : std::nullopt;
    }
    QString projectFolder() const override { return folder; }
    bool hasVisibleUnsavedEdits() const override { return !dirty.isEmpty(); }
    void flushPendingDiskRevisionNotify() override { ++flushes; }
};

class FakeProjectSyncAccount final : public ProjectSyncAccount {
public:
    std::optional<QString> uid = QStringLiteral("u1");
    QList<ProjectModel> known;

    std::optional<QString> signedInUserId() const override { return uid; }
    std::optional<ProjectModel> findProject(const QString& projectId) const override
    {
        for (const ProjectModel& project : known)
            if (project.uid == projectId)
                return project;
        return std::nullopt;
    }
};

class FakeProjectSyncComposerWorkspaces final : public ProjectSyncComposerWorkspaces {
public:
    QStringList pinned;
    QList<ProjectModel> projects; // answered by id, in the asked order
    QList<QStringList> fetchedIds;
    QStringList prepared; // project ids, in order
    std::optional<SharedFuture<bool>> hold;

    QStringList pinnedProjectIds() const override { return pinned; }
    QCoro::Task<QList<ProjectModel>> fetchProjectsByIds(QString uid, QStringList ids) override
    {
        (void)uid;
        fetchedIds << ids;
        QList<ProjectModel> found;
        for (const QString& id : ids)
            for (const ProjectModel& project : projects)
                if (project.uid == id)
                    found << project;
        co_return found;
    }
    QCoro::Task<void> ensureLocalWorkspace(QString uid, ProjectModel project) override
    {
        (void)uid;
        prepared << project.uid;
        if (hold) {
            auto waiting = hold->wait();
            co_await waiting;
        }
    }
};
