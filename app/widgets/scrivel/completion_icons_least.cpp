/*
 * Starts loading the custom icon fonts at most once per process, and not when the table's first
 * icon is already there.
 */
#include "widgets/scrivel/completion_icons_least.h"

#include "infra/crash/guarded_scope.h"
#include "services/scrivel/custom_icons.h"

void ensureCompletionIconsRegistered()
{
    static bool started = false;
    if (started || CustomIcons::icon(CustomIcons::table().first().first))
        return;
    started = true;
    GuardedScope::start(CustomIcons::loadAllCustomFonts());
}
