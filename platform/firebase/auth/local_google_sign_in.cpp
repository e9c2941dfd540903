/*
 * Turns a pick in the account chooser into a Google sign-in result backed by the local registry.
 * authenticate offers the known accounts, waits for the choice, signs that address in and has a
 * token issued for it. It keeps no signed-in state of its own, and each way of failing has its own
 * GoogleSignInErrorCode.
 */
#include "firebase/auth/local_google_sign_in.h"

#include "firebase/auth/local_account_registry.h"

#include "orvane/platform/firebase/firebase_auth.h"

#include <algorithm>

namespace orvane::platform::firebase {

using platform::GoogleAccountCandidate;
using platform::GoogleSignInErrorCode;
using platform::GoogleSignInException;

LocalGoogleSignIn::LocalGoogleSignIn(std::shared_ptr<LocalAccountRegistry> accounts,
                                     platform::GoogleAccountChooser chooser)
    : m_accounts(std::move(accounts)), m_chooser(std::move(chooser))
{
}

QCoro::Task<void> LocalGoogleSignIn::initialize(QString, QString)
{
    co_return; // the local accounts need no client ids
}

QCoro::Task<platform::GoogleSignInAccount> LocalGoogleSignIn::authenticate(QObject* context)
{
    if (!m_chooser)
        throw GoogleSignInException(GoogleSignInErrorCode::unavailable, QStringLiteral("no account chooser"));

    QList<GoogleAccountCandidate> known;
    for (const LocalAccount& account : m_accounts->accounts())
        known.append(GoogleAccountCandidate{account.email, account.displayName});
    // The registry lists accounts in the order they were added; sorting gives the chooser a list
    // ordered by e-mail.
    std::sort(known.begin(), known.end(),
              [](const GoogleAccountCandidate& a, const GoogleAccountCandidate& b) { return a.email < b.email; });

    auto choosing = m_chooser(context, known);
    const std::optional<platform::GoogleAccountChoice> choice = co_await choosing;
    // Nothing has been written up to here, so closing the chooser leaves the registry unchanged.
    if (!choice)
        throw GoogleSignInException(GoogleSignInErrorCode::canceled, QStringLiteral("the account chooser was closed"));

    // The empty photo keeps the stored one. The registry checks the address, so an invalid one
    // ends as `failed` below.
    const LocalResult<LocalAccount> account =
        m_accounts->signIn(choice->email, choice->displayName, QString(), platform::firebase::googleProviderId);
    if (!account.ok())
        throw GoogleSignInException(GoogleSignInErrorCode::failed, account.error());
    // A separate change to the file: if it fails, the account created or updated just before
    // remains.
    const LocalResult<IssuedIdToken> token = m_accounts->issueIdToken(account.value().uid);
    if (!token.ok())
        throw GoogleSignInException(GoogleSignInErrorCode::failed, token.error());

    platform::GoogleSignInAccount result;
    // Filled from the registry's answer, not from the choice, so the e-mail is the trimmed,
    // lower-case form and a blank name shows the stored one.
    result.id = account.value().uid;
    result.email = account.value().email;
    result.displayName = account.value().displayName;
    result.photoUrl = account.value().photoUrl;
    result.idToken = token.value().token;
    co_return result;
}

// There is nothing to end here; the session belongs to LocalFirebaseAuth.
QCoro::Task<void> LocalGoogleSignIn::signOut()
{
    co_return;
}

} // namespace orvane::platform::firebase
