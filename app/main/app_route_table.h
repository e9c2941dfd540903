#pragma once
// The named routes of the application and the factory for names outside the
// table. A builder creates its screen anew each time; route arguments reach
// the builder. Screens join the table with their own features.

#include "widgets/common/ui_utils/navigation/orvane_navigator.h"

#include <QMap>

namespace AppRouteTable {

QMap<QString, OrvaneNavigator::PageBuilder> routes();

// "/ProjectEditorView": the project editor, without transition either way;
// none for every other name.
std::optional<OrvaneNavigator::PageRoute> onGenerateRoute(const QString& name, const QVariant& arguments);

} // namespace AppRouteTable
