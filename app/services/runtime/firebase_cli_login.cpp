// FirebaseCliHelper's sign-in: the authorization-code flow with PKCE and a
// loopback redirect, the CLI's own sign-in under a pseudo-terminal as the
// fallback, the credential file and the sign-in state.

#include "services/runtime/firebase_cli_helper.h"

#include "infra/clock/app_clock.h"

#include "infra/error/error_text.h"
#include "infra/process/orvane_process.h"
#include "infra/process/safe_process_helper.h"
#include "infra/settings/app_settings.h"
#include "services/firebase/firebase_cli_credential_file.h"
#include "services/firebase/firebase_rest_helper.h"
#include "services/firebase/integration_identity_vault_helper.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/firebase_oauth_loopback_helper.h"
#include "services/runtime/orvane_runtime_version_helper.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <stdexcept>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

std::shared_ptr<FirebaseLoginSession>& activeSlot()
{
    static std::shared_ptr<FirebaseLoginSession> slot;
    return slot;
}

QString trimmedSetting(const char* key)
{
    return AppSettings::instance().value(QString::fromLatin1(key)).trimmed();
}

QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString newCodeVerifier()
{
    QByteArray bytes(32, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return base64Url(bytes);
}

json tokensObjectOf(const std::optional<json>& file)
{
    if (file && file->contains("tokens") && (*file)["tokens"].is_object())
        return (*file)["tokens"];
    return json::object();
}

QString jsonMemberText(const json& object, const char* member)
{
    if (!object.is_object() || !object.contains(member) || object[member].is_null())
        return {};
    const json& value = object[member];
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

QCoro::Task<FirebaseCliAuthState> authStateFromStoredCredentials()
{
    // The Google REST side's token: the stored one until a minute before it
    // expires, else refreshed with the stored refresh token.
    auto obtaining = FirebaseRestHelper::accessTokenFromFirebaseCredentials();
    const std::optional<QString> token = co_await obtaining;
    co_return token && !token->trimmed().isEmpty() ? FirebaseCliAuthState::authenticated : FirebaseCliAuthState::needsReauth;
}

QCoro::Task<std::shared_ptr<FirebaseLoginSession>> beginLoopbackLogin(bool reauth)
{
    if (trimmedSetting(SettingKey::firebaseCliOAuthClientId).isEmpty())
        throw std::runtime_error("no OAuth client of the Firebase command line is configured");
    const QString state = QUuid::createUuid().toString(QUuid::Id128);
    auto capture = FirebaseOAuthLoopbackHelper::start(state);
    auto session = std::make_shared<FirebaseLoginSession>();
    session->codeVerifier = newCodeVerifier();
    session->redirectUri = capture->redirectUri();
    session->authUrl = FirebaseCliHelper::authorizationUrl(session->redirectUri, state,
                                                           FirebaseCliHelper::pkceChallenge(session->codeVerifier), reauth);
    session->capture = std::move(capture);
    co_return session;
}

QCoro::Task<std::shared_ptr<FirebaseLoginSession>> beginCliLogin(bool reauth)
{
    auto building = FirebaseCliHelper::loginCommandArgv(reauth);
    const QStringList argv = co_await building;
    auto composing = FirebaseCliHelper::environment();
    ProcessOptions options;
    options.environment = co_await composing;
    auto findingExpect = FirebaseCliHelper::resolveExpectExecutable();
    const std::optional<QString> expect = co_await findingExpect;
    std::shared_ptr<OrvaneProcess> process;
    if (expect) {
        QTemporaryDir folder(QDir::tempPath() + u"/orvane_firebase_login_XXXXXX"_s);
        folder.setAutoRemove(false);
        const QString script = folder.filePath(u"login.exp"_s);
        QFile file(script);
        if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(FirebaseCliHelper::loginExpectScript().toUtf8()) < 0)
            throw std::runtime_error("Could not open Firebase sign-in. Tap “Try again”.");
        file.close();
        auto starting = SafeProcessHelper::start(*expect, QStringList{script} + argv, options);
        process = co_await starting;
    } else {
        // util-linux script: the command line is one quoted shell line; -e
        // gives the CLI's own exit code (else script always exits 0, and a
        // refused code would count as a sign-in).
        auto starting = SafeProcessHelper::start(
            u"/usr/bin/script"_s, {u"-q"_s, u"-e"_s, u"-c"_s, FirebaseCliHelper::shellQuoted(argv), u"/dev/null"_s}, options);
        process = co_await starting;
    }
    auto buffer = std::make_shared<QString>();
    auto outcome = std::make_shared<std::optional<QString>>();
    auto failure = std::make_shared<std::optional<QString>>();
    QObject signal;
    auto inspect = [buffer, outcome](const QByteArray& chunk) {
        buffer->append(QString::fromUtf8(chunk));
        if (!*outcome) {
            if (const std::optional<QString> url = FirebaseCliHelper::extractAuthUrl(*buffer))
                *outcome = *url;
        }
    };
    process->standardOutput().listen(process.get(), inspect);
    process->standardError().listen(process.get(), inspect);
    // On the application clock, so the limit can be checked without waiting it out.
    const qint64 deadline = AppClock::instance().monotonicMs() + FirebaseCliHelper::cliUrlWait.count();
    while (!*outcome && !*failure && AppClock::instance().monotonicMs() < deadline) {
        auto exiting = process->exitCodeWithin(std::chrono::milliseconds(100));
        const std::optional<int> exit = co_await exiting;
        if (*outcome)
            break;
        if (exit) {
            if (buffer->toLower().contains(u"already logged in"_s))
                *outcome = QString();
            else
                *failure = FirebaseCliHelper::friendlyCliError(
                    buffer->trimmed().isEmpty() ? u"Firebase sign-in exited ("_s + QString::number(*exit) + u")."_s
                                                : buffer->trimmed());
        }
    }
    if (*outcome && !(*outcome)->isEmpty()) {
        auto session = std::make_shared<FirebaseLoginSession>();
        session->process = process;
        session->authUrl = **outcome;
        co_return session;
    }
    process->kill(SIGTERM);
    if (*failure)
        throw std::runtime_error((**failure).toStdString());
    if (*outcome)
        throw std::runtime_error(FirebaseCliHelper::alreadySignedInText.toStdString());
    throw std::runtime_error(FirebaseCliHelper::signInTooLongText.toStdString());
}

} // namespace

