#include "remote/services/services.h"

#include "remote/request/request_model.h"
#include "remote/services/callable_failure.h"
#include "remote/services/callable_request.h"
#include "remote/services/internet_probe.h"
#include "remote/services/orvane_callable_exception.h"
#include "utils/app_constant/app_constant.h"
#include "utils/helper/firebase/windows_firebase_callable_helper/windows_firebase_callable_helper.h"

#include "orvane/platform/firebase/functions.h"
#include "orvane/platform/plugin_registry.h"

#include <QDebug>
#include <QUrl>

using orvane::platform::firebase::FirebaseFunctions;

namespace {
void print(const QString& line)
{
    qInfo().noquote() << line;
}
} // namespace

Services::Services() : m_probe(new InternetProbe()) {}

Services& Services::instance()
{
    static Services* _singleton = new Services();
    return *_singleton;
}

InternetProbe& Services::internetProbe()
{
    return *m_probe;
}

QCoro::Task<bool> Services::checkInternetConnection()
{
    co_return co_await m_probe->check();
}

QString Services::endpointNameOf(const QString& methodName)
{
    QString name;
    for (const QChar c : methodName) {
        if (c.isUpper()) {
            if (!name.isEmpty())
                name += QLatin1Char('-');
            name += c.toLower();
        } else {
            name += c;
        }
    }
    return name;
}

void Services::printFailure(const QString& name, const std::exception& error)
{
    if (const auto failure = CallableFailure::inspect(error))
        print(name + QStringLiteral(" failed: ") + failure->code + QLatin1Char(' ') + failure->message);
}

QCoro::Task<std::optional<OrvaneCallableResult>> Services::_callFirebaseCallableUrl(nlohmann::ordered_json data,
                                                                                     QString name, QString url,
                                                                                     std::chrono::milliseconds timeout)
{
    if (!co_await checkInternetConnection())
        co_return std::nullopt;
    print(name + QStringLiteral(" → ") + url);

    const std::shared_ptr<FirebaseFunctions> functions =
        orvane::platform::PluginRegistry::instance().service<FirebaseFunctions>();
    if (!functions)
        throw OrvaneCallableException(QStringLiteral("internal"), QStringLiteral("The callable client is not available"));

    std::exception_ptr failure;
    bool retryOverHttp = false;
    try {
        QVariant result = co_await functions->httpsCallableFromUrl(url, data, timeout);
        co_return OrvaneCallableResult{std::move(result)};
    } catch (const std::exception& error) {
        failure = std::current_exception();
        retryOverHttp = CallableFailure::isNativeTlsFailure(error);
    }
    if (!retryOverHttp)
        std::rethrow_exception(failure);
    print(name + QStringLiteral(": native TLS failed, retrying over HTTP"));
    co_return co_await WindowsFirebaseCallableHelper::invokeUrl(std::move(data), timeout, url);
}

QCoro::Task<Services::Map> Services::_callMapCallable(nlohmann::ordered_json data, QString name, QString url,
                                                      std::chrono::milliseconds timeout, FailureLine line)
{
    std::optional<OrvaneCallableResult> result;
    try {
        result = co_await _callFirebaseCallableUrl(std::move(data), name, url, timeout);
    } catch (const std::exception& error) {
        if (line == FailureLine::always || (line == FailureLine::unlessTransient && !CallableFailure::isTransient(error)))
            printFailure(name, error);
        throw;
    }
    if (!result || result->data.typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    co_return QVariantMap(result->data.toMap());
}

QCoro::Task<Services::Map> Services::callMap(QString name, const CallableRequest& request,
                                             std::chrono::milliseconds timeout, FailureLine line)
{
    nlohmann::ordered_json data = request.data(); // copied before the first suspension
    const QString url = AppConstant::callableEndpointUrl(endpointNameOf(name));
    co_return co_await _callMapCallable(std::move(data), name, url, timeout, line);
}

QCoro::Task<Services::Map> Services::callWithText(QString name, const char* key, QString value,
                                                  std::chrono::milliseconds timeout, FailureLine line)
{
    CallableRequest request;
    request.text(key, value);
    co_return co_await callMap(std::move(name), request, timeout, line);
}

QCoro::Task<std::optional<OrvaneCallableResult>> Services::callResult(QString name, const CallableRequest& request)
{
    nlohmann::ordered_json data = request.data();
    const QString url = AppConstant::callableEndpointUrl(endpointNameOf(name));
    co_return co_await _callFirebaseCallableUrl(std::move(data), name, url);
}

QCoro::Task<std::optional<HttpResponse>> Services::downloadFile(QString address)
{
    if (!co_await checkInternetConnection())
        co_return std::nullopt;
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!isHttpAddress(url)) {
        print(QStringLiteral("Services.downloadFile: skip invalid URL"));
        co_return std::nullopt;
    }
    RequestModel model;
    print(printableUrl(url));
    HttpHeaders headers;
    for (auto it = model.headers.cbegin(); it != model.headers.cend(); ++it)
        headers.append({it.key().toUtf8(), it.value().toUtf8()});
    co_return co_await sendHttpRequest(QByteArrayLiteral("GET"), url, headers, QByteArray(), downloadTimeout);
}
