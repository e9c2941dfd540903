#pragma once
// The current-project controller's neighbours in the running application: the
// account controller's user, the document store, the dashboard, the IDE
// session and the project folders' helpers. The assistant's project switch is
// not wired yet, so it has nothing to prepare.

#include "controller/project_controller/current_project_neighbours.h"

namespace AppWiring {

CurrentProjectNeighbours currentProjectNeighbours();

} // namespace AppWiring
