#pragma once
// The Google sign-in plug-in of the embedded backend: instead of the browser
// flow, a local account chooser picks one of the accounts of this machine or
// names a new one by e-mail and display name. The chosen account is signed in
// to the account registry with the Google provider and an ID token is issued
// for it, which LocalFirebaseAuth accepts as the Google credential.

#include "orvane/platform/google_sign_in.h"

#include <memory>

namespace orvane::platform::firebase {

class LocalAccountRegistry;

class LocalGoogleSignIn final : public platform::GoogleSignInPlatform {
public:
    // Without a chooser authenticate() fails as unavailable.
    LocalGoogleSignIn(std::shared_ptr<LocalAccountRegistry> accounts, platform::GoogleAccountChooser chooser);

    QCoro::Task<void> initialize(QString clientId, QString serverClientId) override;
    QCoro::Task<platform::GoogleSignInAccount> authenticate(QObject* context) override;
    QCoro::Task<void> signOut() override;

private:
    std::shared_ptr<LocalAccountRegistry> m_accounts;
    platform::GoogleAccountChooser m_chooser;
};

} // namespace orvane::platform::firebase
