#pragma once
// The application's providers: one line per long-lived controller, named after
// it. The controller's header is needed only where the provider is read:
//
//   inline constexpr ChangeNotifierProvider<class ControllerNavigator> navigatorController{"navigatorController"};
//   inline constexpr ValueProvider<class ControllerAppRelease> appReleaseController{"appReleaseController"};
//
// ("class X" in the template argument declares the controller type here.)
// Read them through appContainer(): appContainer().read(navigatorController).

#include "controller/app_controllers/provider_container.h"

inline constexpr ChangeNotifierProvider<class ControllerConfig> configController{"configController"};
inline constexpr ChangeNotifierProvider<class ControllerNetwork> networkController{"networkController"};
