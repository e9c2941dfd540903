#pragma once
// Firebase for user projects. Stand-in until the Firebase issue lands: no
// project is connected, and there is no command-line sign-in to cancel.

#include <QString>

#include <QCoro/QCoroTask>

class FirebaseProjectSetupHelper {
public:
    static QCoro::Task<bool> isFirebaseConnected(QString projectId)
    {
        (void)projectId;
        co_return false;
    }
    FirebaseProjectSetupHelper() = delete;
};

class FirebaseCliHelper {
public:
    static QCoro::Task<void> cancelActiveLogin() { co_return; }
    FirebaseCliHelper() = delete;
};
