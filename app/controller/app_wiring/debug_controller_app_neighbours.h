#pragma once
// The program's neighbours of the debug controller.

#include "controller/debug_controller/debug_controller_dependencies.h"
#include "services/project/preview_lifecycle_helper.h"

DebugControllerDependencies appDebugControllerDependencies();
// The run and the performance session of the provider container, for the
// stop of all previews.
std::shared_ptr<PreviewRunOwners> appPreviewRunOwners();
