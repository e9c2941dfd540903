#pragma once
// Screenshot views of the code editor's render box.

#include "widgets/common/ui_utils/screenshot_views.h"

#include <QString>

#include <functional>

class Scrivel;
class ScrivelController;
struct ScrivelParameters;

ScreenshotViews editorScreenshotViews();

// The editor control as the host builds it (the product theme, Dart, the IDE
// key map) on `text`; `adjust` may change the parameters first. The control
// owns its controller and scroll controllers.
Scrivel* productEditorControl(const QString& text,
                              const std::function<void(ScrivelController&, ScrivelParameters&)>& adjust = {});
