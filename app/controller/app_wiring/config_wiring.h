#pragma once
// The remote configuration's neighbours in the running application: the
// registered remote configuration service, the application's lifecycle and
// frames, and the navigator controller.

#include "controller/config_controller/controller_config.h"

namespace AppWiring {

ControllerConfig::Neighbours configNeighbours();

} // namespace AppWiring
