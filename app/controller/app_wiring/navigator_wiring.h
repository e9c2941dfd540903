#pragma once
// The navigator's neighbours in the running application: the account
// controller's user, the support desk, the project controller's selection and
// the product analytics.

#include "controller/navigator_controller/navigator_neighbours.h"

namespace AppWiring {

NavigatorNeighbours navigatorNeighbours();

} // namespace AppWiring
