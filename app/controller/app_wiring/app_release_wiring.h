#pragma once
// The release tool's neighbours in the running application: the signed-in
// account, the release build, the file store and document store of the
// installer library, the publish endpoint and the remote configuration.

#include "controller/app_release_controller/controller_app_release.h"

#include <memory>

namespace AppWiring {
std::shared_ptr<AppReleaseNeighbours> appReleaseNeighbours();
}
