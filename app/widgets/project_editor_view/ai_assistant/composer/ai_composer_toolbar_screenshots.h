#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

// "ai-composer-toolbar": the composer bar with its toolbar (Agent mode, guidance, a chosen model).
// "ai-composer-mode-menu": the mode menu open with Auto on.
// "ai-composer-model-menu": the catalog menu of a staff user with a chosen model.
// "ai-composer-member-models": the member picker.
// "ai-model-settings": the model settings panel of a model with thinking and efforts.
// "ai-skill-settings": the guidance panel with a design and a structure skill, one enabled.
ScreenshotViews aiComposerToolbarScreenshotViews();
