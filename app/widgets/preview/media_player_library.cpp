/*
 * Looks up the media library's call table on the first call and keeps the result for all later
 * ones.
 */
#include "widgets/preview/media_player_library.h"

#include "orvane/platform/on_demand_library.h"

const MediaPlayerLibraryCalls* MediaPlayerLibrary::calls()
{
    static const MediaPlayerLibraryCalls* const calls =
        orvane::platform::OnDemandLibrary::callsOrNone<MediaPlayerLibraryCalls>(
            mediaPlayerLibraryName, mediaPlayerLibraryEntry, "The media player is not available:");
    return calls;
}
