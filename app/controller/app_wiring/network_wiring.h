#pragma once
// The network controller's neighbours in the running application: the
// self-update's phase, the backend client's probe and the remote configuration.

#include "controller/network_controller/controller_network.h"

namespace AppWiring {

std::shared_ptr<NetworkNeighbours> networkNeighbours();

} // namespace AppWiring
