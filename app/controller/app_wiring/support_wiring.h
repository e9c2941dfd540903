#pragma once
// The support and roadmap controllers' neighbours in the running application:
// the document store through CRUDFirestore, the signed-in account's role and
// the application's lifecycle hooks.

#include "controller/support_controller/support_neighbours.h"

namespace AppWiring {

SupportNeighbours supportNeighbours();

} // namespace AppWiring
