/*
 * Signs a user in with Google through the system browser, using the OAuth authorisation-code flow
 * with PKCE. authenticate() opens a listener on a local port, sends the browser to the consent
 * page and suspends on a shared Redirect. Either the browser's return or the timeout settles that
 * Redirect, whichever comes first, and this resumes the coroutine. It then exchanges the code for
 * an ID token and reads the account from the token's claims. initialize() has to set the client id
 * first.
 */
#include "firebase_rest/desktop_google_sign_in.h"

#include "firebase_rest/rest_exchange.h"

#include "orvane/platform/firebase/store_clock.h"
#include "orvane/platform/json_value.h"
#include "orvane/platform/loopback_http_listener.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <coroutine>

#include <nlohmann/json.hpp>

namespace orvane::platform::firebase::rest {

using Json = nlohmann::ordered_json;

namespace {

// Limits only the request for the token. The wait for the user in the browser has its own limit,
// consentTimeout.
constexpr std::chrono::milliseconds tokenExchangeTimeout{30000};

// The URL alphabet without "=" padding is the form PKCE prescribes for the challenge, and it needs
// no escaping in a query. 32 bytes give 43 characters, 16 bytes give 22.
QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    // Drawn from the operating system's generator, since the verifier and the state must not be
    // predictable. bounded(256) gives 0 to 255, so each byte value can occur.
    for (char& byte : bytes)
        byte = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

[[noreturn]] void failSignIn(GoogleSignInErrorCode code, const QString& description)
{
    throw GoogleSignInException(code, description);
}

// What the browser's return brought: an authorisation code, or why none.
struct Redirect {
    // Goes from false to true once. The route and the timer both check it first, so the later of
    // the two changes nothing.
    bool settled = false;
    QString code;
    QString error; // the OAuth error ("access_denied"), or "timeout"
    // The suspended authenticate(), or empty while nobody waits yet.
    std::coroutine_handle<> waiting;

    // settled is set before the resume because the coroutine runs on inside this call. The handle
    // is emptied first, so it cannot be resumed twice. If nobody waits yet, the flag alone is
    // enough: await_ready() sees it.
    void settle()
    {
        settled = true;
        if (auto handle = std::exchange(waiting, {}))
            handle.resume();
    }
};

struct RedirectAwaiter {
    std::shared_ptr<Redirect> redirect;
    // If the redirect is already settled, the coroutine goes straight on; suspending then would
    // leave nobody to resume it.
    bool await_ready() const noexcept { return redirect->settled; }
    void await_suspend(std::coroutine_handle<> handle) { redirect->waiting = handle; }
    void await_resume() const noexcept {}
};

platform::HttpReply page(int status, const QString& text)
{
    const QString html = QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>Orvane Rezidez</title><p>%1</p>")
                             .arg(text.toHtmlEscaped());
    return platform::HttpReply{status, {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}},
                               html.toUtf8(), nullptr};
}

} // namespace

DesktopGoogleSignIn::DesktopGoogleSignIn(OpenBrowser openBrowser, QString clientSecret, GoogleOAuthEndpoints endpoints,
                                         std::shared_ptr<platform::firebase::StoreClock> clock)
    : m_openBrowser(std::move(openBrowser)), m_clientSecret(std::move(clientSecret)), m_endpoints(std::move(endpoints)),
      m_clock(clock ? std::move(clock) : platform::firebase::systemStoreClock())
{
}

DesktopGoogleSignIn::~DesktopGoogleSignIn() = default;

// Only stores the id and contacts nobody. An id of blanks becomes empty, which authenticate()
// reports as unavailable.
QCoro::Task<void> DesktopGoogleSignIn::initialize(QString clientId, QString)
{
    m_clientId = clientId.trimmed();
    co_return;
}

platform::GoogleSignInAccount DesktopGoogleSignIn::accountOf(const QString& idToken)
{
    platform::GoogleSignInAccount account;
    account.idToken = idToken;
    const QList<QByteArray> parts = idToken.toLatin1().split('.');
    // An ID token is header.payload.signature, and the claims are in the middle part. If the token
    // has another shape or the payload is no JSON object, the account comes back with only idToken
    // filled.
    if (parts.size() != 3)
        return account;
    const QByteArray payload =
        QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const std::optional<Json> claims = platform::parseJsonText(payload);
    if (!claims || !claims->is_object())
        return account;
    account.id = stringField(*claims, "sub");
    account.email = stringField(*claims, "email");
    account.displayName = stringField(*claims, "name");
    account.photoUrl = stringField(*claims, "picture");
    return account;
}

