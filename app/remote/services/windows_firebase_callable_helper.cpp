// The plain transport of callable endpoints.
#include "remote/services/windows_firebase_callable_helper.h"

#include "remote/services/orvane_callable_exception.h"

#include "orvane/platform/firebase/functions.h"
#include "orvane/platform/firebase/id_token_source.h"
#include "orvane/platform/json_value.h"
#include "orvane/platform/plugin_registry.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;
using orvane::platform::firebase::FirebaseIdTokenSource;

namespace {

constexpr int messageBodyChars = 400;
// As the callable client's: larger answers are not read on.
constexpr qint64 maxCallableAnswerBytes = 16 * 1024 * 1024;

// Reached only for a non-2xx answer whose body holds no error object. The default splits at 500,
// so 302 and 418 give "unknown" while 503 gives "internal".
QString codeForStatus(int status)
{
    switch (status) {
    case 400: return QStringLiteral("invalid-argument");
    case 401: return QStringLiteral("unauthenticated");
    case 403: return QStringLiteral("permission-denied");
    case 404: return QStringLiteral("not-found");
    case 409: return QStringLiteral("already-exists");
    case 429: return QStringLiteral("resource-exhausted");
    case 499: return QStringLiteral("cancelled");
    case 504: return QStringLiteral("deadline-exceeded");
    default: return status < 500 ? QStringLiteral("unknown") : QStringLiteral("internal");
    }
}

// A JSON value "turned to text": strings as they are, anything else as JSON text.
QString asText(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromUtf8(orvane::platform::jsonText(value));
}

} // namespace

QString WindowsFirebaseCallableHelper::normalizeErrorCode(const QString& code)
{
    return orvane::platform::firebase::normalizedCallableCode(code);
}

// An error object in the body is looked at before the status, so a 200 answer that carries one
// still throws. After that a 2xx status must bring a result, and any other status throws with a
// code from codeForStatus.
QVariant WindowsFirebaseCallableHelper::parseSuccessData(const HttpResponse& response)
{
    // Stays unset for an empty body, text that doesn't parse, and JSON that isn't an object, such
    // as an array. The 2xx branch rejects all three; other statuses fall back to the raw body.
    std::optional<Json> object;
    if (!response.body.isEmpty()) {
        std::optional<Json> parsed = orvane::platform::parseJsonText(response.body);
        if (parsed && parsed->is_object())
            object = std::move(parsed);
    }

    if (object) {
        const auto error = object->find("error");
        if (error != object->end() && error->is_object()) {
            QString code = QStringLiteral("INTERNAL");
            // A null "status" counts as absent: {"status": null, "code": 7} gives the text "7",
            // which is then normalized. With neither present, INTERNAL stays.
            if (const auto s = error->find("status"); s != error->end() && !s->is_null())
                code = asText(*s);
            else if (const auto c = error->find("code"); c != error->end() && !c->is_null())
                code = asText(*c);
            QString message = QStringLiteral("Callable failed");
            if (const auto m = error->find("message"); m != error->end() && !m->is_null())
                message = asText(*m);
            throw OrvaneCallableException(normalizeErrorCode(code), message);
        }
    }

    const int status = response.statusCode;
    if (status >= 200 && status <= 299) {
        if (!object)
            throw OrvaneCallableException(QStringLiteral("internal"), QStringLiteral("Callable returned non-JSON body"));
        // Presence decides, not the value: {"result": null} returns the converted null and doesn't
        // go on to "response".
        if (const auto result = object->find("result"); result != object->end())
            return orvane::platform::jsonToVariant(*result);
        if (const auto legacy = object->find("response"); legacy != object->end())
            return orvane::platform::jsonToVariant(*legacy);
        throw OrvaneCallableException(QStringLiteral("internal"), QStringLiteral("Callable response missing result"));
    }

    const QString body = QString::fromUtf8(response.body);
    // The message is never empty: a 502 without a body reads "Callable HTTP 502", and a body of
    // 1000 characters is cut to its first 400.
    QString message;
    if (body.isEmpty())
        message = QStringLiteral("Callable HTTP ") + QString::number(status);
    else if (body.size() > messageBodyChars)
        message = body.left(messageBodyChars);
    else
        message = body;
    throw OrvaneCallableException(codeForStatus(status), message);
}

QCoro::Task<std::optional<QString>> WindowsFirebaseCallableHelper::freshIdToken()
{
    // Holding the shared pointer in the coroutine keeps the source alive while the awaits below
    // are suspended.
    const std::shared_ptr<FirebaseIdTokenSource> tokens =
        orvane::platform::PluginRegistry::instance().service<FirebaseIdTokenSource>();
    if (!tokens || !tokens->hasCurrentUser())
        co_return std::nullopt;
    // C++ forbids co_await inside a catch handler, so the failure is only noted there and the
    // unforced token is fetched afterwards. An exception from that second attempt isn't caught
    // here and ends the call.
    bool refreshed = false;
    QString token;
    try {
        auto idTokenTask = tokens->idToken(true);
        token = co_await idTokenTask;
        refreshed = true;
    } catch (const std::exception&) {
        refreshed = false;
    }
    if (!refreshed) {
        auto cachedIdTokenTask = tokens->idToken(false);
        token = co_await cachedIdTokenTask;
    }
    co_return token;
}

// By-value parameters live in the coroutine's frame, so they stay valid across its suspensions.
QCoro::Task<OrvaneCallableResult> WindowsFirebaseCallableHelper::invokeUrl(Json data, std::chrono::milliseconds timeout,
                                                                           QString url)
{
    const QString address = url.trimmed();
    if (address.isEmpty())
        throw OrvaneCallableException(QStringLiteral("invalid-argument"), QStringLiteral("Callable URL is empty"));

    auto freshIdTokenTask = freshIdToken();
    const std::optional<QString> token = co_await freshIdTokenTask;
    HttpHeaders headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")}};
    // A missing user or an empty token doesn't stop the call; it goes out without an Authorization
    // header.
    if (token && !token->isEmpty())
        headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token->toUtf8()});

    // The inner pair starts with a string, so nlohmann builds an object rather than an array.
    const QByteArray body = orvane::platform::jsonText(Json{{"data", std::move(data)}});
    auto sendHttpRequestTask =
        sendHttpRequest(QByteArrayLiteral("POST"), QUrl(address), headers, body, timeout, maxCallableAnswerBytes);
    const HttpResponse response = co_await sendHttpRequestTask;
    co_return OrvaneCallableResult{parseSuccessData(response)};
}
