#pragma once
// One project's choices when its owner deletes the account: also delete its
// folder on this computer, also delete its linked Firebase project.

#include <QString>

struct DeleteAccountProjectCleanup {
    QString projectId;
    bool deleteLocalFiles = false;
    bool deleteFirebase = false;

    bool operator==(const DeleteAccountProjectCleanup&) const = default;
};
