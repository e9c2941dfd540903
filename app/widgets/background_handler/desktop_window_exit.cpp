#include "widgets/background_handler/desktop_window_exit.h"

#include "widgets/common/ui_utils/window/window_manager.h"

#include <QCoreApplication>

DesktopWindowExit::DesktopWindowExit(WindowManager* manager)
    : m_manager(manager), m_alive(manager ? manager->lifetime() : std::weak_ptr<const void>())
{
}

void DesktopWindowExit::liftClosePrevention()
{
    if (!m_alive.expired())
        m_manager->setPreventClose(false);
}

// quit() asks every window to close and then ends the event loop; the host's
// main returns the loop's exit code, so the process ends once the host has
// stopped its child processes.
void DesktopWindowExit::exitApplication()
{
    QCoreApplication::quit();
}

void DesktopWindowExit::destroyWindow()
{
    if (!m_alive.expired())
        m_manager->destroy();
}

void DesktopWindowExit::endProcess(int exitCode)
{
    QCoreApplication::exit(exitCode);
}
