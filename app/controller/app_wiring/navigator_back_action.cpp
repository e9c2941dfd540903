/*
 * Copies the shared slot into the closure, so a screen bound after callback() was taken is still
 * the one popped.
 */
#include "controller/app_wiring/navigator_back_action.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/navigator_controller/controller_navigator.h"

std::function<void()> NavigatorBackAction::callback() const
{
    return [screen = m_screen] { appContainer().read(navigatorController).popView(screen->data()); };
}
