/*
 * Turns a route name into a sentence: "/SalesView" gives "Sales is not available yet.", while
 * "/ProjectEditorView", absent from the label table, gives "This screen is not available yet."
 */
#include "infra/navigation/route_unavailable_notice_least.h"

#include "infra/navigation/orvane_back_destination_helper.h"

namespace RouteUnavailableNoticeLeast {

QString text(const QString& routeName)
{
    return OrvaneBackDestinationHelper::ownLabelForRoute(routeName).value_or(QStringLiteral("This screen"))
           + QStringLiteral(" is not available yet.");
}

} // namespace RouteUnavailableNoticeLeast
