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

class CreateProjectResumeHelper {
public:
    struct Neighbours {
        std::function<QCoro::Task<std::optional<QString>>(QString uid, ProjectModel project)> resolveMemberProjectRoot;
        std::function<QCoro::Task<bool>(QString projectId, QString projectRoot)> isFirebaseConnected;
        std::function<QCoro::Task<bool>(QString projectId)> hasRemoteState;
    };
    static Neighbours applicationNeighbours();
    static void setNeighbours(std::optional<Neighbours> neighbours);

    static QString foreignFolderMessage(const QString& folder);

    static QCoro::Task<CreateProjectResumeDecision> resolve(QString uid, ProjectModel project);

    CreateProjectResumeHelper() = delete;
};
