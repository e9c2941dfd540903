/*
 * Builds the notice from the route's own label, because labelForRoute() would name an unlabelled
 * screen "Projects".
 */
#include "infra/navigation/route_unavailable_notice.h"

#include "infra/navigation/orvane_back_destination_helper.h"

namespace RouteUnavailableNotice {

QString text(const QString& routeName)
{
    return OrvaneBackDestinationHelper::ownLabelForRoute(routeName).value_or(QStringLiteral("This screen"))
           + QStringLiteral(" is not available yet.");
}

} // namespace RouteUnavailableNotice
