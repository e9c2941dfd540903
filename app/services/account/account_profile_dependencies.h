#pragma once
// What the profile helper (account_profile_setup_helper.h) works on, by
// neighbour: the user document the account controller holds, and the signed-in
// authentication account. The application's account controller lends itself as
// the first; the second is the platform's authentication. Tests and screenshot
// views install their own (AccountProfileSetupHelper::setNeighbours).

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

class UserModel;

// The signed-in authentication account, as the profile reads it.
struct ProfileAuthAccount {
    QString uid;
    QString displayName;
    QString email;
};

// The one in-memory user document.
class ProfileUserHolder {
public:
    virtual ~ProfileUserHolder() = default;
    // Changed in place; null while none is held.
    virtual UserModel* mutableUserModel() = 0;
    // Tells the holder's listeners that the document changed.
    virtual void notifyListeners() = 0;
    // Keeps a saved document (its local form) as this computer's copy.
    virtual void keepLocalCopy(const QVariantMap& user) = 0;
};

// The authentication account of the signed-in user.
class ProfileAuthentication {
public:
    virtual ~ProfileAuthentication() = default;
    // None when nobody is signed in.
    virtual std::optional<ProfileAuthAccount> account() = 0;
    virtual QCoro::Task<void> reload() = 0;
    virtual QCoro::Task<void> updateDisplayName(QString displayName) = 0;
};
