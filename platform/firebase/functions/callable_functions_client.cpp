#include "firebase/functions/callable_functions_client.h"

#include "orvane/platform/firebase/id_token_source.h"
#include "orvane/platform/firebase/store_clock.h"
#include "orvane/platform/json_value.h"
#include "orvane/platform/plugin_registry.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoro/QCoroNetworkReply>

#include <nlohmann/json.hpp>

namespace orvane::platform::firebase {

using Json = nlohmann::ordered_json;

CallableFunctionsClient::CallableFunctionsClient(std::shared_ptr<FirebaseIdTokenSource> tokens,
                                                 std::shared_ptr<platform::firebase::StoreClock> clock)
    : m_tokens(std::move(tokens)), m_clock(clock ? std::move(clock) : platform::firebase::systemStoreClock())
{
}

CallableFunctionsClient::~CallableFunctionsClient() = default;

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

    std::shared_ptr<FirebaseIdTokenSource> tokens =
        m_tokens ? m_tokens : platform::PluginRegistry::instance().service<FirebaseIdTokenSource>();
    QString token;
    if (tokens && tokens->hasCurrentUser()) {
        try {
            auto idTokenTask = tokens->idToken(false);
            token = co_await idTokenTask;
        } catch (const std::exception& error) {
            throw FirebaseFunctionsException(QStringLiteral("unauthenticated"),
                                             QStringLiteral("Could not get the ID token: ") +
                                                 QString::fromUtf8(error.what()));
        }
    }

    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8());
    const Json body = Json{{"data", std::move(data)}};

    // Made at the first call: a run that calls nothing does not build it.
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    QNetworkReply* reply = m_network->post(request, platform::jsonText(body));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });
    auto timedOut = std::make_shared<bool>(false);
    QPointer<QNetworkReply> watched(reply);
    std::shared_ptr<void> timer = m_clock->schedule(timeout, [timedOut, watched] {
        if (!watched || watched->isFinished())
            return;
        *timedOut = true;
        watched->abort();
    });
    if (!reply->isFinished())
        co_await reply;
    timer.reset();

    if (*timedOut)
        throw FirebaseFunctionsException(QStringLiteral("deadline-exceeded"), QStringLiteral("Request timed out"));

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid()) {
        const QString reason = reply->errorString();
        if (reply->error() == QNetworkReply::SslHandshakeFailedError)
            throw FirebaseFunctionsException(QStringLiteral("unavailable"),
                                             QStringLiteral("Secure connection failed: ") + reason);
        throw FirebaseFunctionsException(QStringLiteral("unavailable"), QStringLiteral("Network request failed: ") + reason);
    }

    const int status = statusAttribute.toInt();
    const std::optional<Json> parsed = platform::parseJsonText(reply->readAll());
    const bool isObject = parsed && parsed->is_object();
    if (isObject) {
        const auto error = parsed->find("error");
        if (error != parsed->end() && error->is_object()) {
            QString code;
            if (const auto s = error->find("status"); s != error->end() && s->is_string())
                code = platform::firebase::normalizedCallableCode(QString::fromStdString(s->get<std::string>()));
            else
                code = status >= 200 && status < 300 ? QStringLiteral("internal") : codeForHttpStatus(status);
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
    const auto result = parsed->find("result");
    if (result == parsed->end())
        throw FirebaseFunctionsException(QStringLiteral("internal"), QStringLiteral("Response is missing the result"));
    co_return platform::jsonToVariant(*result);
}

} // namespace orvane::platform::firebase
