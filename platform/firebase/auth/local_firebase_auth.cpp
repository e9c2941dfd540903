/*
 * Holds the sign-in state in three layers: the session (uid and sign-in time, saved to disk), the
 * user object built from the registry's account, and a cached ID token kept in memory. The
 * constructor restores the session from its file; later changes go through setSession, which drops
 * the cached token, saves the file and tells the document store. userOf reads the sign-in time
 * from the session, so the session has to be in place before the user object is built. Failures
 * reach the awaiting caller as FirebaseAuthException.
 */
#include "firebase/auth/local_firebase_auth.h"
#include "firebase/common/private_files.h"
#include "orvane/platform/json_value.h"

#include "orvane/platform/firebase/store_clock.h"

#include "firebase/auth/local_account_registry.h"
#include "firebase/store/local_document_backend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>

#include <nlohmann/json.hpp>

namespace orvane::platform::firebase {

// What outlives a restart. Name, e-mail and photo are left out because they are read from the
// registry again.
struct LocalFirebaseAuth::Session {
    QString uid;
    QDateTime lastSignInTime;
};

namespace {

// The registry marks an absent value with an empty string, AuthUser with an empty optional.
std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

LocalFirebaseAuth::LocalFirebaseAuth(std::shared_ptr<LocalAccountRegistry> accounts,
                                     std::shared_ptr<platform::firebase::LocalDocumentBackend> documents,
                                     QString sessionFile, std::shared_ptr<platform::firebase::StoreClock> clock)
    : m_accounts(std::move(accounts)), m_documents(std::move(documents)), m_sessionFile(std::move(sessionFile)),
      m_clock(clock ? std::move(clock) : platform::firebase::systemStoreClock())
{
    // Uses the accounts, the documents and the session file, so it runs after all members are set.
    // A restored user is known to the document store before the constructor returns.
    loadSession();
}

LocalFirebaseAuth::~LocalFirebaseAuth() = default;

AuthUser LocalFirebaseAuth::userOf(const LocalAccount& account) const
{
    AuthUser user;
    user.uid = account.uid;
    user.displayName = nonEmpty(account.displayName);
    user.email = nonEmpty(account.email);
    // The local account chooser takes any address without proof, so no
    // address counts as verified here: the profile verifies it with a mailed
    // code, and only the backend marks it verified in the user document.
    user.emailVerified = false;
    user.photoURL = nonEmpty(account.photoUrl);
    // One entry per provider, each repeating the account's own details; it copies the fields set
    // above and so must follow them.
    for (const QString& provider : account.providers)
        user.providerData.append(AuthUserInfo{provider, account.uid, user.email, user.displayName, user.photoURL});
    if (account.createdAt.isValid())
        user.creationTime = account.createdAt.toUTC();
    if (m_session && m_session->lastSignInTime.isValid())
        user.lastSignInTime = m_session->lastSignInTime;
    return user;
}

// Each early return leaves nobody signed in and the file as it was. It sets the members directly
// instead of calling setSession, which would write the file just read.
void LocalFirebaseAuth::loadSession()
{
    QFile file(m_sessionFile);
    // A file that cannot be opened is passed over silently, as there is none before the first
    // sign-in; only unusable content gets a warning.
    if (m_sessionFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const auto json = platform::parseJsonText(file.readAll()).value_or(nullptr);
    if (!json.is_object() || !json.contains("uid") || !json["uid"].is_string()) {
        qWarning().noquote() << "LocalFirebaseAuth: ignoring an unreadable session file" << m_sessionFile;
        return;
    }
    Session session;
    session.uid = QString::fromStdString(json["uid"].get<std::string>());
    // The time is optional: without it, or with text that does not parse, the user is still
    // restored and just has no last sign-in time.
    if (json.contains("lastSignInTime") && json["lastSignInTime"].is_string())
        session.lastSignInTime = QDateTime::fromString(
            QString::fromStdString(json["lastSignInTime"].get<std::string>()), Qt::ISODateWithMs);
    const std::optional<LocalAccount> account = m_accounts->account(session.uid);
    if (session.uid.isEmpty() || !account)
        return; // the account went away: nobody is signed in
    // Before userOf, which takes the last sign-in time from m_session.
    m_session = std::make_unique<Session>(session);
    m_user = userOf(*account);
    if (m_documents)
        m_documents->setSignedInUid(session.uid);
}

// Brings the file in line with m_session and returns whether that worked. Without a file name
// nothing is kept, which counts as success.
bool LocalFirebaseAuth::saveSession() const
{
    if (m_sessionFile.isEmpty())
        return true;
    if (!m_session) {
        QFile::remove(m_sessionFile);
        // Tests for the file instead of using the result of remove(), which is false for a file
        // that was never there.
        return !QFile::exists(m_sessionFile);
    }
    ensurePrivateFolder(QFileInfo(m_sessionFile).absolutePath());
    nlohmann::json json = {
        {"uid", m_session->uid.toStdString()},
        {"lastSignInTime", m_session->lastSignInTime.toString(Qt::ISODateWithMs).toStdString()},
    };
    QSaveFile file(m_sessionFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    makeOwnerOnly(file);
    file.write(QByteArray::fromStdString(json.dump()));
    // Covers the unchecked write above: after a write error commit() fails and the old file stays.
    return file.commit();
}

// Leaves m_user to the callers. A failed save is only logged, so the session goes on in memory but
// may not match the file after a restart.
void LocalFirebaseAuth::setSession(const std::optional<Session>& session)
{
    m_session = session ? std::make_unique<Session>(*session) : nullptr;
    // The cached token belongs to the previous user and must not be handed out for the next one.
    m_token.clear();
    m_tokenExpiresAt = {};
    if (!saveSession())
        qWarning().noquote() << "LocalFirebaseAuth: cannot write the session file" << m_sessionFile;
    if (m_documents)
        m_documents->setSignedInUid(session ? session->uid : QString());
}

std::optional<AuthUser> LocalFirebaseAuth::currentUser() const
{
    return m_user;
}

QCoro::Task<void> LocalFirebaseAuth::reloadCurrentUser()
{
    if (!m_session)
        throw FirebaseAuthException(QStringLiteral("no-current-user"), QStringLiteral("No user is signed in."));
    const std::optional<LocalAccount> account = m_accounts->account(m_session->uid);
    if (!account) {
        // Cleared before setSession, so that currentUser() already answers nobody when the
        // document store is told.
        m_user.reset();
        setSession(std::nullopt);
        throw FirebaseAuthException(QStringLiteral("user-not-found"),
                                    QStringLiteral("This account does not exist any more."));
    }
    m_user = userOf(*account);
    co_return;
}

QCoro::Task<AuthUser> LocalFirebaseAuth::signInWithGoogleIdToken(QString idToken)
{
    const LocalResult<QString> verified = m_accounts->verify(idToken);
    // The different reasons verify can give all end in this one error code and message.
    if (!verified.ok())
        throw FirebaseAuthException(QStringLiteral("invalid-credential"),
                                    QStringLiteral("The sign-in credential is not valid. Please try again."));
    const std::optional<LocalAccount> account = m_accounts->account(verified.value());
    // Other processes share the accounts file, so the account may vanish between the two reads.
    if (!account)
        throw FirebaseAuthException(QStringLiteral("user-not-found"),
                                    QStringLiteral("This account does not exist any more."));
    // Goes before userOf, which would otherwise report the previous session's sign-in time.
    setSession(Session{account->uid, m_clock->nowUtc().toUTC()});
    m_user = userOf(*account);
    co_return AuthUser(*m_user);
}

// Ends the session of this installation only. Issued tokens stay in the registry until they expire
// or revokeIdTokens is called. Does nothing when nobody is signed in.
QCoro::Task<void> LocalFirebaseAuth::signOut()
{
    if (m_session || m_user) {
        m_user.reset();
        setSession(std::nullopt);
    }
    co_return;
}

QCoro::Task<void> LocalFirebaseAuth::updateDisplayName(QString displayName)
{
    if (!m_session || !m_user)
        throw FirebaseAuthException(QStringLiteral("no-current-user"), QStringLiteral("No user is signed in."));
    // updateProfile overwrites both fields, so the current photo is passed along to keep it.
    const LocalResult<LocalAccount> updated =
        m_accounts->updateProfile(m_session->uid, displayName, m_user->photoURL.value_or(QString()));
    if (!updated.ok())
        throw FirebaseAuthException(QStringLiteral("internal-error"), QStringLiteral("The name could not be changed."));
    m_user = userOf(updated.value());
    co_return;
}

bool LocalFirebaseAuth::hasCurrentUser() const
{
    return m_user.has_value();
}

// Gives an empty string, not an exception, when nobody is signed in.
QCoro::Task<QString> LocalFirebaseAuth::idToken(bool forceRefresh)
{
    if (!m_user)
        co_return QString();
    const QDateTime now = m_clock->nowUtc().toUTC();
    // For a token expiring at 11:00:00 and a margin of 300 seconds: at 10:54:59 there are 301
    // seconds left and it is reused, at 10:55:00 exactly 300 and a new one is issued.
    const bool fresh = !m_token.isEmpty() && now.secsTo(m_tokenExpiresAt) > tokenRefreshMarginSeconds;
    if (forceRefresh || !fresh) {
        const LocalResult<IssuedIdToken> issued = m_accounts->issueIdToken(m_user->uid);
        if (!issued.ok())
            throw FirebaseAuthException(QStringLiteral("user-token-expired"), issued.error());
        // Replaced only after success, so a failed refresh leaves the earlier token and its expiry
        // in place.
        m_token = issued.value().token;
        m_tokenExpiresAt = issued.value().expiresAt;
    }
    co_return QString(m_token);
}

} // namespace orvane::platform::firebase
