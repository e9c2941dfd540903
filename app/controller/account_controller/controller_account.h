#pragma once
// The account controller: sign-in, session and the one copy of the signed-in
// user. Stand-in until the account issue lands: nobody is signed in, restoring
// finds no user and a session start does nothing.

#include "model/account/user_model.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

class ControllerAccount : public QObject {
    Q_OBJECT
public:
    ControllerAccount() = default;

    const std::optional<UserModel>& userModel() const { return m_userModel; }
    bool isUserSignedIn() const;

    // Restores the signed-in user at start-up (false) or loads the account after
    // a sign-in (true); callers decide by isUserSignedIn(), not by the result.
    QCoro::Task<bool> initSignIn(bool isFirstSignIn = false);
    QCoro::Task<void> initSession();

Q_SIGNALS:
    void changed();

private:
    std::optional<UserModel> m_userModel;
};
