/*
 * Derives the back button's label and tooltip from the route below the top of the stack, and keeps
 * one application-wide source.
 */
#include "utils/helper/navigation/back_destination_source.h"

#include "utils/helper/navigation/orvane_back_destination_helper.h"

#include <QPointer>

namespace {
// The guarded pointer does not own the source and turns null when the source is destroyed, so
// application() can return null.
QPointer<BackDestinationSource>& installedSource()
{
    static QPointer<BackDestinationSource> source;
    return source;
}
} // namespace

QString BackDestinationSource::label() const
{
    return OrvaneBackDestinationHelper::labelForRoute(selectedProjectName(),
                                                      OrvaneBackDestinationHelper::routeBelowTop(routeStack()));
}

QString BackDestinationSource::tooltip() const
{
    return OrvaneBackDestinationHelper::tooltipFor(label());
}

BackDestinationSource* BackDestinationSource::application()
{
    return installedSource();
}

void BackDestinationSource::setApplication(BackDestinationSource* source)
{
    installedSource() = source;
}
