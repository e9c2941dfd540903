#pragma once
// The integrations controller's neighbours in the running application: the
// identity vault, the project's binding and link, the Firebase command line,
// and the Connect Firebase dialogs that the user interface installs at start.

#include "controller/integration_controller/integration_controller_neighbours.h"

namespace AppWiring {

IntegrationControllerNeighbours integrationNeighbours();

// The user interface's dialogs; until they are installed connecting opens
// nothing.
void setIntegrationConnectDialogs(std::shared_ptr<IntegrationConnectDialogs> dialogs);

} // namespace AppWiring
