#pragma once
// The update controller's neighbours in the running application: the
// installed version, the remote configuration's requirement, installer link
// and digest, the assistant's pending work, the connectivity controller, the
// local store and the physical update with the given options. On the embedded
// backend plain http to the loopback address is allowed too: its installers are
// served there.

#include "controller/app_update_controller/app_update_neighbours.h"

#include <memory>

namespace AppWiring {
std::shared_ptr<AppUpdateNeighbours> appUpdateNeighbours(AppAutoUpdateHelper::Options options = {});
}
