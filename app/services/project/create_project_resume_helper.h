#pragma once
// Whether an existing project's setup was left unfinished and must resume in
// the create screen. A folder is provisioned again only when it is missing or
// empty: a folder that holds files but is no supported project is never
// touched, and the user is told instead.

#include "model/project/create_project_resume_args.h"

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

struct CreateProjectResumeDecision {
    std::optional<CreateProjectResumeArgs> resume;
    // Shown instead of opening; the project is not opened.
    std::optional<QString> message;
};

class GetStorageHelper;

class CreateProjectResumeHelper {
public:
    struct Neighbours {
        std::function<QCoro::Task<std::optional<QString>>(QString uid, ProjectModel project)> resolveMemberProjectRoot;
        std::function<QCoro::Task<bool>(QString projectId, QString projectRoot)> isFirebaseConnected;
        std::function<QCoro::Task<bool>(QString projectId)> hasRemoteState;
    };
    // The member's folder is looked up in `storage`, the program's local store.
    static Neighbours applicationNeighbours(GetStorageHelper& storage);
    static void setNeighbours(std::optional<Neighbours> neighbours);

    static QString foreignFolderMessage(const QString& folder);

    // The neighbours set, else the application's over `storage`.
    static QCoro::Task<CreateProjectResumeDecision> resolve(GetStorageHelper& storage, QString uid, ProjectModel project);

    CreateProjectResumeHelper() = delete;
};
