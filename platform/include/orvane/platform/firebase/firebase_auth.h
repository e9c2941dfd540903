#pragma once
// Authentication: who is signed in on this installation. The signed-in user is
// kept across restarts until signOut(); the document store and the callable
// client act for this user (the implementation drives both).
//
// With the embedded local backend the users are the local accounts of this
// machine, and a Google ID token is one the local account chooser obtained for
// the chosen account (see google_sign_in.h).

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>

#include "orvane/platform/export.h"

namespace orvane::platform::firebase {

// One sign-in method linked to the user.
struct AuthUserInfo {
    QString providerId; // "google.com", "apple.com", "password" ...
    QString uid;        // the user's id at that provider
    std::optional<QString> email;
    std::optional<QString> displayName;
    std::optional<QString> photoURL;

    bool operator==(const AuthUserInfo&) const = default;
};

// The signed-in user as the authentication service reports it.
struct AuthUser {
    QString uid;
    std::optional<QString> displayName;
    std::optional<QString> email;
    bool emailVerified = false;
    bool isAnonymous = false;
    std::optional<QString> phoneNumber;
    std::optional<QString> photoURL;
    QList<AuthUserInfo> providerData; // in the order they were linked
    std::optional<QDateTime> creationTime;
    std::optional<QDateTime> lastSignInTime;

    bool operator==(const AuthUser&) const = default;
};

// Identifiers of the sign-in providers.
inline const QString googleProviderId = QStringLiteral("google.com");
inline const QString appleProviderId = QStringLiteral("apple.com");

// A refused authentication request. `code` is lower case with dashes
// ("invalid-credential", "user-not-found", "network-request-failed" ...);
// `message` is meant for the user and may be empty. Never carries a token.
class ORVANE_PLATFORM_EXPORT FirebaseAuthException : public std::runtime_error {
public:
    FirebaseAuthException(QString code, QString message);
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};

class ORVANE_PLATFORM_EXPORT FirebaseAuth {
public:
    virtual ~FirebaseAuth() = default;

    // The signed-in user as last known; none when nobody is signed in.
    virtual std::optional<AuthUser> currentUser() const = 0;
    // Fetches the current user anew. Throws FirebaseAuthException when nobody
    // is signed in ("no-current-user") or the account no longer exists
    // ("user-not-found"; the user is then signed out).
    virtual QCoro::Task<void> reloadCurrentUser() = 0;
    // Signs in with a Google credential made of an ID token alone; answers the
    // signed-in user. Throws FirebaseAuthException for a token that is not
    // accepted ("invalid-credential").
    virtual QCoro::Task<AuthUser> signInWithGoogleIdToken(QString idToken) = 0;
    // Signs out; nothing happens when nobody is signed in.
    virtual QCoro::Task<void> signOut() = 0;
    // Changes the signed-in user's display name. Throws FirebaseAuthException
    // when nobody is signed in ("no-current-user") or the change is refused.
    virtual QCoro::Task<void> updateDisplayName(QString displayName) = 0;
};

} // namespace orvane::platform::firebase
