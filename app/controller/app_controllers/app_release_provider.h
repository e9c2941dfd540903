#pragma once
// The release tool's provider, apart from app_controllers.h: only the staff
// screens that open the release dialogs read it.

#include "controller/app_controllers/provider_container.h"

inline constexpr ValueProvider<class ControllerAppRelease> appReleaseController{"appReleaseController"};
