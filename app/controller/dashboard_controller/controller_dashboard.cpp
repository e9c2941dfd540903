#include "controller/dashboard_controller/controller_dashboard.h"

void ControllerDashboard::loadProjects() {}
