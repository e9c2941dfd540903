#pragma once
// Google sign-in for a configured Firebase project: the OAuth flow of an
// installed application. The browser opens Google's consent page; Google sends
// the browser back to a one-time listener on 127.0.0.1 with an authorisation
// code; the code is exchanged (with the PKCE verifier that only this process
// knows) for Google's ID token, which FirebaseAuth::signInWithGoogleIdToken
// takes. A redirect whose state does not match is refused and the flow waits
// on, so another local program cannot slip its own code in.

#include "orvane/platform/google_sign_in.h"

#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>


namespace orvane::platform::firebase {
class StoreClock;
}

namespace orvane::platform::firebase::rest {

struct GoogleOAuthEndpoints {
    QUrl authorization = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    QUrl token = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
};

class DesktopGoogleSignIn final : public platform::GoogleSignInPlatform {
public:
    // How long the browser has to come back.
    static constexpr std::chrono::milliseconds consentTimeout{std::chrono::minutes(5)};

    // Opens the consent page in the user's browser; false when it cannot.
    using OpenBrowser = std::function<bool(const QUrl& url)>;

    // `clientSecret`: the desktop client's secret from the settings (may be
    // empty). `clock`: the system clock when empty.
    DesktopGoogleSignIn(OpenBrowser openBrowser, QString clientSecret, GoogleOAuthEndpoints endpoints = {},
                        std::shared_ptr<platform::firebase::StoreClock> clock = {});
    ~DesktopGoogleSignIn() override;

    QCoro::Task<void> initialize(QString clientId, QString serverClientId) override;
    QCoro::Task<platform::GoogleSignInAccount> authenticate(QObject* context) override;
    QCoro::Task<void> signOut() override;

    // The display fields of an ID token's payload (not verified here: the
    // Identity Toolkit verifies the token when it is signed in with).
    static platform::GoogleSignInAccount accountOf(const QString& idToken);

private:
    OpenBrowser m_openBrowser;
    QString m_clientId;
    QString m_clientSecret;
    GoogleOAuthEndpoints m_endpoints;
    std::shared_ptr<platform::firebase::StoreClock> m_clock;
};

} // namespace orvane::platform::firebase::rest
