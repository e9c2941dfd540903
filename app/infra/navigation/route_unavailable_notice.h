#pragma once
// What the window says when a move names a route the route table does not
// have (the move is refused and the screen stays): the screen's label followed
// by " is not available yet." ("This screen" for a route without a label of
// its own).

#include <QString>

namespace RouteUnavailableNotice {

QString text(const QString& routeName);

} // namespace RouteUnavailableNotice
