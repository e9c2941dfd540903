/*
 * Carries callable requests from a method name to a reply and decides what is logged on the way.
 * callMap turns the name into an endpoint address and copies the request, callMapCallable adds the
 * failure line and narrows the reply to a map, and callFirebaseCallableUrl sends: probe first,
 * then the functions client, then one plain HTTP attempt if native TLS failed. callResult skips
 * the middle step, so its failures are left for the caller to print. Being offline is an empty
 * optional at each level, while failures travel as exceptions.
 */
#include "remote/services/services.h"

#include "remote/request/request_model.h"
#include "remote/services/callable_failure.h"
#include "remote/services/callable_request.h"
#include "remote/services/internet_probe.h"
#include "remote/services/orvane_callable_exception.h"
#include "infra/app_constant/app_constant.h"
#include "remote/services/windows_firebase_callable_helper.h"

#include "orvane/platform/firebase/functions.h"
#include "orvane/platform/plugin_registry.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QUrl>

using orvane::platform::firebase::FirebaseFunctions;

namespace {
void printServices(const QString& line)
{
    qCWarning(lcRemote).noquote() << line;
}

void trace(const QString& line)
{
    qCDebug(lcRemote).noquote() << line;
}
} // namespace

// The probe gets no QObject parent, so the destructor below is what frees it.
Services::Services() : m_probe(new InternetProbe()) {}

Services::~Services()
{
    delete m_probe;
}

InternetProbe& Services::internetProbe()
{
    return *m_probe;
}

QCoro::Task<bool> Services::checkInternetConnection()
{
    auto checkTask = m_probe->check();
    co_return co_await checkTask;
}

QString Services::endpointNameOf(const QString& methodName)
{
    // A dash goes before each capital except one at the very start, so a run of capitals is split
    // letter by letter: "getURL" becomes "get-u-r-l".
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
    // An error that is no callable failure yields nothing here and so leaves no line.
    if (const auto failure = CallableFailure::inspect(error))
        printServices(name + QStringLiteral(" failed: ") + failure->code + QLatin1Char(' ') + failure->message);
}

QCoro::Task<std::optional<OrvaneCallableResult>> Services::callFirebaseCallableUrl(nlohmann::ordered_json data,
                                                                                     QString name, QString url,
                                                                                     std::chrono::milliseconds timeout)
{
    auto checkBeforeRequestTask = checkInternetConnection();
    if (!co_await checkBeforeRequestTask)
        co_return std::nullopt;
    trace(name + QStringLiteral(" → ") + url);

    const std::shared_ptr<FirebaseFunctions> functions =
        orvane::platform::PluginRegistry::instance().service<FirebaseFunctions>();
    if (!functions)
        throw OrvaneCallableException(QStringLiteral("internal"), QStringLiteral("The callable client is not available"));

    // The failure is carried out of the catch block because C++ forbids co_await inside a handler,
    // and the HTTP retry has to await.
    std::exception_ptr failure;
    bool retryOverHttp = false;
    try {
        // The data is passed without a move, since the retry below still needs it.
        auto httpsCallableFromUrlTask = functions->httpsCallableFromUrl(url, data, timeout);
        QVariant result = co_await httpsCallableFromUrlTask;
        co_return OrvaneCallableResult{std::move(result)};
    } catch (const std::exception& error) {
        failure = std::current_exception();
        retryOverHttp = CallableFailure::isNativeTlsFailure(error);
    }
    // Rethrowing the stored pointer keeps the original exception type for the CallableFailure
    // checks further up.
    if (!retryOverHttp)
        std::rethrow_exception(failure);
    trace(name + QStringLiteral(": native TLS failed, retrying over HTTP"));
    auto invokeUrlTask = WindowsFirebaseCallableHelper::invokeUrl(std::move(data), timeout, url);
    co_return co_await invokeUrlTask;
}

QCoro::Task<Services::Map> Services::callMapCallable(nlohmann::ordered_json data, QString name, QString url,
                                                      std::chrono::milliseconds timeout, FailureLine line)
{
    std::optional<OrvaneCallableResult> result;
    try {
        auto urlCallTask = callFirebaseCallableUrl(std::move(data), name, url, timeout);
        result = co_await urlCallTask;
    } catch (const std::exception& error) {
        // The mode decides only about the line: a transient failure under unlessTransient is
        // silent but still thrown.
        if (line == FailureLine::always || (line == FailureLine::unlessTransient && !CallableFailure::isTransient(error)))
            printFailure(name, error);
        throw;
    }
    // Offline and a reply of another shape, such as a list or a bare true, look the same to the
    // caller.
    if (!result || result->data.typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    co_return QVariantMap(result->data.toMap());
}

QCoro::Task<Services::Map> Services::callMap(QString name, const CallableRequest& request,
                                             std::chrono::milliseconds timeout, FailureLine line)
{
    nlohmann::ordered_json data = request.data(); // copied before the first suspension
    const QString url = AppConstant::callableEndpointUrl(endpointNameOf(name));
    auto mapCallTask = callMapCallable(std::move(data), name, url, timeout, line);
    co_return co_await mapCallTask;
}

QCoro::Task<Services::Map> Services::callWithText(QString name, const char* key, QString value,
                                                  std::chrono::milliseconds timeout, FailureLine line)
{
    CallableRequest request;
    request.text(key, value);
    auto callMapTask = callMap(std::move(name), request, timeout, line);
    co_return co_await callMapTask;
}

QCoro::Task<std::optional<OrvaneCallableResult>> Services::callResult(QString name, const CallableRequest& request)
{
    // Read before the first co_await, as in callMap: request is a reference, and the caller's
    // object may be gone after a suspension.
    nlohmann::ordered_json data = request.data();
    const QString url = AppConstant::callableEndpointUrl(endpointNameOf(name));
    auto plainCallTask = callFirebaseCallableUrl(std::move(data), name, url);
    co_return co_await plainCallTask;
}

QCoro::Task<std::optional<HttpResponse>> Services::downloadFile(QString address)
{
    // The probe runs before the address is looked at, so even a blank address can cost a lookup.
    auto checkBeforeDownloadTask = checkInternetConnection();
    if (!co_await checkBeforeDownloadTask)
        co_return std::nullopt;
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    // StrictMode makes malformed text an invalid QUrl instead of repairing it, so the check below
    // can refuse it.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!isHttpAddress(url)) {
        printServices(QStringLiteral("Services.downloadFile: skip invalid URL"));
        co_return std::nullopt;
    }
    RequestModel model;
    trace(printableUrl(url));
    HttpHeaders headers;
    for (auto it = model.headers.cbegin(); it != model.headers.cend(); ++it)
        headers.append({it.key().toUtf8(), it.value().toUtf8()});
    auto sendHttpRequestTask =
        sendHttpRequest(QByteArrayLiteral("GET"), url, headers, QByteArray(), downloadTimeout, maxDownloadBytes);
    co_return co_await sendHttpRequestTask;
}
