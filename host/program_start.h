#pragma once
// What the program does before its application object exists, the same for
// the program (main.cpp) and its start probe (start_probe.cpp), so that the
// probe starts as the program starts: its names, its log file, its attributes.

namespace host {

// Ignores SIGPIPE, names the application and its organisation, sends the
// developer output to the log file and begins opening the embedded backend's
// stores (beginLocalBackend). Sets no attribute that costs the start: the web
// view's shared drawing context is made with the first web view
// (widgets/common/web_view/embedded_web_view.h).
void beforeApplication();

} // namespace host
