#pragma once
// The values that can change without a new build. Stand-in until the remote
// configuration issue lands: only the maintenance switch.

struct RemoteConfigModel {
    bool isMaintenance = false;
};
