#pragma once
// What deleting projects from the dashboard reaches: the cloud, the traces
// other features keep, the editor (to let go of an open project), the linked
// Firebase projects, and the query of every project a user owns. The
// application's are in controller/app_wiring/project_deletion_app_neighbours.h.

#include "model/project/project_model.h"

#include <QCoro/QCoroTask>

#include <QList>

#include <memory>
#include <optional>

class LinkedFirebaseProjects;
class OpenProjectTeardown;
class ProjectDeletionCloud;
class ProjectDeletionLocalTraces;
class ProjectOrphanCleanupNeighbours;

class OwnedProjects {
public:
    virtual ~OwnedProjects() = default;
    // Every project whose ownerUid is `uid`; none when the query failed.
    virtual QCoro::Task<std::optional<QList<ProjectModel>>> fetchOwnedProjects(QString uid) = 0;
};

struct ProjectDeletionNeighbours {
    std::shared_ptr<ProjectDeletionCloud> cloud;
    std::shared_ptr<ProjectDeletionLocalTraces> localTraces;
    std::shared_ptr<OpenProjectTeardown> openProject;
    std::shared_ptr<LinkedFirebaseProjects> firebase;
    std::shared_ptr<OwnedProjects> ownedProjects;
};
