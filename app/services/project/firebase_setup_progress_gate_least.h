#pragma once
// Least form of the gate that tells whether a project's Firebase set-up is
// still running, until the Firebase set-up flow lands: no set-up is ever
// running, so saving and fetching are never held back on its account.

#include <QString>

namespace FirebaseProjectSetupProgressGateLeast {

inline bool isActive(const QString&)
{
    return false;
}

} // namespace FirebaseProjectSetupProgressGateLeast
