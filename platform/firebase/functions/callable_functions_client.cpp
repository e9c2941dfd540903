/*
 * Sends a call as one JSON POST and turns what comes back into a QVariant or a
 * FirebaseFunctionsException. Control runs straight down: the address is checked, the token
 * fetched, the exchange awaited, then the answer is sorted. That sorting goes from the outside in:
 * time-out, size, no HTTP status, error object, failing status, and last the result. The order
 * decides which code the caller sees, so a test moved up or down changes the reported failure.
 * Nothing is kept between calls but the token source and clock given at construction.
 */
#include "firebase/functions/callable_functions_client.h"

#include "orvane/platform/firebase/id_token_source.h"
#include "orvane/platform/firebase/store_clock.h"
#include "orvane/platform/json_value.h"
#include "orvane/platform/network_exchange.h"
#include "orvane/platform/plugin_registry.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <nlohmann/json.hpp>

namespace orvane::platform::firebase {

using Json = nlohmann::ordered_json;

// An empty clock is replaced here because each call dereferences m_clock; an empty token source
// stays empty and is looked up per call.
CallableFunctionsClient::CallableFunctionsClient(std::shared_ptr<FirebaseIdTokenSource> tokens,
                                                 std::shared_ptr<platform::firebase::StoreClock> clock)
    : m_tokens(std::move(tokens)), m_clock(clock ? std::move(clock) : platform::firebase::systemStoreClock())
{
}

CallableFunctionsClient::~CallableFunctionsClient() = default;

// Several status names can share one HTTP status, so this is the coarser reading, used when the
// reply names no status itself. A number outside the table, such as 502 or 302, gives "unknown".
QString CallableFunctionsClient::codeForHttpStatus(int status)
{
    switch (status) {
    case 400: return QStringLiteral("invalid-argument");
    case 401: return QStringLiteral("unauthenticated");
    case 403: return QStringLiteral("permission-denied");
    case 404: return QStringLiteral("not-found");
    case 409: return QStringLiteral("aborted");
    case 429: return QStringLiteral("resource-exhausted");
    case 499: return QStringLiteral("cancelled");
    case 500: return QStringLiteral("internal");
    case 501: return QStringLiteral("unimplemented");
    case 503: return QStringLiteral("unavailable");
    case 504: return QStringLiteral("deadline-exceeded");
    default: return QStringLiteral("unknown");
    }
}

QCoro::Task<QVariant> CallableFunctionsClient::httpsCallableFromUrl(QString url, Json data,
                                                                    std::chrono::milliseconds timeout)
{
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    if (!address.isValid() || (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http")))
        throw FirebaseFunctionsException(QStringLiteral("invalid-argument"), QStringLiteral("Invalid endpoint address"));

    // The local shared pointer keeps the source alive while the coroutine is suspended.
    std::shared_ptr<FirebaseIdTokenSource> tokens =
        m_tokens ? m_tokens : platform::PluginRegistry::instance().service<FirebaseIdTokenSource>();
    QString token;
    if (tokens && tokens->hasCurrentUser()) {
        try {
            auto idTokenTask = tokens->idToken(false);
            token = co_await idTokenTask;
        } catch (const std::exception& error) {
            // The call ends before anything is sent; going on without the token would make a
            // signed-in user look signed out to the endpoint.
            throw FirebaseFunctionsException(QStringLiteral("unauthenticated"),
                                             QStringLiteral("Could not get the ID token: ") +
                                                 QString::fromUtf8(error.what()));
        }
    }

    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8());
    // The library reads a list of string-first pairs as an object: 5 becomes {"data": 5}, and null
    // is still sent as {"data": null}.
    const Json body = Json{{"data", std::move(data)}};

    platform::NetworkCall call;
    call.verb = "POST";
    call.request = request;
    call.body = platform::jsonText(body);
    call.timeout = timeout;
    call.maxBodyBytes = maxAnswerBytes;
    auto exchanging = platform::exchangeOnNetworkThread(std::move(call), *m_clock);
    const platform::NetworkAnswer answer = co_await exchanging;

    if (answer.timedOut)
        throw FirebaseFunctionsException(QStringLiteral("deadline-exceeded"), QStringLiteral("Request timed out"));
    if (answer.tooLarge)
        throw FirebaseFunctionsException(QStringLiteral("internal"),
                                         QStringLiteral("Response is larger than %1 bytes").arg(maxAnswerBytes));
    if (!answer.status) {
        if (answer.error == QNetworkReply::SslHandshakeFailedError)
            throw FirebaseFunctionsException(QStringLiteral("unavailable"),
                                             QStringLiteral("Secure connection failed: ") + answer.errorText);
        throw FirebaseFunctionsException(QStringLiteral("unavailable"),
                                         QStringLiteral("Network request failed: ") + answer.errorText);
    }

    const int status = *answer.status;
    const std::optional<Json> parsed = platform::parseJsonText(answer.body);
    const bool isObject = parsed && parsed->is_object();
    if (isObject) {
        const auto error = parsed->find("error");
        // An error object wins over the HTTP status, even over 200. An "error" of another kind is
        // passed over, so 200 with {"error": "x"} ends below as a missing result.
        if (error != parsed->end() && error->is_object()) {
            QString code;
            // Without a status name, a 2xx reply gives "internal", as the table would only say
            // "unknown" for it.
            if (const auto s = error->find("status"); s != error->end() && s->is_string())
                code = platform::firebase::normalizedCallableCode(QString::fromStdString(s->get<std::string>()));
            else
                code = status >= 200 && status < 300 ? QStringLiteral("internal") : codeForHttpStatus(status);
            // Stands in when the reply has no text message: "not-found" gives "NOT_FOUND".
            QString message = code.toUpper().replace(QLatin1Char('-'), QLatin1Char('_'));
            if (const auto m = error->find("message"); m != error->end() && m->is_string())
                message = QString::fromStdString(m->get<std::string>());
            QVariant details;
            if (const auto d = error->find("details"); d != error->end())
                details = platform::jsonToVariant(*d);
            throw FirebaseFunctionsException(code, message, details);
        }
    }
    if (status < 200 || status >= 300)
        throw FirebaseFunctionsException(codeForHttpStatus(status), QStringLiteral("HTTP ") + QString::number(status));
    if (!isObject)
        throw FirebaseFunctionsException(QStringLiteral("internal"), QStringLiteral("Response is not a JSON object"));
    // Only an absent member is a failure; {"result": null} is a valid answer.
    const auto result = parsed->find("result");
    if (result == parsed->end())
        throw FirebaseFunctionsException(QStringLiteral("internal"), QStringLiteral("Response is missing the result"));
    co_return platform::jsonToVariant(*result);
}

} // namespace orvane::platform::firebase
