#pragma once
// Deleting projects in the running application: the document and file stores,
// the callable endpoint and the controllers of the open project.

#include "controller/dashboard_controller/project_deletion_neighbours.h"

#include <memory>

class ProjectOrphanCleanupNeighbours;

ProjectDeletionNeighbours applicationProjectDeletionNeighbours();
// The orphan clean-up's, over the same cloud and traces.
std::shared_ptr<ProjectOrphanCleanupNeighbours> applicationOrphanCleanupNeighbours();
