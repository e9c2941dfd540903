#pragma once
// The collaboration controller's neighbours in the running application: the
// account controller's user, the project and dashboard controllers, the
// joined project's workspace and source control, and the backend.

#include "controller/project_collaboration_controller/project_collaboration_neighbours.h"

namespace AppWiring {

CollaborationDependencies collaborationDependencies();

} // namespace AppWiring
