#pragma once
// The dashboard's neighbours in the running application: the account
// controller's user, the member's project documents, and the open project,
// the IDE session, the assistant, the folder migration and the cloud sync
// that follow the list.

#include "controller/dashboard_controller/controller_dashboard.h"

namespace AppWiring {

ControllerDashboard::Dependencies dashboardDependencies();

} // namespace AppWiring