const QStringList& FirebaseCliHelper::loginScopes()
{
    static const QStringList scopes{u"email"_s, u"openid"_s,
                                    u"https://www.googleapis.com/auth/cloudplatformprojects.readonly"_s,
                                    u"https://www.googleapis.com/auth/firebase"_s,
                                    u"https://www.googleapis.com/auth/cloud-platform"_s};
    return scopes;
}

QString FirebaseCliHelper::pkceChallenge(const QString& verifier)
{
    return base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

QString FirebaseCliHelper::authorizationUrl(const QString& redirectUri, const QString& state, const QString& codeChallenge,
                                            bool reauth)
{
    QUrl url(trimmedSetting(SettingKey::firebaseCliOAuthAuthorizeUrl));
    QUrlQuery query;
    query.addQueryItem(u"client_id"_s, trimmedSetting(SettingKey::firebaseCliOAuthClientId));
    query.addQueryItem(u"redirect_uri"_s, redirectUri);
    query.addQueryItem(u"response_type"_s, u"code"_s);
    query.addQueryItem(u"scope"_s, loginScopes().join(u' '));
    query.addQueryItem(u"state"_s, state);
    query.addQueryItem(u"code_challenge"_s, codeChallenge);
    query.addQueryItem(u"code_challenge_method"_s, u"S256"_s);
    if (reauth)
        query.addQueryItem(u"prompt"_s, u"consent"_s);
    // Values are encoded as a URL query encodes them ("+" and "/" of the scopes too).
    QString encoded;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!encoded.isEmpty())
            encoded += u'&';
        encoded += QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    url.setQuery(encoded, QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

QCoro::Task<bool> FirebaseCliHelper::prepareLoginTooling(std::function<void(QString)> onStatus)
{
    auto status = [&onStatus](const QString& text) {
        if (onStatus)
            onStatus(text);
    };
    status(u"Preparing Firebase tools…"_s);
    auto readyChecking = isFirebaseCliReady();
    if (co_await readyChecking)
        co_return true;
    auto resolving = resolveFirebaseExecutable();
    const QString executable = co_await resolving;
    if (executable != managedMarker) {
        status(u"Checking Firebase CLI…"_s);
        auto probing = probeCliVersion(executable, OrvaneShellEnvironmentHelper::augmentedShellEnvironment());
        if (const std::optional<QString> version = co_await probing) {
            try {
                writeMarker(version, markerSaysFlutterfire());
            } catch (const std::exception&) {
            }
            co_return true;
        }
    }
    status(u"Preparing Node.js…"_s);
    auto nodeChecking = BundledNodeHelper::isAvailable();
    if (!co_await nodeChecking) {
        try {
            auto installing = BundledNodeHelper::ensureInstalled([&status](const QString& line) {
                if (!line.trimmed().isEmpty())
                    status(line.trimmed());
            });
            co_await installing;
        } catch (...) {
            co_return false;
        }
    }
    status(u"Downloading Firebase tools…"_s);
    auto ensuring = ensureFirebaseCliAvailable();
    co_return co_await ensuring;
}

std::shared_ptr<FirebaseLoginSession> FirebaseCliHelper::activeLogin()
{
    return activeSlot();
}

QCoro::Task<void> FirebaseCliHelper::cancelActiveLogin()
{
    std::shared_ptr<FirebaseLoginSession> session = std::move(activeSlot());
    activeSlot().reset();
    if (session)
        session->cancel();
    co_return;
}

void FirebaseLoginSession::cancel()
{
    if (finished)
        return;
    finished = true;
    if (process)
        process->kill(SIGTERM);
    if (capture)
        capture->close();
}

QCoro::Task<bool> FirebaseLoginSession::complete(QString code)
{
    code = code.trimmed();
    if (capture) {
        if (code.isEmpty() && !finished) {
            auto waiting = capture->waitForCode();
            code = (co_await waiting).value_or(QString()).trimmed();
        }
        if (finished)
            co_return false;
        finished = true;
        capture->close();
        if (code.isEmpty())
            co_return false;
        auto exchanging = FirebaseCliHelper::completeRemoteLogin(code, redirectUri, codeVerifier);
        co_return co_await exchanging;
    }
    if (finished)
        co_return false;
    finished = true;
    if (code.isEmpty() || !process)
        co_return false;
    process->writeBytes((code + u'\n').toUtf8());
    auto closing = process->closeStdin();
    co_await closing;
    auto exiting = process->exitCodeWithin(FirebaseCliHelper::cliExitAfterCode);
    std::optional<int> exit = co_await exiting;
    if (!exit) {
        process->kill(SIGTERM);
        exit = 1;
    }
    if (*exit == 0)
        co_return true;
    auto checking = FirebaseCliHelper::isLoggedIn();
    co_return co_await checking;
}

QCoro::Task<std::shared_ptr<FirebaseLoginSession>> FirebaseCliHelper::beginLogin(bool reauth)
{
    auto cancelling = cancelActiveLogin();
    co_await cancelling;
    try {
        auto starting = beginLoopbackLogin(reauth);
        std::shared_ptr<FirebaseLoginSession> session = co_await starting;
        activeSlot() = session;
        co_return session;
    } catch (const std::exception& error) {
        qWarning().noquote() << "FirebaseCliHelper: loopback login unavailable —" << ErrorText::of(error);
    }
    auto starting = beginCliLogin(reauth);
    std::shared_ptr<FirebaseLoginSession> session = co_await starting;
    activeSlot() = session;
    co_return session;
}

QCoro::Task<bool> FirebaseCliHelper::completeLogin(QString code, std::shared_ptr<FirebaseLoginSession> session)
{
    if (!session)
        co_return false;
    auto completing = session->complete(code);
    const bool done = co_await completing;
    if (activeSlot() == session)
        activeSlot().reset();
    co_return done;
}

QCoro::Task<bool> FirebaseCliHelper::completeRemoteLogin(QString code, QString redirectUri, QString codeVerifier)
{
    code = code.trimmed();
    if (code.isEmpty() || redirectUri.isEmpty())
        co_return false;
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(trimmedSetting(SettingKey::googleOAuthTokenUrl))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/x-www-form-urlencoded"_s);
    request.setRawHeader("User-Agent", "FirebaseCLI/" + pinnedCliVersion().toLatin1());
    request.setRawHeader("X-Client-Version", "FirebaseCLI/" + pinnedCliVersion().toLatin1());
    request.setTransferTimeout(static_cast<int>(tokenExchangeTimeout.count()));
    QUrlQuery form;
    form.addQueryItem(u"code"_s, code);
    form.addQueryItem(u"client_id"_s, trimmedSetting(SettingKey::firebaseCliOAuthClientId));
    form.addQueryItem(u"client_secret"_s, trimmedSetting(SettingKey::firebaseCliOAuthClientSecret));
    form.addQueryItem(u"redirect_uri"_s, redirectUri);
    form.addQueryItem(u"grant_type"_s, u"authorization_code"_s);
    form.addQueryItem(u"code_verifier"_s, codeVerifier);
    QByteArray body;
    for (const auto& [key, value] : form.queryItems(QUrl::FullyDecoded)) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    try {
        QNetworkReply* reply = network.post(request, body);
        auto waiting = qCoro(reply).waitForFinished();
        co_await waiting;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        if (status != 200) {
            qWarning().noquote() << "FirebaseCliHelper: remote login token exchange failed (" + QString::number(status) + ")";
            co_return false;
        }
        json tokens = json::parse(answer.toStdString());
        if (!tokens.is_object() || jsonMemberText(tokens, "access_token").trimmed().isEmpty())
            co_return false;
        QString refresh = jsonMemberText(tokens, "refresh_token").trimmed();
        if (refresh.isEmpty()) {
            refresh = jsonMemberText(tokensObjectOf(FirebaseCliCredentialFile::read()), "refresh_token").trimmed();
            if (refresh.isEmpty())
                co_return false;
            tokens["refresh_token"] = refresh.toStdString();
        }
        const qint64 expiresIn = tokens.contains("expires_in") && tokens["expires_in"].is_number()
            ? static_cast<qint64>(tokens["expires_in"].get<double>())
            : 3600;
        tokens["expiry_date"] = QDateTime::currentMSecsSinceEpoch() + 1000 * expiresIn;
        const QString idToken = jsonMemberText(tokens, "id_token");
        json user = userFromIdToken(idToken.isEmpty() ? std::nullopt : std::optional<QString>(idToken));
        auto writing = writeFirebaseCredentials(loginScopes(), tokens, user);
        co_await writing;
        co_return true;
    } catch (const std::exception& error) {
        qWarning().noquote() << "FirebaseCliHelper: completeRemoteLogin failed —" << ErrorText::of(error);
        co_return false;
    }
}

json FirebaseCliHelper::userFromIdToken(const std::optional<QString>& idToken)
{
    const json empty = {{"email", ""}};
    if (!idToken || idToken->isEmpty())
        return empty;
    const QStringList parts = idToken->split(u'.');
    if (parts.size() < 2)
        return empty;
    const QByteArray payload = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding);
    try {
        json value = json::parse(QString::fromUtf8(payload).toStdString());
        return value.is_object() ? value : empty;
    } catch (const std::exception&) {
        return empty;
    }
}

QCoro::Task<void> FirebaseCliHelper::writeFirebaseCredentials(QStringList scopes, json tokens, json user)
{
    json object = FirebaseCliCredentialFile::read().value_or(json::object());
    object["user"] = user;
    object["tokens"] = tokens;
    json list = json::array();
    for (const QString& scope : scopes)
        list.push_back(scope.toStdString());
    object["loginScopes"] = list;
    object["usage"] = object.contains("usage") && object["usage"].is_boolean() ? object["usage"].get<bool>() : false;
    object["gemini"] = object.contains("gemini") && object["gemini"].is_boolean() ? object["gemini"].get<bool>() : false;
    object.erase("session");
    FirebaseCliCredentialFile::write(object);
    const std::optional<QString> uid = currentOrvaneUid();
    if (!uid)
        co_return;
    auto saving = IntegrationIdentityVaultHelper::saveCredential(object, *uid, scopes);
    co_await saving;
}

json FirebaseCliHelper::configstoreWithoutAuth(const json& object)
{
    json copy = object.is_object() ? object : json::object();
    copy.erase("user");
    copy.erase("tokens");
    copy.erase("loginScopes");
    return copy;
}

json FirebaseCliHelper::configstoreWithPinnedActiveProject(const json& object, const QString& projectId, const QString& folder)
{
    json copy = object.is_object() ? object : json::object();
    json projects = copy.contains("activeProjects") && copy["activeProjects"].is_object() ? copy["activeProjects"] : json::object();
    projects[folder.toStdString()] = projectId.toStdString();
    copy["activeProjects"] = projects;
    return copy;
}

void FirebaseCliHelper::pinActiveProjectForDirectory(const QString& projectIdIn, const QString& folderIn)
{
    const QString projectId = projectIdIn.trimmed();
    const QString folder = folderIn.trimmed();
    if (projectId.isEmpty() || folder.isEmpty())
        return;
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    FirebaseCliCredentialFile::write(configstoreWithPinnedActiveProject(
        FirebaseCliCredentialFile::read().value_or(json::object()), projectId, absolute.isEmpty() ? folder : absolute));
}

void FirebaseCliHelper::clearStoredCredentials()
{
    if (const std::optional<json> object = FirebaseCliCredentialFile::read())
        FirebaseCliCredentialFile::write(configstoreWithoutAuth(*object));
}

std::optional<QString> FirebaseCliHelper::extractAuthUrl(const QString& output)
{
    const QString cleared = stripTerminalEscapes(output);
    static const QRegularExpression patterns[] = {
        QRegularExpression(u"https://auth\\.firebase\\.tools[^\\s\\]\\x1b]*"_s),
        QRegularExpression(u"https://accounts\\.google\\.com[^\\s\\]\\x1b]*"_s),
        QRegularExpression(u"https://[^\\s\\]\\x1b]*google\\.com[^\\s\\]\\x1b]*"_s),
    };
    for (const QRegularExpression& pattern : patterns) {
        const QRegularExpressionMatch match = pattern.match(cleared);
        if (!match.hasMatch())
            continue;
        QString url = match.captured(0);
        while (!url.isEmpty() && (url.endsWith(u')') || url.endsWith(u']') || url.endsWith(u',')))
            url.chop(1);
        return url;
    }
    return std::nullopt;
}

QCoro::Task<QStringList> FirebaseCliHelper::loginCommandArgv(bool reauth)
{
    QStringList args{u"login"_s};
    if (reauth)
        args.append(u"--reauth"_s);
    args.append(u"--no-localhost"_s);
    auto choosing = firebaseInvocation(args);
    const FirebaseInvocation invocation = co_await choosing;
    auto materializing = materializeCommandArgv(invocation.executable, invocation.arguments);
    co_return co_await materializing;
}

namespace {
std::optional<QStringList> s_expectCandidates;
}

void FirebaseCliHelper::setExpectCandidatesForTesting(std::optional<QStringList> paths)
{
    s_expectCandidates = std::move(paths);
}

QCoro::Task<std::optional<QString>> FirebaseCliHelper::resolveExpectExecutable()
{
    for (const QString& candidate : s_expectCandidates.value_or(QStringList{u"/usr/bin/expect"_s, u"/bin/expect"_s})) {
        if (QFileInfo(candidate).isFile())
            co_return candidate;
    }
    if (s_expectCandidates)
        co_return std::nullopt;
    auto composing = environment();
    const ProcessEnvironment env = co_await composing;
    auto finding = OrvaneShellEnvironmentHelper::lookupOnPath(u"expect"_s, env);
    co_return co_await finding;
}

QString FirebaseCliHelper::loginExpectScript()
{
    return u"#!/usr/bin/expect -f\n"
           "set timeout -1\n"
           "log_user 1\n"
           "eval spawn $argv\n"
           "fconfigure stdin -blocking 0 -translation auto\n"
           "fileevent stdin readable {\n"
           "    if {[gets stdin line] >= 0} {\n"
           "        send -- \"$line\\r\"\n"
           "    }\n"
           "}\n"
           "expect eof\n"_s;
}

QString FirebaseCliHelper::shellQuoted(const QStringList& argv)
{
    QStringList words;
    for (QString word : argv)
        words.append(u'\'' + word.replace(u'\'', u"'\\''"_s) + u'\'');
    return words.join(u' ');
}

FirebaseCliAuthState FirebaseCliHelper::authStateFromProjectsListResult(const FirebaseCliResult& result)
{
    const QString lower = result.combinedOutput().toLower();
    if (lower.contains(u"credentials are no longer valid"_s) || lower.contains(u"run firebase login --reauth"_s)
        || lower.contains(u"authentication error"_s))
        return FirebaseCliAuthState::needsReauth;
    try {
        const json value = json::parse(result.stdoutText.toStdString());
        if (value.is_object() && value.contains("result"))
            return FirebaseCliAuthState::authenticated;
        if (value.is_object() && jsonMemberText(value, "status") == u"error"_s)
            return FirebaseCliAuthState::needsReauth;
    } catch (const std::exception&) {
    }
    return FirebaseCliAuthState::notLoggedIn;
}

QCoro::Task<bool> FirebaseCliHelper::hasStoredFirebaseCredentials()
{
    if (const std::optional<QString> uid = currentOrvaneUid()) {
        auto checking = IntegrationIdentityVaultHelper::hasStoredCredential(*uid);
        if (co_await checking)
            co_return true;
    }
    co_return !jsonMemberText(tokensObjectOf(FirebaseCliCredentialFile::read()), "refresh_token").trimmed().isEmpty();
}

QCoro::Task<FirebaseCliAuthState> FirebaseCliHelper::authState()
{
    if (const std::optional<QString> uid = currentOrvaneUid()) {
        auto hydrating = hydrateVault(*uid);
        co_await hydrating;
    }
    auto readyChecking = isFirebaseCliReady();
    if (co_await readyChecking) {
        FirebaseRunOptions options;
        options.timeout = loginListTimeout;
        options.hydrateVault = false;
        auto listing = runFirebase({u"login:list"_s}, options);
        const FirebaseCliResult accounts = co_await listing;
        if (accounts.exitCode == 0 && accounts.combinedOutput().toLower().contains(u"logged in as"_s)) {
            auto projecting = runFirebase({u"projects:list"_s, u"--json"_s}, options);
            const FirebaseCliResult projects = co_await projecting;
            co_return authStateFromProjectsListResult(projects) == FirebaseCliAuthState::needsReauth
                ? FirebaseCliAuthState::needsReauth
                : FirebaseCliAuthState::authenticated;
        }
    }
    auto storedChecking = hasStoredFirebaseCredentials();
    if (co_await storedChecking) {
        auto fromStored = authStateFromStoredCredentials();
        co_return co_await fromStored;
    }
    co_return FirebaseCliAuthState::notLoggedIn;
}

QCoro::Task<bool> FirebaseCliHelper::isLoggedIn()
{
    auto reading = authState();
    co_return co_await reading == FirebaseCliAuthState::authenticated;
}

QCoro::Task<void> FirebaseCliHelper::logout()
{
    auto cancelling = cancelActiveLogin();
    co_await cancelling;
    try {
        clearStoredCredentials();
    } catch (const std::exception& error) {
        qWarning().noquote() << "FirebaseCliHelper.logout:" << ErrorText::of(error);
    }
    FirebaseRunOptions options;
    options.timeout = logoutTimeout;
    options.hydrateVault = false;
    auto running = runFirebase({u"--non-interactive"_s, u"logout"_s}, options);
    co_await running;
}

QCoro::Task<std::optional<IntegrationIdentityModel>> FirebaseCliHelper::persistLoginToVault()
{
    const std::optional<QString> uid = currentOrvaneUid();
    if (!uid)
        co_return std::nullopt;
    const std::optional<json> object = FirebaseCliCredentialFile::read();
    if (!object || object->empty())
        co_return std::nullopt;
    auto saving = IntegrationIdentityVaultHelper::saveCredential(*object, *uid, IntegrationIdentityVaultHelper::scopesOf(*object));
    IntegrationIdentityModel saved = co_await saving;
    FirebaseCliCredentialFile::write(*object);
    co_return saved;
}

QCoro::Task<void> FirebaseCliHelper::clearGoogleIdentities(QString userId)
{
    userId = userId.trimmed();
    if (userId.isEmpty())
        co_return;
    auto listing = IntegrationIdentityVaultHelper::listIdentities(userId);
    const QList<IntegrationIdentityModel> identities = co_await listing;
    for (const IntegrationIdentityModel& identity : identities) {
        auto deleting = IntegrationIdentityVaultHelper::deleteIdentity(identity.identityId, userId);
        co_await deleting;
    }
}

QCoro::Task<bool> FirebaseCliHelper::materializeActiveCredentials()
{
    const std::optional<QString> uid = currentOrvaneUid();
    if (!uid)
        co_return false;
    auto hydrating = hydrateVault(*uid);
    co_await hydrating;
    auto reading = IntegrationIdentityVaultHelper::readCredentialBlob(*uid);
    const std::optional<json> blob = co_await reading;
    co_return blob && blob->is_object() && !blob->empty();
}
