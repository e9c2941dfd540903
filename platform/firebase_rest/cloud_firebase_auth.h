#pragma once
// Authentication against a Firebase project: the Identity Toolkit REST API
// (sign-in with a Google ID token through accounts:signInWithIdp, account
// lookup, profile update, account deletion) and the secure-token API (ID-token
// refresh). The ID token this hands out is what the document store, the file
// store and the callable client send.
//
// The refresh token is the session: it is kept in the secure storage under
// refreshTokenKey(projectId), never in a file in the clear. Who is signed in
// (the account as the server last described it, no token) is kept in an
// owner-only session file, so a restart knows the user at once; the first
// token asked for is then refreshed with the kept refresh token. No token is
// ever printed: the server's error texts (which can echo a credential) never
// reach a message.

#include "firebase_rest/firebase_project_options.h"

#include "orvane/platform/firebase/firebase_auth.h"
#include "orvane/platform/firebase/id_token_source.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json_fwd.hpp>


namespace orvane::platform {
class SecureStorage;
}

namespace orvane::platform::firebase {
class StoreClock;
}

namespace orvane::platform::firebase::rest {

struct RestReply;

class CloudFirebaseAuth final : public platform::firebase::FirebaseAuth,
                                public platform::firebase::FirebaseIdTokenSource {
public:
    // A token is refreshed this long before it expires.
    static constexpr qint64 tokenRefreshMarginSeconds = 300;
    static QString refreshTokenKey(const QString& projectId);

    // `sessionFile`: where who is signed in is kept (none: nobody is known at
    // the next start until restoreSession()). `clock`: the system clock when empty.
    CloudFirebaseAuth(FirebaseProjectOptions options, std::shared_ptr<platform::SecureStorage> secrets,
                      std::shared_ptr<platform::firebase::StoreClock> clock = {}, QString sessionFile = {});
    ~CloudFirebaseAuth() override;

    // Signs in again with the refresh token kept from an earlier run, if any,
    // and describes the account anew.
    // A token the server no longer accepts is forgotten (signed out); a
    // network failure leaves it kept for the next start. Never throws.
    QCoro::Task<void> restoreSession();
    // Deletes the signed-in user's account and signs out. Throws
    // FirebaseAuthException ("no-current-user", "requires-recent-login" ...).
    QCoro::Task<void> deleteCurrentUser();
    // When the current ID token expires (invalid when none is held).
    QDateTime idTokenExpiresAt() const { return m_expiresAt; }

    std::optional<platform::firebase::AuthUser> currentUser() const override;
    QCoro::Task<void> reloadCurrentUser() override;
    QCoro::Task<platform::firebase::AuthUser> signInWithGoogleIdToken(QString idToken) override;
    QCoro::Task<void> signOut() override;
    QCoro::Task<void> updateDisplayName(QString displayName) override;

    bool hasCurrentUser() const override;
    QCoro::Task<QString> idToken(bool forceRefresh) override;

private:
    QCoro::Task<RestReply> post(QUrl url, QByteArray body, QByteArray contentType);
    // The reply's body; a refusal whose code `endsSession` names signs out
    // before it is thrown.
    QCoro::Task<nlohmann::ordered_json> bodyOrSignOut(RestReply reply, std::function<bool(const QString& code)> endsSession);
    QCoro::Task<void> refresh();
    QCoro::Task<void> lookup();
    QCoro::Task<void> forget();
    QCoro::Task<void> keepRefreshToken();
    QCoro::Task<bool> readRefreshToken();
    void keepProfile(const std::string& account) const;
    void takeTokens(const QString& idToken, const QString& refreshToken, qint64 expiresInSeconds);

    FirebaseProjectOptions m_options;
    std::shared_ptr<platform::SecureStorage> m_secrets;
    std::shared_ptr<platform::firebase::StoreClock> m_clock;
    std::optional<platform::firebase::AuthUser> m_user;
    QString m_sessionFile;
    QString m_idToken;
    QString m_refreshToken;
    QDateTime m_expiresAt;
    // Counts sign-ins and sign-outs: an answer that arrives after the session
    // it was asked for has changed is dropped.
    quint64 m_generation = 0;
};

// The FirebaseAuthException code for an Identity Toolkit or secure-token error
// text ("INVALID_IDP_RESPONSE : ..." -> "invalid-credential").
QString authErrorCode(const QString& serverMessage);

} // namespace orvane::platform::firebase::rest
