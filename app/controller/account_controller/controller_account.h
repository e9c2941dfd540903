#pragma once
// The account controller: sign-in, session and the one copy of the signed-in
// user. Stand-in until the account issue lands: nobody is signed in, restoring
// finds no user and a session start does nothing.

#include "model/account/user_model.h"
#include "utils/helper/account/account_profile_setup_helper.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

class ControllerAccount : public QObject {
    Q_OBJECT
public:
    ControllerAccount() = default;

    const std::optional<UserModel>& userModel() const { return m_userModel; }
    bool isUserSignedIn() const;

    // What the profile helpers use: the held model, changed in place (null
    // without one); the signed-in authentication account (none here), its
    // reload and display-name change; and the notification of listeners.
    UserModel* mutableUserModel() { return m_userModel ? &*m_userModel : nullptr; }
    std::optional<ProfileAuthAccount> authAccount() const { return std::nullopt; }
    QCoro::Task<void> reloadAuthAccount();
    QCoro::Task<void> updateAuthDisplayName(QString displayName);
    void notifyListeners() { Q_EMIT changed(); }

    // Restores the signed-in user at start-up (false) or loads the account after
    // a sign-in (true); callers decide by isUserSignedIn(), not by the result.
    QCoro::Task<bool> initSignIn(bool isFirstSignIn = false);
    QCoro::Task<void> initSession();

Q_SIGNALS:
    void changed();

private:
    std::optional<UserModel> m_userModel;
};
