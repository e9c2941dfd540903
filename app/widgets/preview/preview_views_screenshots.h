#pragma once

#include "widgets/common/ui_utils/screenshot_views.h"

#include <functional>

// "preview-build-performance": the build performance view of a session that
// has compiled a few times and is running; "preview-sparkline-cards": chart
// cards of both looks (one hovered, one flat, one empty); "preview-media":
// the media preview of an image, a sound, a binary file and a missing file,
// the sound through the sound previews `sounds` answers when the page is made.
class AudioHelper;

ScreenshotViews previewViewsScreenshotViews(std::function<AudioHelper&()> sounds);
