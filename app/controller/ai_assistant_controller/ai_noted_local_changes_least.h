#pragma once
// Least form of cloud sync's record of noted local changes until the cloud
// sync state lands: the sync stand-in tracks no changes, so none are noted.

#include <QString>

namespace AiNotedLocalChangesLeast {

inline bool hasNotedLocalChanges(const QString& projectId)
{
    (void)projectId;
    return false;
}

} // namespace AiNotedLocalChangesLeast
