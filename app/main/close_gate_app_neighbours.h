#pragma once
// The window close gate's neighbours in the running application: the
// assistant, the dialog kit, the editor's sessions, the preview builds and the
// window of `manager`.

#include "widgets/background_handler/orvane_desktop_window_close_gate.h"

class WindowManager;

OrvaneDesktopWindowCloseGate::Neighbours applicationCloseGateNeighbours(WindowManager* manager);
