#pragma once
// What a control that leads to a screen this build does not have yet says,
// until each of those screens is built: the screen's label followed by
// " is not available yet." ("This screen" for a route without a label of its own).

#include <QString>

namespace RouteUnavailableNoticeLeast {

QString text(const QString& routeName);

} // namespace RouteUnavailableNoticeLeast
