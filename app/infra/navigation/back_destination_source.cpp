/*
 * Derives label and tooltip afresh on each call from the two virtual getters, so no cached text
 * can lag behind the stack.
 */
#include "infra/navigation/back_destination_source.h"

#include "infra/navigation/orvane_back_destination_helper.h"

QString BackDestinationSource::label() const
{
    return OrvaneBackDestinationHelper::labelForRoute(selectedProjectName(),
                                                      OrvaneBackDestinationHelper::routeBelowTop(routeStack()));
}

QString BackDestinationSource::tooltip() const
{
    return OrvaneBackDestinationHelper::tooltipFor(label());
}
