/*
 * Defines the constructors of two sign-in exceptions, each composing a one-line text for what()
 * while keeping the code and message apart for callers that branch on them.
 */
#include "orvane/platform/firebase/firebase_auth.h"
#include "orvane/platform/google_sign_in.h"

namespace orvane::platform {

namespace firebase {

// The base class is initialised before the members, so the text is built before code and message
// are moved away.
FirebaseAuthException::FirebaseAuthException(QString code, QString message)
    : std::runtime_error((QStringLiteral("[firebase_auth/") + code + QStringLiteral("] ") + message).toStdString()),
      m_code(std::move(code)), m_message(std::move(message))
{
}

} // namespace firebase

namespace {
const char* codeName(GoogleSignInErrorCode code)
{
    switch (code) {
    case GoogleSignInErrorCode::canceled:
        return "canceled";
    case GoogleSignInErrorCode::unavailable:
        return "unavailable";
    // Leaves the switch, so failed and a value outside the enumeration share the text "failed".
    case GoogleSignInErrorCode::failed:
        break;
    }
    return "failed";
}
} // namespace

GoogleSignInException::GoogleSignInException(GoogleSignInErrorCode code, const QString& description)
    : std::runtime_error(("GoogleSignInException(" + QString::fromLatin1(codeName(code)) + "): " + description).toStdString()),
      m_code(code), m_description(description)
{
}

} // namespace orvane::platform
