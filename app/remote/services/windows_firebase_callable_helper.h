#pragma once
// The plain transport of callable endpoints: one HTTPS POST of {"data": …} with
// the signed-in user's ID token, used when the functions client's own secure
// connection fails. TLS is verified here too.

#include "remote/request/http_client.h"
#include "remote/services/orvane_callable_result.h"

#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include <QCoro/QCoroTask>

class WindowsFirebaseCallableHelper {
public:
    // Throws OrvaneCallableException for a refused call, HttpTimeoutException or
    // HttpTransportException when no response came.
    static QCoro::Task<OrvaneCallableResult> invokeUrl(nlohmann::ordered_json data, std::chrono::milliseconds timeout,
                                                       QString url);
    // The reply value of a response; throws OrvaneCallableException.
    static QVariant parseSuccessData(const HttpResponse& response);
    // "INVALID_ARGUMENT" -> "invalid-argument"; blank -> "internal".
    static QString normalizeErrorCode(const QString& code);

    WindowsFirebaseCallableHelper() = delete;

private:
    // The signed-in user's ID token (refreshed when possible), or none.
    static QCoro::Task<std::optional<QString>> freshIdToken();
};
