#pragma once
// The folder a member of a project uses on this computer. It is remembered
// per member and project in the local store ("project_member_disk_" + project
// id + "_" + uid). The folder named in the shared project document
// ("localDiskPath") was written by whichever machine linked the project last;
// it is trusted only when it lies inside this machine's managed or export
// root and holds this project.

#include "model/project/project_model.h"
#include "services/project/project_task_progress.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <memory>
#include <optional>

class GetStorageHelper;

class ProjectCollaboratorWorkspaceHelper {
public:
    static constexpr const char* storagePrefix = "project_member_disk_";

    static QString storageKey(const QString& memberUid, const QString& projectId);
    static std::optional<QString> loadMemberDiskPath(GetStorageHelper& storage, const QString& memberUid, const QString& projectId);
    static void saveMemberDiskPath(GetStorageHelper& storage, const QString& folder, const QString& memberUid, const QString& projectId);
    static std::optional<QString> projectIdFromStorageKey(const QString& key, const QString& memberUid);

    static QCoro::Task<std::optional<QString>> resolveMemberProjectRoot(GetStorageHelper& storage, QString memberUid, ProjectModel project);
    // A new empty folder is made under `progress`'s panel when one is given.
    static QCoro::Task<std::optional<QString>> ensureLocalWorkspace(GetStorageHelper& storage,
        QString memberUid, ProjectModel project, bool requireMembership = true,
        std::shared_ptr<ProjectTaskProgress> progress = nullptr);
    // Whether a folder named by the shared document may be used here.
    static QCoro::Task<bool> isTrustedDocumentFolder(QString folder, ProjectModel project);
};
