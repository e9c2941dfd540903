#pragma once
// The program's neighbours of the preview toolbar and target chip: the run of
// the provider container, the open project and the assistant.

#include "widgets/preview/preview_run_toolbar_widget.h"
#include "widgets/preview/preview_target_platform_dropdown.h"

#include <memory>

class ControllerIdeSession;

std::shared_ptr<PreviewTargetDevices> appPreviewTargetDevices();
std::shared_ptr<PreviewRunToolbarContext> appPreviewRunToolbarContext(ControllerIdeSession& session);
