#pragma once
// The Google sign-in plug-in. Stand-in until the account issue lands: its
// initialisation completes at once.

#include <QCoro/QCoroTask>

class GoogleSignInHelper {
public:
    static GoogleSignInHelper& instance();
    QCoro::Task<void> ensureInitialized();
};
