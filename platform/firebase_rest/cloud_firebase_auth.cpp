/*
 * Keeps one user's session with the project's sign-in service and hands out ID tokens that still
 * have time to run. Each request goes through post(), and its reply becomes either JSON or a
 * FirebaseAuthException with a mapped code. Sign-in, restore, reload and profile update all end in
 * lookup(), which writes the account to m_user and the session file. The refresh token must be in
 * memory before refresh() runs, and an ID token before lookup() runs. As calls suspend while the
 * network answers, refresh, lookup and sign-in compare m_generation before and after, and drop a
 * reply whose session has changed.
 */
#include "firebase_rest/cloud_firebase_auth.h"

#include "firebase_rest/rest_exchange.h"

#include "firebase/common/private_files.h"

#include "orvane/platform/firebase/store_clock.h"
#include "orvane/platform/json_value.h"
#include "orvane/platform/secure_storage.h"

#include <QFile>
#include <QSaveFile>
#include <QUrlQuery>
#include <QtDebug>

#include <nlohmann/json.hpp>

namespace orvane::platform::firebase::rest {

using Json = nlohmann::ordered_json;

namespace {

// Applied by post() to each request separately, so a restore that refreshes and then looks up can
// wait for two of these.
constexpr std::chrono::milliseconds authRequestTimeout{30000};

// A missing field and an empty one both become nullopt, so callers need not tell "no e-mail" from
// an empty e-mail.
std::optional<QString> optionalText(const Json& object, const char* key)
{
    const QString value = stringField(object, key);
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

// Only a JSON boolean true counts. A missing field, null, a number or the string "true" all give
// false instead of throwing.
bool flag(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// The server states times as milliseconds since the epoch, in a string.
std::optional<QDateTime> millisecondsTime(const Json& object, const char* key)
{
    bool ok = false;
    // "1700000000000" gives 2023-11-14 22:13:20 UTC. A missing or non-numeric field fails the
    // conversion and gives no time, rather than the epoch.
    const qint64 ms = stringField(object, key).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// What the user is told for each code; the server's own text stays out.
QString messageFor(const QString& code)
{
    if (code == QLatin1String("invalid-credential"))
        return QStringLiteral("The sign-in credential is not valid. Please try again.");
    if (code == QLatin1String("user-not-found"))
        return QStringLiteral("This account does not exist any more.");
    if (code == QLatin1String("user-disabled"))
        return QStringLiteral("This account has been disabled.");
    if (code == QLatin1String("user-token-expired") || code == QLatin1String("invalid-user-token"))
        return QStringLiteral("Your sign-in has expired. Please sign in again.");
    if (code == QLatin1String("requires-recent-login"))
        return QStringLiteral("Please sign in again before doing this.");
    if (code == QLatin1String("network-request-failed"))
        return QStringLiteral("The sign-in service could not be reached.");
    if (code == QLatin1String("invalid-api-key"))
        return QStringLiteral("The project's API key is not valid.");
    if (code == QLatin1String("operation-not-allowed"))
        return QStringLiteral("This sign-in method is not enabled for the project.");
    if (code == QLatin1String("too-many-requests"))
        return QStringLiteral("Too many attempts. Please try again later.");
    // Codes without a sentence of their own, such as internal-error and no-current-user, end here.
    return QStringLiteral("The sign-in service refused the request.");
}

// Pairs the code with its text, so no throw in this file can carry the server's wording. As it
// never returns, callers can use it as a guard and rely on the condition afterwards.
[[noreturn]] void fail(const QString& code)
{
    throw FirebaseAuthException(code, messageFor(code));
}

// Throws the exception the reply stands for, unless it is a success.
Json bodyOrThrow(const RestReply& reply)
{
    // An answer past the limit is no answer of the service.
    if (reply.status == 0 || reply.tooLarge)
        fail(QStringLiteral("network-request-failed"));
    // Parsed before the status is looked at, because a refusal carries its reason in the body too.
    // An HTML page therefore counts as a network failure whatever its status, even 200.
    const std::optional<Json> parsed = platform::parseJsonText(reply.body);
    // An answer that is no JSON object (empty, a proxy's or gateway's page)
    // did not come from the service.
    if (!parsed || !parsed->is_object())
        fail(QStringLiteral("network-request-failed"));
    if (reply.ok())
        return *parsed;
    // Stays empty when the error has neither known shape; authErrorCode() then gives
    // internal-error.
    QString serverMessage;
    const auto error = parsed->find("error");
    if (error != parsed->end() && error->is_object())
        serverMessage = stringField(*error, "message");
    else if (error != parsed->end() && error->is_string()) // the secure-token API's OAuth form
        serverMessage = QString::fromStdString(error->get<std::string>());
    const QString code = authErrorCode(serverMessage);
    // A gateway that could not reach the service, or the service busy for a
    // moment: the same as no answer, not a fault of the request.
    const bool unavailable = reply.status == 502 || reply.status == 503 || reply.status == 504;
    // Only an unmapped error is softened: status 503 with USER_DISABLED stays user-disabled, 503
    // with an unknown text becomes network-request-failed, and 500 with an unknown text stays
    // internal-error.
    fail(code == QLatin1String("internal-error") && unavailable ? QStringLiteral("network-request-failed") : code);
}

// Reads the account in the shape the server sends. The session file keeps that same shape, so the
// constructor can use this function on it as well. Without a localId the uid is empty, which the
// constructor takes as nobody.
AuthUser userOf(const Json& account)
{
    AuthUser user;
    user.uid = stringField(account, "localId");
    user.displayName = optionalText(account, "displayName");
    user.email = optionalText(account, "email");
    user.emailVerified = flag(account, "emailVerified");
    user.phoneNumber = optionalText(account, "phoneNumber");
    user.photoURL = optionalText(account, "photoUrl");
    user.creationTime = millisecondsTime(account, "createdAt");
    user.lastSignInTime = millisecondsTime(account, "lastLoginAt");
    const auto providers = account.find("providerUserInfo");
    if (providers != account.end() && providers->is_array()) {
        for (const Json& provider : *providers) {
            AuthUserInfo info;
            info.providerId = stringField(provider, "providerId");
            info.uid = stringField(provider, "rawId");
            info.email = optionalText(provider, "email");
            info.displayName = optionalText(provider, "displayName");
            info.photoURL = optionalText(provider, "photoUrl");
            user.providerData.append(info);
        }
    }
    // Derived, not sent by the server: an account with no linked provider and no e-mail counts as
    // anonymous. It has to come after the loop that fills providerData.
    user.isAnonymous = user.providerData.isEmpty() && !user.email;
    return user;
}

// The lifetime arrives as text. "1800" gives 1800, while "", "abc", "0" and "-5" all give 3600, so
// a token just received is not taken as expired already.
qint64 secondsOf(const QString& value)
{
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    return ok && seconds > 0 ? seconds : 3600;
}

} // namespace

QString authErrorCode(const QString& serverMessage)
{
    // "CODE", "CODE : detail" or "CODE: detail".
    const QString code = serverMessage.section(QLatin1Char(':'), 0, 0).trimmed();
    // Built once, on the first call. The lookup is case-sensitive: invalid_grant is in lower case
    // because the token endpoint sends OAuth error names that way, while the others are Identity
    // Toolkit names.
    static const QHash<QString, QString> codes = {
        {QStringLiteral("INVALID_IDP_RESPONSE"), QStringLiteral("invalid-credential")},
        {QStringLiteral("INVALID_CREDENTIAL"), QStringLiteral("invalid-credential")},
        {QStringLiteral("MISSING_OR_INVALID_NONCE"), QStringLiteral("invalid-credential")},
        {QStringLiteral("USER_NOT_FOUND"), QStringLiteral("user-not-found")},
        {QStringLiteral("EMAIL_NOT_FOUND"), QStringLiteral("user-not-found")},
        {QStringLiteral("USER_DISABLED"), QStringLiteral("user-disabled")},
        {QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("user-token-expired")},
        {QStringLiteral("INVALID_ID_TOKEN"), QStringLiteral("invalid-user-token")},
        {QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("invalid-user-token")},
        {QStringLiteral("invalid_grant"), QStringLiteral("invalid-user-token")},
        {QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"), QStringLiteral("requires-recent-login")},
        {QStringLiteral("OPERATION_NOT_ALLOWED"), QStringLiteral("operation-not-allowed")},
        {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), QStringLiteral("too-many-requests")},
        {QStringLiteral("API key not valid. Please pass a valid API key."), QStringLiteral("invalid-api-key")},
        {QStringLiteral("INVALID_API_KEY"), QStringLiteral("invalid-api-key")},
    };
    // Matched by its beginning and before the table, so the wording after it may differ.
    if (code.startsWith(QLatin1String("API key not valid")))
        return QStringLiteral("invalid-api-key");
    // An unknown text becomes internal-error. refresh() relies on this: it does not end the
    // session on that code, so an error this table does not know signs nobody out.
    return codes.value(code, QStringLiteral("internal-error"));
}

// The project id is part of the key, so sessions of different projects in one storage stay apart:
// "demo" is kept under "firebase.refreshToken.demo".
QString CloudFirebaseAuth::refreshTokenKey(const QString& projectId)
{
    return QStringLiteral("firebase.refreshToken.") + projectId;
}

// Restores who is signed in, but no token. m_user can thus be set while m_idToken is empty, and
// the first idToken() call then reads the refresh token and refreshes. No network or secure
// storage is touched here.
CloudFirebaseAuth::CloudFirebaseAuth(FirebaseProjectOptions options, std::shared_ptr<platform::SecureStorage> secrets,
                                     std::shared_ptr<platform::firebase::StoreClock> clock, QString sessionFile)
    : m_options(std::move(options)), m_secrets(std::move(secrets)),
      m_clock(clock ? std::move(clock) : platform::firebase::systemStoreClock()),
      m_sessionFile(std::move(sessionFile))
{
    if (m_sessionFile.isEmpty())
        return;
    QFile file(m_sessionFile);
    // No file is the normal state after a sign-out or on a first start, so it gives no warning.
    if (!file.exists())
        return;
    const std::optional<Json> kept = file.open(QIODevice::ReadOnly) ? platform::parseJsonText(file.readAll()) : std::nullopt;
    // A file written for another project is ignored as well, otherwise its user would appear
    // signed in here. The file is left in place.
    if (!kept || !kept->is_object() || stringField(*kept, "projectId") != m_options.projectId || !kept->contains("account")) {
        qWarning().noquote() << "CloudFirebaseAuth: ignoring an unreadable session file" << m_sessionFile;
        return;
    }
    const AuthUser user = userOf(kept->at("account"));
    if (!user.uid.isEmpty())
        m_user = user;
}

// Takes the account as JSON text. Empty text means nobody is signed in and removes the file.
// Failures are only logged, since the session in memory does not depend on the file.
void CloudFirebaseAuth::keepProfile(const std::string& account) const
{
    if (m_sessionFile.isEmpty())
        return;
    if (account.empty()) {
        QFile::remove(m_sessionFile);
        return;
    }
    const std::optional<Json> parsed = platform::parseJsonText(QByteArray::fromStdString(account));
    // QSaveFile writes to a temporary file and replaces the real one in commit(), so a write that
    // fails halfway leaves the previous profile intact.
    QSaveFile file(m_sessionFile);
    if (!parsed || !file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "CloudFirebaseAuth: cannot write the session file" << m_sessionFile;
        return;
    }
    // Comes before the write, so the permissions are set before any account data goes into the
    // file.
    makeOwnerOnly(file);
    file.write(platform::jsonText(Json{{"projectId", m_options.projectId.toStdString()}, {"account", *parsed}}));
    if (!file.commit())
        qWarning().noquote() << "CloudFirebaseAuth: cannot write the session file" << m_sessionFile;
}

// Makes sure m_refreshToken is filled if it can be, and tells whether it is. The storage is asked
// only while memory holds none; after that the copy in memory counts.
QCoro::Task<bool> CloudFirebaseAuth::readRefreshToken()
{
    if (!m_refreshToken.isEmpty())
        co_return true;
    if (!m_secrets)
        co_return false;
    // A storage that throws is treated like one that holds nothing: the caller gets false and
    // decides what that means.
    try {
        auto read = m_secrets->read(refreshTokenKey(m_options.projectId));
        const std::optional<QString> kept = co_await read;
        if (kept && !kept->isEmpty())
            m_refreshToken = *kept;
    } catch (const std::exception&) {
        qWarning().noquote() << "CloudFirebaseAuth: the secure storage could not be read";
    }
    co_return !m_refreshToken.isEmpty();
}

CloudFirebaseAuth::~CloudFirebaseAuth() = default;

// Takes its arguments by value because the coroutine outlives the caller's expressions while it is
// suspended. It does not judge the status: callers pass the reply to bodyOrThrow() or
// bodyOrSignOut().
QCoro::Task<RestReply> CloudFirebaseAuth::post(QUrl url, QByteArray body, QByteArray contentType)
{
    RestCall call;
    call.verb = "POST";
    call.request = QNetworkRequest(url);
    call.request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    call.body = std::move(body);
    call.timeout = authRequestTimeout;
    auto task = exchange(*m_clock, std::move(call));
    co_return co_await task;
}

void CloudFirebaseAuth::takeTokens(const QString& idToken, const QString& refreshToken, qint64 expiresInSeconds)
{
    m_idToken = idToken;
    // A reply may leave the refresh token out, which means the current one goes on being used.
    // Clearing it here would end the session at the next refresh.
    if (!refreshToken.isEmpty())
        m_refreshToken = refreshToken;
    // Counted from the local clock when the reply is handled. With 3600 seconds taken at 12:00:00
    // the token expires at 13:00:00, and idToken() refreshes from 12:55:00 on.
    m_expiresAt = m_clock->nowUtc().toUTC().addSecs(expiresInSeconds);
}

QCoro::Task<void> CloudFirebaseAuth::keepRefreshToken()
{
    if (!m_secrets || m_refreshToken.isEmpty())
        co_return;
    try {
        auto write = m_secrets->write(refreshTokenKey(m_options.projectId), m_refreshToken);
        co_await write;
    } catch (const std::exception&) {
        // The session still holds for this run; the next start asks again.
        qWarning().noquote() << "CloudFirebaseAuth: the sign-in could not be kept in the secure storage";
    }
}

QCoro::Task<void> CloudFirebaseAuth::forget()
{
    // Everything in memory is cleared before the co_await below, so code that runs while the
    // storage is busy already sees a signed-out state. The new generation makes replies still
    // under way for the old session fail their check.
    ++m_generation;
    m_user.reset();
    m_idToken.clear();
    m_refreshToken.clear();
    m_expiresAt = {};
    // The empty text removes the session file, so the next start does not bring the user back.
    keepProfile({});
    if (!m_secrets)
        co_return;
    try {
        auto remove = m_secrets->remove(refreshTokenKey(m_options.projectId));
        co_await remove;
    } catch (const std::exception&) {
        qWarning().noquote() << "CloudFirebaseAuth: the kept sign-in could not be removed from the secure storage";
    }
}

QCoro::Task<Json> CloudFirebaseAuth::bodyOrSignOut(RestReply reply, std::function<bool(const QString& code)> endsSession)
{
    // C++ does not allow co_await inside a catch handler. The exception is therefore copied out
    // here, and the sign-out and the rethrow happen after the handler.
    std::optional<FirebaseAuthException> refused;
    try {
        co_return bodyOrThrow(reply);
    } catch (const FirebaseAuthException& error) {
        refused = error;
    }
    // forget() is awaited before the throw, so whoever catches the exception finds currentUser()
    // already empty.
    if (endsSession(refused->code())) {
        auto forgetting = forget();
        co_await forgetting;
    }
    throw *refused;
}

// Trades the refresh token for a new ID token. m_refreshToken must be filled, which callers ensure
// with readRefreshToken().
QCoro::Task<void> CloudFirebaseAuth::refresh()
{
    const quint64 generation = m_generation;
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    // Encoded by hand because QUrlQuery leaves a "+" as it is, and a form decoder reads that as a
    // space. "a+b" is sent as "a%2Bb".
    form.addQueryItem(QStringLiteral("refresh_token"), QString::fromUtf8(QUrl::toPercentEncoding(m_refreshToken)));
    auto task = post(m_options.withKey(m_options.secureTokenBase(), QStringLiteral("token")),
                     form.toString(QUrl::FullyEncoded).toUtf8(), "application/x-www-form-urlencoded");
    const RestReply reply = co_await task;
    // Checked before the body is read. Otherwise a refusal meant for the old session would sign
    // out the user who has signed in since.
    if (generation != m_generation)
        fail(QStringLiteral("user-token-expired"));
    // A refresh token the server refuses ends the session for good; a
    // network failure keeps it for the next try.
    auto checking = bodyOrSignOut(reply, [](const QString& code) {
        return code != QLatin1String("network-request-failed") && code != QLatin1String("internal-error");
    });
    const Json body = co_await checking;
    const QString refreshed = stringField(body, "refresh_token");
    // Compared before takeTokens() overwrites m_refreshToken; afterwards the two would be equal
    // and a replaced token would not be written to the storage.
    const bool changed = !refreshed.isEmpty() && refreshed != m_refreshToken;
    takeTokens(stringField(body, "id_token"), refreshed, secondsOf(stringField(body, "expires_in")));
    if (m_idToken.isEmpty())
        fail(QStringLiteral("internal-error"));
    if (changed) {
        auto keep = keepRefreshToken();
        co_await keep;
    }
}

// Asks the server to describe the account that m_idToken belongs to. It sends the token as it
// stands, so callers get a fresh one first.
QCoro::Task<void> CloudFirebaseAuth::lookup()
{
    const quint64 generation = m_generation;
    const QByteArray request = platform::jsonText(Json{{"idToken", m_idToken.toStdString()}});
    auto task = post(m_options.withKey(m_options.identityToolkitBase(), QStringLiteral("accounts:lookup")), request,
                     "application/json");
    const RestReply reply = co_await task;
    if (generation != m_generation)
        fail(QStringLiteral("no-current-user"));
    auto checking = bodyOrSignOut(reply, [](const QString& code) {
        // Unlike refresh(), this names the codes that end the session: the account is gone or
        // disabled, or the token is refused. On other errors the user stays signed in.
        return code == QLatin1String("user-not-found") || code == QLatin1String("user-disabled") ||
               code == QLatin1String("invalid-user-token");
    });
    const Json body = co_await checking;
    const auto users = body.find("users");
    // A success that lists no account is treated as a deleted account, with the same sign-out and
    // code as an outright refusal.
    if (users == body.end() || !users->is_array() || users->empty()) {
        auto forgetting = forget();
        co_await forgetting;
        fail(QStringLiteral("user-not-found"));
    }
    // Memory and file are filled from the same JSON, so the next start shows the user as this
    // lookup did.
    m_user = userOf(users->front());
    keepProfile(users->front().dump());
}

QCoro::Task<void> CloudFirebaseAuth::restoreSession()
{
    auto reading = readRefreshToken();
    // With no refresh token there is nothing to restore, and a user read from the session file
    // stays as it is until a token is asked for.
    if (!co_await reading)
        co_return;
    try {
        auto refreshing = refresh();
        co_await refreshing;
        auto looking = lookup();
        co_await looking;
    } catch (const FirebaseAuthException& error) {
        // A refused session has been forgotten; after a network failure the
        // kept user stays, to be refreshed when a token is next asked for.
        qWarning().noquote() << "CloudFirebaseAuth: the kept sign-in was not restored:" << error.code();
    }
}

std::optional<AuthUser> CloudFirebaseAuth::currentUser() const
{
    return m_user;
}

QCoro::Task<void> CloudFirebaseAuth::reloadCurrentUser()
{
    if (!m_user)
        fail(QStringLiteral("no-current-user"));
    // Called for its effect, not its result: it renews m_idToken if needed, and lookup() then
    // sends that.
    auto token = idToken(false);
    co_await token;
    auto looking = lookup();
    co_await looking;
}

QCoro::Task<AuthUser> CloudFirebaseAuth::signInWithGoogleIdToken(QString idToken)
{
    if (idToken.trimmed().isEmpty())
        fail(QStringLiteral("invalid-credential"));
    QUrlQuery postBody;
    // The credential travels as a form-encoded string inside a JSON field, so it needs the
    // encoding of a form in addition to JSON's own quoting.
    postBody.addQueryItem(QStringLiteral("id_token"), QString::fromUtf8(QUrl::toPercentEncoding(idToken)));
    postBody.addQueryItem(QStringLiteral("providerId"), googleProviderId);
    const Json request = {
        {"postBody", postBody.toString(QUrl::FullyEncoded).toStdString()},
        {"requestUri", "http://localhost"},
        {"returnIdpCredential", true},
        {"returnSecureToken", true},
    };
    // Raised before the request goes out, so replies still due to the previous session are
    // dropped. A sign-out or a second sign-in raises it again, and then this attempt fails instead
    // of replacing the newer state.
    const quint64 generation = ++m_generation;
    auto task = post(m_options.withKey(m_options.identityToolkitBase(), QStringLiteral("accounts:signInWithIdp")),
                     platform::jsonText(request), "application/json");
    const RestReply reply = co_await task;
    // Uses bodyOrThrow(), not bodyOrSignOut(): a refused credential says nothing about a user
    // already signed in, who therefore stays.
    const Json body = bodyOrThrow(reply);
    if (generation != m_generation)
        fail(QStringLiteral("internal-error"));
    const QString signedInToken = stringField(body, "idToken");
    // Both tokens are required before anything is stored, as a session without a refresh token
    // could not outlive its first ID token.
    if (signedInToken.isEmpty() || stringField(body, "refreshToken").isEmpty())
        fail(QStringLiteral("internal-error"));
    takeTokens(signedInToken, stringField(body, "refreshToken"), secondsOf(stringField(body, "expiresIn")));
    auto keep = keepRefreshToken();
    co_await keep;
    auto looking = lookup();
    co_await looking;
    // Dereferencing is allowed because lookup() either set m_user or threw.
    co_return AuthUser(*m_user);
}

QCoro::Task<void> CloudFirebaseAuth::signOut()
{
    // The file is checked too, because the constructor may have ignored it and left m_user empty;
    // signing out then still removes it.
    if (!m_user && m_refreshToken.isEmpty() && (m_sessionFile.isEmpty() || !QFile::exists(m_sessionFile)))
        co_return;
    auto forgetting = forget();
    co_await forgetting;
}

QCoro::Task<void> CloudFirebaseAuth::updateDisplayName(QString displayName)
{
    if (!m_user)
        fail(QStringLiteral("no-current-user"));
    auto token = idToken(false);
    const QString current = co_await token;
    const Json request = {{"idToken", current.toStdString()},
                          {"displayName", displayName.toStdString()},
                          {"returnSecureToken", true}};
    auto task = post(m_options.withKey(m_options.identityToolkitBase(), QStringLiteral("accounts:update")),
                     platform::jsonText(request), "application/json");
    const RestReply reply = co_await task;
    const Json body = bodyOrThrow(reply);
    // The reply may bring new tokens in place of the ones held. If it brings none, the current
    // ones remain, and lookup() below uses whichever is held.
    if (!stringField(body, "idToken").isEmpty())
        takeTokens(stringField(body, "idToken"), stringField(body, "refreshToken"), secondsOf(stringField(body, "expiresIn")));
    // The name is read back from the server instead of being set locally, so m_user and the
    // session file show what was really stored.
    auto looking = lookup();
    co_await looking;
}

QCoro::Task<void> CloudFirebaseAuth::deleteCurrentUser()
{
    if (!m_user)
        fail(QStringLiteral("no-current-user"));
    auto token = idToken(false);
    const QString current = co_await token;
    auto task = post(m_options.withKey(m_options.identityToolkitBase(), QStringLiteral("accounts:delete")),
                     platform::jsonText(Json{{"idToken", current.toStdString()}}), "application/json");
    const RestReply reply = co_await task;
    // Called only for its throw. If the server refuses, for instance with requires-recent-login,
    // forget() is not reached and the user stays signed in.
    bodyOrThrow(reply);
    auto forgetting = forget();
    co_await forgetting;
}

bool CloudFirebaseAuth::hasCurrentUser() const
{
    return m_user.has_value();
}

QCoro::Task<QString> CloudFirebaseAuth::idToken(bool forceRefresh)
{
    // Signed out is not an error here: callers get an empty string.
    if (!m_user)
        co_return QString();
    const QDateTime now = m_clock->nowUtc().toUTC();
    // The margin itself no longer counts as fresh: with 301 seconds left the token is reused, with
    // 300 it is refreshed. Without a token m_expiresAt may be invalid, so the empty check comes
    // first.
    const bool fresh = !m_idToken.isEmpty() && now.secsTo(m_expiresAt) > tokenRefreshMarginSeconds;
    if (forceRefresh || !fresh) {
        auto reading = readRefreshToken();
        if (!co_await reading) {
            // The user is known but the session is not: sign in again.
            auto forgetting = forget();
            co_await forgetting;
            fail(QStringLiteral("user-token-expired"));
        }
        auto refreshing = refresh();
        co_await refreshing;
    }
    co_return QString(m_idToken);
}

} // namespace orvane::platform::firebase::rest
