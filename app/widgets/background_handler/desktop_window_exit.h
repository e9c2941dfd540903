#pragma once
// The end of the running application's quit: the window manager's window and
// Qt's event loop.

#include "widgets/background_handler/orvane_desktop_window_close_gate.h"

#include <memory>

class WindowManager;

class DesktopWindowExit final : public CloseGateExit {
public:
    // `manager` may be null or go away first: its steps then do nothing.
    explicit DesktopWindowExit(WindowManager* manager);

    void liftClosePrevention() override;
    void exitApplication() override;
    void destroyWindow() override;
    void endProcess(int exitCode) override;

private:
    WindowManager* m_manager;
    std::weak_ptr<const void> m_alive;
};