QCoro::Task<platform::GoogleSignInAccount> DesktopGoogleSignIn::authenticate(QObject*)
{
    if (m_clientId.isEmpty())
        failSignIn(GoogleSignInErrorCode::unavailable, QStringLiteral("Google sign-in is not configured (googleOAuthClientId)."));
    if (!m_openBrowser)
        failSignIn(GoogleSignInErrorCode::unavailable, QStringLiteral("No browser can be opened for Google sign-in."));

    // The verifier stays in this process until the token request. The browser's address carries
    // only its SHA-256 hash, so a code seen there cannot be exchanged without the verifier.
    const QByteArray verifier = base64Url(randomBytes(32));
    const QByteArray challenge = base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));
    const QString state = QString::fromLatin1(base64Url(randomBytes(16)));

    // Shared by the route, the timer and the awaiter, so it lives as long as any of them can still
    // touch it.
    auto redirect = std::make_shared<Redirect>();
    // The listener's answers are decided on this thread; `alive` drops what
    // arrives once the flow has ended.
    auto alive = std::make_unique<QObject>();
    QPointer<QObject> receiver(alive.get());
    std::unique_ptr<platform::LoopbackHttpListener> listener;
    platform::LoopbackHttpListener* listenerPointer = nullptr;
    // listenerPointer is captured by reference because the route has to exist before the listener
    // that is built with it. It is set before listen(), so it is filled when the first request
    // arrives.
    auto route = [redirect, state, &listenerPointer](quint64 connection, const platform::HttpRequest& request) {
        const QUrlQuery query(request.encodedQuery());
        const auto value = [&query](const char* key) {
            return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
        };
        // A request without this flow's state, such as a browser asking for an icon, gets a 400
        // and leaves the flow waiting. So does a second return after the first was accepted.
        if (redirect->settled || value("state") != state) {
            listenerPointer->reply(connection, page(400, QStringLiteral("This sign-in link is not for this window.")));
            return;
        }
        redirect->code = value("code");
        redirect->error = value("error");
        // A return with the right state but neither code nor error would otherwise look like a
        // success with an empty code.
        if (redirect->code.isEmpty() && redirect->error.isEmpty())
            redirect->error = QStringLiteral("invalid_request");
        listenerPointer->reply(connection, page(200, redirect->code.isEmpty()
                                                         ? QStringLiteral("Sign-in was not completed. You can close this window.")
                                                         : QStringLiteral("You are signed in. You can close this window and return to Orvane Rezidez.")));
        // Comes last because it resumes authenticate() right here; the page has been handed to the
        // listener by then.
        redirect->settle();
    };
    platform::HttpLimits limits;
    limits.maxBodyBytes = 0;
    listener = std::make_unique<platform::LoopbackHttpListener>(
        limits,
        [receiver, route](quint64 connection, platform::HttpRequest request) {
            // Queued to the thread of `alive`, so the Redirect is settled and the coroutine
            // resumed there, not inside the listener's callback.
            QMetaObject::invokeMethod(
                receiver.data(),
                [receiver, route, connection, request = std::move(request)] {
                    if (receiver)
                        route(connection, request);
                },
                Qt::QueuedConnection);
        },
        [](bool) {});
    listenerPointer = listener.get();
    // Port 0 asks the system for any free port. The listener is up before the browser opens, so
    // even an immediate return finds it.
    const quint16 port = listener->listen(0);
    if (port == 0)
        failSignIn(GoogleSignInErrorCode::failed, QStringLiteral("No local port could be opened for the sign-in's return."));
    // Kept for both requests: the token endpoint compares it with the one in the consent request
    // and refuses the code if they differ.
    const QString redirectUri = QStringLiteral("http://127.0.0.1:%1/").arg(port);

    QUrl consent = m_endpoints.authorization;
    QUrlQuery consentQuery;
    consentQuery.addQueryItem(QStringLiteral("client_id"), m_clientId);
    consentQuery.addQueryItem(QStringLiteral("redirect_uri"), redirectUri);
    consentQuery.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    consentQuery.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid email profile"));
    consentQuery.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
    consentQuery.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    consentQuery.addQueryItem(QStringLiteral("state"), state);
    // Makes Google show the account chooser even when the browser already has a session, so the
    // user can pick another account.
    consentQuery.addQueryItem(QStringLiteral("prompt"), QStringLiteral("select_account"));
    consent.setQuery(consentQuery);
    if (!m_openBrowser(consent))
        failSignIn(GoogleSignInErrorCode::unavailable, QStringLiteral("The browser could not be opened for Google sign-in."));

    std::shared_ptr<void> timer = m_clock->schedule(consentTimeout, [redirect] {
        // Keeps a timer that fires after the browser's return from overwriting the result.
        if (redirect->settled)
            return;
        redirect->error = QStringLiteral("timeout");
        redirect->settle();
    });
    RedirectAwaiter waiting{redirect};
    // Suspends until the route or the timer settles the redirect. From here on exactly one of code
    // and a reported error decides the outcome, with the error looked at first.
    co_await waiting;
    timer.reset();
    // The listener stays until the end, so the browser's page has been sent.

    if (redirect->error == QLatin1String("access_denied"))
        failSignIn(GoogleSignInErrorCode::canceled, QStringLiteral("Google sign-in was cancelled."));
    if (redirect->error == QLatin1String("timeout"))
        failSignIn(GoogleSignInErrorCode::canceled, QStringLiteral("Google sign-in was not completed in time."));
    // The error text comes from the request's query, so it is cut to 64 characters before it goes
    // into a message.
    if (!redirect->error.isEmpty())
        failSignIn(GoogleSignInErrorCode::failed, QStringLiteral("Google sign-in failed (%1).").arg(redirect->error.left(64)));

    QUrlQuery form;
    const auto add = [&form](const QString& key, const QString& value) {
        // Encoded beforehand because QUrlQuery would leave a "+" in a value alone, and the server
        // would read it as a space.
        form.addQueryItem(key, QString::fromUtf8(QUrl::toPercentEncoding(value)));
    };
    add(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    add(QStringLiteral("code"), redirect->code);
    add(QStringLiteral("client_id"), m_clientId);
    // Left out altogether when none is configured, rather than sent empty.
    if (!m_clientSecret.isEmpty())
        add(QStringLiteral("client_secret"), m_clientSecret);
    add(QStringLiteral("redirect_uri"), redirectUri);
    add(QStringLiteral("code_verifier"), QString::fromLatin1(verifier));
    RestCall call;
    call.verb = "POST";
    call.request = QNetworkRequest(m_endpoints.token);
    call.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    call.body = form.toString(QUrl::FullyEncoded).toUtf8();
    call.timeout = tokenExchangeTimeout;
    auto exchanging = exchange(*m_clock, std::move(call));
    const RestReply reply = co_await exchanging;
    if (reply.status == 0)
        failSignIn(GoogleSignInErrorCode::failed, QStringLiteral("Google's sign-in service could not be reached."));
    // Parsed before the status is checked, because a refusal names its reason in the body.
    const std::optional<Json> body = platform::parseJsonText(reply.body);
    const QString idToken = body ? stringField(*body, "id_token") : QString();
    // A success without an ID token is refused as well, since the Firebase sign-in has nothing to
    // go on without it. The message gives the OAuth error, such as invalid_grant, or else the
    // status, such as "HTTP 500".
    if (!reply.ok() || idToken.isEmpty()) {
        QString reason = body ? stringField(*body, "error").left(64) : QString();
        if (reason.isEmpty())
            reason = QStringLiteral("HTTP %1").arg(reply.status);
        failSignIn(GoogleSignInErrorCode::failed, QStringLiteral("Google refused the sign-in (%1).").arg(reason));
    }
    co_return accountOf(idToken);
}

QCoro::Task<void> DesktopGoogleSignIn::signOut()
{
    // Nothing is kept here: the Firebase session is the authentication's.
    co_return;
}

} // namespace orvane::platform::firebase::rest
