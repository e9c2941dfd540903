#pragma once
// The accounting controller's neighbours in the running application: the
// document store through CRUDFirestore, the signed-in account of the
// authentication service and the application's clock.

#include "controller/accounting_controller/accounting_neighbours.h"

namespace AppWiring {

AccountingNeighbours accountingNeighbours();

} // namespace AppWiring
