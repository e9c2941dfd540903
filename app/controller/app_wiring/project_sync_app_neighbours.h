#pragma once
// The cloud-sync bookkeeping's neighbours in the running application: the IDE
// session, the account with the dashboard's projects, and the composer's
// pinned projects, read from the provider container at each call.

#include "controller/project_sync_controller/project_sync_neighbours.h"

ProjectSyncNeighbours projectSyncAppNeighbours();
