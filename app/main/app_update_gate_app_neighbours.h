#pragma once
// The update gate's neighbours in the running application.

#include "widgets/app_update/app_update_gate.h"

#include <memory>

std::shared_ptr<AppUpdateGateNeighbours> appUpdateGateAppNeighbours();
