#pragma once
// Names the screen a back button returns to: the route below the top of the
// navigator's mirrored stack, with the selected project's name for the editor.

#include <QString>
#include <QStringList>

#include <optional>

namespace OrvaneBackDestinationHelper {

// The label of the destination `routeName`; "Projects" for a route without a
// label of its own and for none. The editor reads as the project's name
// (trimmed), or "Editor" when there is no name or it is blank.
QString labelForRoute(const std::optional<QString>& projectName, const std::optional<QString>& routeName);

// "Back to " + label.
QString tooltipFor(const QString& label);

// The label `routeName` has of its own; none for a route without one.
std::optional<QString> ownLabelForRoute(const QString& routeName);

// The route below the top of `routeStack` (bottom first); none when the stack
// holds fewer than two routes.
std::optional<QString> routeBelowTop(const QStringList& routeStack);

} // namespace OrvaneBackDestinationHelper
