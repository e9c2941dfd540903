#pragma once
// The Google sign-in plug-in: the interactive choice of a Google account that
// yields an ID token for FirebaseAuth::signInWithGoogleIdToken.
//
// The embedded local backend's plug-in shows a local account chooser (the
// accounts known on this machine, or a new one by e-mail and display name)
// instead of the browser flow of a cloud deployment.

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>

#include "orvane/platform/export.h"

class QObject;

namespace orvane::platform {

struct GoogleSignInAccount {
    QString id; // the account's id
    QString email;
    QString displayName;
    QString photoUrl;
    QString idToken; // a bearer credential: never print it
};

enum class GoogleSignInErrorCode {
    canceled,      // the user closed the chooser
    unavailable,   // the plug-in cannot run here (not configured, no chooser)
    failed,        // anything else
};

class ORVANE_PLATFORM_EXPORT GoogleSignInException : public std::runtime_error {
public:
    GoogleSignInException(GoogleSignInErrorCode code, const QString& description);
    GoogleSignInErrorCode code() const { return m_code; }
    const QString& description() const { return m_description; }

private:
    GoogleSignInErrorCode m_code;
    QString m_description;
};

class ORVANE_PLATFORM_EXPORT GoogleSignInPlatform {
public:
    virtual ~GoogleSignInPlatform() = default;

    // Prepares the plug-in with the application's OAuth client id and server
    // client id (deployment settings; the local plug-in needs neither).
    virtual QCoro::Task<void> initialize(QString clientId, QString serverClientId) = 0;
    // Lets the user choose an account; `context` is the screen asking (a chooser
    // window opens over it). Throws GoogleSignInException.
    virtual QCoro::Task<GoogleSignInAccount> authenticate(QObject* context) = 0;
    // Forgets the chosen account.
    virtual QCoro::Task<void> signOut() = 0;
};

// What the local plug-in asks its chooser: the accounts known on this machine,
// and the answer, an e-mail address and a display name (of a known account or
// of a new one), or none when the user cancels.
struct GoogleAccountCandidate {
    QString email;
    QString displayName;
};
struct GoogleAccountChoice {
    QString email;
    QString displayName;
};
using GoogleAccountChooser = std::function<QCoro::Task<std::optional<GoogleAccountChoice>>(
    QObject* context, QList<GoogleAccountCandidate> known)>;

} // namespace orvane::platform
