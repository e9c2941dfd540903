#pragma once
// Least form of the IDE setting "cloudAutoSaveEnabled" until the IDE user
// settings land: its default, on.

namespace AiCloudAutoSaveSettingLeast {

inline bool cloudAutoSaveEnabled()
{
    return true;
}

} // namespace AiCloudAutoSaveSettingLeast
