#pragma once
// The user administration's neighbours in the running application: the
// account controller, the document store through CRUDFirestore, the staff
// endpoints through Services and the network time source.

#include "controller/user_admin_controller/user_admin_neighbours.h"

namespace AppWiring {

UserAdminNeighbours userAdminNeighbours();

} // namespace AppWiring
